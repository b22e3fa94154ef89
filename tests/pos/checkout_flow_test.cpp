/*
 * Runs whole checkouts against the fixture's repository and database and checks what is stored,
 * printed and shown. The fixture hands the checkout a screen made of a bare widget and recording
 * callbacks, and run() drives it from start to finish while answering its dialogs. Tests then
 * compare the stored document and its payments with expected values and read the recorded calls. A
 * sale needs an open cash shift, so tests that expect one to be stored open it first. The recorded
 * lists and counters add up over several runs within one test.
 */
#include "features/operations/stock/cash_shift_service.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/trade/document_reads.h"
#include "features/pos/checkout.h"
#include "features/pos/checkout_dialogs.h"
#include "support/operations_fixture.h"
#include "support/temp_profile.h"
#include "ui/busy_button.h"
#include "ui/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace tavro::pos {
namespace {

using test::u;

// A sale of one product at 12.50 with 16 % tax: a total of 14.50.
class CheckoutFlowTest : public test::OperationsTest {
  protected:
    // The base fixture goes first because it provides the repository and database used here. Price
    // and tax are set on the in-memory copy after it was read, so the cart sells at 12.50 whatever
    // price the stored row has.
    void SetUp() override {
        OperationsTest::SetUp();
        signInAdmin();
        const QString id = insertProduct();
        product_ = db->select(db->products()).where(db->products().id.equals(id)).getSingle();
        product_.salePriceMinor = 1250;
        product_.taxRateBps = 1600;
        customer_ = insertParty();
        screen_ = std::make_unique<QWidget>();
        screen_->resize(800, 600);
        screen_->show();
    }
    // The widget goes before the base fixture is torn down. Resetting it again is harmless for a
    // test that has already destroyed it.
    void TearDown() override {
        screen_.reset();
        OperationsTest::TearDown();
    }

    void openShift() { repo->cash().openCashShift(u("سامي"), 0); }

    // The callbacks write into the fixture, so they are valid only as long as it lives. The widget
    // is lent as a raw pointer; screen_ still owns it.
    CheckoutScreen screen() {
        return {.widget = screen_.get(),
                .setSaving = [this](bool s) { saving_.push_back(s); },
                .saleStored = [this](const QString& id) { storedIds_.push_back(id); },
                .setStock = [this](const QHash<QString, int64_t>&) { ++stockSets_; },
                .focusSearch = [this] { ++focuses_; }};
    }

    // Runs a checkout of the one-line cart, closing the sale dialog when it shows and letting
    // `onMixed` fill the mixed-payment dialog; returns the stored document's id, if any.
    std::optional<QString> run(const InvoiceValues& invoice,
                               std::function<void(MixedPaymentDialog&)> onMixed = {}) {
        Cart cart;
        cart.add(product_, 1000);
        bool done = false;
        std::optional<QString> id;
        Checkout* c =
            Checkout::start(*repo, nullptr, screen(), cart, invoice, {.shell = shell.get()});
        // The signals are connected after start() has returned, so this relies on the checkout
        // emitting them later, while waitUntil() is waiting.
        QObject::connect(c, &Checkout::stored, [&](const QString& s) { id = s; });
        QObject::connect(c, &Checkout::finished, [&] { done = true; });
        QObject::connect(c, &Checkout::saleDialogShown, [&](QDialog* d) {
            ++saleDialogs_;
            // The text is read before accept(), as the dialog need not outlive its closing.
            saleChange_ = d->findChild<QLabel*>(u("saleChange"))->text();
            d->accept();
        });
        EXPECT_TRUE(test::waitUntil(
            [&] {
                // The dialog is looked up among the screen's children on each poll. This
                // dereferences screen_, so run() cannot serve a test that destroys the screen
                // midway.
                if (auto* mixed = screen_->findChild<MixedPaymentDialog*>();
                    mixed && onMixed && mixed->isVisible()) {
                    // The callback is taken out and cleared before it is called, so a later poll
                    // that still finds the dialog visible does not fill it a second time.
                    auto fill = std::move(onMixed);
                    onMixed = {};
                    fill(*mixed);
                }
                return done;
            },
            15000));
        // Stays empty when the checkout finishes without emitting stored, as after a refusal or a
        // cancelled dialog.
        return id;
    }

    // Gives an empty string when no bar is showing, which lets tests compare with QString() to say
    // that no message appeared.
    QString snack() {
        auto* bar = ui::SnackBar::current(screen_.get());
        return bar ? bar->text() : QString();
    }

