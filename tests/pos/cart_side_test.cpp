// The cart side of the point of sale over a real database: the cart panel and its tools, the
// line editor, the checkout panel, and the keeper of drafts and parked carts.
#include "pos_page_fixture.h"

#include "core/domain/audit_actions.h"
#include "core/domain/entity_types.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/suspended_sale_service.h"
#include "features/pos/cart_dialogs.h"
#include "features/pos/cart_draft.h"
#include "features/pos/cart_keeper.h"
#include "features/pos/cart_panel.h"
#include "features/pos/checkout_panel.h"
#include "ui/bidi_text.h"
#include "ui/busy_button.h"
#include "ui/form_dialog.h"
#include "ui/search_field.h"
#include "ui/segmented_control.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QToolButton>

namespace tavro::test {
namespace {

using pos::CartKeeper;
using pos::CartLine;

// Holds the page under test with its keeper and three products. Each test prepares rights,
// customers, parked carts or a stored draft as it needs, then calls open(), since page and keeper
// can be used only after that. From there it acts through widgets and keys and reads the result
// from page->state(), the database or the keeper's signals.
class CartSideTest : public PosPageTest {
  protected:
    void SetUp() override {
        PosPageTest::SetUp();
        tea = addProduct(
            {.name = u("شاي"), .sku = u("TEA-1"), .barcode = u("1111"), .salePriceMinor = 1250});
        rice = addProduct(
            {.name = u("أرز"), .sku = u("RICE-1"), .barcode = u("2222"), .salePriceMinor = 800});
        // Not active, so it stands for a product that was taken off sale after a draft or a parked
        // cart had named it.
        retired = addProduct(
            {.name = u("صنف متوقف"), .sku = u("OLD-1"), .barcode = u("3333"), .active = false});
    }

    // The page with its checkout panel and keeper, once the draft's restore has ended.
    pos::PointOfSalePage& open() {
        page = show(new pos::PointOfSalePage(*products, *repo, nullptr, *auth), QSize(1366, 768));
        pos::attachCheckoutPanel(*page);
        keeper = pos::attachCartKeeper(*page, {.shell = shell.get()});
        // The keeper reports the end of the restore by a signal, so it is connected straight after
        // attaching, before the event loop runs again. A signal sent earlier would be missed and
        // the wait below would time out.
        bool restored = false;
        QObject::connect(keeper, &CartKeeper::draftRestoreDone, [&] { restored = true; });
        QObject::connect(keeper, &CartKeeper::draftWritten,
                         [this](const QString& text) { written << text; });
        // Both conditions are needed: the restore may still change the cart, and the grid is
        // filled separately. The check is not fatal because a fatal one can stand only in a
        // function returning void.
        EXPECT_TRUE(waitUntil([&] { return restored && page->gridModel()->rowCount() > 0; }));
        return *page;
    }

    // Acts like a barcode scanner, which types the code and ends with Enter. The signal is sent by
    // hand, so the field does not need the focus.
    void scan(const QString& code) {
        page->searchField()->setText(code);
        Q_EMIT page->searchField()->returnPressed();
    }
    void press(Qt::Key key) {
        // Keys go to the focused widget, as they would for a cashier, and to the page when nothing
        // has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : page;
        QTest::keyClick(target, key);
    }
    QToolButton* tool(const char* name) { return child<QToolButton>(page, u(name)); }
    // Waits for `signal` of the keeper after `act`.
    template <class Signal, class Act>
    bool after(Signal signal, Act act) {
        // The connection is made before `act` runs, because the signal may already come during it.
        bool done = false;
        const auto connection = QObject::connect(keeper, signal, [&] { done = true; });
        act();
        const bool ok = waitUntil([&] { return done; });
        // The slot writes to the local `done`, so it must be gone before this function returns; a
        // later signal would otherwise write to a variable that no longer exists.
        QObject::disconnect(connection);
        return ok;
    }
    // Answers the open question box by its button.
    void answer(const char* dialog, const char* button) {
        QDialog* box = waitForDialog(page, u(dialog));
        ASSERT_NE(box, nullptr);
        child<QPushButton>(box, u(button))->click();
        EXPECT_TRUE(waitClosed(box));
    }
    // Reads the audit rows afresh on each call, so a test can call it repeatedly while waiting for
    // a row to appear.
    std::vector<LocalAuditLog> auditsOf(QLatin1String action) {
        std::vector<LocalAuditLog> rows;
        for (const LocalAuditLog& row : auditRows())
            if (row.action == action) rows.push_back(row);
        return rows;
    }
    // Opens a shift, then sells one unit at the product's price. The id returned is what tests
    // hand to the page as its last document.
    QString storedSale(const LocalProduct& product) {
        openShift();
        return sale({item(product.id, 1000, product.salePriceMinor)}, product.salePriceMinor);
    }

