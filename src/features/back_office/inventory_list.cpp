/*
 * Turns loaded stock balances into badges, figures, filtered and sorted rows, and CSV text.
 * Constructing an InventoryList computes its search keys, row values and card totals once;
 * listed() then answers each search with indexes into balances(), and valueOf() and inventoryCsv()
 * take those same indexes. The low, out and negative cards count through passesFilter, so each
 * equals what its filter lists when the search is empty.
 */
#include "features/back_office/inventory_list.h"

#include "core/text/csv.h"
#include "core/text/rounding.h"

#include <algorithm>

namespace tavro::back_office {

// Zero and negative quantities are decided before belowMinimum, which can accept them too, so only
// a positive quantity reaches Low. Tracking matters for Low alone: an untracked product at zero
// still gets the Out badge.
StockState stockState(const InventoryBalance& balance) {
    const int64_t quantity = balance.quantityMilli;
    if (quantity < 0) return StockState::Negative;
    if (quantity == 0) return StockState::Out;
    if (belowMinimum(balance)) return StockState::Low;
    return StockState::Available;
}

QString stockStateWords(StockState state) {
    switch (state) {
        case StockState::Negative:
            return QStringLiteral("سالب");
        case StockState::Out:
            return QStringLiteral("نافد");
        case StockState::Low:
            return QStringLiteral("منخفض");
        case StockState::Available:
            break;
    }
    return QStringLiteral("متوفر");
}

// A quantity of 2500 at a purchase price of 1200 gives 3000. A negative quantity at a positive
// price gives a negative value, which lowers the card's total.
int64_t stockValueMinor(const InventoryBalance& balance) {
    return mulDivRound(balance.quantityMilli, balance.product.purchasePriceMinor, 1000);
}

int64_t unitMarginMinor(const LocalProduct& product) {
    return product.salePriceMinor - product.purchasePriceMinor;
}

bool belowMinimum(const InventoryBalance& balance) {
    return balance.product.trackInventory &&
           balance.quantityMilli <= balance.product.minimumStockMilli;
}

// Tests the figures directly rather than through stockState: Low and Out ask for a tracked
// product, Available and Negative do not. With a minimum of 5000, a tracked quantity of 5000 is
// Low and 5001 is Available.
bool passesFilter(const InventoryBalance& balance, StockFilter filter) {
    const int64_t quantity = balance.quantityMilli;
    const LocalProduct& product = balance.product;
    switch (filter) {
        case StockFilter::All:
            return true;
        case StockFilter::Available:
            return quantity > product.minimumStockMilli;
        case StockFilter::Low:
            return product.trackInventory && quantity > 0 && quantity <= product.minimumStockMilli;
        case StockFilter::Out:
            return product.trackInventory && quantity == 0;
        case StockFilter::Negative:
            return quantity < 0;
    }
    return false;
}

InventoryList::InventoryList(std::vector<InventoryBalance> balances)
    : balances_(std::move(balances)) {
    names_.reserve(balances_.size());
    skus_.reserve(balances_.size());
    values_.reserve(balances_.size());
    cards_.productCount = static_cast<int>(balances_.size());
    // Reads the member, as the parameter has been moved from. One push per vector keeps index i on
    // the same product in all of them. Summing the rounded values makes the total equal the sum of
    // the rows.
    for (const InventoryBalance& balance : balances_) {
        names_.push_back(balance.product.name.toLower());
        skus_.push_back(balance.product.sku.toLower());
        values_.push_back(stockValueMinor(balance));
        cards_.stockValueMinor += values_.back();
        cards_.lowCount += passesFilter(balance, StockFilter::Low) ? 1 : 0;
        cards_.outCount += passesFilter(balance, StockFilter::Out) ? 1 : 0;
        cards_.negativeCount += passesFilter(balance, StockFilter::Negative) ? 1 : 0;
    }
}

std::vector<int> InventoryList::listed(const QString& search, StockFilter filter,
                                       InventorySort sort) const {
    const QString key = search.trimmed().toLower();
    std::vector<int> rows;
    rows.reserve(balances_.size());
    for (size_t i = 0; i < balances_.size(); ++i) {
        if (!passesFilter(balances_[i], filter)) continue;
        if (!key.isEmpty() && !names_[i].contains(key) && !skus_[i].contains(key)) continue;
        rows.push_back(static_cast<int>(i));
    }
    // The sort is stable, so equal rows keep the order of balances_.
    const auto by = [&](auto key) {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a, b); });
    };
    const auto& b = balances_;
    switch (sort) {
        // Compares the names as stored, so case counts here although the search ignores it.
        case InventorySort::Name:
            by([&](int x, int y) { return b[x].product.name < b[y].product.name; });
            break;
        case InventorySort::Quantity:
            by([&](int x, int y) { return b[x].quantityMilli < b[y].quantityMilli; });
            break;
        case InventorySort::Value:
            by([&](int x, int y) { return values_[x] > values_[y]; });
            break;
        case InventorySort::Margin:
            by([&](int x, int y) {
                return unitMarginMinor(b[x].product) > unitMarginMinor(b[y].product);
            });
            break;
    }
    return rows;
}

}  // namespace tavro::back_office

namespace tavro::back_office {

// Expects indexes from listed() on the same list, not table positions. The cells must stay in the
// order of the headings.
QString inventoryCsv(const InventoryList& list, const std::vector<int>& rows) {
    csv::CsvText out(QStringLiteral(
        "الرمز,المنتج,الكمية,الحد الأدنى,تكلفة الوحدة,قيمة المخزون,سعر البيع,هامش الوحدة"));
    for (int i : rows) {
        const InventoryBalance& b = list.balances()[static_cast<size_t>(i)];
        const LocalProduct& p = b.product;
        out.addLine(
            {csv::quoted(p.sku), csv::quoted(p.name), csv::quoted(csv::quantity(b.quantityMilli)),
             csv::quoted(csv::quantity(p.minimumStockMilli)),
             csv::quoted(csv::amount(p.purchasePriceMinor)),
             csv::quoted(csv::amount(list.valueOf(i))), csv::quoted(csv::amount(p.salePriceMinor)),
             csv::quoted(csv::amount(unitMarginMinor(p)))});
    }
    return out.text();
}

}  // namespace tavro::back_office
