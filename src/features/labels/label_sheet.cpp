/*
 * Lays out product labels and writes them as a PDF, either one label to a page of its own size or
 * many in a grid on A4. labelSheetPdf parses the size, derives the geometry once, builds a column
 * of content for each different product and then lets a callback paint each page. The same column
 * serves both layouts, since paintLabel centres it in whatever cell it is given. Sizes are held in
 * points and turned into device units only while painting.
 */
#include "features/labels/label_sheet.h"

#include "core/pdf/pdf_rows.h"
#include "core/pdf/pdf_symbols.h"
#include "core/text/money_text.h"

#include <QHash>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace tavro::labels {

namespace {

using pdf::kPointsPerMm;

constexpr double kLabelMarginPt = 1.5 * kPointsPerMm;
constexpr double kSheetMarginPt = 8 * kPointsPerMm;
// Compared with the content height, after the margins. A label 30 mm high is about 85 points, less
// 8.5 for the margins leaves 76.5, so it gets the full sizes; one 25 mm high leaves about 62 and
// is compact.
constexpr double kCompactBelowPt = 75;
const QColor kCutGuide(0xBD, 0xBD, 0xBD);
constexpr double kCutGuidePt = 0.25;

const QString kEstablishment = QStringLiteral("تافرو");

struct LabelBox {
    double widthPt;
    double heightPt;
};

LabelBox labelBox(const LabelSizeMm& size) {
    return {size.width * kPointsPerMm, size.height * kPointsPerMm};
}

// The label's content centred in `cell` (device units), 1.5 mm inside its edges.
void paintLabel(const pdf::LayoutContext& c, QPainter& painter, const pdf::Column& column,
                const QRectF& cell) {
    const double m = c.units(kLabelMarginPt);
    pdf::paintColumnCentred(c, painter, column, cell.adjusted(m, m, -m, -m));
}

}  // namespace

LabelGeometry labelGeometry(const LabelSizeMm& size, bool addQr) {
    const LabelBox box = labelBox(size);
    LabelGeometry g;
    g.contentWidth = box.widthPt - 2 * kLabelMarginPt;
    g.contentHeight = box.heightPt - 2 * kLabelMarginPt;
    g.compact = g.contentHeight < kCompactBelowPt;
    // The narrower share leaves room for the QR symbol beside the barcode. A 50 mm label has about
    // 133 points of content width: 88 for the barcode, 2 for the gap and 25 for the QR symbol make
    // 115.
    g.barcodeWidth = (addQr ? 0.66 : 0.92) * g.contentWidth;
    g.barcodeHeight = g.compact ? 18 : 27;
    g.qrSize = addQr ? (g.compact ? 18 : 25) : 0;
    return g;
}

LabelGrid a4Grid(const LabelSizeMm& size) {
    const LabelBox box = labelBox(size);
    const pdf::PageSize page = pdf::a4();
    const double usableWidth = page.widthPt - 2 * kSheetMarginPt;
    const double usableHeight = page.heightPt - 2 * kSheetMarginPt;
    // Only whole labels count: a 50x30 label fits 3 times across the 194 mm between the margins
    // and 9 times down the 281 mm, so 27 to a page. The lower bound of 1 keeps the page count's
    // divisor above zero for a label larger than the page.
    return {std::clamp(int(std::floor(usableWidth / box.widthPt)), 1, 20),
            std::clamp(int(std::floor(usableHeight / box.heightPt)), 1, 30)};
}

QString labelQrText(const LocalProduct& product) {
    return QStringLiteral("product=") + product.id + QStringLiteral(";code=") + labelCode(product) +
           QStringLiteral(";price=") + QString::number(product.salePriceMinor);
}