    static QString u(const char* text) { return QString::fromUtf8(text); }

    LocalProduct tea, rice, retired;
    CartKeeper* keeper = nullptr;
    // Every draft text the keeper has reported since open(), in order. An empty entry means that
    // the stored draft was cleared.
    QStringList written;
};

// --- the cart panel -------------------------------------------------------------------------

TEST_F(CartSideTest, TheCardsFollowTheLinesAndTheToolsTheirState) {
    open();
    auto* panel = page->cartPanel();
    EXPECT_TRUE(child<QWidget>(panel, u("emptyCart"))->isVisible());
    EXPECT_EQ(child<QLabel>(panel, u("cartLineCount"))->text(), u("0 أصناف"));
    // The flags come in the order of the names listed here, and the vectors expected below rely on
    // that order.
    const auto enabled = [this] {
        std::vector<bool> on;
        for (const char* name : {"suspendCartButton", "restoreCartButton", "clearCartButton",
                                 "reprintButton", "returnLastButton"})
            on.push_back(tool(name)->isEnabled());
        return on;
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true, false, false, false}));

    // The second scan of the same code raises the tea line to 2 instead of adding a line. The
    // count therefore reads 2 after three scans, and the tea amount is 2 times 12.50, or 25.00.
    scan(u("1111"));
    scan(u("1111"));
    scan(u("2222"));
    EXPECT_FALSE(child<QWidget>(panel, u("emptyCart"))->isVisible());
    EXPECT_EQ(child<QLabel>(panel, u("cartLineCount"))->text(), u("2 أصناف"));
    const QList<QFrame*> cards = panel->findChildren<QFrame*>(u("cartLine"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->findChild<QLabel*>(u("lineQuantity"))->text(), u("2"));
    EXPECT_EQ(cards[0]->findChild<QLabel*>(u("lineAmount"))->text(), u("25.00 ₪"));
    EXPECT_EQ(cards[0]->findChild<QLabel*>(u("linePrice"))->text(), u("12.50 ₪"));
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false}));

    cards[0]->findChild<QToolButton*>(u("lessButton"))->click();
    EXPECT_EQ(page->state().cart.find(tea.id)->quantityMilli, 1000);
    // The cards are looked up again after each change, so the test does not depend on the earlier
    // card widgets still being there.
    panel->findChildren<QFrame*>(u("cartLine"))[1]
        ->findChild<QToolButton*>(u("moreButton"))
        ->click();
    EXPECT_EQ(page->state().cart.find(rice.id)->quantityMilli, 2000);
    // Tea stands at 1000 here, so one step less leaves nothing and the line is removed instead of
    // staying at 0.
    panel->findChildren<QFrame*>(u("cartLine"))[0]
        ->findChild<QToolButton*>(u("lessButton"))
        ->click();
    EXPECT_EQ(page->state().cart.find(tea.id), nullptr);
    EXPECT_EQ(panel->findChildren<QFrame*>(u("cartLine")).size(), 1);

    // No sale with this id is stored. The reprint and return buttons follow only whether an id is
    // set.
    page->setLastDocumentId(u("doc-1"));
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true}));
}

