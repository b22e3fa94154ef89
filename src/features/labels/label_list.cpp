/*
 * Keeps the page's chosen products and works out from them what is printed, along with the size
 * and search rules. The list is a plain vector searched from the front, which preserves the order
 * of choosing, and its methods hold two rules: an id occurs once, and its count is from 1 to 200.
 * Expanding the list resolves the ids against the active products at that moment, so the list
 * itself never holds product data.
 */
#include "features/labels/label_list.h"

#include "core/errors.h"

#include <QHash>

#include <algorithm>

namespace tavro::labels {

bool LabelList::contains(const QString& productId) const {
    // Relies on stored counts being at least 1; an entry with 0 would look absent and add() would
    // insert it twice.
    return copies(productId) > 0;
}

int LabelList::copies(const QString& productId) const {
    for (const auto& [id, count] : entries_)
        if (id == productId) return count;
    return 0;
}

void LabelList::add(const QString& productId) {
    if (!contains(productId)) entries_.emplace_back(productId, 1);
}

void LabelList::setCopies(const QString& productId, int count) {
    if (count <= 0) {
        remove(productId);
        return;
    }
    // A request for 250 is stored as 200, both for a product already listed and for a new one.
    count = std::min(count, kMaxCopies);
    for (auto& entry : entries_) {
        if (entry.first == productId) {
            entry.second = count;
            return;
        }
    }
    entries_.emplace_back(productId, count);
}

void LabelList::remove(const QString& productId) {
    std::erase_if(entries_, [&](const Entry& e) { return e.first == productId; });
}

int LabelList::totalLabels() const {
    int total = 0;
    for (const auto& entry : entries_) total += entry.second;
    return total;
}

std::vector<LocalProduct> expandLabels(const LabelList& list,
                                       const std::vector<LocalProduct>& active) {
    // The pointers refer into `active`, which must stay unchanged while they are used; the result
    // holds copies and doesn't depend on it.
    QHash<QString, const LocalProduct*> byId;
    for (const LocalProduct& product : active) byId.insert(product.id, &product);
    std::vector<LocalProduct> out;
    for (const auto& [id, count] : list.entries()) {
        const LocalProduct* product = byId.value(id);
        // With A twice, a product no longer active three times and B once, the result is A, A, B.
        // The list keeps the skipped entry.
        if (!product) continue;
        for (int i = 0; i < count; ++i) out.push_back(*product);
    }
    return out;
}

QString labelCode(const LocalProduct& product) {
    // The sku steps in only when the product has no barcode value at all.
    return product.barcode.value_or(product.sku);
}

// Built on the first call and kept for the rest of the program, so the reference stays valid. Each
// key must be readable by parseLabelSize().
const std::vector<LabelSizeChoice>& labelSizes() {
    static const std::vector<LabelSizeChoice> sizes{
        {QStringLiteral("30x20"), QStringLiteral("30 × 20 مم — صغير")},
        {QStringLiteral("40x25"), QStringLiteral("40 × 25 مم")},
        {QStringLiteral("40x30"), QStringLiteral("40 × 30 مم")},
        {QStringLiteral("50x30"), QStringLiteral("50 × 30 مم — شائع")},
        {QStringLiteral("58x40"), QStringLiteral("58 × 40 مم")},
        {QStringLiteral("70x50"), QStringLiteral("70 × 50 مم — كبير")},
    };
    return sizes;
}

LabelSizeMm parseLabelSize(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('x'));
    bool wide = false;
    bool high = false;
    // value() gives an empty string for a missing part, so "50" fails the number check instead of
    // reading past the end. "50x30x2" reads two good numbers and is refused by the part count.
    const LabelSizeMm size{parts.value(0).toDouble(&wide), parts.value(1).toDouble(&high)};
    if (parts.size() != 2 || !wide || !high || size.width <= 0 || size.height <= 0)
        throw InvalidArgument(QStringLiteral("Unknown label size \"%1\".").arg(key));
    return size;
}

// A 50 × 30 label gives 30 × 300 / 50 = 180. A 40 × 30 one gives 225 and is held to 210, so its
// proportions are no longer exact. The width must not be zero.
int previewHeight(const LabelSizeMm& size) {
    const double h = size.height * 300 / size.width;
    return int(std::clamp(h, 110.0, 210.0));
}

LabelCatalog::LabelCatalog(std::vector<LocalProduct> products) : products_(std::move(products)) {
    names_.reserve(products_.size());
    skus_.reserve(products_.size());
    // Walks the member because the parameter has been moved from. Both text vectors get one entry
    // per product in the same order, which search() needs to use one index for all three.
    for (const LocalProduct& p : products_) {
        names_.push_back(p.name.toLower());
        skus_.push_back(p.sku.toLower());
    }
}

std::vector<int> LabelCatalog::search(const QString& search) const {
    const QString query = search.trimmed().toLower();
    std::vector<int> out;
    out.reserve(products_.size());
    for (int i = 0; i < int(products_.size()); ++i) {
        if (query.isEmpty() || names_[i].contains(query) || skus_[i].contains(query) ||
            (products_[i].barcode && products_[i].barcode->contains(query)))
            out.push_back(i);
    }
    return out;
}

}  // namespace tavro::labels
