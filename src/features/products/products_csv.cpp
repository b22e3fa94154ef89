/*
 * Writes catalogue rows as CSV text and creates products from such text. Both directions share the
 * column titles below: exportText writes them through kHeader, and importBytes finds its columns
 * by title, so their order does not matter on the way in. The import checks the encoding and the
 * titles before the first save, reads the category and supplier names once, then turns each
 * accepted line into one save. The margin column is written but not read back.
 */
#include "features/products/products_csv.h"

#include "core/errors.h"
#include "core/text/csv.h"
#include "core/text/typed_amount.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>

namespace tavro::product_csv {

namespace {
// Each title must match its column in kHeader letter for letter, or a file just exported would
// fail the title check or lose that column on import.
const QString kSku = QStringLiteral("الرمز");
const QString kName = QStringLiteral("المنتج");
const QString kBarcode = QStringLiteral("الباركود");
const QString kCategory = QStringLiteral("التصنيف");
const QString kSupplier = QStringLiteral("المورد");
const QString kStock = QStringLiteral("الرصيد");
const QString kPurchase = QStringLiteral("سعر الشراء");
const QString kSale = QStringLiteral("سعر البيع");
const QString kStatus = QStringLiteral("الحالة");
const QString kStopped = QStringLiteral("متوقف");

[[noreturn]] void formatError(const QString& message) {
    throw FormatException(QStringLiteral("FormatException: ") + message);
}

// Names in lower case to their ids; of two equal names the later in name order wins.
QHash<QString, QString> lookUp(const QMap<QString, QString>& namesById) {
    std::vector<std::pair<QString, QString>> byName;
    byName.reserve(size_t(namesById.size()));
    for (auto it = namesById.constBegin(); it != namesById.constEnd(); ++it)
        byName.emplace_back(it.value(), it.key());
    // The map gives its entries in id order and the sort is stable, so of equal names the greatest
    // id wins. The comparison is case-sensitive: "TEA" sorts before "tea", so the id of "tea"
    // replaces the other under their shared key.
    std::stable_sort(byName.begin(), byName.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QHash<QString, QString> ids;
    for (const auto& [name, id] : byName) ids.insert(name.toLower(), id);
    return ids;
}

// A number cell: "." only, blanks around it ignored, unreadable or empty as 0.
int64_t number(const QString& cell, AmountKind kind) {
    return parseTypedAmount(cell, kind, DecimalComma::Refused).value_or(0);
}
}  // namespace

const QString kHeader = QStringLiteral(
    "الرمز,المنتج,الباركود,التصنيف,المورد,الرصيد,سعر الشراء,سعر البيع,هامش الربح,الحالة");

QString exportText(const ProductCatalogIndex& index, const std::vector<int>& rows) {
    const ProductCatalogOverview& overview = index.overview();
    csv::CsvText out(kHeader);
    for (int row : rows) {
        const LocalProduct& p = index.catalog()[size_t(row)];
        const std::optional<QString> supplierId =
            overview.primarySupplierByProduct.contains(p.id)
                ? std::optional(overview.primarySupplierByProduct.value(p.id))
                : std::nullopt;
        // The ten cells follow the order of kHeader. A missing category or supplier, or an id
        // without a name, gives an empty cell, and the margin is negative when the purchase price
        // exceeds the sale price.
        out.addLine({
            csv::quoted(p.sku),
            csv::quoted(p.name),
            csv::quoted(p.barcode.value_or(QString())),
            csv::quoted(p.categoryId ? overview.categoryNames.value(*p.categoryId) : QString()),
            csv::quoted(supplierId ? overview.supplierNames.value(*supplierId) : QString()),
            csv::quantity(overview.stockMilliByProduct.value(p.id, 0)),
            csv::twoDecimals(p.purchasePriceMinor),
            csv::twoDecimals(p.salePriceMinor),
            csv::twoDecimals(p.salePriceMinor - p.purchasePriceMinor),
            p.isActive ? QStringLiteral("نشط") : kStopped,
        });
    }
    return out.text();
}

ImportSummary importBytes(const QByteArray& bytes, ProductRepository& products) {
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    // Decoding happens in the assignment above, so the error is tested after it. The stateless
    // decoder also reports a character cut off at the end.
    if (decode.hasError()) formatError(QStringLiteral("الملف ليس نصًا بترميز UTF-8."));
    const qsizetype bom = text.indexOf(QChar(0xFEFF));
    if (bom >= 0) text.remove(bom, 1);

    const QStringList lines = csv::splitLines(text);
    if (lines.size() < 2) formatError(QStringLiteral("الملف لا يحتوي منتجات."));
    const QStringList header = csv::parseLine(lines.front());
    for (const QString& title : {kSku, kName, kPurchase, kSale})
        if (!header.contains(title))
            formatError(QStringLiteral("رؤوس الملف غير مطابقة لقالب تصدير المنتجات."));
    // The later of two columns with one title counts.
    QHash<QString, int> column;
    for (int i = 0; i < header.size(); ++i) column.insert(header[i], i);

    const ProductCatalogOverview overview = products.catalogOverview();
    const QHash<QString, QString> categories = lookUp(overview.categoryNames);
    const QHash<QString, QString> suppliers = lookUp(overview.supplierNames);

    ImportSummary summary;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QStringList cells = csv::parseLine(lines[n]);
        // A column the file lacks and a line shorter than the header both read as an empty cell.
        const auto cell = [&](const QString& title) {
            const int at = column.value(title, -1);
            return at >= 0 && at < cells.size() ? cells[at] : QString();
        };
        const QString sku = cell(kSku);
        const QString name = cell(kName);
        // The repository is asked only when both cells are filled, and anew for each line, after
        // the earlier lines were saved.
        if (sku.isEmpty() || name.isEmpty() || products.findBySku(sku)) {
            ++summary.skipped;
            continue;
        }
        const QString barcode = cell(kBarcode);
        const QString supplier = suppliers.value(cell(kSupplier).toLower());
        const QString category = categories.value(cell(kCategory).toLower());
        // An unreadable price does not skip the line: the product is saved with 0. An unknown
        // supplier or category is left unset, not created.
        ProductSaveArgs args{
            .name = name,
            .primarySupplierId = supplier.isEmpty() ? std::nullopt : std::optional(supplier),
            .purchasePriceMinor = number(cell(kPurchase), AmountKind::Money),
            .salePriceMinor = number(cell(kSale), AmountKind::Money),
            .sku = sku,
        };
        if (!barcode.isEmpty()) args.barcode = barcode;
        if (!category.isEmpty()) args.categoryId = category;
        args.initialStockMilli = number(cell(kStock), AmountKind::Quantity);
        // Only the exact stopped text makes a product inactive; an empty cell or another word
        // leaves it active.
        args.isActive = cell(kStatus) != kStopped;
        products.save(args);
        ++summary.imported;
    }
    return summary;
}

QString summaryText(const ImportSummary& summary) {
    return QStringLiteral("تم استيراد ") + QString::number(summary.imported) +
           QStringLiteral(" منتج، وتخطي ") + QString::number(summary.skipped) +
           QStringLiteral(" صف مكرر أو ناقص.");
}

}  // namespace tavro::product_csv