TEST_F(CartSideTest, TheLineEditorReplacesTheLineInPlace) {
    open();
    scan(u("1111"));
    scan(u("2222"));
    page->cartPanel()
        ->findChildren<QFrame*>(u("cartLine"))[0]
        ->findChild<QToolButton*>(u("editLineButton"))
        ->click();
    auto* dialog = static_cast<pos::LineEditorDialog*>(waitForDialog(page, u("lineEditorDialog")));
    ASSERT_NE(dialog, nullptr);
    // The editor opens with the line's own values, the quantity with three decimals and the price
    // with two.
    EXPECT_EQ(child<QLineEdit>(dialog, u("quantityField"))->text(), u("1.000"));
    EXPECT_EQ(child<QLineEdit>(dialog, u("unitPriceField"))->text(), u("12.50"));

    // A quantity of 0 keeps the editor open and the line as it was.
    child<QLineEdit>(dialog, u("quantityField"))->setText(u("0"));
    dialog->saveButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    // A comma works as the decimal sign, so this is 2500. The price of 0 is accepted, the discount
    // of 150 percent is held to 10000, and the spaces around the note are trimmed.
    child<QLineEdit>(dialog, u("quantityField"))->setText(u("2,5"));
    child<QLineEdit>(dialog, u("unitPriceField"))->setText(u("0"));
    child<QLineEdit>(dialog, u("discountField"))->setText(u("150"));
    child<QLineEdit>(dialog, u("noteField"))->setText(u("  هدية  "));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitClosed(dialog));
    ASSERT_EQ(page->state().cart.lines().size(), 2u);
    const CartLine& edited = page->state().cart.lines()[0];
    EXPECT_EQ(edited.product.id, tea.id);
    EXPECT_EQ(edited.quantityMilli, 2500);
    EXPECT_EQ(edited.unitPriceMinor, 0);
    EXPECT_EQ(edited.discountBps, 10000);
    EXPECT_EQ(edited.notes, u("هدية"));
    // Editing a line counts as a change of the lines, so a draft becomes due.
    EXPECT_TRUE(page->draftScheduler().isPending());
}

// Without the right to discount a cashier cannot price a line at 0 either.
TEST_F(CartSideTest, WithoutTheDiscountRightThePriceAndTheDiscountAreLocked) {
    // The rights are set before open(), so the page is built for a user who may sell but not give
    // discounts.
    signInWith({Permission::PosUse});
    open();
    scan(u("1111"));
    page->cartPanel()->findChild<QToolButton*>(u("editLineButton"))->click();
    auto* dialog = static_cast<pos::LineEditorDialog*>(waitForDialog(page, u("lineEditorDialog")));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(child<QLineEdit>(dialog, u("unitPriceField"))->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(dialog, u("discountField"))->isEnabled());
    // setText also works on a disabled field, so these values do reach the editor. Saving must
    // ignore them and keep 1250 and 0, while the quantity of 3 is still taken over.
    child<QLineEdit>(dialog, u("unitPriceField"))->setText(u("0"));
    child<QLineEdit>(dialog, u("discountField"))->setText(u("50"));
    child<QLineEdit>(dialog, u("quantityField"))->setText(u("3"));
    dialog->saveButton()->click();
    ASSERT_TRUE(waitClosed(dialog));
    const CartLine& line = page->state().cart.lines()[0];
    EXPECT_EQ(line.quantityMilli, 3000);
    EXPECT_EQ(line.unitPriceMinor, 1250);
    EXPECT_EQ(line.discountBps, 0);
    // The same right also locks the invoice discount in the checkout panel.
    EXPECT_FALSE(child<QLineEdit>(page, u("discountField"))->isEnabled());
}

// --- the checkout panel ---------------------------------------------------------------------

