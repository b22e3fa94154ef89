#pragma once

#include "features/operations/stock/stock_service.h"

#include <QString>

#include <cstdint>
#include <vector>

// What the inventory page shows of the balances it loaded: states, figures, the listed rows.
namespace tavro::back_office {

enum class StockState { Negative, Out, Low, Available };
enum class StockFilter { All, Available, Low, Out, Negative };
enum class InventorySort { Name, Quantity, Value, Margin };

// The badge of a row, tested in the order negative, out, low, available.
StockState stockState(const InventoryBalance& balance);
QString stockStateWords(StockState state);

// round(quantity x purchase price / 1000).
int64_t stockValueMinor(const InventoryBalance& balance);
int64_t unitMarginMinor(const LocalProduct& product);
// Whether the quantity is drawn red: tracked and at or below the minimum.
bool belowMinimum(const InventoryBalance& balance);

bool passesFilter(const InventoryBalance& balance, StockFilter filter);

struct InventoryCards {
    int productCount = 0;
    int64_t stockValueMinor = 0;
    int lowCount = 0;
    int outCount = 0;
    int negativeCount = 0;
    bool operator==(const InventoryCards&) const = default;
};

// The loaded balances with what a keystroke needs ready: lower-cased names and codes, values.
class InventoryList {
  public:
    InventoryList() = default;
    explicit InventoryList(std::vector<InventoryBalance> balances);

    const std::vector<InventoryBalance>& balances() const { return balances_; }
    // Over every balance, whatever the search and filter.
    const InventoryCards& cards() const { return cards_; }
    // Indexes of the rows that pass the search (trimmed, lower case, in name or sku) and the
    // filter, in the chosen order.
    std::vector<int> listed(const QString& search, StockFilter filter, InventorySort sort) const;
    int64_t valueOf(int index) const { return values_[static_cast<size_t>(index)]; }

  private:
    std::vector<InventoryBalance> balances_;
    std::vector<QString> names_;
    std::vector<QString> skus_;
    std::vector<int64_t> values_;
    InventoryCards cards_;
};

// The export of the listed rows: header and one line per row, every cell quoted.
QString inventoryCsv(const InventoryList& list, const std::vector<int>& rows);

}  // namespace tavro::back_office
