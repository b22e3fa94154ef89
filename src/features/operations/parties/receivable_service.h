#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro {

class WriteContext;

// A receivable booked by hand, with its reason.
struct CustomerDebtInput {
    int64_t amountMinor = 0;
    QString description;
    std::optional<QDateTime> dueDate;
    std::optional<QString> notes;
    QString partyId;
};

// `count` instalments of `totalMinor`, 30 days apart from `firstDueDate`.
struct InstallmentPlanInput {
    int64_t count = 0;
    QDateTime firstDueDate;
    QString partyId;
    int64_t totalMinor = 0;
};

struct CollectionPromiseInput {
    int64_t amountMinor = 0;
    QDateTime promisedDate;
    QString partyId;
};

// What a customer owes outside his invoices: manual debts (posted against sales), instalment
// plans and collection promises (reminders only, never posted or paid), and the decision on a
// received cheque. Each needs Permission::CustomersManage.
class ReceivableService {
  public:
    explicit ReceivableService(WriteContext& context);

    // Returns the debt's id.
    QString createCustomerDebt(const CustomerDebtInput& input);
    // Every instalment takes the same share but the last, which carries the remainder.
    // Returns the instalments' ids in number order.
    std::vector<QString> createInstallmentPlan(const InstallmentPlanInput& input);
    // Returns the promise's id.
    QString createCollectionPromise(const CollectionPromiseInput& input);
    // "collected" moves the money into the cash box; "bounced" and "cancelled" reverse the
    // cheque's payment; "pending" only rewrites the row. A cheque is decided once.
    void updateReceivedCheckStatus(const QString& checkId, const QString& status);

  private:
    WriteContext& context_;
};

}  // namespace tavro