TEST_F(CartSideTest, TheCheckoutPanelShowsTheFieldsOfTheModeAndReadsItsNumbers) {
    open();
    auto* panel = child<pos::CheckoutPanel>(page, u("checkoutPanel"));
    auto* checkout = child<QPushButton>(panel, u("checkoutButton"));
    EXPECT_FALSE(checkout->isEnabled());
    scan(u("1111"));  // 12.50
    EXPECT_TRUE(checkout->isEnabled());
    auto* received = child<QLineEdit>(panel, u("receivedField"));
    auto* change = child<QLabel>(panel, u("changeValue"));
    received->setFocus();
    // 20 is read as 2000 minor units, and 2000 less the 1250 of the tea leaves the 7.50 shown as
    // change.
    typeText(received, u("20"));
    EXPECT_EQ(page->state().invoice.receivedMinor, 2000);
    EXPECT_TRUE(change->isVisible());
    EXPECT_EQ(change->text(), u("7.50 ₪"));

    auto* mode = child<ui::SegmentedControl>(panel, u("paymentMode"));
    mode->segment(2)->click();  // partial
    EXPECT_EQ(page->state().invoice.paymentMethod, u("partial"));
    EXPECT_FALSE(received->isVisible());
    EXPECT_FALSE(change->isVisible());
    EXPECT_TRUE(child<QLineEdit>(panel, u("paidNowField"))->isVisible());
    // The received amount is only hidden in partial mode and keeps its value, so the change shows
    // again on returning to the first mode.
    EXPECT_EQ(page->state().invoice.receivedMinor, 2000);
    mode->segment(0)->click();
    EXPECT_TRUE(change->isVisible());

    struct Typed {
        const char* text;
        int64_t bps;
    };
    auto* discount = child<QLineEdit>(panel, u("discountField"));
    // The typed percentage is held between 0 and 100 and then stored in hundredths of a percent:
    // 150 gives 10000, -5 gives 0 and 2,5 gives 250.
    for (const Typed typed : {Typed{"150", 10000}, Typed{"-5", 0}, Typed{"2,5", 250}}) {
        discount->setFocus();
        discount->clear();
        typeText(discount, u(typed.text));
        EXPECT_EQ(page->state().invoice.invoiceDiscountBps, typed.bps) << typed.text;
    }
    EXPECT_TRUE(child<QLabel>(panel, u("discountValue"))->isVisible());

    // While a sale is being saved the button is off even though the cart has lines, so the same
    // cart cannot be sold twice by a second click.
    page->setSaving(true);
    EXPECT_EQ(checkout->text(), u("جارٍ الحفظ..."));
    EXPECT_FALSE(checkout->isEnabled());
}

TEST_F(CartSideTest, TheCustomerBoxOffersTheCustomersAndFollowsTheState) {
    const QString customer = insertParty();
    open();
    auto* box = child<QComboBox>(page, u("customerBox"));
    // The customers are loaded after the page is shown, so the test waits for two entries: the
    // cash sale, which names no customer, and the party inserted above.
    ASSERT_TRUE(waitUntil([&] { return box->count() == 2; }));
    EXPECT_EQ(box->itemText(0), u("بيع نقدي"));
    EXPECT_EQ(box->itemData(1).toString(), customer);
    box->setCurrentIndex(1);
    EXPECT_EQ(page->state().invoice.customerId, customer);
    EXPECT_TRUE(child<QLabel>(page, u("customerBalance"))->isVisible());
    // A sale, a suspension or a restored cart rewrites the choice.
    page->setInvoice({});
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_FALSE(child<QLabel>(page, u("customerBalance"))->isVisible());
    page->setInvoice({.customerId = customer});
    EXPECT_EQ(box->currentIndex(), 1);
    // Following the state selects an existing entry and adds none.
    EXPECT_EQ(box->count(), 2);
}

// --- the draft --------------------------------------------------------------------------------

TEST_F(CartSideTest, ABurstOfChangesWritesOneDraftAndAnEmptyCartWritesNone) {
    open();
    scan(u("1111"));
    scan(u("1111"));
    scan(u("2222"));
    ASSERT_TRUE(waitUntil([&] { return !written.isEmpty(); }));
    // One more full delay after the first write, so that a second draft from the same burst would
    // have had time to show up.
    QTest::qWait(pos::DraftScheduler::kDelayMs + 200);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(setting(pos_setting::kAutoDraft), written[0]);
    // The single draft holds the final cart, with both scans of tea joined in one line of 2000.
    EXPECT_TRUE(written[0].contains(u("\"quantity_milli\":2000")));

    // Invoice values alone schedule nothing.
    page->setInvoice({.customerId = u("c-1"), .paymentMethod = u("credit")});
    EXPECT_FALSE(page->draftScheduler().isPending());

    // Removing the lines schedules a draft like any other change of them. fire() ends the delay at
    // once, and the empty text written replaces the stored draft, so the old cart cannot come
    // back.
    page->clearLines();
    ASSERT_TRUE(page->draftScheduler().isPending());
    page->draftScheduler().fire();
    ASSERT_TRUE(waitUntil([&] { return written.size() == 2; }));
    EXPECT_EQ(setting(pos_setting::kAutoDraft), QString());
}

