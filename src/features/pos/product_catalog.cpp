/*
 * Keeps a sorted copy of the active products and answers the grid's filters, category chips and
 * scans from memory. A product is known by its position in products_; stock_, favorite_, the
 * lower-cased texts and the look-up tables all use that same position, so products_ must not be
 * reordered or resized after construction. Stock and favourites start at zero and are replaced
 * whole by their setters. The search tables are built on first need by prepareSearch, which scan,
 * indexOf and a text search call themselves. The badge and availability rules are free functions
 * that take the stock as an argument.
 */
#include "features/pos/product_catalog.h"

#include "core/domain/seeded_ids.h"
#include "core/text/quantity_text.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace tavro::pos {

namespace {

constexpr int kScaleCodeLength = 13;
constexpr int kItemCodeLength = 5;
constexpr int kWeightLength = 5;

// A scale product's code: its barcode, else its SKU.
QString scaleCode(const LocalProduct& product) {
    // An empty barcode counts as none, so such a product is found by its SKU.
    return product.barcode && !product.barcode->isEmpty() ? *product.barcode : product.sku;
}

// Exactly five ASCII digits; no sign, blank or other digit form.
std::optional<int64_t> fiveDigits(QStringView text) {
    // The length is not checked here: scan passes a slice of exactly five characters, so the value
    // stays within 99999. Leading zeros are fine: "02500" gives 2500.
    int64_t value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

}  // namespace

StockBadge stockBadge(const LocalProduct& product, int64_t stockMilli) {
    if (!product.trackInventory) return {QStringLiteral("غير مخزني"), BadgeTone::Grey};
    // Either the kilogram unit or the scale flag is enough to show a weight. Other products show
    // whole pieces, with the division dropping the fraction: 2500 shows as 2.
    const bool weighed = product.unitId == seeded::kKilogramUnitId || product.isScaleBarcode;
    const QString quantity = weighed ? quantityText(stockMilli) + QStringLiteral(" كغم")
                                     : QString::number(stockMilli / 1000) + QStringLiteral(" قطعة");
    // The order of the tests matters: zero or negative stock is red even though it is also at or
    // below a minimum of 0 or more. With a minimum of 5000, 5000 is amber and 5001 indigo.
    if (stockMilli <= 0) return {QStringLiteral("نافد • ") + quantity, BadgeTone::Red};
    if (stockMilli <= product.minimumStockMilli)
        return {QStringLiteral("منخفض • ") + quantity, BadgeTone::Amber};
    return {QStringLiteral("متوفر • ") + quantity, BadgeTone::Indigo};
}

bool isUnavailable(const LocalProduct& product, int64_t stockMilli) {
    // A product that allows negative stock stays available here although stockBadge already marks
    // it red.
    return product.trackInventory && stockMilli < 1 && !product.allowNegativeStock;
}

ProductCatalog::ProductCatalog(const std::vector<LocalProduct>& products) {
    // Sorting positions instead of products means each product is copied just once, into its final
    // place.
    std::vector<int> order;
    order.reserve(products.size());
    for (int i = 0; i < static_cast<int>(products.size()); ++i)
        if (products[i].isActive && !products[i].deletedAt) order.push_back(i);
    const auto byName = [&](int a, int b) { return products[a].name < products[b].name; };
    // The list arrives in name order, which differs from code-unit order only for letters
    // beyond the basic plane.
    if (!std::is_sorted(order.begin(), order.end(), byName))
        std::stable_sort(order.begin(), order.end(), byName);
    products_.reserve(order.size());
    for (const int from : order) products_.push_back(products[from]);
    stock_.assign(products_.size(), 0);
    favorite_.assign(products_.size(), 0);
}

void ProductCatalog::prepareSearch() const {
    if (prepared_) return;
    // Nothing clears this flag. The tables stay valid because only the constructor fills
    // products_; code that changed products_ later would have to rebuild them.
    prepared_ = true;
    const std::size_t n = products_.size();
    lowerNames_.reserve(n);
    lowerSkus_.reserve(n);
    indexById_.reserve(n);
    byBarcode_.reserve(n);
    byLowerSku_.reserve(n);
    for (int at = 0; at < static_cast<int>(n); ++at) {
        const LocalProduct& product = products_[at];
        lowerNames_.push_back(product.name.toLower());
        lowerSkus_.push_back(product.sku.toLower());
        indexById_.insert(product.id, at);
        // The multi-hashes keep products that share a barcode or SKU side by side, so scan can
        // tell that a code is ambiguous instead of silently taking one.
        if (product.barcode && !product.barcode->isEmpty()) byBarcode_.insert(*product.barcode, at);
        byLowerSku_.insert(lowerSkus_.back(), at);
        if (product.isScaleBarcode) {
            const QString code = scaleCode(product);
            // A code shorter than five characters cannot match an item code and is left out. A
            // barcode "2000123" is filed under "00123".
            if (code.size() >= kItemCodeLength)
                scaleBySuffix_.insert(code.right(kItemCodeLength), at);
        }
    }
}

int ProductCatalog::indexOf(const QString& productId) const {
    prepareSearch();
    return indexById_.value(productId, -1);
}

void ProductCatalog::setStock(const QHash<QString, int64_t>& stockByProduct) {
    // Walks the catalogue, not the hash, so ids it does not hold are ignored and stock from an
    // earlier call never lingers.
    for (std::size_t i = 0; i < products_.size(); ++i)
        stock_[i] = stockByProduct.value(products_[i].id, 0);
}

void ProductCatalog::setFavorites(const QStringList& favoriteIds) {
    // Clearing first lets an empty list simply remove all stars.
    std::fill(favorite_.begin(), favorite_.end(), 0);
    if (favoriteIds.isEmpty()) return;
    const QSet<QString> favorites(favoriteIds.begin(), favoriteIds.end());
    for (std::size_t i = 0; i < products_.size(); ++i)
        favorite_[i] = favorites.contains(products_[i].id) ? 1 : 0;
}

std::vector<int> ProductCatalog::shown(const ProductFilter& filter,
                                       const std::vector<Category>& categories) const {
    // Holds the chosen category and its direct children; deeper levels are not followed.
    QSet<QString> inCategory;
    if (filter.categoryId) {
        inCategory.insert(*filter.categoryId);
        for (const Category& category : categories)
            if (category.parentId == filter.categoryId) inCategory.insert(category.id);
    }
    const QString& query = filter.query;
    // lowerNames_ and lowerSkus_ are empty until this runs, and the loop indexes them whenever
    // there is a query.
    if (!query.isEmpty()) prepareSearch();
    std::vector<int> favorites;
    std::vector<int> others;
    for (int i = 0; i < size(); ++i) {
        const LocalProduct& product = products_[i];
        if (!query.isEmpty() && !lowerNames_[i].contains(query) && !lowerSkus_[i].contains(query) &&
            !(product.barcode && product.barcode->contains(query)))
            continue;
        if (filter.categoryId && !(product.categoryId && inCategory.contains(*product.categoryId)))
            continue;
        const int64_t stock = stock_[i];
        // Untracked products pass the in-stock filter but fail the low-stock one. Low stock
        // includes zero and below, so both filters together leave 1 up to the minimum.
        if (filter.inStockOnly && product.trackInventory && stock <= 0) continue;
        if (filter.lowStockOnly && !(product.trackInventory && stock <= product.minimumStockMilli))
            continue;
        if (filter.favoritesOnly && !favorite_[i]) continue;
        (favorite_[i] ? favorites : others).push_back(i);
    }
    // Both groups were filled in catalogue order, so joining them keeps each sorted by name
    // without another sort.
    favorites.insert(favorites.end(), others.begin(), others.end());
    return favorites;
}

std::vector<CategoryChip> ProductCatalog::categoryChips(
    const std::vector<Category>& categories) const {
    QHash<QString, int> direct;
    for (const LocalProduct& product : products_)
        if (product.categoryId) ++direct[*product.categoryId];
    std::vector<CategoryChip> chips{{std::nullopt, QStringLiteral("الكل"), size()}};
    for (const Category& top : categories) {
        if (top.parentId) continue;
        // With 3 products directly in the category and 2 and 4 in its children, the chip shows 9.
        // Products without a category count only in the first chip.
        int count = direct.value(top.id);
        for (const Category& child : categories)
            if (child.parentId == top.id) count += direct.value(child.id);
        chips.push_back({top.id, top.name, count});
    }
    return chips;
}

std::vector<CategoryChip> ProductCatalog::subCategoryChips(const std::vector<Category>& categories,
                                                           const QString& parentId) const {
    std::vector<CategoryChip> chips;
    for (const Category& child : categories) {
        // A top-level category has no parent and so never equals parentId. A child without
        // products still gets a chip, with 0.
        if (child.parentId != parentId) continue;
        int count = 0;
        for (const LocalProduct& product : products_)
            if (product.categoryId == child.id) ++count;
        chips.push_back({child.id, child.name, count});
    }
    return chips;
}

ScanMatch ProductCatalog::scan(const QString& code) const {
    prepareSearch();
    // Exact: one product, whether found by its barcode, its SKU or both.
    int exact = -1;
    bool several = false;
    // Compares positions, so one product hit by both barcode and SKU still counts as a single
    // match.
    const auto consider = [&](int index) {
        if (exact == -1)
            exact = index;
        else if (exact != index)
            several = true;
    };
    // Equal keys lie next to each other in a QMultiHash, so the walk ends at the first different
    // key.
    for (auto it = byBarcode_.constFind(code); it != byBarcode_.cend() && it.key() == code; ++it)
        consider(*it);
    const QString lower = code.toLower();
    for (auto it = byLowerSku_.constFind(lower); it != byLowerSku_.cend() && it.key() == lower;
         ++it)
        consider(*it);
    // Several exact matches do not end the scan: the code may still be read as a scale code below.
    if (exact != -1 && !several) return {ScanMatch::Kind::Exact, exact, 0};

    if (code.size() != kScaleCodeLength || !code.startsWith(QLatin1Char('2'))) return {};
    // "2001230250017" splits into "2", item "00123", quantity "02500" (2500 thousandths) and the
    // unread "17".
    const QString item = code.mid(1, kItemCodeLength);
    const auto quantity = fiveDigits(QStringView(code).mid(1 + kItemCodeLength, kWeightLength));
    if (!quantity || *quantity <= 0) return {};
    const auto candidates = scaleBySuffix_.values(item);
    // No candidate and several candidates both end as NotFound, so a weight is never put on a
    // guessed product.
    if (candidates.size() != 1) return {};
    return {ScanMatch::Kind::Scale, candidates.front(), *quantity};
}

}  // namespace tavro::pos