    // Counts over the whole test, not since the last run: two sales in one test give 2.
    int printAudits() {
        int n = 0;
        for (const auto& row : auditRows()) n += row.action == u("print");
        return n;
    }

    LocalProduct product_;
    QString customer_;
    std::unique_ptr<QWidget> screen_;
    // The setSaving calls in order. A sale that is not stored must give true and then false, or
    // the screen would stay in its saving state.
    std::vector<bool> saving_;
    std::vector<QString> storedIds_;
    int stockSets_ = 0;
    int focuses_ = 0;
    int saleDialogs_ = 0;
    // Text from the latest sale dialog; the next run overwrites it, so check it between runs.
    QString saleChange_;
};

// The received amount is the cash handed over, from which change is worked out; the amount paid
// now is what a partial sale settles at once.
InvoiceValues invoice(const char* mode, std::optional<QString> customer = std::nullopt,
                      int64_t received = 0, int64_t paidNow = 0) {
    InvoiceValues v;
    v.paymentMethod = u(mode);
    v.customerId = std::move(customer);
    v.receivedMinor = received;
    v.paidNowMinor = paidNow;
    return v;
}

struct Expected {
    QString method;
    int64_t paid;
    std::vector<std::pair<QString, int64_t>> entries;  // method and amount
};

// Both entry lists are sorted by method and then amount, so a test may list its payments in any
// order.
void expectDocument(OperationsRepository& repo, const QString& id, const Expected& e) {
    const LocalDocument d = repo.documentReads().documentById(id);
    EXPECT_EQ(d.paymentMethod, e.method);
    EXPECT_EQ(d.paidMinor, e.paid);
    std::vector<std::pair<QString, int64_t>> entries;
    for (const auto& p : repo.documentReads().documentPayments(id))
        entries.emplace_back(p.method, p.amountMinor);
    std::sort(entries.begin(), entries.end());
    auto expected = e.entries;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
}

// The total is 1250 plus 16 % tax of 200, so 1450. Receiving 2000 leaves 550 in change, while the
// payment entry keeps the full 2000 as tendered.
TEST_F(CheckoutFlowTest, CashWithAndWithoutReceivedShowsTheChange) {
    openShift();
    auto id = run(invoice("cash"));
    ASSERT_TRUE(id);
    expectDocument(*repo, *id, {u("cash"), 1450, {{u("cash"), 1450}}});
    EXPECT_EQ(saleChange_, u("الباقي للعميل: 0.00 ₪"));
    id = run(invoice("cash", std::nullopt, 2000));
    ASSERT_TRUE(id);
    EXPECT_EQ(repo->documentReads().documentPayments(*id).front().tenderedMinor, 2000);
    EXPECT_EQ(saleChange_, u("الباقي للعميل: 5.50 ₪"));
    EXPECT_EQ(saleDialogs_, 2);
    EXPECT_EQ(printAudits(), 2);
    EXPECT_EQ(storedIds_.size(), 2u);
    EXPECT_EQ(stockSets_, 2);
    EXPECT_EQ(focuses_, 2);
    EXPECT_EQ(snack(), u("تم حفظ وترحيل فاتورة البيع محليًا."));
}

TEST_F(CheckoutFlowTest, PartialAndCreditGoOnTheCustomersAccount) {
    openShift();
    auto id = run(invoice("partial", customer_));
    ASSERT_TRUE(id);
    // A partial sale with nothing paid is stored under the cash method but has no payment entry;
    // zero amounts leave no row.
    expectDocument(*repo, *id, {u("cash"), 0, {}});
    id = run(invoice("partial", customer_, 0, 500));
    ASSERT_TRUE(id);
    expectDocument(*repo, *id, {u("cash"), 500, {{u("cash"), 500}}});
    id = run(invoice("credit", customer_));
    ASSERT_TRUE(id);
    expectDocument(*repo, *id, {u("credit"), 0, {}});
    EXPECT_EQ(repo->documentReads().documentById(*id).partyId, customer_);
}

TEST_F(CheckoutFlowTest, CreditWithoutACustomerIsRefusedAndKeepsTheCart) {
    openShift();
    EXPECT_FALSE(run(invoice("credit")));
    EXPECT_EQ(snack(),
              u("تعذر حفظ الفاتورة: Bad state: يجب اختيار عميل عند البيع الجزئي أو الآجل."));
    EXPECT_EQ(saving_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(storedIds_.empty());
}

TEST_F(CheckoutFlowTest, WithoutAShiftNothingIsStored) {
    EXPECT_FALSE(run(invoice("cash")));
    EXPECT_EQ(snack(),
              u("تعذر حفظ الفاتورة: Bad state: يجب فتح وردية صندوق قبل تنفيذ أي عملية بيع."));
    EXPECT_EQ(saving_, (std::vector<bool>{true, false}));
    EXPECT_TRUE(db->select(db->documents()).get().empty());
}

TEST_F(CheckoutFlowTest, MixedPaymentsGiveTheirEntries) {
    openShift();
    // Cash of 5 and a card amount of 4,5 pay 950 of 1450, and the sale is still stored because it
    // names a customer. The comma is read as a decimal point.
    auto id = run(invoice("mixed", customer_), [](MixedPaymentDialog& d) {
        d.findChild<QLineEdit*>(u("cashField"))->setText(u("5"));
        d.findChild<QLineEdit*>(u("cardField"))->setText(u("4,5"));
        d.saveButton()->click();
    });
    ASSERT_TRUE(id);
    expectDocument(*repo, *id, {u("mixed"), 950, {{u("cash"), 500}, {u("card"), 450}}});

    id = run(invoice("mixed"), [](MixedPaymentDialog& d) {
        d.findChild<QLineEdit*>(u("cardField"))->setText(u("14.50"));
        d.saveButton()->click();
    });
    ASSERT_TRUE(id);
    // With a single card payment the document's own method is cash, and only the entry says card.
    expectDocument(*repo, *id, {u("cash"), 1450, {{u("card"), 1450}}});

    id = run(invoice("mixed"), [](MixedPaymentDialog& d) {
        d.findChild<QLineEdit*>(u("checkField"))->setText(u("14.5"));
        d.findChild<QLineEdit*>(u("checkNumberField"))->setText(u("00123"));
        d.findChild<QLineEdit*>(u("bankField"))->setText(u("بنك فلسطين"));
        // The due date is counted from today, so it stays in the future whenever the test runs.
        d.chooseDueDate(QDate::currentDate().addDays(30));
        d.saveButton()->click();
    });
    ASSERT_TRUE(id);
    const auto payments = repo->documentReads().documentPayments(*id);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].method, u("check"));
    // The check number is kept as text; as a number it would lose its leading zeros.
    EXPECT_EQ(payments[0].reference, u("00123"));
}

