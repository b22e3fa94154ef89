/*
 * A form that gathers the amount, method, optional invoice, reference and notes of a supplier
 * payment and passes them to the payment service when saved. The constructor builds the fields,
 * and save() reads them and hands the service call to submit().
 */
#include "features/parties/supplier_payment_editor.h"

#include "core/text/money_text.h"
#include "core/text/typed_amount.h"
#include "features/operations/parties/supplier_payment_service.h"
#include "features/parties/party_form_parts.h"
#include "ui/icons.h"

#include <QComboBox>
#include <QLineEdit>

namespace tavro::parties {

// The title reads party.name in the base initialiser, which runs before party is moved into
// party_.
SupplierPaymentEditor::SupplierPaymentEditor(LocalParty party, std::vector<LocalDocument> invoices,
                                             SupplierPaymentService& payments, QWidget* parent)
    : FormDialog(QStringLiteral("دفع مبلغ إلى ") + party.name, ui::glyph::payments, parent),
      party_(std::move(party)),
      invoices_(std::move(invoices)),
      payments_(payments) {
    setObjectName(QStringLiteral("supplierPaymentEditor"));
    amount_ = decimalField(addField(QStringLiteral("المبلغ ₪"), QStringLiteral("amountField")));
    method_ = addCombo(QStringLiteral("طريقة الدفع"), QStringLiteral("methodField"));
    method_->addItem(QStringLiteral("نقدي"), QStringLiteral("cash"));
    method_->addItem(QStringLiteral("شيك"), QStringLiteral("check"));
    method_->addItem(QStringLiteral("تحويل بنكي"), QStringLiteral("bank"));
    invoice_ = addCombo(QStringLiteral("تخصيص لفاتورة (اختياري)"), QStringLiteral("invoiceField"));
    // The empty item data marks a payment tied to no invoice; save() turns it into nullopt.
    invoice_->addItem(QStringLiteral("دفعة مقدمة / غير مخصصة"), QString());
    // The label shows what is still open: a total of 12000 with 4500 paid gives 7500 minor units.
    // The id travels as item data.
    for (const LocalDocument& d : invoices_)
        invoice_->addItem(
            d.documentNumber + QStringLiteral(" — ") + moneyText(d.totalMinor - d.paidMinor), d.id);
    reference_ = addField(QStringLiteral("مرجع الدفع (اختياري)"), QStringLiteral("referenceField"));
    notes_ = addField(QStringLiteral("ملاحظات"), QStringLiteral("notesField"));
    setSaveText(QStringLiteral("حفظ الدفعة"));
}

void SupplierPaymentEditor::save() {
    const int64_t amount = typedAmount(amount_->text(), AmountKind::Money, DecimalComma::Accepted);
    const QString invoiceId = invoice_->currentData().toString();
    const std::optional<QString> documentId =
        invoiceId.isEmpty() ? std::nullopt : std::optional(invoiceId);
    // Field values are copied into the closure, so it does not read the widgets when it runs; the
    // service is held by reference and must outlive it.
    submit([&payments = payments_, amount, documentId, method = method_->currentData().toString(),
            reference = reference_->text(), supplierId = party_.id, notes = notes_->text()] {
        payments.recordSupplierPayment(amount, documentId, method, reference, supplierId, notes);
    });
}

}  // namespace tavro::parties