TEST_F(CartSideTest, LeavingTheScreenCancelsThePendingDraft) {
    open();
    scan(u("1111"));
    ASSERT_TRUE(page->draftScheduler().isPending());
    host.reset();
    QTest::qWait(pos::DraftScheduler::kDelayMs + 200);
    // The setting was never written, which is different from the empty text left by a cleared
    // cart.
    EXPECT_EQ(setting(pos_setting::kAutoDraft), std::nullopt);
}

// The timer ending while a checkout runs would write the cart being sold after the sale had
// cleared the draft, and the sold cart would come back on the next visit.
TEST_F(CartSideTest, ADraftDueDuringACheckoutWaitsForItsEnd) {
    open();
    scan(u("1111"));
    page->setSaving(true);
    page->draftScheduler().fire();
    // There is no signal for a write that must not happen, so a short pause gives it time to
    // appear. The draft has to remain pending, or the change would be lost.
    QTest::qWait(100);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(page->draftScheduler().isPending());
    // Repeats what a finished sale does: the lines go first, then saving ends. The waiting draft
    // is written only now and so describes the empty cart.
    page->clearLines();
    page->setSaving(false);
    ASSERT_TRUE(waitUntil([&] { return !written.isEmpty(); }));
    EXPECT_EQ(written.last(), QString());
}

TEST_F(CartSideTest, TheDraftComesBackWhenTheScreenOpens) {
    // The draft is stored before open(), because the restore runs as the page opens. Its second
    // item names the retired product and must be left out, while rice keeps the draft's price of
    // 700 although the product costs 800.
    repo->settings().setSettings(
        {{QString(pos_setting::kAutoDraft),
          u(R"({"customer_id":"c-7","payment_method":"partial","discount_bps":250,)"
            R"("notes":"ملاحظة","items":[{"product_id":")") +
              rice.id +
              u(R"(","quantity_milli":3000,"unit_price_minor":700,"discount_bps":null,)"
                R"("notes":"كيس"},{"product_id":")") +
              retired.id + u(R"(","quantity_milli":1000,"unit_price_minor":100}]})")}});
    open();
    ASSERT_TRUE(waitForSnackBar(page, u("تم استعادة سلة البيع المحفوظة تلقائيًا.")));
    ASSERT_EQ(page->state().cart.lines().size(), 1u);
    const CartLine& line = page->state().cart.lines()[0];
    EXPECT_EQ(line.product.id, rice.id);
    EXPECT_EQ(line.quantityMilli, 3000);
    EXPECT_EQ(line.unitPriceMinor, 700);
    EXPECT_EQ(line.notes, u("كيس"));
    EXPECT_EQ(page->state().invoice.customerId, u("c-7"));
    EXPECT_EQ(page->state().invoice.paymentMethod, u("partial"));
    EXPECT_EQ(page->state().invoice.invoiceDiscountBps, 250);
    EXPECT_EQ(page->state().invoice.notes, u("ملاحظة"));
    // Restoring is no change of the lines.
    EXPECT_FALSE(page->draftScheduler().isPending());
}

// A stored draft that gives no lines, and whether opening the page clears it from the settings.
struct StoredDraftCase {
    const char* name;
    const char* draft;  // "%1" stands for the retired product's id
    bool dropped;       // written empty, else left as it was
};
TAVRO_PRINT_CASE(StoredDraftCase)

class StoredDraftTest : public CartSideTest,
                        public ::testing::WithParamInterface<StoredDraftCase> {};