// Cancelling is not an error: the saving state is released and no message appears.
TEST_F(CheckoutFlowTest, CancellingTheMixedDialogLeavesEverything) {
    openShift();
    EXPECT_FALSE(run(invoice("mixed"), [](MixedPaymentDialog& d) { d.reject(); }));
    EXPECT_EQ(saving_, (std::vector<bool>{true, false}));
    EXPECT_EQ(snack(), QString());
}

TEST_F(CheckoutFlowTest, ARefusedDraftWriteAfterTheStoreStillGivesTheDialogAndTheReceipt) {
    // Selling without the point-of-sale right: the draft write after the store is refused.
    signInWith({Permission::SalesCreate, Permission::ShiftsManage});
    openShift();
    auto id = run(invoice("cash"));
    ASSERT_TRUE(id);
    EXPECT_EQ(saleDialogs_, 1);
    EXPECT_EQ(printAudits(), 1);
    // The sale is already stored at this point, so the message must be the after-sale one.
    // Reporting that saving failed could lead the cashier to enter the same sale twice.
    EXPECT_TRUE(snack().startsWith(afterSaleFailureText({}))) << snack().toStdString();
    EXPECT_FALSE(snack().contains(u("تعذر حفظ الفاتورة")));
}

TEST_F(CheckoutFlowTest, LeavingDuringTheStoreStillClearsTheDraftAndPrints) {
    openShift();
    // The draft starts out non-empty, so finding it empty at the end shows that the checkout
    // cleared it.
    repo->settings().setSettings({{u("pos_auto_draft"), u("{\"items\":[]}")}});
    Cart cart;
    cart.add(product_, 1000);
    bool done = false;
    Checkout* c =
        Checkout::start(*repo, nullptr, screen(), cart, invoice("cash"), {.shell = shell.get()});
    QObject::connect(c, &Checkout::finished, [&] { done = true; });
    // The widget is destroyed right after the start, before this test begins waiting. The checkout
    // must then reach finished without its screen and still leave one document and one print
    // audit.
    screen_.reset();
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 15000));
    EXPECT_EQ(repo->settings().getSetting(u("pos_auto_draft")), QString());
    EXPECT_EQ(db->select(db->documents()).get().size(), 1u);
    EXPECT_EQ(printAudits(), 1);
    EXPECT_EQ(saleDialogs_, 0);
}

}  // namespace
}  // namespace tavro::pos
