#pragma once

#include "core/database/app_database.h"
#include "features/operations/read_context.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

// What one customer owes and how old it is.
struct CustomerCatalogRow {
    LocalParty party;
    // Unpaid parts of his sales (less what his returns left unpaid), outstanding parts of his
    // debts, less the unallocated parts of his posted payments. Negative: credit in his favour.
    int64_t balanceMinor = 0;
    int64_t overdueMinor = 0;  // open items whose due time has passed
    int64_t salesMinor = 0;    // totals of his live sales
    int64_t invoiceCount = 0;  // his live sales, paid or not
    // Ageing of the open items (advances left out): not yet due or without a due date, then by
    // whole days past due.
    int64_t currentMinor = 0;
    int64_t overdue1To30Minor = 0;
    int64_t overdue31To60Minor = 0;
    int64_t overdue61To90Minor = 0;
    int64_t overdueOver90Minor = 0;
    std::optional<QDateTime> lastInvoiceDate = std::nullopt;
    bool operator==(const CustomerCatalogRow&) const = default;
};

// Every customer (archived ones included) in stored order, and the day's collections.
struct CustomerCatalog {
    std::vector<CustomerCatalogRow> rows;
    // Posted customer payments dated from today's local midnight on.
    int64_t todayCollectedMinor = 0;

    // The row of a customer, or null.
    const CustomerCatalogRow* find(const QString& partyId) const;

  private:
    friend class CustomerReads;
    QHash<QString, size_t> index_;
};

namespace invoice_rest {

// What is left to pay on a sale or a purchase: its total less what was paid and what its live
// returns left unpaid. The open-invoice lists and every payment to one invoice use this figure.
int64_t of(AppDatabase& database, const LocalDocument& invoice);

}  // namespace invoice_rest

// The balance rule, for writers that check it inside their own transactions.
namespace customer_balance {

// The customer's balance as CustomerReads::customerBalance gives it.
int64_t of(AppDatabase& database, const QString& partyId);

// The credit-limit check of a sale or a new debt: refused when the customer has a limit above
// 0 and `balanceMinor` + `addedMinor` would exceed it (a sum past 64 bits exceeds every limit).
bool exceedsCreditLimit(int64_t creditLimitMinor, int64_t balanceMinor, int64_t addedMinor);

}  // namespace customer_balance

// The reads of parties and of what customers owe: the party pickers and lists, balances, the
// open items a payment can go to, and the customer catalogue. Nothing here writes.
class CustomerReads {
  public:
    explicit CustomerReads(ReadContext context);

    // Parties of `kind` ("customer" or "supplier") or "both", archived ones included, by name.
    db::Watch<std::vector<LocalParty>>* watchPartyCatalog(const QString& kind,
                                                          QObject* parent = nullptr);
    // The same without archived parties.
    std::vector<LocalParty> getParties(const QString& kind);

    int64_t customerBalance(const QString& partyId);
    // The debt's amount less the allocations of posted payments; fails for an unknown debt.
    int64_t debtOutstanding(const QString& debtId);
    // His "open" debts with something outstanding, oldest debt date first.
    std::vector<LocalCustomerDebt> outstandingCustomerDebts(const QString& partyId);
    // invoice_rest::of.
    int64_t invoiceRemaining(const LocalDocument& invoice);
    // His posted live sales with something left to pay after their returns, oldest first.
    std::vector<LocalDocument> outstandingCustomerInvoices(const QString& partyId);
    CustomerCatalog customerCatalog();
    // One customer's row of the catalogue, read from his rows alone; none for a party that is
    // no customer.
    std::optional<CustomerCatalogRow> customerCatalogRow(const QString& partyId);

  private:
    CustomerCatalog catalogOf(const std::optional<QString>& onlyParty);

    ReadContext context_;
};

}  // namespace tavro
