/*
 * Drives the register page and its dialogs for payments, returns and attachments against a test
 * database. A test inserts its documents, opens the page if it needs one and acts through the same
 * fields and buttons as a user. Loading and saving finish through the event loop, so results are
 * waited for and then read from the repository, the page's model, the snack bar or the calls
 * recorded by the test shell. A modal question blocks its caller, so the answer to it has to be
 * arranged beforehand.
 */
#include "support/shop_screen_fixture.h"

#include "features/documents/attachment_files.h"
#include "features/documents/document_dialogs.h"
#include "features/documents/documents_page.h"
#include "features/documents/documents_table_model.h"
#include "features/products/product_repository.h"
#include "support/temp_profile.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"
#include "ui/paged_table.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace tavro::documents {
namespace {

using test::u;

// Runs `act` on the next modal dialog once it is shown (the code under test waits in exec).
void onNextModal(std::function<void(QWidget*)> act) {
    // The timer keeps firing inside the dialog's own event loop, which is how `act` gets to run
    // while the caller is blocked. Call this before the code that opens the dialog, and once for
    // each dialog expected, because it goes on polling until one appears.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before `act` runs, so that an event loop started by `act` cannot trigger it
            // a second time. The timer is deleted later because this code is still running inside
            // its signal.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

class RegisterScreenTest : public test::ShopScreenTest {
  protected:
    void SetUp() override {
        ShopScreenTest::SetUp();
        checkBooksAtEnd = false;  // its documents are inserted by hand, without their entries
        platform::Shell::setInstance(shell);
    }
    void TearDown() override {
        // The page goes first, while the repository, products and clock handed to it still exist.
        // The shared shell is cleared next, so it does not outlast the fixture that set it.
        page.reset();
        platform::Shell::setInstance(nullptr);
        ShopScreenTest::TearDown();
    }
    // Creates and shows a page, then returns once its first index has arrived. A sale page gets a
    // callback that does nothing, because an empty one would disable its new sale button; a
    // purchase page gets the empty one. The wait uses EXPECT since ASSERT cannot be used in a
    // function that returns a value.
    DocumentsPage& open(RegisterKind kind) {
        page = std::make_unique<DocumentsPage>(
            kind, *repo, *products, nullptr,
            kind == RegisterKind::Sale ? std::function<void()>([] {}) : std::function<void()>(),
            clock);
        page->resize(1366, 768);
        page->show();
        EXPECT_TRUE(test::waitUntil([&] { return page->registerIndex() != nullptr; }));
        return *page;
    }
    // Waits for the register to hold `count` documents after a write.
    bool listed(int count) {
        return test::waitUntil(
            [&] { return page->registerIndex() && page->registerIndex()->size() == count; });
    }
    // Saves a form dialog and waits for its answer.
    void saveAndWait(ui::FormDialog& dialog) {
        // The outcome of the wait is not passed on, so callers check the dialog's result
        // themselves.
        dialog.saveButton()->click();
        test::waitUntil([&] { return !dialog.isSaving(); });
    }
    std::unique_ptr<DocumentsPage> page;
};

TEST_F(RegisterScreenTest, TheModelPassesTheModelTesterAndShowsTags) {
    const QString party = insertParty();
    // 40.00 of 100.00 is paid here, which shows as partly paid. The next document has a total of
    // zero and nothing paid, and it shows as paid because nothing is left to pay.
    insertDocument(u("sale"), 10000, 0, 4000, party);
    insertDocument(u("sale"), 0, 0, 0);
    open(RegisterKind::Sale);
    // Watches the model while it is in scope and ends the run with a fatal message if the model
    // breaks Qt's item model rules.
    QAbstractItemModelTester tester(page->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(page->model()->rowCount(), 2);
    EXPECT_EQ(page->summary().totalMinor, 10000);
    const auto cell = [&](int row, int column) {
        return page->model()->index(row, column).data().toString();
    };
    QStringList payment{cell(0, DocumentsTableModel::PaymentColumn),
                        cell(1, DocumentsTableModel::PaymentColumn)};
    // Sorted so the check does not depend on which document the register lists first.
    payment.sort();
    EXPECT_EQ(payment, (QStringList{u("دفع جزئي"), u("مدفوعة")}));
}

TEST_F(RegisterScreenTest, APaymentPrefilledWithWhatIsLeftPaysTheDocument) {
    const QString party = insertParty();
    const LocalDocument d = insertDocument(u("sale"), 10000, 0, 4000, party);
    open(RegisterKind::Sale);
    PaymentDialog dialog(RegisterKind::Sale, *repo, d, page.get());
    // 10000 less the 4000 already paid leaves 6000, shown as 60.00. Saving the field untouched
    // therefore brings the paid amount to exactly 10000.
    EXPECT_EQ(dialog.amountField()->text(), u("60.00"));
    saveAndWait(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(repo->documentReads().documentById(d.id).paidMinor, 10000);
    // Nothing here asks the page to reload, so the new tag has to reach the model as a result of
    // the write itself.
    ASSERT_TRUE(test::waitUntil([&] {
        return page->model()->rowCount() == 1 &&
               page->model()->index(0, DocumentsTableModel::PaymentColumn).data() == u("مدفوعة");
    }));
}

// Both registers refuse the same input but word the refusal differently, so each case carries its
// own sentence beside the party and document types it needs.
struct CommaCase {
    RegisterKind kind;
    const char* partyKind;
    const char* type;
    const char* sentence;
};

class PaymentCommaTest : public RegisterScreenTest,
                         public ::testing::WithParamInterface<CommaCase> {};

TEST_P(PaymentCommaTest, AnAmountWithACommaCountsAsZeroAndIsRefused) {
    const QString party = insertParty(u(GetParam().partyKind));
    const LocalDocument d = insertDocument(u(GetParam().type), 10000, 0, 0, party);
    open(GetParam().kind);
    PaymentDialog dialog(GetParam().kind, *repo, d, page.get());
    // The comma is not taken as a decimal point: 12,50 is neither 12.50 nor 1250 but counts as
    // zero, and a payment of zero is refused. The paid amount in the database must stay at 0.
    dialog.amountField()->setText(u("12,50"));
    saveAndWait(dialog);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.errorLabel()->text(), u("Invalid argument(s): ") + u(GetParam().sentence));
    EXPECT_EQ(repo->documentReads().documentById(d.id).paidMinor, 0);
}

INSTANTIATE_TEST_SUITE_P(Registers, PaymentCommaTest,
                         ::testing::Values(CommaCase{RegisterKind::Sale, "customer", "sale",
                                                     "قيمة الدفعة يجب أن تكون أكبر من صفر."},
                                           CommaCase{RegisterKind::Purchase, "supplier", "purchase",
                                                     "قيمة الدفعة غير صحيحة."}),
                         [](const auto& info) {
                             return info.param.kind == RegisterKind::Sale ? "sales" : "purchases";
                         });

TEST_F(RegisterScreenTest, APartialReturnOfAProductOnTwoLinesReturnsTheQuantityOnce) {
    const QString p = product();
    // The goods are received and a shift opened before the sale is created.
    receive(p, 10000, 100);
    openShift();
    // The same product is on two lines, 2 and 3 units at 5.00 each, so the 2500 passed is the
    // whole total: 10.00 plus 15.00.
    const QString sale = repo->documents().createDocument(
        {item(p, 2000, 500), item(p, 3000, 500)}, {}, 2500, std::nullopt, u("cash"), u("sale"));
    const LocalDocument d = repo->documentReads().documentById(sale);
    PartialReturnDialog dialog(*repo, d, repo->documentReads().documentLines(sale));
    // The field is looked up by product, not by line. Applying the typed 1 to both sale lines
    // would return 2000 thousandths instead of 1000.
    ASSERT_NE(dialog.quantityField(p), nullptr);
    dialog.quantityField(p)->setText(u("1"));
    dialog.reasonField()->setText(u("تالف"));
    saveAndWait(dialog);
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.errorLabel()->text().toStdString();
    // Adds up the lines of every sale return, so it does not matter how the quantity is divided
    // between them. The absolute value accepts a quantity stored with either sign.
    int64_t returned = 0;
    for (const LocalDocument& r : db->select(db->documents()).get())
        if (r.documentType == u("sale_return"))
            for (const auto& l : repo->documentReads().documentLines(r.id))
                returned += l.quantityMilli;
    EXPECT_EQ(std::abs(returned), 1000);
}

TEST_F(RegisterScreenTest, ASecondFullReturnIsRefused) {
    const QString p = product();
    receive(p, 10000, 100);
    openShift();
    const QString sale = repo->documents().createDocument({item(p, 1000, 500)}, {}, 500,
                                                          std::nullopt, u("cash"), u("sale"));
    open(RegisterKind::Sale);
    // Arms the answer for one message box, so it is called again before each return.
    const auto confirm = [] {
        onNextModal([](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().contains(u("سيتم إرجاع كامل الفاتورة POS01-S-")));
            // The button is found by its caption, and clicking it closes the box and lets
            // returnDocument go on.
            for (QAbstractButton* b : box->buttons())
                if (b->text() == u("تنفيذ المرتجع")) b->click();
        });
    };
    confirm();
    page->returnDocument(sale);
    // There may be no snack bar yet, so its presence is tested before its text is read.
    ASSERT_TRUE(test::waitUntil([&] {
        return ui::SnackBar::current(page.get()) && ui::SnackBar::current(page.get())->text() ==
                                                        u("تم إنشاء المرتجع وعكس المخزون والقيد.");
    }));
    // The second attempt still asks for confirmation. The refusal comes only after that, as an
    // error in the snack bar.
    confirm();
    page->returnDocument(sale);
    ASSERT_TRUE(test::waitUntil([&] {
        return ui::SnackBar::current(page.get()) &&
               ui::SnackBar::current(page.get())->text() ==
                   u("Bad state: تم إرجاع هذه الفاتورة سابقًا.");
    }));
}

TEST_F(RegisterScreenTest, OpenFileOnlyForAnExistingImageOrPdfInTheDocumentsFolder) {
    const QString root = attachmentsRoot();
    QDir().mkpath(root + u("/doc-1"));
    QDir().mkpath(test::testRoot() + u("/outside"));
    // Creates an empty file: the buttons are expected to follow the path, suffix and existence,
    // not the content.
    const auto touch = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    };
    touch(root + u("/doc-1/scan.pdf"));
    touch(root + u("/doc-1/tool.exe"));
    touch(test::testRoot() + u("/outside/scan.pdf"));
    const auto attachment = [](const QString& path) {
        LocalDocumentAttachment a;
        a.fileName = QFileInfo(path).fileName();
        a.localPath = path;
        a.fileSize = 2048;
        a.syncStatus = u("pending");
        return a;
    };
    // The expected list below follows this order. The second file is never created, the third lies
    // outside the documents folder and the fourth is a program.
    AttachmentsDialog dialog({attachment(root + u("/doc-1/scan.pdf")),
                              attachment(root + u("/doc-1/deleted.pdf")),
                              attachment(test::testRoot() + u("/outside/scan.pdf")),
                              attachment(root + u("/doc-1/tool.exe"))});
    QList<bool> enabled;
    for (auto* b : dialog.findChildren<QToolButton*>(u("openAttachment")))
        enabled << b->isEnabled();
    EXPECT_EQ(enabled, (QList<bool>{true, false, false, false}));
    dialog.findChildren<QToolButton*>(u("openAttachment")).first()->click();
    // The most recent shell call must carry the clicked attachment's full path as its only
    // argument.
    EXPECT_EQ(shell->calls().back().arguments, QStringList{root + u("/doc-1/scan.pdf")});
}

TEST_F(RegisterScreenTest, TheNewSaleButtonNeedsThePointOfSale) {
    // The empty callback stands for having no point of sale to switch to. Neither page here is
    // shown or waited for, so the state of the button must be right as soon as the page is
    // constructed.
    DocumentsPage without(RegisterKind::Sale, *repo, *products, nullptr, {}, clock);
    EXPECT_FALSE(without.findChild<QPushButton*>(u("newSaleButton"))->isEnabled());
    int switched = 0;
    DocumentsPage with(
        RegisterKind::Sale, *repo, *products, nullptr, [&] { ++switched; }, clock);
    with.findChild<QPushButton*>(u("newSaleButton"))->click();
    EXPECT_EQ(switched, 1);
}

TEST_F(RegisterScreenTest, ExportWritesTheFilteredListAndRevealsIt) {
    const QString party = insertParty();
    insertDocument(u("sale"), 1250, 0, 1250, party);
    insertDocument(u("sale"), 5000, 0, 0, party);
    open(RegisterKind::Sale);
    RegisterFilter f;
    // The search matches the amount 12.50 and leaves out the document of 50.00, so one invoice is
    // exported.
    f.search = u("12.50");
    page->setFilter(f);
    page->exportCsv(false);
    ASSERT_TRUE(test::waitUntil([&] {
        return ui::SnackBar::current(page.get()) &&
               ui::SnackBar::current(page.get())->text() == u("تم تصدير 1 فاتورة.");
    }));
    ASSERT_FALSE(shell->calls().empty());
    // Read as soon as the message is seen, so the file must have been revealed by then.
    const QStringList reveal = shell->calls().back().arguments;
    ASSERT_EQ(reveal.size(), 1);
    EXPECT_TRUE(QFileInfo(reveal[0]).fileName().startsWith(u("sale_invoices_")));
    QFile file(reveal[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The header ends in CR LF and the single invoice line in LF, which makes two line feeds.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).count(u'\n'), 2);
}

}  // namespace
}  // namespace tavro::documents