pdf::Column labelColumn(const LocalProduct& product, const LabelGeometry& g,
                        const LabelOptions& options) {
    using pdf::Align;
    const QString code = labelCode(product);
    pdf::Column column;
    if (options.showEstablishmentName) {
        column.add(pdf::singleLine(
            kEstablishment,
            {.points = g.compact ? 6.0 : 7.0, .bold = true, .align = Align::Center}));
    }
    column.add(pdf::singleLine(
        product.name, {.points = g.compact ? 7.0 : 9.0, .bold = true, .align = Align::Center}));
    column.space(1.5);
    std::vector<pdf::SymbolItem> symbols{
        {pdf::code128Symbol(code), g.barcodeWidth, g.barcodeHeight, false}};
    if (options.addQr)
        symbols.push_back({pdf::qrSymbol(labelQrText(product)), g.qrSize, g.qrSize, true});
    column.add(pdf::symbolRow(std::move(symbols), 2));
    std::vector<pdf::Cell> bottom;
    if (options.showProductCode) bottom.push_back({product.sku, -1, {.points = 6}});
    // The encoded code is printed whatever the options say, so the label can still be typed in by
    // hand when a scan fails.
    bottom.push_back({code, -1, {.points = 7}});
    if (options.showSalePrice) {
        bottom.push_back({moneyText(product.salePriceMinor),
                          -1,
                          {.points = g.compact ? 8.0 : 10.0, .bold = true}});
    }
    column.add(pdf::spreadRow(std::move(bottom)));
    return column;
}

QByteArray labelSheetPdf(const std::vector<LocalProduct>& labels, const QString& sizeKey,
                         const QString& mode, const LabelOptions& options,
                         const pdf::PdfFont& font) {
    const LabelSizeMm size = parseLabelSize(sizeKey);
    const LabelGeometry geometry = labelGeometry(size, options.addQr);
    const LabelBox box = labelBox(size);
    // Every label's content is built before the first page, so a code that cannot be encoded
    // fails before anything is drawn; the copies of a product share one.
    std::vector<std::shared_ptr<const pdf::Column>> columns;
    columns.reserve(labels.size());
    QHash<QString, std::shared_ptr<const pdf::Column>> byProduct;
    for (const LocalProduct& product : labels) {
        // A product id met for the first time yields an empty pointer, which is filled through
        // this reference. Three copies of one product and one of another give four entries in the
        // vector but only two columns.
        auto& column = byProduct[product.id];
        if (!column)
            column = std::make_shared<const pdf::Column>(labelColumn(product, geometry, options));
        columns.push_back(column);
    }
    const int count = int(columns.size());

    // Any mode other than kA4 takes this branch, where the page index is also the label's index.
    if (mode != kA4) {
        return pdf::writeFixedPages(
            font, {box.widthPt, box.heightPt}, count,
            [&](const pdf::LayoutContext& c, QPainter& painter, int index) {
                paintLabel(c, painter, *columns[size_t(index)],
                           QRectF(0, 0, c.units(box.widthPt), c.units(box.heightPt)));
            },
            QStringLiteral("ملصقات الباركود"));
    }

    const LabelGrid grid = a4Grid(size);
    const int perPage = grid.columns * grid.rows;
    // Rounds up: 28 labels at 27 to a page give (28 + 26) / 27 = 2 pages, while 27 give 1.
    const int pages = (count + perPage - 1) / perPage;
    return pdf::writeFixedPages(
        font, pdf::a4(), pages,
        [&](const pdf::LayoutContext& c, QPainter& painter, int page) {
            const double w = c.units(box.widthPt);
            const double h = c.units(box.heightPt);
            const double margin = c.units(kSheetMarginPt);
            QPen guide(kCutGuide);
            guide.setWidthF(c.units(kCutGuidePt));
            const int first = page * perPage;
            const int last = std::min(count, first + perPage);
            for (int i = first; i < last; ++i) {
                // Slots fill row by row from the top left. With 3 columns, slot 4 lands in column
                // 1 of row 1, both counted from 0. Cells touch without a gap, so neighbours share
                // a cutting line.
                const int slot = i - first;
                const QRectF cell(margin + (slot % grid.columns) * w,
                                  margin + (slot / grid.columns) * h, w, h);
                // The guide's pen and brush are undone before the content is painted, so they
                // cannot affect its drawing.
                painter.save();
                painter.setPen(guide);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(cell);
                painter.restore();
                paintLabel(c, painter, *columns[size_t(i)], cell);
            }
        },
        QStringLiteral("ملصقات الباركود"));
}

}  // namespace tavro::labels
