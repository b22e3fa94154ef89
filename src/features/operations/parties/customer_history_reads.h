#pragma once

#include "core/database/app_database.h"
#include "features/operations/read_context.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

// One dated movement of an account; `balanceMinor` is the running balance after it.
struct CustomerStatementLine {
    QDateTime date;
    QString reference;
    QString description;
    int64_t debitMinor = 0;
    int64_t creditMinor = 0;
    int64_t balanceMinor = 0;

    CustomerStatementLine copyWith(int64_t balance) const {
        CustomerStatementLine out = *this;
        out.balanceMinor = balance;
        return out;
    }
    bool operator==(const CustomerStatementLine&) const = default;
};

// An account over a period; a customer's or a supplier's. Positive balances are owed by the
// customer, or to the supplier.
struct CustomerStatement {
    LocalParty party;
    std::optional<QDateTime> from;
    std::optional<QDateTime> to;
    int64_t openingBalanceMinor = 0;
    std::vector<CustomerStatementLine> lines;
    int64_t closingBalanceMinor = 0;

    int64_t totalDebitMinor() const;
    int64_t totalCreditMinor() const;
};

struct CustomerCheckRow {
    LocalCustomerPayment payment;
    LocalReceivedCheck check;
    bool operator==(const CustomerCheckRow&) const = default;
};

namespace statement {

// Cuts sorted lines to the local days of [from, to]: earlier lines make the opening balance,
// later ones are dropped, the rest get their running balance.
CustomerStatement apply(const LocalParty& party, const std::optional<QDateTime>& from,
                        const std::optional<QDateTime>& to,
                        const std::vector<CustomerStatementLine>& sorted);

}  // namespace statement

// One customer's history: what was recorded about him, his documents, payments, debts,
// instalments, promises and cheques, and his statement. Nothing here writes.
class CustomerHistoryReads {
  public:
    explicit CustomerHistoryReads(ReadContext context);

    // The audit rows about him, latest first.
    std::vector<LocalAuditLog> customerActivity(const QString& partyId);
    // His live sales of every status, latest first.
    std::vector<LocalDocument> customerDocuments(const QString& partyId);
    std::vector<LocalCustomerPayment> customerPaymentHistory(const QString& partyId);
    std::vector<LocalCustomerDebt> customerDebtHistory(const QString& partyId);
    // Earliest due date first.
    std::vector<LocalCustomerInstallment> customerInstallments(const QString& partyId);
    std::vector<LocalCollectionPromise> collectionPromises(const QString& partyId);
    // His payments that came with a cheque, latest cheque due date first.
    std::vector<CustomerCheckRow> customerChecks(const QString& partyId);
    // Sales, what was paid with them, debts, payments, reversals and what returns left unpaid,
    // over the local days of [from, to].
    CustomerStatement customerStatement(const std::optional<QDateTime>& from,
                                        const LocalParty& party,
                                        const std::optional<QDateTime>& to);

  private:
    ReadContext context_;
};

}  // namespace tavro
