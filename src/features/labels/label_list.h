#pragma once

#include "core/database/app_database.h"

#include <QString>

#include <utility>
#include <vector>

// What the barcode-label page holds and computes, without widgets: the chosen products with
// their copies, the search over the catalogue, the sizes and the preview's height.
namespace tavro::labels {

inline constexpr int kMaxCopies = 200;

// Chosen products in the order they were put in, each with 1 to 200 copies.
class LabelList {
  public:
    using Entry = std::pair<QString, int>;

    const std::vector<Entry>& entries() const { return entries_; }
    bool contains(const QString& productId) const;
    // The copies of the product, 0 when it is not in the list.
    int copies(const QString& productId) const;
    // Puts the product at the end with one copy; nothing when it is in already.
    void add(const QString& productId);
    // 0 or less removes the product; above, the count held to 1..200 (a product not in the
    // list goes to its end).
    void setCopies(const QString& productId, int count);
    void remove(const QString& productId);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    int productCount() const { return int(entries_.size()); }
    // The sum of the copies.
    int totalLabels() const;

  private:
    std::vector<Entry> entries_;
};

// The products to print, in the list's order, each as many times as its copies; products no
// longer among `active` are left out.
std::vector<LocalProduct> expandLabels(const LabelList& list,
                                       const std::vector<LocalProduct>& active);

// The code a label carries: the barcode, else the sku.
QString labelCode(const LocalProduct& product);

// One size of the drop-down: its key ("50x30") and the entry shown.
struct LabelSizeChoice {
    QString key;
    QString entry;
};
const std::vector<LabelSizeChoice>& labelSizes();
inline const QString kDefaultLabelSize = QStringLiteral("50x30");

// Width and height in millimetres.
struct LabelSizeMm {
    double width = 0;
    double height = 0;
};
// The key split at "x", each part a decimal number; throws InvalidArgument otherwise.
LabelSizeMm parseLabelSize(const QString& key);

// The two print modes.
inline const QString kThermal = QStringLiteral("thermal");
inline const QString kA4 = QStringLiteral("a4");

// The preview's height for a width of 300: height × 300 / width held to 110..210.
int previewHeight(const LabelSizeMm& size);

// The catalogue with each product's searchable texts prepared once, so that a keystroke only
// compares.
class LabelCatalog {
  public:
    LabelCatalog() = default;
    explicit LabelCatalog(std::vector<LocalProduct> products);

    const std::vector<LocalProduct>& products() const { return products_; }
    // Indexes into products() of those listed for `search`: every one when the trimmed,
    // lower-cased query is empty, else those whose lower-cased name or sku, or whose barcode
    // as stored, contains it.
    std::vector<int> search(const QString& search) const;

  private:
    std::vector<LocalProduct> products_;
    std::vector<QString> names_;
    std::vector<QString> skus_;
};

}  // namespace tavro::labels
