/*
 * Turns sales, purchases, returns, payments, expenses and stock changes into the debit and credit
 * lines of a journal entry. Each line names an account, then its debit, then its credit, in whole
 * minor units. The functions work from their arguments alone and do not check their own result;
 * isPostable is the separate test for that. Rules with a single amount put it on both sides, while
 * those for documents and returns balance only when the amounts passed in agree with each other.
 */
#include "core/accounting/posting_rules.h"

#include "core/accounting/chart.h"
#include "core/domain/document_types.h"
#include "core/domain/payment_methods.h"
#include "core/text/rounding.h"

namespace tavro::posting {

// The 128-bit sums cannot overflow when many 64-bit amounts are added. A debit of 100 against
// credits of 60 and 40 passes; an empty list fails, as its sums are 0.
bool isPostable(const std::vector<JournalLineInput>& lines) {
    __int128 debit = 0;
    __int128 credit = 0;
    for (const auto& line : lines) {
        debit += line.debitMinor;
        credit += line.creditMinor;
    }
    return debit > 0 && debit == credit;
}

int64_t costOf(const std::vector<LocalDocumentLine>& lines) {
    int64_t cost = 0;
    // Quantities are in thousandths, hence the division by 1000: 1500 at a unit cost of 250 gives
    // 375.
    for (const auto& line : lines)
        cost += mulDivRound(line.quantityMilli, line.unitCostSnapshotMinor, 1000);
    return cost;
}

// For a sale of 1000 plus 150 tax with 500 paid in cash and goods that cost 600, the debits are
// cash 500, receivables 650 and cost of goods 600; the credits are sales 1000, tax 150 and
// inventory 600. Both sides come to 1750.
std::vector<JournalLineInput> documentLines(const LocalDocument& document,
                                            const std::vector<LocalDocumentLine>& lines,
                                            const std::vector<LocalDocumentPayment>& payments) {
    std::vector<JournalLineInput> out;
    // Taken from the document and not from the payment entries, so the entry balances only if
    // those add up to paidMinor.
    const int64_t rest = document.totalMinor - document.paidMinor;
    if (document.documentType == document_type::kSale) {
        if (payments.empty() && document.paidMinor > 0)
            out.push_back({chart::kCashBox, document.paidMinor, 0});
        for (const auto& p : payments) {
            const QLatin1String account = p.method == payment_method::kCard ? chart::kCardClearing
                                          : p.method == payment_method::kCheck
                                              ? chart::kChequesForCollection
                                              : chart::kCashBox;
            out.push_back({account, p.amountMinor, 0});
        }
        if (rest > 0) out.push_back({chart::kReceivables, rest, 0});
        if (document.subtotalMinor > 0) out.push_back({chart::kSales, 0, document.subtotalMinor});
        if (document.taxMinor > 0) out.push_back({chart::kTaxPayable, 0, document.taxMinor});
        const int64_t cost = costOf(lines);
        // The cost is a balanced pair of its own, so leaving it out keeps the rest of the entry in
        // balance.
        if (cost >= 1) {
            out.push_back({chart::kCostOfGoodsSold, cost, 0});
            out.push_back({chart::kInventory, 0, cost});
        }
        return out;
    }
    // Every type other than a sale is posted as a purchase. Stock takes the whole total, tax
    // included: a total of 1150 with 500 paid debits inventory 1150 and credits cash 500 and
    // payables 650.
    out.push_back({chart::kInventory, document.totalMinor, 0});
    if (payments.empty() && document.paidMinor > 0)
        out.push_back({chart::kCashBox, 0, document.paidMinor});
    for (const auto& p : payments) {
        const QLatin1String account =
            p.method == payment_method::kCard ? chart::kCardClearing : chart::kCashBox;
        out.push_back({account, 0, p.amountMinor});
    }
    if (rest > 0) out.push_back({chart::kPayables, 0, rest});
    return out;
}

QString documentDescription(const LocalDocument& document) {
    const QString kind = document.documentType == document_type::kSale
                             ? QStringLiteral("فاتورة مبيعات")
                             : QStringLiteral("فاتورة مشتريات");
    return kind + QLatin1Char(' ') + document.documentNumber;
}

// Reverses the sides of documentLines. A sale return of 200 plus 30 tax, with 100 refunded and a
// cost of 120, debits sales 200, tax 30 and inventory 120, and credits cash 100, receivables 130
// and cost of goods 120: 350 on each side.
std::vector<JournalLineInput> returnLines(const QString& returnType, int64_t subtotalMinor,
                                          int64_t taxMinor, int64_t totalMinor, int64_t paidMinor,
                                          int64_t costMinor) {
    std::vector<JournalLineInput> out;
    // The part not refunded in money lowers the open debt instead.
    const int64_t rest = totalMinor - paidMinor;
    if (returnType == document_type::kSaleReturn) {
        out.push_back({chart::kSales, subtotalMinor, 0});
        if (taxMinor >= 1) out.push_back({chart::kTaxPayable, taxMinor, 0});
        if (paidMinor >= 1) out.push_back({chart::kCashBox, 0, paidMinor});
        if (rest > 0) out.push_back({chart::kReceivables, 0, rest});
        if (costMinor > 0) {
            out.push_back({chart::kInventory, costMinor, 0});
            out.push_back({chart::kCostOfGoodsSold, 0, costMinor});
        }
        return out;
    }
    // Any other type is a purchase return, which uses only the total and the paid amount; the
    // stock leaves at the total, as it came in.
    if (paidMinor > 0) out.push_back({chart::kCashBox, paidMinor, 0});
    if (rest > 0) out.push_back({chart::kPayables, rest, 0});
    out.push_back({chart::kInventory, 0, totalMinor});
    return out;
}

// Undoes the clearing line of documentLines: a card sale of 400 debits clearing 400, and its
// settlement credits the same 400, which brings the account back to 0.
std::vector<JournalLineInput> cardSettlementLines(bool purchase, int64_t amountMinor) {
    if (purchase) return {{chart::kCardClearing, amountMinor, 0}, {chart::kBank, 0, amountMinor}};
    return {{chart::kBank, amountMinor, 0}, {chart::kCardClearing, 0, amountMinor}};
}

QString cardSettlementDescription() {
    return QStringLiteral("تسوية دفعة بطاقة");
}

// The whole amount counts as sales; no tax or cost is split off.
std::vector<JournalLineInput> customerDebtLines(int64_t amountMinor) {
    return {{chart::kReceivables, amountMinor, 0}, {chart::kSales, 0, amountMinor}};
}

std::vector<JournalLineInput> customerPaymentLines(int64_t amountMinor) {
    return {{chart::kCashBox, amountMinor, 0}, {chart::kReceivables, 0, amountMinor}};
}

// Payments and their reversals both ask here, so a reversal must be given the payment's own method
// to reach the same account.
QLatin1String customerPaymentAccount(const QString& paymentMethod) {
    if (paymentMethod == payment_method::kCheck) return chart::kChequesForCollection;
    if (paymentMethod == payment_method::kCard) return chart::kCardClearing;
    if (paymentMethod == payment_method::kBankTransfer) return chart::kBank;
    return chart::kCashBox;
}

std::vector<JournalLineInput> customerPaymentLines(int64_t amountMinor,
                                                   const QString& paymentMethod) {
    return {{customerPaymentAccount(paymentMethod), amountMinor, 0},
            {chart::kReceivables, 0, amountMinor}};
}

// After a cheque payment of 300 and its reversal, receivables and cheques for collection are both
// back where they were.
std::vector<JournalLineInput> customerPaymentReversalLines(int64_t amountMinor,
                                                           const QString& paymentMethod) {
    return {{chart::kReceivables, amountMinor, 0},
            {customerPaymentAccount(paymentMethod), 0, amountMinor}};
}

// Fits only money that came in as a cheque, since it credits the account where such payments wait.
std::vector<JournalLineInput> chequeCollectionLines(int64_t amountMinor) {
    return {{chart::kCashBox, amountMinor, 0}, {chart::kChequesForCollection, 0, amountMinor}};
}

std::vector<JournalLineInput> supplierPaymentLines(int64_t amountMinor) {
    return {{chart::kPayables, amountMinor, 0}, {chart::kCashBox, 0, amountMinor}};
}

std::vector<JournalLineInput> supplierPaymentLines(int64_t amountMinor,
                                                   const QString& paymentMethod) {
    // An unknown method falls to the bank here, whereas for customers and expenses it falls to the
    // cash box.
    const QLatin1String account =
        paymentMethod == payment_method::kCash ? chart::kCashBox : chart::kBank;
    return {{chart::kPayables, amountMinor, 0}, {account, 0, amountMinor}};
}

std::vector<JournalLineInput> expenseLines(int64_t amountMinor) {
    return {{chart::kOperatingExpenses, amountMinor, 0}, {chart::kCashBox, 0, amountMinor}};
}

std::vector<JournalLineInput> expenseLines(int64_t amountMinor, const QString& paymentMethod) {
    // The bank is matched by kBank here and by kBankTransfer in customerPaymentAccount.
    const QLatin1String account = paymentMethod == payment_method::kCard ? chart::kCardClearing
                                  : paymentMethod == payment_method::kCheck
                                      ? chart::kChequesForCollection
                                  : paymentMethod == payment_method::kBank ? chart::kBank
                                                                           : chart::kCashBox;
    return {{chart::kOperatingExpenses, amountMinor, 0}, {account, 0, amountMinor}};
}

// The flag alone gives the direction, so valueMinor is a positive size either way. A shortage of
// 80 and a later surplus of 80 cancel out on both accounts.
std::vector<JournalLineInput> inventoryAdjustmentLines(bool decrease, int64_t valueMinor) {
    if (decrease)
        return {{chart::kOperatingExpenses, valueMinor, 0}, {chart::kInventory, 0, valueMinor}};
    return {{chart::kInventory, valueMinor, 0}, {chart::kOperatingExpenses, 0, valueMinor}};
}

// Gives the same lines as inventoryAdjustmentLines for a decrease.
std::vector<JournalLineInput> wasteLines(int64_t valueMinor) {
    return {{chart::kOperatingExpenses, valueMinor, 0}, {chart::kInventory, 0, valueMinor}};
}

}  // namespace tavro::posting
