/*
 * Records a customer payment through a dialog. The choice of what to pay travels as a tagged
 * string: paymentTargets() writes it into the drop-down, form() reads it back, and paymentCall()
 * decodes it into one of two service inputs. save() then submits the service method that matches
 * that input. Decoding needs nothing but a PaymentForm, so it does not depend on the widgets.
 */
#include "features/parties/payment_editor.h"

#include "core/domain/payment_methods.h"
#include "core/text/money_text.h"
#include "core/text/typed_amount.h"
#include "features/parties/party_form_parts.h"
#include "features/parties/statement_pdf.h"
#include "ui/form_field.h"
#include "ui/icons.h"
#include "ui/segmented_control.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::parties {

namespace {

// These tags are both written into the drop-down's data and parsed back by paymentCall(), so the
// two sides must keep using the same constants.
const QString kAuto = QStringLiteral("auto");
const QString kUnallocated = QStringLiteral("unallocated");
const QString kInvoicePrefix = QStringLiteral("invoice:");
const QString kDebtPrefix = QStringLiteral("debt:");

// The segments in order, with the method word each stands for.
const std::pair<QString, QLatin1String> kMethods[] = {
    {QStringLiteral("نقدي"), payment_method::kCash},
    {QStringLiteral("شيك"), payment_method::kCheck},
    {QStringLiteral("بطاقة"), payment_method::kCard},
    {QStringLiteral("تحويل"), payment_method::kBankTransfer}};

// Cuts at the first colon, so an id with a colon of its own stays whole: "invoice:a:b" gives
// "a:b". A target without a colon gives an empty id.
QString targetId(const QString& target) {
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : target.mid(colon + 1);
}

}  // namespace

std::vector<PaymentTarget> paymentTargets(const std::vector<LocalDocument>& invoices,
                                          const std::vector<LocalCustomerDebt>& debts) {
    // The advance is added unconditionally at the end, so the list is never empty. One invoice and
    // no debts give three entries: the automatic spread, the invoice and the advance.
    std::vector<PaymentTarget> out;
    if (!invoices.empty() || !debts.empty())
        out.push_back({kAuto, QStringLiteral("توزيع تلقائي على الأقدم")});
    // The label shows the open part, not the total: 10000 minor units with 2500 paid are shown as
    // the text for 7500.
    for (const auto& invoice : invoices)
        out.push_back(
            {kInvoicePrefix + invoice.id, invoice.documentNumber + QStringLiteral(" — متبقي ") +
                                              moneyText(invoice.totalMinor - invoice.paidMinor)});
    for (const auto& debt : debts)
        out.push_back(
            {kDebtPrefix + debt.id, debt.debtNumber + QStringLiteral(" — ") + debt.description});
    out.push_back({kUnallocated, QStringLiteral("دفعة مقدمة / غير مخصصة")});
    return out;
}

QString firstPaymentTarget(const std::vector<LocalDocument>& invoices,
                           const std::vector<LocalCustomerDebt>& debts) {
    // The first element counts as the oldest because the callers pass both vectors oldest first;
    // nothing is sorted here. The value returned is also one that paymentTargets() lists for the
    // same vectors, which the constructor relies on to find its row.
    if (!invoices.empty()) return kInvoicePrefix + invoices.front().id;
    if (!debts.empty()) return kDebtPrefix + debts.front().id;
    return kUnallocated;
}

PaymentCall paymentCall(const PaymentForm& form) {
    const int64_t amount = typedAmount(form.amount, AmountKind::Money, DecimalComma::Accepted);
    if (form.target == kAuto)
        return CustomerPaymentAutoInput{.amountMinor = amount,
                                        .notes = form.notes,
                                        .partyId = form.partyId,
                                        .paymentMethod = form.method,
                                        .reference = form.reference};
    // Exactly one of document, debt and advance is filled in. A target that is neither an invoice
    // nor the advance is taken as a debt: "debt:42" leaves documentId empty, sets debtId to "42"
    // and unallocated to false. A new kind of target therefore needs its own test here.
    const bool invoice = form.target.startsWith(kInvoicePrefix);
    const bool unallocated = form.target == kUnallocated;
    return CustomerPaymentInput{
        .amountMinor = amount,
        .documentId = invoice ? std::optional(targetId(form.target)) : std::nullopt,
        .notes = form.notes,
        .partyId = form.partyId,
        .paymentMethod = form.method,
        .debtId = !invoice && !unallocated ? std::optional(targetId(form.target)) : std::nullopt,
        .unallocated = unallocated,
        .checkNumber = form.checkNumber,
        .bankName = form.bankName,
        .checkDueDate =
            form.checkDueDate ? std::optional(startOfLocalDay(*form.checkDueDate)) : std::nullopt,
        .reference = form.reference};
}

