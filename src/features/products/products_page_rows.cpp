/*
 * Prepares one catalogue emission for searching and turns a filter into an ordered list of row
 * numbers. The constructor builds one key record per product in catalogue order, so catalog_,
 * keys_ and the ints returned by shown() all use the same index. Filtering and the card totals
 * only read that state, so one index serves any number of filter changes. The filter and the cards
 * share the low-stock, archived and barcode tests, which keeps their counts in agreement.
 */
#include "features/products/products_page_rows.h"

#include "core/domain/seeded_ids.h"
#include "core/text/quantity_text.h"
#include "core/text/rounding.h"

#include <algorithm>

namespace tavro {

using namespace product_filter;

bool isArchived(const LocalProduct& product) {
    return product.deletedAt.has_value();
}

// The limit is inclusive: with a minimum of 5000, a stock of 5000 is low and 5001 is not.
bool isLowStock(const LocalProduct& product, int64_t stockMilli) {
    return product.trackInventory && stockMilli <= product.minimumStockMilli;
}

bool hasNoBarcode(const LocalProduct& product) {
    return !product.barcode || product.barcode->isEmpty();
}

ProductCatalogIndex::ProductCatalogIndex(std::vector<LocalProduct> catalog,
                                         ProductCatalogOverview overview)
    : catalog_(std::move(catalog)), overview_(std::move(overview)) {
    // From here on the members are read, because the parameters have been moved from.
    keys_.reserve(catalog_.size());
    for (const LocalProduct& p : catalog_) {
        ProductRowKeys keys;
        keys.name = p.name.toLower();
        keys.sku = p.sku.toLower();
        const auto supplierId = overview_.primarySupplierByProduct.constFind(p.id);
        if (supplierId != overview_.primarySupplierByProduct.constEnd()) {
            // value() gives an empty string for an id without a name, and passesSearch() then
            // skips the supplier.
            keys.supplier = overview_.supplierNames.value(*supplierId).toLower();
        }
        // A product with no stock entry counts as zero stock.
        keys.stockMilli = overview_.stockMilliByProduct.value(p.id, 0);
        keys_.push_back(std::move(keys));
    }
}

namespace {

bool passesStock(const QString& stock, const LocalProduct& p, int64_t stockMilli) {
    // Untracked products are available whatever their stock, and so never low or out. Low and out
    // overlap: tracked stock 0 with minimum 0 passes both.
    if (stock == kAvailable) return !p.trackInventory || stockMilli > 0;
    if (stock == kLow) return isLowStock(p, stockMilli);
    if (stock == kOut) return p.trackInventory && stockMilli <= 0;
    if (stock == kNoBarcode) return hasNoBarcode(p);
    return true;
}

bool passesStatus(const QString& status, const LocalProduct& p) {
    // Archiving outranks isActive, so each product falls under exactly one of these three choices.
    if (status == kActive) return !isArchived(p) && p.isActive;
    if (status == kInactive) return !isArchived(p) && !p.isActive;
    if (status == kArchived) return isArchived(p);
    return true;
}

bool passesSearch(const QString& text, const LocalProduct& p, const ProductRowKeys& keys) {
    if (text.isEmpty()) return true;
    // The barcode is compared as stored: the text is lower-cased, the barcode is not.
    return keys.name.contains(text) || keys.sku.contains(text) ||
           (p.barcode && p.barcode->contains(text)) ||
           (!keys.supplier.isEmpty() && keys.supplier.contains(text));
}

}  // namespace

std::vector<int> ProductCatalogIndex::shown(const ProductFilter& filter) const {
    // A search of spaces only becomes empty and matches every product.
    const QString text = filter.search.trimmed().toLower();
    const bool anyCategory = filter.category == kAll;
    std::vector<int> rows;
    rows.reserve(catalog_.size());
    for (size_t i = 0; i < catalog_.size(); ++i) {
        const LocalProduct& p = catalog_[i];
        const ProductRowKeys& k = keys_[i];
        if (!passesStatus(filter.status, p)) continue;
        if (!anyCategory && p.categoryId.value_or(QString()) != filter.category) continue;
        if (!passesStock(filter.stock, p, k.stockMilli)) continue;
        if (!passesSearch(text, p, k)) continue;
        // The catalogue index is stored, in ascending order, which the stable sorts below rely on
        // for ties.
        rows.push_back(static_cast<int>(i));
    }
    // Stable, so products equal under the key keep the catalogue's order (by name).
    const auto& c = catalog_;
    if (filter.sort == kPriceHigh) {
        std::stable_sort(rows.begin(), rows.end(),
                         [&c](int a, int b) { return c[a].salePriceMinor > c[b].salePriceMinor; });
    } else if (filter.sort == kStockLow) {
        std::stable_sort(rows.begin(), rows.end(), [this](int a, int b) {
            return keys_[a].stockMilli < keys_[b].stockMilli;
        });
    } else if (filter.sort == kMarginHigh) {
        // The margin is compared as an amount, not a percentage: 1500 bought at 1000 (500) comes
        // before 300 bought at 100 (200).
        std::stable_sort(rows.begin(), rows.end(), [&c](int a, int b) {
            return c[a].salePriceMinor - c[a].purchasePriceMinor >
                   c[b].salePriceMinor - c[b].purchasePriceMinor;
        });
    } else {
        // Any sort key not matched above ends here.
        std::stable_sort(rows.begin(), rows.end(),
                         [&c](int a, int b) { return c[a].name < c[b].name; });
    }
    return rows;
}

ProductCatalogCards catalogCards(const ProductCatalogIndex& index) {
    ProductCatalogCards cards;
    const auto& catalog = index.catalog();
    for (size_t i = 0; i < catalog.size(); ++i) {
        const LocalProduct& p = catalog[i];
        if (isArchived(p)) continue;
        const int64_t stock = index.stockMilli(static_cast<int>(i));
        ++cards.productCount;
        // Stock is in thousandths of a unit, so 2500 at a price of 400 adds 1000. Rounding happens
        // per product, before the sum.
        cards.stockValueMinor += mulDivRound(stock, p.purchasePriceMinor, 1000);
        if (isLowStock(p, stock)) ++cards.lowOrOut;
        if (hasNoBarcode(p)) ++cards.withoutBarcode;
    }
    return cards;
}

QString stockQuantityText(int64_t stockMilli, const std::optional<QString>& unitId) {
    if (unitId && *unitId == seeded::kKilogramUnitId) return quantityText(stockMilli);
    // Integer division drops the fraction: 2999 shows as 2 and -500 as 0. A product without a unit
    // also comes here.
    return QString::number(stockMilli / 1000);
}

QString productRangeText(int first, int last, int total) {
    // Chained arg() calls work because the inserted texts are plain numbers, which cannot be
    // mistaken for a later place marker.
    return QStringLiteral("عرض %1–%2 من %3").arg(first).arg(last).arg(total);
}

QString productPageText(int page, int pages) {
    return QStringLiteral("الصفحة %1 من %2").arg(page).arg(pages);
}

}  // namespace tavro
