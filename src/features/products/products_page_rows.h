#pragma once

#include "features/products/product_repository.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace tavro {

// What the products page shows of the catalogue, as pure functions of the catalogue, the
// overview and the page's choices, so they are tested without a screen.
namespace product_filter {
inline const QString kAll = QStringLiteral("all");
// Stock filter.
inline const QString kAvailable = QStringLiteral("available");
inline const QString kLow = QStringLiteral("low");
inline const QString kOut = QStringLiteral("out");
inline const QString kNoBarcode = QStringLiteral("no_barcode");
// Status filter.
inline const QString kActive = QStringLiteral("active");
inline const QString kInactive = QStringLiteral("inactive");
inline const QString kArchived = QStringLiteral("archived");
// Sort keys.
inline const QString kByName = QStringLiteral("name");
inline const QString kPriceHigh = QStringLiteral("price_high");
inline const QString kStockLow = QStringLiteral("stock_low");
inline const QString kMarginHigh = QStringLiteral("margin_high");
}  // namespace product_filter

struct ProductFilter {
    QString search;  // as typed; trimmed and lower-cased when applied
    QString category = product_filter::kAll;
    QString stock = product_filter::kAll;
    QString status = product_filter::kActive;
    QString sort = product_filter::kByName;
};

// The catalogue prepared once per emission: the lower-case texts the search compares and the
// stock of each product, so a keystroke only compares.
struct ProductRowKeys {
    QString name;      // lower case
    QString sku;       // lower case
    QString supplier;  // lower-case name of the live primary supplier, else empty
    int64_t stockMilli = 0;
};

class ProductCatalogIndex {
  public:
    ProductCatalogIndex() = default;
    ProductCatalogIndex(std::vector<LocalProduct> catalog, ProductCatalogOverview overview);

    const std::vector<LocalProduct>& catalog() const { return catalog_; }
    const ProductCatalogOverview& overview() const { return overview_; }
    const ProductRowKeys& keys(int row) const { return keys_[static_cast<size_t>(row)]; }
    int64_t stockMilli(int row) const { return keys(row).stockMilli; }

    // Rows of the catalogue that pass the filter, in the order of its sort key.
    std::vector<int> shown(const ProductFilter& filter) const;

  private:
    std::vector<LocalProduct> catalog_;
    ProductCatalogOverview overview_;
    std::vector<ProductRowKeys> keys_;
};

bool isArchived(const LocalProduct& product);
// Tracks stock and the stock is not above the minimum.
bool isLowStock(const LocalProduct& product, int64_t stockMilli);
bool hasNoBarcode(const LocalProduct& product);

// The four cards, over the live products whatever the filters.
struct ProductCatalogCards {
    int64_t productCount = 0;
    int64_t stockValueMinor = 0;
    int64_t lowOrOut = 0;
    int64_t withoutBarcode = 0;
};
ProductCatalogCards catalogCards(const ProductCatalogIndex& index);

// The stock of a product as the page shows it: three decimals for the kilogram, whole units
// (truncated) for any other unit.
QString stockQuantityText(int64_t stockMilli, const std::optional<QString>& unitId);

// The pager's texts.
QString productRangeText(int first, int last, int total);
QString productPageText(int page, int pages);

}  // namespace tavro