// The title reads party.name before the party is moved into party_, since the base class is
// initialised first. The invoices and debts are used to fill the drop-down and are not kept, so
// the choices stay as they were when the dialog opened.
PaymentEditor::PaymentEditor(LocalParty party, std::vector<LocalDocument> invoices,
                             std::vector<LocalCustomerDebt> debts, CustomerPaymentService& payments,
                             QWidget* parent)
    : FormDialog(QStringLiteral("تسجيل دفعة — ") + party.name, ui::glyph::payments, parent),
      party_(std::move(party)),
      payments_(payments) {
    setObjectName(QStringLiteral("paymentEditor"));
    setBodyWidth(500);
    target_ = addCombo(QStringLiteral("الفاتورة أو الدين المستحق"), QStringLiteral("targetField"));
    for (const auto& target : paymentTargets(invoices, debts))
        target_->addItem(target.label, target.value);
    // The row is looked up by value, because row 0 is the automatic spread whenever something is
    // owed.
    target_->setCurrentIndex(target_->findData(firstPaymentTarget(invoices, debts)));

    QStringList labels;
    // The labels come from kMethods in order, so a segment's index is also its index in kMethods.
    // chooseMethod() and form() both depend on that.
    for (const auto& [label, word] : kMethods) labels << label;
    method_ = new ui::SegmentedControl(labels, 0, bodyWidget());
    method_->setObjectName(QStringLiteral("methodField"));
    connect(method_, &ui::SegmentedControl::chosen, this, &PaymentEditor::chooseMethod);
    body()->addWidget(method_);

    amount_ =
        decimalField(addField(QStringLiteral("قيمة الدفعة ₪"), QStringLiteral("amountField")));

    // Hidden, not cleared, while another method is chosen: the typed cheque comes back.
    checkFields_ = new QWidget(bodyWidget());
    checkFields_->setObjectName(QStringLiteral("checkFields"));
    auto* check = new QVBoxLayout(checkFields_);
    // The group is a nested widget, so its layout margins are removed to keep its fields in line
    // with the rows around it.
    check->setContentsMargins(0, 0, 0, 0);
    check->setSpacing(14);
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(12);
    auto* number = new ui::FormField(QStringLiteral("رقم الشيك"),
                                     QStringLiteral("checkNumberField"), checkFields_);
    auto* bank = new ui::FormField(QStringLiteral("اسم البنك"), QStringLiteral("bankNameField"),
                                   checkFields_);
    numbers->addWidget(number);
    numbers->addWidget(bank);
    check->addLayout(numbers);
    checkNumber_ = number->edit();
    bankName_ = bank->edit();
    checkDueLine_ = dateLine(QStringLiteral("تاريخ استحقاق الشيك"), QStringLiteral("checkDueLine"),
                             checkFields_);
    connect(checkDueLine_, &QPushButton::clicked, this, &PaymentEditor::pickCheckDueDate);
    check->addWidget(checkDueLine_);
    body()->addWidget(checkFields_);
    // Segment 0, cash, is selected at the start, so the group begins hidden without waiting for a
    // choice.
    checkFields_->hide();

    notes_ = addField(QStringLiteral("ملاحظات"), QStringLiteral("notesField"));
    reference_ = addField(QStringLiteral("مرجع الدفع (اختياري)"), QStringLiteral("referenceField"));
    setSaveText(QStringLiteral("تسجيل الدفعة"));
}

void PaymentEditor::chooseMethod(int index) {
    checkFields_->setVisible(kMethods[index].second == payment_method::kCheck);
    // Showing or hiding the group only marks the layout as out of date. Activating it now makes
    // adjustSize() work from the new size rather than the old one.
    layout()->activate();
    adjustSize();
}

void PaymentEditor::setCheckDueDate(const QDate& day) {
    // The date and the button's text change together, so the button shows the day that form()
    // returns.
    checkDueDate_ = day;
    checkDueLine_->setText(statementDateText(day));
}

void PaymentEditor::pickCheckDueDate() {
    // One `today` serves as both the starting day and the base of the bounds, so the start lies in
    // range even if midnight passes meanwhile. A dismissed calendar leaves an earlier choice in
    // place.
    const QDate today = QDate::currentDate();
    if (const auto day =
            pickDay(this, QStringLiteral("تاريخ استحقاق الشيك"), today, dueDateBounds(today)))
        setCheckDueDate(*day);
}

// A negative index from the control is raised to 0, which reads as cash and keeps the lookup from
// going below the start of kMethods.
PaymentForm PaymentEditor::form() const {
    return {.partyId = party_.id,
            .target = target_->currentData().toString(),
            .method = kMethods[std::max(0, method_->selected())].second,
            .amount = amount_->text(),
            .notes = notes_->text(),
            .reference = reference_->text(),
            .checkNumber = checkNumber_->text(),
            .bankName = bankName_->text(),
            .checkDueDate = checkDueDate_};
}

void PaymentEditor::save() {
    // The widgets are read before submitting, and the callable owns a copy of the result, so it
    // does not touch the form. The variant has two alternatives, so when it is not the automatic
    // one, std::get finds the other.
    const PaymentCall call = paymentCall(form());
    submit([&payments = payments_, call] {
        if (const auto* spread = std::get_if<CustomerPaymentAutoInput>(&call))
            payments.recordCustomerPaymentAuto(*spread);
        else
            payments.recordCustomerPayment(std::get<CustomerPaymentInput>(call));
    });
}

}  // namespace tavro::parties