// A draft that can be read but names only inactive products stays stored, while an unreadable one
// is replaced by an empty text. The second case fails on its invoice discount, the string "5",
// although its only item would be skipped anyway. In each case the cashier sees no message.
TEST_P(StoredDraftTest, ANonRestorableDraftLeavesTheCartEmpty) {
    const StoredDraftCase& c = GetParam();
    // A draft without the place marker passes through arg unchanged.
    const QString draft = QString::fromUtf8(c.draft).arg(retired.id);
    repo->settings().setSettings({{QString(pos_setting::kAutoDraft), draft}});
    open();
    EXPECT_TRUE(page->state().cart.isEmpty());
    EXPECT_EQ(setting(pos_setting::kAutoDraft), c.dropped ? QString() : draft);
    EXPECT_EQ(ui::SnackBar::current(page), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Drafts, StoredDraftTest,
    ::testing::Values(StoredDraftCase{"OnlyAnInactiveProduct",
                                      R"({"items":[{"product_id":"%1","quantity_milli":1000,)"
                                      R"("unit_price_minor":100}]})",
                                      false},
                      StoredDraftCase{"StringQuantity",
                                      R"({"items":[{"product_id":"%1","quantity_milli":1000,)"
                                      R"("unit_price_minor":100}],"discount_bps":"5"})",
                                      true},
                      StoredDraftCase{"NoJsonObject", R"(["x"])", true}),
    byName);

// --- parked carts -----------------------------------------------------------------------------

TEST_F(CartSideTest, SuspendingParksTheCartAndStartsTheNextOne) {
    open();
    scan(u("1111"));
    scan(u("2222"));
    const QString customer = insertParty();
    // Each value is set so that the check after suspending can tell what the next cart keeps from
    // what left with the parked one.
    page->setInvoice({.customerId = customer,
                      .paymentMethod = u("partial"),
                      .invoiceDiscountBps = 500,
                      .paidNowMinor = 300,
                      .receivedMinor = 900,
                      .notes = u("للطاولة")});
    ASSERT_TRUE(after(&CartKeeper::suspendDone, [&] {
        press(Qt::Key_F5);
        QDialog* dialog = waitForDialog(page, u("suspendDialog"));
        // A fatal check inside the lambda leaves only the lambda. The test itself stops because
        // suspendDone then never comes and after() returns false.
        ASSERT_NE(dialog, nullptr);
        auto* label = child<QLineEdit>(dialog, u("labelField"));
        // The field already holds a label made by the program, which the cashier may replace.
        EXPECT_TRUE(label->text().startsWith(u("سلة ")));
        label->setText(u("طاولة 4"));
        static_cast<ui::FormDialog*>(dialog)->saveButton()->click();
    }));
    const auto parked = repo->suspendedSales().suspendedSales();
    ASSERT_EQ(parked.size(), 1u);
    EXPECT_EQ(parked[0].label, u("طاولة 4"));
    EXPECT_EQ(parked[0].customerId, customer);
    EXPECT_EQ(parked[0].paymentMethod, u("partial"));
    EXPECT_EQ(repo->suspendedSales().suspendedItems(parked[0].id),
              (std::vector<SuspendedCartItem>{{tea.id, 1000, 1250, 0, std::nullopt},
                                              {rice.id, 1000, 800, 0, std::nullopt}}));
    EXPECT_TRUE(page->state().cart.isEmpty());
    // The customer, the discount of 500 and the received 900 are gone, while the method, the paid
    // 300 and the notes carry over to the next cart.
    EXPECT_EQ(page->state().invoice,
              (pos::InvoiceValues{
                  .paymentMethod = u("partial"), .paidNowMinor = 300, .notes = u("للطاولة")}));
    // Suspending empties the lines, so a draft is due that will clear the stored one; otherwise
    // the parked cart would also return as a draft.
    EXPECT_TRUE(page->draftScheduler().isPending());
}

TEST_F(CartSideTest, SuspendingAnEmptyCartIsRefusedSilently) {
    open();
    ASSERT_TRUE(after(&CartKeeper::suspendDone, [&] {
        press(Qt::Key_F5);
        QDialog* dialog = waitForDialog(page, u("suspendDialog"));
        ASSERT_NE(dialog, nullptr);
        // The dialog opens for an empty cart too, and the refusal comes on saving. suspendDone is
        // still sent, which is what ends the wait.
        static_cast<ui::FormDialog*>(dialog)->saveButton()->click();
    }));
    EXPECT_TRUE(repo->suspendedSales().suspendedSales().empty());
    EXPECT_EQ(ui::SnackBar::current(page), nullptr);
}

TEST_F(CartSideTest, TakingBackReplacesTheLinesWithTheParkedOnes) {
    const QString customer = insertParty();
    // Of these three items only tea can return: the retired product is not active and the rice has
    // a negative quantity.
    repo->suspendedSales().suspendSale(customer,
                                       {{tea.id, 2000, 0, 1000, u("ن")},
                                        {retired.id, 1000, 100, 0, std::nullopt},
                                        {rice.id, -1000, 800, 0, std::nullopt}},
                                       u("قديمة"), u("credit"));
    open();
    // This rice line must be gone afterwards, which shows that taking back replaces the cart and
    // does not merge into it.
    scan(u("2222"));
    page->setInvoice({.invoiceDiscountBps = 300, .notes = u("تبقى")});
    ASSERT_TRUE(after(&CartKeeper::takeBackDone, [&] {
        press(Qt::Key_F3);
        auto* list =
            static_cast<pos::SuspendedCartsDialog*>(waitForDialog(page, u("suspendedCartsDialog")));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->list()->count(), 1);
        EXPECT_EQ(list->list()->item(0)->text(), u("قديمة"));
        // The expected text goes down to the millisecond, so it matches only while nowUtc() gives
        // the same instant as when the cart was parked.
        EXPECT_EQ(list->list()->item(0)->data(pos::SuspendedCartsDialog::kParkedAtRole),
                  ui::leftToRight(pos::suspendedAtText(nowUtc())));
        QListWidgetItem* entry = list->list()->item(0);
        // List entries are not widgets of their own, so the click goes to the viewport at the
        // middle of the entry's rectangle.
        QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {},
                          list->list()->visualItemRect(entry).center());
    }));
    ASSERT_EQ(page->state().cart.lines().size(), 1u);
    const CartLine& line = page->state().cart.lines()[0];
    EXPECT_EQ(line.product.id, tea.id);
    EXPECT_EQ(line.quantityMilli, 2000);
    // The cart was parked with a price of 0, which is replaced by the product's current 1250.
    EXPECT_EQ(line.unitPriceMinor, 1250);
    EXPECT_EQ(line.discountBps, 1000);
    EXPECT_EQ(page->state().invoice.customerId, customer);
    EXPECT_EQ(page->state().invoice.paymentMethod, u("credit"));
    // A parked cart holds its customer and method but no invoice discount or notes, so these two
    // stay as they were on the page.
    EXPECT_EQ(page->state().invoice.invoiceDiscountBps, 300);
    EXPECT_EQ(page->state().invoice.notes, u("تبقى"));
    // Taking a cart back removes it from the parked ones, so it cannot be taken twice.
    EXPECT_TRUE(repo->suspendedSales().suspendedSales().empty());
    EXPECT_EQ(auditsOf(audit_action::kRestore).size(), 1u);
    EXPECT_TRUE(page->draftScheduler().isPending());
}

