/*
 * Holds the word-to-label arrays and the two lookups that scan them. An accessor hands out a table
 * that views one of the arrays, and the caller passes it to text() for the label or to names() to
 * learn whether the word is listed. One word may have different labels in different tables, so the
 * choice of table decides what the user sees.
 */
#include "core/text/labels.h"

#include "core/domain/audit_actions.h"
#include "core/domain/cash_movement_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/stock_movement_types.h"

namespace tavro::label {

// Scans from the front and returns at the first match, so a word listed twice would show its
// earlier label. The comparison is case-sensitive.
QString text(const LabelTable& table, const QString& word) {
    for (const WordLabel& entry : table.entries) {
        if (word == entry.word) return QString::fromUtf8(entry.text);
    }
    return table.fallback ? QString::fromUtf8(table.fallback) : word;
}

// Tells a listed word from one that text() covers by fallback: for a word missing from
// supplierPaymentMethods(), text() still gives a label while this returns false.
bool names(const LabelTable& table, const QString& word) {
    for (const WordLabel& entry : table.entries) {
        if (word == entry.word) return true;
    }
    return false;
}

namespace {
// Words that have no constant of their own: the register's payment state and the stock-history
// kinds of older files.
constexpr QLatin1String kPartial{"partial"};
constexpr QLatin1String kPurchaseKind{"purchase"};
constexpr QLatin1String kSaleKind{"sale"};
// The direction is part of the word, so increase and decrease have separate labels.
constexpr QLatin1String kAdjustmentIn{"adjustment_in"};
constexpr QLatin1String kAdjustmentOut{"adjustment_out"};

const WordLabel kPaymentMethods[] = {
    {payment_method::kCash, "نقدي"},   {payment_method::kCredit, "آجل"},
    {payment_method::kCard, "بطاقة"},  {payment_method::kCheck, "شيك"},
    {payment_method::kMixed, "متعدد"}, {kPartial, "جزئي"},
};
// Credit reads "دين" here but "آجل" in the register and report tables, so these arrays can't be
// merged.
const WordLabel kDashboardPaymentMethods[] = {
    {payment_method::kCash, "نقدي"},
    {payment_method::kCard, "بطاقة"},
    {payment_method::kCheck, "شيك"},
    {payment_method::kCredit, "دين"},
};
const WordLabel kExpensePaymentMethods[] = {
    {payment_method::kCash, "نقدي"},
    {payment_method::kBank, "تحويل بنكي"},
    {payment_method::kCard, "بطاقة"},
    {payment_method::kCheck, "شيك"},
};
const WordLabel kReportPaymentMethods[] = {
    {payment_method::kCash, "نقدي"},  {payment_method::kCard, "بطاقة"},
    {payment_method::kCheck, "شيك"},  {payment_method::kBank, "تحويل بنكي"},
    {payment_method::kCredit, "آجل"}, {payment_method::kMixed, "دفع متعدد"},
};
// Cash has no entry because the fallback set in supplierPaymentMethods() supplies its label.
const WordLabel kSupplierPaymentMethods[] = {
    {payment_method::kCheck, "شيك"},
    {payment_method::kBank, "تحويل بنكي"},
};
// Bank transfers are keyed by kBankTransfer here, while the expense, report and supplier arrays
// use kBank; a word from one context needs the table of that context.
const WordLabel kCustomerPaymentMethods[] = {
    {payment_method::kCash, "نقدي"},
    {payment_method::kCheck, "شيك"},
    {payment_method::kCard, "بطاقة"},
    {payment_method::kBankTransfer, "تحويل"},
};
// kDelete is shown as archiving ("أرشفة"). The order of the rows is visible to users, so a new row
// belongs where the list should offer it.
const WordLabel kAuditActions[] = {
    {audit_action::kCreate, "إنشاء"},       {audit_action::kUpdate, "تعديل"},
    {audit_action::kDelete, "أرشفة"},       {audit_action::kPrint, "طباعة"},
    {audit_action::kOpen, "فتح"},           {audit_action::kClose, "إغلاق"},
    {audit_action::kBackup, "نسخ احتياطي"}, {audit_action::kRestore, "استعادة"},
};
const WordLabel kCashMovementTypes[] = {
    {cash_movement_type::kSale, "بيع نقدي"},
    {cash_movement_type::kCustomerPayment, "قبض من عميل"},
    {cash_movement_type::kDeposit, "إيداع يدوي"},
    {cash_movement_type::kWithdrawal, "سحب يدوي"},
    {cash_movement_type::kExpense, "مصروف نقدي"},
    {cash_movement_type::kPurchase, "شراء نقدي"},
    {cash_movement_type::kSupplierPayment, "دفعة مورد"},
    {cash_movement_type::kPurchaseReturn, "مرتجع مشتريات"},
};
// Mixes shared constants with the words defined above, so a change to a stored word may have to be
// made in either place.
const WordLabel kStockMovementTypes[] = {
    {stock_movement_type::kOpeningBalance, "رصيد افتتاحي"},
    {kPurchaseKind, "فاتورة شراء"},
    {kSaleKind, "فاتورة بيع"},
    {stock_movement_type::kSaleReturn, "مرتجع بيع"},
    {stock_movement_type::kPurchaseReturn, "مرتجع شراء"},
    {kAdjustmentIn, "تسوية زيادة"},
    {kAdjustmentOut, "تسوية نقص"},
};
}  // namespace

const LabelTable& paymentMethods() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The span takes its length from the array, and a new row needs no change here.
    static const LabelTable table{kPaymentMethods};
    return table;
}
const LabelTable& dashboardPaymentMethods() {
    static const LabelTable table{kDashboardPaymentMethods};
    return table;
}
const LabelTable& expensePaymentMethods() {
    static const LabelTable table{kExpensePaymentMethods};
    return table;
}
const LabelTable& reportPaymentMethods() {
    static const LabelTable table{kReportPaymentMethods};
    return table;
}
const LabelTable& supplierPaymentMethods() {
    // The fallback also answers for an empty or unknown word, which therefore reads as cash.
    static const LabelTable table{kSupplierPaymentMethods, "نقدي"};
    return table;
}
const LabelTable& customerPaymentMethods() {
    static const LabelTable table{kCustomerPaymentMethods};
    return table;
}
const LabelTable& auditActions() {
    static const LabelTable table{kAuditActions};
    return table;
}
const LabelTable& cashMovementTypes() {
    static const LabelTable table{kCashMovementTypes};
    return table;
}
const LabelTable& stockMovementTypes() {
    // With no fallback, a movement word without a row stays recognisable as stored instead of
    // taking another kind's label.
    static const LabelTable table{kStockMovementTypes};
    return table;
}

}  // namespace tavro::label
