#pragma once

#include "core/database/app_database.h"
#include "features/operations/trade/document_service.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The arithmetic and texts of the purchase-entry dialog, apart from its widgets.
namespace tavro::documents {

enum class PurchasePayment { Full, Partial, Credit };

struct PurchaseTotals {
    int64_t subtotalMinor = 0;  // the lines without tax
    int64_t taxMinor = 0;
    int64_t totalMinor = 0;  // with tax: what the stored document's total will be
};
// As the documents service stores them (documentAmounts). Throws InvalidArgument past 64 bits.
PurchaseTotals purchaseTotals(const std::vector<DocumentItemInput>& lines);

// What the save pays now: the total with tax in full, the typed amount ("," read as ".";
// unreadable is 0) in part, nothing on credit.
int64_t purchasePaid(PurchasePayment mode, const PurchaseTotals& totals, const QString& paidNow);
// "cash" for the two paid modes, "credit" on account.
QString purchaseMethod(PurchasePayment mode);

// The line `_addLine` makes, or none when the quantity is not above 0 or the cost is missing
// or below 0 (both read with "," as ".").
std::optional<DocumentItemInput> purchaseLine(const LocalProduct& product, const QString& quantity,
                                              const QString& unitCost);

// Each path's part after its last "\" or "/", joined with "، "; "لا توجد مرفقات" when none.
QString attachmentNames(const QStringList& paths);

// "NEW-" and the milliseconds: the quick product's internal code.
QString quickProductSku(int64_t nowMs);

}  // namespace tavro::documents
