/*
 * Runs the customer and supplier pages through listing, search, merging, archiving, export and
 * resync, over a live test database. A test stores its parties first and then calls open(), which
 * builds the page for one kind and waits for its first catalogue. Actions that ask the user block
 * in a modal loop, so onNextModal() has to be armed before the call that opens the dialog.
 * Outcomes are read from the list, the stored rows, the snack bar or the recorded shell calls. A
 * sync engine with a fake server exists if a test calls makeEngine(), which must come before
 * open().
 */
#include "support/shop_screen_fixture.h"

#include "core/sync/sync_api.h"
#include "core/sync/sync_engine.h"
#include "features/operations/parties/party_service.h"
#include "features/operations/parties/supplier_reads.h"
#include "features/parties/customer_catalog_model.h"
#include "features/parties/customer_catalog_view.h"
#include "features/parties/parties_page.h"
#include "features/parties/supplier_account_dialog.h"
#include "features/parties/supplier_catalog_model.h"
#include "features/parties/supplier_catalog_view.h"
#include "support/fake_sync_server.h"
#include "support/recording_shell.h"
#include "ui/busy_button.h"
#include "ui/paged_table.h"
#include "ui/stat_card.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include <functional>

namespace tavro::parties {
namespace {

using test::u;

// Runs `act` on the next modal dialog once it is shown (the code under test waits in exec).
void onNextModal(std::function<void(QWidget*)> act) {
    // While the caller is stuck in exec(), the dialog's own event loop keeps delivering timer
    // events, which is how this code gets to run at all. The timer has no parent and disposes of
    // itself once a modal dialog was found.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before act runs, because act may enter an event loop itself and the timer
            // would then fire on the same dialog again. Deletion is deferred, as this is still the
            // timer's own signal.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// A name that matches no button is passed over without a failure, so the expectations after it
// have to notice that nothing was clicked.
void clickIn(QWidget* root, const char* name) {
    if (auto* b = root->findChild<QAbstractButton*>(QString::fromLatin1(name))) b->click();
}

// Serves both kinds of page with one set of helpers. customers() and suppliers() dereference their
// view, so they may be called just for the kind that was opened last.
class PartiesPageTest : public test::ShopScreenTest {
  protected:
    void SetUp() override {
        ShopScreenTest::SetUp();
        // The page is given no shell in its constructor, so the recording one is installed as the
        // global instance. Without it the export test would find no recorded call.
        platform::Shell::setInstance(shell);
    }
    void TearDown() override {
        // The order follows who uses whom: the page holds a pointer to the engine and goes first,
        // and the engine talks to the server and goes before it. The global shell pointer is
        // cleared before the base fixture is torn down.
        host.reset();
        if (server) server->release();
        engine.reset();
        server.reset();
        platform::Shell::setInstance(nullptr);
        ShopScreenTest::TearDown();
    }

    QString party(const char* kind, const char* code, const char* name, int64_t limit = 0) {
        repo->parties().saveParty(PartyInput{.code = u(code),
                                             .id = std::nullopt,
                                             .kind = u(kind),
                                             .name = u(name),
                                             .phone = QString(),
                                             .creditLimitMinor = limit});
        // The id is looked up by code after saving, so a code must be unique among the parties of
        // its kind within a test.
        for (const LocalParty& p : repo->customers().getParties(u(kind)))
            if (p.code == u(code)) return p.id;
        ADD_FAILURE() << "no party " << code;
        return {};
    }
    LocalParty stored(const QString& id) {
        const auto& parties = db->parties();
        return db->select(parties).where(parties.id.equals(id)).getSingle();
    }
    // A sale of `amount` on credit to the customer.
    void owe(const QString& customerId, int64_t amount) {
        sale({item(product({.trackInventory = false}), 1000, amount)}, 0, customerId, {},
             QStringLiteral("credit"));
    }
    // An unpaid purchase of `amount` from the supplier.
    QString supply(const QString& supplierId, int64_t amount) {
        return purchase({item(product({.trackInventory = false}), 1000, amount)}, 0, supplierId);
    }

    PartiesPage& open(const char* kind) {
        page = show(new PartiesPage(u(kind), *repo, engine.get(), clock), QSize(1366, 768));
        EXPECT_TRUE(test::waitUntil([&] {
            // One of the two views is null, depending on the kind, so the customer view is asked
            // for first. A null catalogIndex() means that the first read has not arrived yet.
            return page->customerView() ? page->customerView()->catalogIndex() != nullptr
                                        : page->supplierView()->catalogIndex() != nullptr;
        }));
        return *page;
    }
    CustomerCatalogView& customers() { return *page->customerView(); }
    SupplierCatalogView& suppliers() { return *page->supplierView(); }
    // Waits until the shown list holds exactly `ids` in this order.
    bool listsCustomers(const QStringList& ids) {
        return test::waitUntil([&] { return listedIds(customers()) == ids; });
    }
    template <class View>
    static QStringList listedIds(View& view) {
        QStringList ids;
        // Before the first catalogue there is nothing to look rows up in, so the list counts as
        // empty and waiting callers simply try again.
        if (!view.catalogIndex()) return ids;
        // The rows are positions in the catalogue in the order they are listed, so each one is
        // turned into an id through the index.
        for (int row : view.listed().rows) ids << view.catalogIndex()->party(row).id;
        return ids;
    }
    SyncEngine& makeEngine() {
        server = std::make_unique<test::FakeSyncServer>();
        // The engine runs on the system clock, whereas the page gets the fixture's clock, so
        // moving the latter does not move the engine.
        engine = std::make_unique<SyncEngine>(
            *db,
            std::make_unique<SyncApi>(server->baseUrl(), test::FakeSyncServer::kDeviceId,
                                      test::FakeSyncServer::kDeviceToken),
            Clock::system());
        engine->configure(std::chrono::seconds(3600), true, false, true);
        return *engine;
    }

    // Set by open() and replaced by the next call, so a reference kept from an earlier page must
    // not be used afterwards.
    PartiesPage* page = nullptr;
    std::unique_ptr<test::FakeSyncServer> server;
    std::unique_ptr<SyncEngine> engine;
};

TEST_F(PartiesPageTest, TheCustomerListShowsItsFiguresBadgesAndCardsOverLiveRows) {
    const QString owing = party("customer", "C-1", "أحمد", 10000);
    const QString archived = party("customer", "C-2", "بسام");
    party("both", "B-1", "تاجر الجملة");
    party("supplier", "S-1", "مورد فقط");
    owe(owing, 8500);
    // Deleting a party archives it: the row stays in the table, which is why it is still listed
    // below with its own badge.
    repo->parties().deleteParty(stored(archived));
    open("customer");
    QAbstractItemModelTester tester(customers().model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // "both" is a customer too; the supplier is not.
    ASSERT_EQ(customers().listed().rows.size(), 3u);
    // Three rows are listed but the card counts 2, because the archived customer appears in the
    // list without being counted.
    EXPECT_EQ(customers().cards(), (CustomerCards{.count = 2,
                                                  .balanceMinor = 8500,
                                                  .overdueMinor = 0,
                                                  .todayCollectedMinor = 0,
                                                  .overLimitCount = 0}));
    const auto cell = [&](int row, int column) {
        return customers().model()->index(row, column).data().toString();
    };
    // The limit of 10000 less the 8500 owed leaves 1500, shown as 15.00 ₪. With 85 percent of the
    // limit used, the badge already warns, while the over-limit card still says 0.
    EXPECT_EQ(cell(0, CustomerCatalogModel::AvailableColumn), u("15.00 ₪"));
    EXPECT_EQ(cell(0, CustomerCatalogModel::CreditColumn), u("قريب من السقف"));
    EXPECT_EQ(cell(0, CustomerCatalogModel::InvoicesColumn), u("1 / 85.00 ₪"));
    EXPECT_EQ(cell(1, CustomerCatalogModel::AccountColumn), u("مؤرشف"));
    // An archived customer can be looked at or restored; actions that would change it, such as
    // editing, are not offered.
    EXPECT_EQ(customers().actionsFor(customers().catalogIndex()->party(1)),
              (QStringList{u("account"), u("restore")}));
    EXPECT_EQ(test::child<ui::StatCard>(&customers(), u("receivablesCard"))->value(), u("85.00 ₪"));
}

TEST_F(PartiesPageTest, ATypedSearchRedrawsAtOnceAndABurstOfChangesCostsTwoReads) {
    party("customer", "C-1", "أحمد");
    party("customer", "C-2", "بسام");
    open("customer");
    // Opening the page has already read the catalogue, so reads are counted relative to this
    // point.
    const int before = customers().catalogReads();
    for (const char* text : {"ب", "بس", "بسا", "بسام"}) customers().setSearch(u(text));
    // The figures on screen serve the keystrokes before any new catalogue arrives.
    EXPECT_EQ(customers().listed().rows.size(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return customers().catalogReads() == before + 2; }));
    // The wait above ends as soon as the second read is counted. This pause gives a surplus third
    // one time to show up, which would mean that keystrokes are not gathered.
    QTest::qWait(100);
    EXPECT_EQ(customers().catalogReads(), before + 2);
}

TEST_F(PartiesPageTest, ARestoredCustomerComesBackActive) {
    const QString id = party("customer", "C-1", "أحمد");
    // Made inactive before it is archived, so that lifting the archive mark alone would not pass:
    // restoring has to set the customer active as well.
    db->customStatement(QStringLiteral("UPDATE parties SET is_active = 0 WHERE id = ?"), {id});
    repo->parties().deleteParty(stored(id));
    open("customer");
    customers().act(u("restore"), stored(id));
    ASSERT_TRUE(test::waitUntil([&] {
        return customers().model()->rowCount() == 1 &&
               customers().model()->index(0, CustomerCatalogModel::AccountColumn).data() ==
                   u("نشط");
    }));
}

TEST_F(PartiesPageTest, MergeNeedsTwoListedIdsAndMovesTheOtherIntoTheChosenPrimary) {
    const QString a = party("customer", "C-1", "أحمد");
    const QString b = party("customer", "C-2", "بسام");
    party("customer", "C-3", "جميل");
    open("customer");
    auto* merge = test::child<QPushButton>(&customers(), u("mergeButton"));
    // isVisibleTo() tells whether the button would show inside the view, whatever the state of the
    // window around it.
    EXPECT_FALSE(merge->isVisibleTo(&customers()));
    customers().table()->setSelectedIds({a, b});
    EXPECT_TRUE(merge->isVisibleTo(&customers()));
    // One of the two hidden by the search: nothing happens.
    customers().setSearch(u("أحمد"));
    // Both ids are still selected but just one is listed, so no merge dialog may open. No handler
    // is armed at this point, and a dialog opened here would block in exec().
    customers().mergeSelected();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    customers().setSearch(QString());
    // The first in order (أحمد) is preselected; the user chooses بسام to stay.
    onNextModal([](QWidget* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("primaryChoice1"))->click();
        clickIn(dialog, "confirmMergeButton");
    });
    customers().mergeSelected();
    // Choosing b as primary makes a the source, although a comes first in the list. The source is
    // marked deleted and b stays, which proves that the choice and not the order decides.
    ASSERT_TRUE(test::waitUntil([&] { return stored(a).deletedAt.has_value(); }));
    EXPECT_FALSE(stored(b).deletedAt.has_value());
    EXPECT_TRUE(test::waitUntil([&] { return customers().table()->selectedIds().isEmpty(); }));
}

TEST_F(PartiesPageTest, AMergeRefusedByTheServiceShowsItsTextAndKeepsTheSelection) {
    const QString both = party("both", "B-1", "أحمد");
    const QString c = party("customer", "C-2", "بسام");
    open("customer");
    customers().table()->setSelectedIds({both, c});
    // أحمد ("both") stays first and is the source when بسام is chosen.
    onNextModal([](QWidget* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("primaryChoice1"))->click();
        clickIn(dialog, "confirmMergeButton");
    });
    // The same merge is first tried on the service itself to get its refusal, so the test follows
    // the service's wording instead of repeating it. This works as long as a refused merge leaves
    // both parties unchanged, since the page attempts it again below.
    std::optional<QString> refusal;
    try {
        repo->parties().mergeCustomers(both, c);
    } catch (const Error& e) {
        refusal = e.text();
    }
    ASSERT_TRUE(refusal);
    customers().mergeSelected();
    EXPECT_TRUE(test::waitForSnackBar(&customers(), *refusal));
    // The selection is kept after a refusal, so the user can try again with the other primary. A
    // successful merge clears it.
    EXPECT_EQ(customers().table()->selectedIds(), (QSet<QString>{both, c}));
}

TEST_F(PartiesPageTest, APartyOfBothKindsEditedFromEitherPageStaysBoth) {
    const QString id = party("both", "B-1", "تاجر الجملة");
    // The rounds run on the same stored party, so the second page edits what the first one saved.
    for (const char* kind : {"customer", "supplier"}) {
        open(kind);
        // Armed before act("edit"), which returns after the editor has closed; that is why the
        // stored row can be checked right away, without a wait.
        onNextModal([](QWidget* editor) {
            test::typeInto(editor, QStringLiteral("nameField"), QStringLiteral("تاجر الجملة 2"));
            clickIn(editor, "saveButton");
        });
        const LocalParty row = stored(id);
        if (page->customerView()) {
            customers().act(u("edit"), row);
        } else {
            suppliers().act(u("edit"), row);
        }
        // Saving must not write the page's own kind over the stored one: a party saved as
        // "customer" would drop out of the supplier list.
        EXPECT_EQ(stored(id).kind, u("both")) << kind;
        EXPECT_EQ(stored(id).name, u("تاجر الجملة 2")) << kind;
    }
}

TEST_F(PartiesPageTest, TheCustomersExportIsWrittenAndRevealed) {
    // The quotation marks in the name are there to test escaping, as a quote inside a CSV field
    // has to be doubled.
    party("customer", "C-1", "أحمد \"الأول\"");
    open("customer");
    customers().exportRows(false);
    ASSERT_TRUE(test::waitUntil([&] { return !shell->calls().empty(); }));
    const platform::ShellCall call = shell->calls().front();
    EXPECT_EQ(call.action, platform::ShellAction::RevealFile);
    const QString path = call.arguments.front();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u("customers_")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte. The file opens with the UTF-8 byte order mark, by which spreadsheet
    // programs recognise the encoding. The header ends in CR LF but the data row in LF alone;
    // texts are quoted even when empty, and numbers are not.
    EXPECT_EQ(file.readAll(),
              QByteArray("\xEF\xBB\xBF") +
                  u("الرمز,الاسم,الهاتف,الرصيد,سقف الائتمان,المتأخر,إجمالي المبيعات,عدد "
                    "الفواتير\r\n\"C-1\",\"أحمد \"\"الأول\"\"\",\"\",0.0,0.0,0.0,0.0,0\n")
                      .toUtf8());
}

TEST_F(PartiesPageTest, ArchivingThreeSuppliersOfWhichOneOwesCountsOnlyTheDues) {
    const QString a = party("supplier", "S-1", "أمين");
    const QString b = party("supplier", "S-2", "باسل");
    const QString c = party("supplier", "S-3", "جابر");
    // The unpaid purchase is what keeps b from being archived. The other two go through, so the
    // message reports 2 archived and 1 held back by dues.
    supply(b, 5000);
    open("supplier");
    suppliers().table()->setSelectedIds({a, b, c});
    onNextModal([](QWidget* dialog) { clickIn(dialog, "acceptButton"); });
    suppliers().archiveSelected();
    EXPECT_TRUE(
        test::waitForSnackBar(&suppliers(), u("تمت أرشفة 2 مورد وتعذر أرشفة 1 لوجود مستحقات.")));
    // The selection is cleared although one supplier was held back, unlike after a refused merge,
    // which keeps it.
    EXPECT_TRUE(suppliers().table()->selectedIds().isEmpty());
    EXPECT_FALSE(stored(b).deletedAt.has_value());
}

TEST_F(PartiesPageTest, ArchivingWithoutTheRightIsNotReportedAsDues) {
    const QString a = party("supplier", "S-1", "أمين");
    // The supplier is saved first, and from here on the user's rights are down to viewing
    // suppliers.
    signInWith({Permission::SuppliersView});
    open("supplier");
    suppliers().table()->setSelectedIds({a});
    onNextModal([](QWidget* dialog) { clickIn(dialog, "acceptButton"); });
    suppliers().archiveSelected();
    // The confirmation still appears, and the missing right surfaces when archiving is tried: 0
    // archived, followed by the text of that refusal and no count of dues. If the wait fails, the
    // snack bar's actual text is printed.
    EXPECT_TRUE(test::waitForSnackBar(
        &suppliers(), u("تمت أرشفة 0 مورد. ") + u("لا تملك صلاحية تنفيذ هذه العملية.")))
        << (ui::SnackBar::current(&suppliers())
                ? ui::SnackBar::current(&suppliers())->text().toStdString()
                : std::string());
    EXPECT_FALSE(stored(a).deletedAt.has_value());
}

TEST_F(PartiesPageTest, ResyncPutsFailedRowsBackAndRunsOneCycle) {
    // Has to come before open(), because the page is given the engine pointer when it is built and
    // would otherwise get null.
    makeEngine();
    const QString a = party("supplier", "S-1", "أمين");
    // The operation starts out as failed, so its id can turn up in a push below if resync() has
    // put it back in the queue.
    const SyncOperation failed = insertOutboxRow(u("party"), a, u("failed"), u("timeout"));
    open("supplier");
    suppliers().table()->setSelectedIds({a});
    suppliers().resync();
    ASSERT_TRUE(test::waitForSnackBar(&suppliers(), u("تمت إعادة محاولة المزامنة.")));
    // The health request stands for the start of a cycle, so a second one would mean that the
    // engine ran twice.
    EXPECT_EQ(server->requests(u("/health")).size(), 1u);
    bool pushed = false;
    // The operations may be spread over more than one push, so the id is searched for in each
    // request body.
    for (const auto& request : server->requests(u("/sync/push")))
        pushed = pushed || request.body.contains(failed.operationId.toUtf8());
    EXPECT_TRUE(pushed);
    EXPECT_TRUE(suppliers().table()->selectedIds().isEmpty());
}

TEST_F(PartiesPageTest, TheSupplierListDefaultsToActiveAndTheNameCellOpensTheAccount) {
    const QString a = party("supplier", "S-1", "أمين");
    const QString b = party("supplier", "S-2", "باسل");
    repo->parties().deleteParty(stored(b));
    open("supplier");
    // The supplier list leaves out archived rows until the filter is changed, whereas the customer
    // list shows them from the start.
    EXPECT_EQ(listedIds(suppliers()), QStringList{a});
    suppliers().setFilter(u("all"));
    EXPECT_EQ(listedIds(suppliers()), (QStringList{a, b}));
    QAbstractItemModelTester tester(suppliers().model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    onNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), u("supplierAccountDialog"));
        clickIn(dialog, "closeButton");
    });
    QTableView* view = suppliers().table()->view();
    // A real click is sent to the viewport, since that is the widget which receives a table view's
    // mouse events and visualRect() gives its coordinates. It returns after the handler above has
    // closed the account dialog.
    QTest::mouseClick(
        view->viewport(), Qt::LeftButton, {},
        view->visualRect(view->model()->index(0, SupplierCatalogModel::SupplierColumn)).center());
    // Clicking the name opens the account and must not select the row as a side effect.
    EXPECT_TRUE(suppliers().table()->selectedIds().isEmpty());
}

TEST_F(PartiesPageTest, TheRowMenuOpensTheCustomersAccountAndTheSuppliersStatement) {
    const QString id = party("both", "B-1", "تاجر الجملة");
    open("customer");
    QString shown;
    // Capturing shown by reference works because act() blocks until the dialog is closed, so the
    // handler has run before shown is read.
    onNextModal([&shown](QWidget* dialog) {
        shown = dialog->objectName();
        static_cast<QDialog*>(dialog)->reject();
    });
    customers().act(u("account"), stored(id));
    EXPECT_EQ(shown, u("customerAccountDialog"));

    // Shown with show() and not exec(), so the test carries on and can open the statement on top
    // of it.
    SupplierAccountDialog account(stored(id), *repo, nullptr, clock);
    account.show();
    // A handler serves one dialog and is then gone, so the statement needs a new one.
    onNextModal([&shown](QWidget* dialog) {
        shown = dialog->objectName();
        static_cast<QDialog*>(dialog)->reject();
    });
    account.openStatement();
    EXPECT_EQ(shown, u("statementDialog"));
}

}  // namespace
}  // namespace tavro::parties