TEST_F(CartSideTest, TheListSaysWhenNoCartIsParked) {
    open();
    press(Qt::Key_F3);
    QDialog* list = waitForDialog(page, u("suspendedCartsDialog"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(child<QLabel>(list, u("noSuspendedCarts"))->text(), u("لا توجد سلال معلقة."));
    // Closing the list without a choice also ends in takeBackDone, so the reject has to happen
    // inside after().
    ASSERT_TRUE(after(&CartKeeper::takeBackDone, [&] { list->reject(); }));
    EXPECT_TRUE(page->state().cart.isEmpty());
}

// --- clearing, reprint, return ----------------------------------------------------------------

TEST_F(CartSideTest, ClearingAsksThenEmptiesTheLinesAndAudits) {
    open();
    scan(u("1111"));
    page->setInvoice({.paymentMethod = u("credit"), .notes = u("تبقى")});
    // The click has to return while the question is still open, or answer() could not find the box
    // and press its button.
    tool("clearCartButton")->click();
    answer("clearCartDialog", "noButton");
    EXPECT_EQ(page->state().cart.size(), 1);

    tool("clearCartButton")->click();
    answer("clearCartDialog", "yesButton");
    EXPECT_TRUE(page->state().cart.isEmpty());
    EXPECT_EQ(page->state().invoice.notes, u("تبقى"));
    EXPECT_TRUE(page->draftScheduler().isPending());
    // The audit row may be written after the cart is already empty, so the test waits for it
    // before reading.
    ASSERT_TRUE(waitUntil([&] { return !auditsOf(audit_action::kClear).empty(); }));
    // Copied, because the vector returned by auditsOf is gone after this statement. The row names
    // no entity id, since the cart being cleared is not a stored document.
    const LocalAuditLog row = auditsOf(audit_action::kClear)[0];
    EXPECT_EQ(row.entityType, QString(entity_type::kSaleCart));
    EXPECT_EQ(row.entityId, std::nullopt);
    EXPECT_EQ(row.description, u("تفريغ سلة نقطة البيع"));
}

TEST_F(CartSideTest, TheLastSaleIsReturnedOnceAndRefusedAfter) {
    const QString id = storedSale(tea);
    open();
    page->setLastDocumentId(id);
    ASSERT_TRUE(after(&CartKeeper::returnDone, [&] {
        tool("returnLastButton")->click();
        answer("returnLastDialog", "yesButton");
    }));
    EXPECT_TRUE(waitForSnackBar(page, u("تم إنشاء مرتجع الفاتورة وتحديث المخزون والحسابات.")));
    // A successful return forgets the last document, which also switches its button off.
    EXPECT_EQ(page->state().lastDocumentId, std::nullopt);
    EXPECT_FALSE(tool("returnLastButton")->isEnabled());
    EXPECT_EQ(auditsOf(audit_action::kReturn).size(), 1u);

    // The id is set again by hand, because the page no longer offers a sale that was returned. The
    // service then refuses the second return.
    page->setLastDocumentId(id);
    ASSERT_TRUE(after(&CartKeeper::returnDone, [&] {
        tool("returnLastButton")->click();
        answer("returnLastDialog", "yesButton");
    }));
    EXPECT_TRUE(
        waitForSnackBar(page, u("تعذر تنفيذ الإرجاع: Bad state: تم إرجاع هذه الفاتورة سابقًا.")));
    // A failed return keeps the last document, and the count of one below shows that it adds no
    // audit row.
    EXPECT_EQ(page->state().lastDocumentId, id);
    EXPECT_EQ(auditsOf(audit_action::kReturn).size(), 1u);
}

TEST_F(CartSideTest, CancellingTheReturnChangesNothing) {
    const QString id = storedSale(tea);
    open();
    page->setLastDocumentId(id);
    tool("returnLastButton")->click();
    answer("returnLastDialog", "noButton");
    // Nothing should happen after the answer, so a fixed pause gives an unwanted return time to
    // show itself.
    QTest::qWait(100);
    EXPECT_EQ(page->state().lastDocumentId, id);
    EXPECT_TRUE(auditsOf(audit_action::kReturn).empty());
}

TEST_F(CartSideTest, ReprintWritesTheReceiptAgain) {
    const QString id = storedSale(tea);
    open();
    page->setLastDocumentId(id);
    ASSERT_TRUE(after(&CartKeeper::reprintDone, [&] { tool("reprintButton")->click(); }));
    // The print audit row is the evidence that the receipt was written; success shows no message.
    // The count of one also means that storing the sale left no such row.
    EXPECT_EQ(auditsOf(audit_action::kPrint).size(), 1u);
    EXPECT_EQ(ui::SnackBar::current(page), nullptr);
}

}  // namespace
}  // namespace tavro::test
