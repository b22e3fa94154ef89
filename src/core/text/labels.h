#pragma once

#include <QLatin1String>
#include <QString>

#include <span>

// The Arabic label a screen, a PDF or an export shows for a stored word (payment methods, audit
// actions, movement types). Screens name the table of their context:
//
//     label::text(label::paymentMethods(), document.paymentMethod)
//
// A word that the table lacks is shown as stored, unless the table names a fallback label.
namespace tavro::label {

struct WordLabel {
    QLatin1String word;
    const char* text;  // UTF-8
};

struct LabelTable {
    std::span<const WordLabel> entries;
    // The label of every word the table lacks; null shows the word as stored.
    const char* fallback = nullptr;
};

// The label of `word` in `table`.
QString text(const LabelTable& table, const QString& word);
// Whether `table` names `word` itself (not through its fallback).
bool names(const LabelTable& table, const QString& word);

// Payment methods of the registers: cash, credit ("آجل"), card, check, mixed ("متعدد"), partial.
const LabelTable& paymentMethods();
// The dashboard's payment split: cash, card, check, credit ("دين").
const LabelTable& dashboardPaymentMethods();
// Expense payment words: cash, bank, card, check.
const LabelTable& expensePaymentMethods();
// The reports page: cash, card, check, bank, credit, mixed ("دفع متعدد").
const LabelTable& reportPaymentMethods();
// Supplier payments in statements and the supplier account: check, bank, "نقدي" for any other.
const LabelTable& supplierPaymentMethods();
// Customer payment methods as chosen in the payment editor: cash, check, card, bank_transfer.
const LabelTable& customerPaymentMethods();

// Audit actions, in the order the audit list offers them.
const LabelTable& auditActions();

// Cash movement kinds of the cash-shift report.
const LabelTable& cashMovementTypes();
// Stock movement types of a product's stock history (the written types without a label show as
// stored).
const LabelTable& stockMovementTypes();

}  // namespace tavro::label
