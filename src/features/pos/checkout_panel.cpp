/*
 * Builds the payment side of the point-of-sale screen and joins it to the page. A user's edit is
 * written into the panel's copy of the invoice and sent out whole through `changed`, which the
 * page takes in `setInvoice`. Data comes back through `show`, which replaces that copy, redraws
 * the fields and totals, and starts background reads of the customers and the chosen customer's
 * balance. The checkout itself runs elsewhere: the button and the page's checkout action share one
 * handler, which hands the cart and invoice to `Checkout::start` with callbacks into the page.
 */
#include "features/pos/checkout_panel.h"

#include "core/async.h"
#include "core/auth/auth_service.h"
#include "core/auth/permissions.h"
#include "core/text/money_text.h"
#include "core/text/typed_amount.h"
#include "core/uuid.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/parties/party_service.h"
#include "features/pos/checkout.h"
#include "features/pos/point_of_sale_page.h"
#include "ui/card.h"
#include "ui/form_dialog.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/segmented_control.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

namespace tavro::pos {

namespace {

// The order matches the segments of `mode_`: index 0 is "cash", 1 "credit", 2 "partial", 3
// "mixed". The index is turned into a mode when a segment is chosen and back again in `show`, so
// both lists must be reordered together.
const QStringList kModes{QStringLiteral("cash"), QStringLiteral("credit"),
                         QStringLiteral("partial"), QStringLiteral("mixed")};

// Both the edit handlers and `follow` read amounts through this, so a field's text is compared by
// the same reading that produced the stored value.
int64_t money(const QString& text) {
    return typedAmount(text, AmountKind::Money, DecimalComma::Accepted);
}

QLineEdit* amountField(QWidget* parent, const QString& name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// Rewrites a field only when it reads as another value, so typing is never disturbed.
void follow(QLineEdit* field, int64_t value, const std::function<int64_t(const QString&)>& read,
            const QString& text) {
    // The comparison is by value, not by text: if "5" and "5.00" read as the same amount, whatever
    // the user typed stays. Zero becomes an empty field, which lets the placeholder show.
    if (read(field->text()) != value) field->setText(value == 0 ? QString() : text);
}

// Writes hundredths with two padded decimals: 1205 gives "12" and "05", so "12.05". It also serves
// the discount, since basis points are hundredths of a percent: 1250 becomes "12.50".
QString plain(int64_t minor) {
    return QString::number(minor / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(std::llabs(minor % 100), 2, 10, QLatin1Char('0'));
}

// "إضافة عميل سريع": a name and a phone; "إضافة واختيار" saves and hands back the new id. A
// refused save shows nothing and keeps the dialog open.
class QuickCustomerDialog : public ui::FormDialog {
  public:
    // The repository is kept by reference, so it must outlive the dialog and a save still running.
    QuickCustomerDialog(OperationsRepository& operations, QWidget* parent)
        : FormDialog(QStringLiteral("إضافة عميل سريع"), ui::glyph::personAdd, parent),
          operations_(operations) {
        setObjectName(QStringLiteral("quickCustomerDialog"));
        setBodyWidth(380);
        name_ = addField(QStringLiteral("اسم العميل"), QStringLiteral("customerNameField"));
        phone_ = addField(QStringLiteral("رقم الهاتف"), QStringLiteral("customerPhoneField"));
        setSaveText(QStringLiteral("إضافة واختيار"));
        name_->setFocus();
    }
    // Empty until a save succeeds; it is set before `accept()` so that handlers of `accepted` can
    // read it.
    QString newId;

  protected:
    // A name that is empty after trimming stops the save and leaves the dialog open. The phone is
    // optional: an empty one is passed on as it is.
    void save() override {
        const QString name = name_->text().trimmed();
        if (name.isEmpty()) return;
        const QString phone = phone_->text().trimmed();
        // The id is made here rather than taken from the save's result, so the stored party and
        // `newId` are bound to carry the same one.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The code is the current time in milliseconds behind a prefix, which needs no lookup of
        // the codes already in use.
        const QString code =
            QStringLiteral("C-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        // A local reference lets the work below capture the repository without capturing the
        // dialog, so the work touches no dialog member.
        OperationsRepository& operations = operations_;
        runAsync(
            this,
            [&operations, code, id, name, phone] {
                operations.parties().saveParty({.code = code,
                                                .id = id,
                                                .kind = QStringLiteral("customer"),
                                                .name = name,
                                                .phone = phone});
            },
            [this, id] {
                // The order matters: `accept()` emits `accepted`, whose handler in `quickCustomer`
                // reads `newId` at once.
                newId = id;
                accept();
            },
            [](const QString&) {});
    }

  private:
    OperationsRepository& operations_;
    QLineEdit* name_;
    QLineEdit* phone_;
};

}  // namespace

CheckoutPanel::CheckoutPanel(OperationsRepository& operations, QWidget* parent)
    : QWidget(parent), operations_(operations) {
    setObjectName(QStringLiteral("checkoutPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);

    auto* customerRow = new QHBoxLayout;
    auto* customerLabel = new QLabel(QStringLiteral("العميل"), this);
    customerLabel->setProperty("textStyle", "secondary");
    customerRow->addWidget(customerLabel);
    customer_ = new QComboBox(this);
    customer_->setObjectName(QStringLiteral("customerBox"));
    // Entry 0 stands for a sale without a chosen customer and carries no id. It is added before
    // the signal is connected below, so building the panel reports no change.
    customer_->addItem(QStringLiteral("بيع نقدي"), QString());
    customerRow->addWidget(customer_, 1);
    auto* quick = new ui::IconButton(ui::glyph::personAdd, QStringLiteral("إضافة عميل سريع"), this);
    quick->setObjectName(QStringLiteral("quickCustomerButton"));
    customerRow->addWidget(quick);
    column->addLayout(customerRow);
    // Changes the panel makes to the box itself are ignored through `filling_`; without that,
    // rebuilding the list would look like the user choosing another customer.
    connect(customer_, &QComboBox::currentIndexChanged, this, [this] {
        if (filling_) return;
        const QString id = customer_->currentData().toString();
        // The entry without an id becomes no customer at all, so the rest of the code can test
        // `customerId` alone.
        view_.invoice.customerId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        emitChange();
    });
    connect(quick, &QAbstractButton::clicked, this, &CheckoutPanel::quickCustomer);

    balance_ = new QLabel(this);
    balance_->setObjectName(QStringLiteral("customerBalance"));
    balance_->setStyleSheet(QStringLiteral("color: %1;").arg(ui::color::customerBalance.name()));
    column->addWidget(balance_);

    mode_ = new ui::SegmentedControl({QStringLiteral("نقدي"), QStringLiteral("آجل"),
                                      QStringLiteral("دفع جزئي"), QStringLiteral("متعدد")},
                                     0, this);
    mode_->setObjectName(QStringLiteral("paymentMode"));
    // Only the mode changes here. The amounts paid and received keep their values, even when their
    // row is hidden for the new mode.
    connect(mode_, &ui::SegmentedControl::chosen, this, [this](int index) {
        view_.invoice.paymentMethod = kModes.value(index);
        emitChange();
    });
    column->addWidget(mode_);

    // The caption, field and currency sign share one widget so that `show` can hide them together.
    paidNowRow_ = new QWidget(this);
    auto* paidNowLine = new QHBoxLayout(paidNowRow_);
    paidNowLine->setContentsMargins(0, 0, 0, 0);
    paidNowLine->addWidget(new QLabel(QStringLiteral("المبلغ المدفوع الآن"), paidNowRow_));
    paidNow_ = amountField(paidNowRow_, QStringLiteral("paidNowField"));
    paidNowLine->addWidget(paidNow_, 1);
    paidNowLine->addWidget(new QLabel(QStringLiteral("₪"), paidNowRow_));
    column->addWidget(paidNowRow_);
    // `textEdited` fires for the user's edits and not for `setText`. That lets `show` rewrite the
    // field without sending the value back as a new change; the other text fields rely on the same
    // thing.
    connect(paidNow_, &QLineEdit::textEdited, this, [this](const QString& text) {
        view_.invoice.paidNowMinor = money(text);
        emitChange();
    });

    notes_ = new QLineEdit(this);
    notes_->setObjectName(QStringLiteral("notesField"));
    notes_->setPlaceholderText(QStringLiteral("ملاحظات الفاتورة"));
    column->addWidget(notes_);
    connect(notes_, &QLineEdit::textEdited, this, [this](const QString& text) {
        view_.invoice.notes = text;
        emitChange();
    });

    auto* amounts = new QHBoxLayout;
    discount_ = amountField(this, QStringLiteral("discountField"));
    discount_->setPlaceholderText(QStringLiteral("خصم الفاتورة %"));
    amounts->addWidget(discount_, 1);
    connect(discount_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The percent is held in basis points: 10 % is 1000, which `plain` writes back as "10.00".
        view_.invoice.invoiceDiscountBps = typedPercentBps(text, DecimalComma::Accepted);
        emitChange();
    });
    receivedRow_ = new QWidget(this);
    auto* receivedLine = new QHBoxLayout(receivedRow_);
    receivedLine->setContentsMargins(0, 0, 0, 0);
    received_ = amountField(receivedRow_, QStringLiteral("receivedField"));
    received_->setPlaceholderText(QStringLiteral("المبلغ المستلم"));
    receivedLine->addWidget(received_, 1);
    receivedLine->addWidget(new QLabel(QStringLiteral("₪"), receivedRow_));
    amounts->addWidget(receivedRow_, 1);
    column->addLayout(amounts);
    connect(received_, &QLineEdit::textEdited, this, [this](const QString& text) {
        view_.invoice.receivedMinor = money(text);
        emitChange();
    });

    auto* totals = new QGridLayout;
    totals->setVerticalSpacing(4);
    // Adds a caption and its value at grid row `at` and returns both, so that rows which come and
    // go can hide the caption with the value.
    auto row = [this, totals](int at, const QString& label, const QString& name, bool large) {
        auto* caption = new QLabel(label, this);
        auto* value = new QLabel(this);
        value->setObjectName(name);
        // `AlignAbsolute` keeps the figures on the left edge even in a right-to-left layout, where
        // Qt would otherwise mirror `AlignLeft`.
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute);
        if (large) {
            for (QLabel* l : {caption, value}) {
                QFont f = l->font();
                f.setBold(true);
                // The application font is sized in pixels.
                f.setPixelSize(20);
                l->setFont(f);
            }
        }
        totals->addWidget(caption, at, 0);
        totals->addWidget(value, at, 1);
        return std::pair{caption, value};
    };
    subtotal_ = row(0, QStringLiteral("المجموع"), QStringLiteral("subtotalValue"), false).second;
    std::tie(discountLabel_, discountValue_) =
        row(1, QStringLiteral("الخصم"), QStringLiteral("discountValue"), false);
    tax_ = row(2, QStringLiteral("الضريبة"), QStringLiteral("taxValue"), false).second;
    auto* line = new ui::Divider(this);
    // The divider takes grid row 3 across both columns, which is why the total starts at row 4.
    totals->addWidget(line, 3, 0, 1, 2);
    total_ = row(4, QStringLiteral("الإجمالي"), QStringLiteral("totalValue"), true).second;
    std::tie(changeLabel_, change_) =
        row(5, QStringLiteral("الباقي للعميل"), QStringLiteral("changeValue"), true);
    column->addLayout(totals);

    checkout_ = new QPushButton(QStringLiteral("إتمام البيع"), this);
    checkout_->setObjectName(QStringLiteral("checkoutButton"));
    checkout_->setProperty("variant", "primary");
    checkout_->setMinimumHeight(44);
    // The click is only passed on; the handler in `attachCheckoutPanel` decides whether a checkout
    // may start.
    connect(checkout_, &QPushButton::clicked, this, &CheckoutPanel::checkoutRequested);
    column->addWidget(checkout_);
}

// Sends the whole invoice, not the edited field alone. Callers must write their edit into
// `view_.invoice` first.
void CheckoutPanel::emitChange() {
    Q_EMIT changed(view_.invoice);
}

// This overload hides `QWidget::show()` for calls made through a `CheckoutPanel`; use
// `setVisible(true)` to make the widget visible.
void CheckoutPanel::show(const CheckoutView& view) {
    // Stored first because the customer and balance steps at the end read `view_`, not the
    // parameter.
    view_ = view;
    const InvoiceValues& invoice = view.invoice;
    const bool cash = invoice.paymentMethod == QLatin1String("cash");
    // A mode missing from `kModes` gives index -1, which is raised to 0 and selects the first
    // segment.
    mode_->setSelected(std::max<int>(0, int(kModes.indexOf(invoice.paymentMethod))));
    paidNowRow_->setVisible(invoice.paymentMethod == QLatin1String("partial"));
    receivedRow_->setVisible(cash);
    follow(paidNow_, invoice.paidNowMinor, money, plain(invoice.paidNowMinor));
    follow(received_, invoice.receivedMinor, money, plain(invoice.receivedMinor));
    follow(
        discount_, invoice.invoiceDiscountBps,
        [](const QString& t) { return typedPercentBps(t, DecimalComma::Accepted); },
        plain(invoice.invoiceDiscountBps));
    // `setText` moves the cursor to the end, so equal text is left alone while the user types.
    if (notes_->text() != invoice.notes) notes_->setText(invoice.notes);
    discount_->setReadOnly(!view.mayDiscount);
    discount_->setEnabled(view.mayDiscount);

    const CartTotals& t = view.totals;
    subtotal_->setText(moneyText(t.subtotal));
    // The discount row appears only above 0, and its amount is shown negated: 500 is written as
    // -500 minor units.
    discountLabel_->setVisible(t.discount > 0);
    discountValue_->setVisible(t.discount > 0);
    discountValue_->setText(moneyText(-t.discount));
    tax_->setText(moneyText(t.tax));
    total_->setText(moneyText(t.total));
    // Change is shown only for cash received above the total. With a total of 8750 and 10000
    // received it is 1250; with exactly 8750 the row stays hidden.
    const bool showChange = cash && invoice.receivedMinor > t.total;
    changeLabel_->setVisible(showChange);
    change_->setVisible(showChange);
    change_->setText(moneyText(invoice.receivedMinor - t.total));
    checkout_->setText(view.saving ? QStringLiteral("جارٍ الحفظ...")
                                   : QStringLiteral("إتمام البيع"));
    // Disabled during a save so that a second click can't start the same sale again, and for an
    // empty cart, which has nothing to sell.
    checkout_->setEnabled(!view.saving && !view.cartEmpty);

    // The choice is first drawn from the list already held, then both reads refresh it in the
    // background. A customer added a moment ago may be absent from that list; `fillCustomers`
    // selects it once the new list arrives.
    selectCustomer();
    readCustomers();
    readBalance();
}

void CheckoutPanel::fillCustomers() {
    // Clearing and refilling the box emits index changes. Unguarded, the handler would see no id
    // after `clear()` and drop the invoice's customer.
    filling_ = true;
    customer_->clear();
    customer_->addItem(QStringLiteral("بيع نقدي"), QString());
    for (const LocalParty& party : customers_) customer_->addItem(party.name, party.id);
    filling_ = false;
    // Rebuilding loses the box's selection, so it is restored from the invoice, which still holds
    // the chosen id.
    selectCustomer();
}

void CheckoutPanel::selectCustomer() {
    filling_ = true;
    // The search is by id, the entry's data, so customers who share a name stay distinct. An id
    // not in the list gives -1, which falls back to entry 0 below while the invoice keeps its
    // customer.
    const int at = view_.invoice.customerId ? customer_->findData(*view_.invoice.customerId) : 0;
    customer_->setCurrentIndex(std::max(0, at));
    filling_ = false;
    balance_->setVisible(view_.invoice.customerId.has_value());
    balance_->setText(QStringLiteral("الرصيد المستحق: ") + moneyText(balanceMinor_));
}

// Requests made during a read collapse into one flag: three calls while a read runs cause a single
// further read.
void CheckoutPanel::readCustomers() {
    if (customersReading_) {
        customersAgain_ = true;
        return;
    }
    customersReading_ = true;
    OperationsRepository& operations = operations_;
    // Must run after success and after failure alike; otherwise `customersReading_` would stay
    // true and no later read could start.
    auto done = [this] {
        customersReading_ = false;
        // The flag is cleared before the next read begins, so a request arriving during that read
        // can set it again.
        if (std::exchange(customersAgain_, false)) readCustomers();
    };
    runAsync(
        this,
        [&operations] { return operations.customers().getParties(QStringLiteral("customer")); },
        [this, done](std::vector<LocalParty> parties) {
            // Refilled only when the list changed: a shop's thousands of customers would
            // otherwise be put in again at every keystroke in the panel.
            if (parties != customers_) {
                // The member is replaced before `fillCustomers`, which builds the box from it. A
                // failed read skips this and keeps the old list.
                customers_ = std::move(parties);
                fillCustomers();
            }
            done();
        },
        [done](const QString&) { done(); });
}

// Follows the same one-at-a-time scheme as `readCustomers`, but the repeated read takes the
// customer chosen by then, not the one first asked for.
void CheckoutPanel::readBalance() {
    if (!view_.invoice.customerId) return;
    if (balanceReading_) {
        balanceAgain_ = true;
        return;
    }
    balanceReading_ = true;
    OperationsRepository& operations = operations_;
    // Copied because the invoice may name another customer by the time the answer arrives.
    const QString id = *view_.invoice.customerId;
    auto done = [this] {
        balanceReading_ = false;
        if (std::exchange(balanceAgain_, false)) readBalance();
    };
    runAsync(
        this, [&operations, id] { return operations.customers().customerBalance(id); },
        [this, id, done](int64_t balance) {
            // An answer for a customer no longer chosen is dropped. If A's read is running when B
            // is shown, A's balance is ignored and `done` then starts the read for B.
            if (view_.invoice.customerId == id) {
                balanceMinor_ = balance;
                balance_->setText(QStringLiteral("الرصيد المستحق: ") + moneyText(balance));
            }
            done();
        },
        [done](const QString&) { done(); });
}

void CheckoutPanel::quickCustomer() {
    auto* dialog = new QuickCustomerDialog(operations_, this);
    // The dialog frees itself after closing. Qt defers that deletion, so the `accepted` handler
    // can still read `newId`.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs only when the save succeeded; cancelling the dialog leaves the invoice's customer as it
    // was.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        view_.invoice.customerId = dialog->newId;
        emitChange();
    });
    // `open()` returns at once instead of blocking, so the result has to come through the signal
    // above.
    dialog->open();
}

void attachCheckoutPanel(PointOfSalePage& page) {
    auto* panel = new CheckoutPanel(page.operations(), &page);
    page.cartSide()->addWidget(panel);
    // Each redraw gathers a fresh view from the page, which keeps the page the owner of the sale's
    // state.
    auto redraw = [&page, panel] {
        panel->show({.invoice = page.state().invoice,
                     .totals = page.totals(),
                     .saving = page.state().saving,
                     .cartEmpty = page.state().cart.isEmpty(),
                     .mayDiscount = page.auth().can(Permission::SalesDiscount)});
    };
    QObject::connect(&page, &PointOfSalePage::cartChanged, panel, redraw);
    QObject::connect(panel, &CheckoutPanel::changed, &page, &PointOfSalePage::setInvoice);
    auto checkout = [&page] {
        // Repeats the button's conditions because the page's checkout action reaches this handler
        // without passing through the button.
        if (page.state().cart.isEmpty() || page.state().saving) return;
        // The callbacks can be called after the page is gone; the guarded pointer is then null and
        // they do nothing.
        QPointer<PointOfSalePage> screen(&page);
        CheckoutScreen on{.widget = &page,
                          .setSaving =
                              [screen](bool saving) {
                                  if (screen) screen->setSaving(saving);
                              },
                          .saleStored =
                              [screen](const QString& id) {
                                  if (!screen) return;
                                  // `setSaving(false)` comes last, so checkout stays blocked until
                                  // the sold lines and the invoice values are cleared. Ending it
                                  // earlier would leave the sold cart open to a second checkout.
                                  screen->clearLines();
                                  screen->setInvoice({});
                                  screen->setLastDocumentId(id);
                                  screen->setSaving(false);
                              },
                          .setStock =
                              [screen](const QHash<QString, int64_t>&) {
                                  // The quantities handed over are not used; the page is told to
                                  // refresh its own stock instead.
                                  if (screen) screen->refreshStock();
                              },
                          .focusSearch =
                              [screen] {
                                  if (screen) screen->focusSearch();
                              }};
        Checkout::start(page.operations(), page.sync(), std::move(on), page.state().cart,
                        page.state().invoice);
    };
    QObject::connect(panel, &CheckoutPanel::checkoutRequested, &page, checkout);
    // The current actions are taken and one is replaced, so the page's other actions survive
    // `setActions`.
    PointOfSalePage::Actions actions = page.actions();
    actions.checkout = checkout;
    page.setActions(std::move(actions));
    // Draws the panel once now, since it otherwise waits for the next `cartChanged`.
    redraw();
}

}  // namespace tavro::pos
