#pragma once

#include "core/database/app_database.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace tavro::pos {

// What the product grid filters by.
struct ProductFilter {
    QString query = {};  // trimmed and lower-cased; empty for no search
    std::optional<QString> categoryId = std::nullopt;
    bool inStockOnly = false;
    bool lowStockOnly = false;
    bool favoritesOnly = false;
};

// One category chip: none for "الكل".
struct CategoryChip {
    std::optional<QString> categoryId;
    QString name;
    int count = 0;
    bool operator==(const CategoryChip&) const = default;
};

// The result of a scan: a product of the catalogue by its place, with the quantity to add for
// a scale code.
struct ScanMatch {
    enum class Kind { NotFound, Exact, Scale };
    Kind kind = Kind::NotFound;
    int index = -1;
    int64_t quantityMilli = 0;  // Scale only
};

// The colour a stock badge is drawn in.
enum class BadgeTone { Grey, Red, Amber, Indigo };

struct StockBadge {
    QString text;
    BadgeTone tone;
    bool operator==(const StockBadge&) const = default;
};

// The stock badge of a tile: "غير مخزني" without tracking, else the state and the quantity
// ("متوفر • 2.500 كغم", "نافد • 0 قطعة").
StockBadge stockBadge(const LocalProduct& product, int64_t stockMilli);

// A tracked product without stock that may not go negative: its tile takes no taps.
bool isUnavailable(const LocalProduct& product, int64_t stockMilli);

// The products the point of sale sells: the active ones of a list of live products, in name
// order, with what a keystroke or a scan needs prepared once per list, so that neither reads
// the database nor lower-cases a name again. Inactive products are left out everywhere: in
// the grid, its counts and every scan.
class ProductCatalog {
  public:
    ProductCatalog() = default;
    explicit ProductCatalog(const std::vector<LocalProduct>& products);

    int size() const { return static_cast<int>(products_.size()); }
    // The place of an active product, or -1.
    int indexOf(const QString& productId) const;
    const LocalProduct& product(int index) const { return products_[index]; }
    int64_t stockOf(int index) const { return stock_[index]; }
    bool isFavorite(int index) const { return favorite_[index] != 0; }

    // Stock in thousandths by product id; absent products have 0.
    void setStock(const QHash<QString, int64_t>& stockByProduct);
    void setFavorites(const QStringList& favoriteIds);

    // The places of the products that pass the filter: favourites first, each group by name
    // in code-unit order. `categories` are the active categories the chips show.
    std::vector<int> shown(const ProductFilter& filter,
                           const std::vector<Category>& categories) const;

    // "الكل" with every product, then each top-level category with the products in it or in a
    // direct sub-category.
    std::vector<CategoryChip> categoryChips(const std::vector<Category>& categories) const;
    // The direct sub-categories of a category, each with the products directly in it.
    std::vector<CategoryChip> subCategoryChips(const std::vector<Category>& categories,
                                               const QString& parentId) const;

    // The scan of a typed or scanned code (trimmed by the caller, not empty): exactly one
    // product whose barcode equals it or whose SKU equals it in any case; else a 13-character
    // scale code "2" + a 5-character item code + 5 ASCII digits of thousandths + 2 unread
    // characters, with exactly one scale product whose code (barcode, else SKU) ends with the
    // item code and a quantity above 0.
    ScanMatch scan(const QString& code) const;

    // Builds what a search or a scan reads (lower-cased texts, look-ups by id, barcode and
    // SKU); the first of them builds it when this was not called before, so a screen calls it
    // once its first tiles are shown.
    void prepareSearch() const;

  private:
    std::vector<LocalProduct> products_;
    std::vector<int64_t> stock_;
    std::vector<char> favorite_;
    // Built by prepareSearch.
    mutable bool prepared_ = false;
    mutable std::vector<QString> lowerNames_;
    mutable std::vector<QString> lowerSkus_;
    mutable QHash<QString, int> indexById_;
    mutable QMultiHash<QString, int> byBarcode_;
    mutable QMultiHash<QString, int> byLowerSku_;
    // Scale products by the last five characters of their code.
    mutable QMultiHash<QString, int> scaleBySuffix_;
};

}  // namespace tavro::pos
