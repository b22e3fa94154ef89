#pragma once

#include "core/database/app_database.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

// A journal line as a rule gives it and the poster writes it.
struct JournalLineInput {
    QString accountId;
    int64_t debitMinor = 0;
    int64_t creditMinor = 0;
    bool operator==(const JournalLineInput&) const = default;
};

// The posting rules: which accounts each kind of record moves, as pure functions of the record.
// Writing the entry is the poster's job.
namespace posting {

// Debits equal credits and are above zero.
bool isPostable(const std::vector<JournalLineInput>& lines);

// The cost of the lines at their cost snapshots, each line rounded on its own.
int64_t costOf(const std::vector<LocalDocumentLine>& lines);

// A sale or a purchase, with its payment entries in their stored order (none: the paid amount
// was cash).
std::vector<JournalLineInput> documentLines(const LocalDocument& document,
                                            const std::vector<LocalDocumentLine>& lines,
                                            const std::vector<LocalDocumentPayment>& payments);
// "فاتورة مبيعات <number>" or "فاتورة مشتريات <number>".
QString documentDescription(const LocalDocument& document);

// A sale return or a purchase return, from the amounts it holds.
std::vector<JournalLineInput> returnLines(const QString& returnType, int64_t subtotalMinor,
                                          int64_t taxMinor, int64_t totalMinor, int64_t paidMinor,
                                          int64_t costMinor);

// A sale's card money waits on the clearing account as a debit and reaches the bank; a
// purchase's was credited there and leaves the bank.
std::vector<JournalLineInput> cardSettlementLines(bool purchase, int64_t amountMinor);
// The description of a card settlement's entry and lines, wherever it is posted.
QString cardSettlementDescription();

std::vector<JournalLineInput> customerDebtLines(int64_t amountMinor);
std::vector<JournalLineInput> customerPaymentLines(int64_t amountMinor);
// The account a customer's payment arrives on: cheques wait for collection, card money for its
// settlement, a transfer is in the bank, and anything else is cash in the box.
QLatin1String customerPaymentAccount(const QString& paymentMethod);
// Money in on the method's account, out of the customers account; a reversal the mirror.
std::vector<JournalLineInput> customerPaymentLines(int64_t amountMinor,
                                                   const QString& paymentMethod);
std::vector<JournalLineInput> customerPaymentReversalLines(int64_t amountMinor,
                                                           const QString& paymentMethod);
// A collected cheque's money moves from waiting for collection into the cash box.
std::vector<JournalLineInput> chequeCollectionLines(int64_t amountMinor);
std::vector<JournalLineInput> supplierPaymentLines(int64_t amountMinor);
// A supplier is paid from the cash box in cash and from the bank account in any other way.
std::vector<JournalLineInput> supplierPaymentLines(int64_t amountMinor,
                                                   const QString& paymentMethod);
std::vector<JournalLineInput> expenseLines(int64_t amountMinor);
// An expense credits the account its method paid from: card, cheque, bank or else the cash box.
std::vector<JournalLineInput> expenseLines(int64_t amountMinor, const QString& paymentMethod);

// A count below the books writes the missing stock off as an expense; a count above takes it
// back.
std::vector<JournalLineInput> inventoryAdjustmentLines(bool decrease, int64_t valueMinor);
// Spoiled or lost stock is an expense.
std::vector<JournalLineInput> wasteLines(int64_t valueMinor);

}  // namespace posting
}  // namespace tavro
