#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tavro {

class WriteContext;

// Money paid out to suppliers, against one of their purchases or on account. A payment is
// written once: there is no reversal and no allocation.
class SupplierPaymentService {
  public:
    explicit SupplierPaymentService(WriteContext& context);

    // Needs Permission::SuppliersManage. The method is one of "cash", "card", "check", "bank";
    // "cash" leaves the cash box (and the open shift's drawer), the others the bank account.
    // With a document id the purchase must be a live posted purchase of the supplier with at
    // least the amount still unpaid; without one the supplier is not examined.
    void recordSupplierPayment(int64_t amountMinor, const std::optional<QString>& documentId,
                               const QString& paymentMethod, const QString& reference,
                               const QString& supplierId,
                               const std::optional<QString>& notes = std::nullopt);

  private:
    WriteContext& context_;
};

}  // namespace tavro
