/*
 * Lays out a document around one bordered table and returns it as PDF bytes. Column widths come
 * first, since they decide which cells wrap and so the row heights; the heights then decide where
 * pages break, giving each item a page and a y position. Only then is the page count known, and
 * painting replays the stored positions without measuring the flow again. The PDF writer itself is
 * the measuring device, so both passes work in the same units and must use the same width.
 */
#include "core/pdf/table.h"

#include "core/errors.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavro::pdf {

namespace {

// What one page holds, top to bottom: blocks of the flow, header rows and table rows.
struct Placed {
    enum class Kind { Before, Header, Row, After } kind;
    size_t index;  // the block or the row
    // In device units, from the same origin as the page's top margin, so painting uses it
    // unchanged.
    double y;
};

// The measures of the first pass.
struct TableLayout {
    std::vector<double> widths;  // outer widths of the columns
    // Row and header heights include the padding above and below the text.
    double headerHeight = 0;
    std::vector<double> rowHeights;
};

double cellWidth(const LayoutContext& c, const QString& text, const TextStyle& style) {
    // A little slack, so a text measured at its width is not wrapped when painted.
    return text.isEmpty() ? 0 : std::ceil(textWidth(c, text, style)) + 1;
}

// The height of one line of `style`, which every cell that fits its column takes.
double lineHeight(const LayoutContext& c, const TextStyle& style) {
    return paragraphHeight(c, QStringLiteral("0"), style, 1e9);
}

// The height of a row of `cells` in columns of `widths` (outer widths).
double rowHeight(const LayoutContext& c, const QStringList& cells, const TextStyle& style,
                 const std::vector<double>& widths, const std::vector<double>& natural,
                 double oneLine, double padding) {
    double h = oneLine;
    for (size_t i = 0; i < widths.size(); ++i) {
        const double inner = widths[i] - 2 * padding;
        const QString text = i < size_t(cells.size()) ? cells[int(i)] : QString();
        // Only a cell too wide for its column pays for a wrapped layout, which keeps large tables
        // quick. With an outer width of 60 and padding 5 the inner width is 50: a text of 43
        // counts as one line, one of 70 is wrapped at 50. `natural` holds text widths without
        // padding.
        if (natural[i] > inner) h = std::max(h, paragraphHeight(c, text, style, inner));
    }
    return h + 2 * padding;
}

TableLayout measureTable(const LayoutContext& c, const BorderedTable& table, double width) {
    TableLayout out;
    const TableStyle& style = table.style();
    const double padding = c.units(style.paddingPt);
    out.widths = columnWidths(c, table, width);
    const size_t n = out.widths.size();
    // Without headers there are no columns, and the empty widths make the writer skip the table,
    // rows included.
    if (n == 0) return out;
    std::vector<double> natural(n);
    for (size_t i = 0; i < n; ++i) natural[i] = cellWidth(c, table.headers()[int(i)], style.header);
    out.headerHeight = rowHeight(c, table.headers(), style.header, out.widths, natural,
                                 lineHeight(c, style.header), padding);
    const double oneLine = lineHeight(c, style.body);
    out.rowHeights.reserve(table.rows().size());
    for (const QStringList& row : table.rows()) {
        for (size_t i = 0; i < n; ++i)
            natural[i] = i < size_t(row.size()) ? cellWidth(c, row[int(i)], style.body) : 0;
        out.rowHeights.push_back(
            rowHeight(c, row, style.body, out.widths, natural, oneLine, padding));
    }
    return out;
}

void paintRow(const LayoutContext& c, QPainter& painter, const QStringList& cells,
              const TextStyle& style, const std::optional<QColor>& background,
              const std::vector<double>& widths, double right, double top, double height,
              double padding, double border) {
    // Columns are laid from the right edge leftwards; after the loop `x` is the table's left edge.
    double x = right;
    for (size_t i = 0; i < widths.size(); ++i) {
        const QRectF box(x - widths[i], top, widths[i], height);
        if (background) painter.fillRect(box, *background);
        const QString text = i < size_t(cells.size()) ? cells[int(i)] : QString();
        if (!text.isEmpty())
            paintParagraph(c, painter, text, style,
                           box.adjusted(padding, padding, -padding, -padding));
        x -= widths[i];
    }
    // Borders around and between every cell, drawn as filled strips centred on the lines.
    const double half = border / 2;
    const double left = x;
    painter.fillRect(QRectF(left - half, top - half, right - left + border, border), Qt::black);
    painter.fillRect(QRectF(left - half, top + height - half, right - left + border, border),
                     Qt::black);
    double edge = right;
    painter.fillRect(QRectF(edge - half, top - half, border, height + border), Qt::black);
    for (double w : widths) {
        edge -= w;
        painter.fillRect(QRectF(edge - half, top - half, border, height + border), Qt::black);
    }
}

}  // namespace

BorderedTable::BorderedTable(QStringList headers, TableStyle style)
    : headers_(std::move(headers)), style_(std::move(style)) {}

// Cells beyond the number of headers are kept but neither measured nor painted, as the loops over
// cells stop at the last column.
void BorderedTable::addRow(QStringList cells) {
    rows_.push_back(std::move(cells));
}

std::vector<double> columnWidths(const LayoutContext& c, const BorderedTable& table, double width) {
    const size_t n = size_t(table.headers().size());
    const TableStyle& style = table.style();
    const double padding = c.units(style.paddingPt);
    std::vector<double> natural(n, 0);
    for (size_t i = 0; i < n; ++i) natural[i] = cellWidth(c, table.headers()[int(i)], style.header);
    for (const QStringList& row : table.rows())
        for (size_t i = 0; i < n && i < size_t(row.size()); ++i)
            natural[i] = std::max(natural[i], cellWidth(c, row[int(i)], style.body));
    // From here on the widths are outer widths, padding included.
    for (double& w : natural) w += 2 * padding;
    const double total = std::accumulate(natural.begin(), natural.end(), 0.0);
    // With no padding and no text there is nothing to be in proportion to, so the columns split
    // the width evenly.
    if (n == 0 || total <= 0) return std::vector<double>(n, n ? width / n : 0);
    if (total <= width) {
        // Wide enough: every column grows in proportion, so the table spans the width.
        for (double& w : natural) w *= width / total;
        return natural;
    }
    // Too narrow: the columns narrower than an even share keep their width; the others share
    // what is left in proportion to their content.
    std::vector<bool> fixed(n, false);
    double left = width;
    size_t flexible = n;
    // Each fixed column takes at most the share, so the share of the others can only stay or grow,
    // and another column may then fit. Passes repeat until one fixes nothing. For 300 with
    // contents 40, 200 and 320, the share is 100, which fixes 40; then 260 / 2 = 130 fixes no
    // more.
    for (bool changed = true; changed && flexible > 0;) {
        changed = false;
        const double share = left / flexible;
        for (size_t i = 0; i < n; ++i)
            if (!fixed[i] && natural[i] <= share) {
                fixed[i] = true;
                left -= natural[i];
                --flexible;
                changed = true;
            }
    }
    double flexibleTotal = 0;
    for (size_t i = 0; i < n; ++i)
        if (!fixed[i]) flexibleTotal += natural[i];
    std::vector<double> out = natural;
    // Following that example, 260 is divided as 200 to 320, giving 100 and 160. The lower bound
    // leaves at least one unit for text inside the padding.
    for (size_t i = 0; i < n; ++i)
        if (!fixed[i]) out[i] = std::max(2 * padding + 1, left * natural[i] / flexibleTotal);
    return out;
}

QByteArray writeTableDocument(const TableDocument& document, const PdfFont& font,
                              const PageSize& size, double marginPt, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    auto writer = makeWriter(buffer, size, title);
    const LayoutContext c{font, writer.get(), kUnitsPerPoint};
    const double width = c.units(size.widthPt - 2 * marginPt);
    const double left = c.units(marginPt);
    const double right = left + width;

    // First pass: every height, the column widths, and the pages.
    auto heightsOf = [&](const Column& column) {
        std::vector<double> out;
        for (const auto& block : column.blocks()) out.push_back(block->height(c, width));
        return out;
    };
    const std::vector<double> headerHeights = heightsOf(document.pageHeader);
    const double pageHeaderHeight =
        std::accumulate(headerHeights.begin(), headerHeights.end(), 0.0);
    // Every page's footer is as tall as the first one's.
    const Column sampleFooter = document.pageFooter ? document.pageFooter(1, 1) : Column();
    // The sample is needed because the footer's height limits the page, and so comes before the
    // page count. The callback therefore runs once more than there are pages.
    const std::vector<double> footerHeights = heightsOf(sampleFooter);
    const double footerHeight = std::accumulate(footerHeights.begin(), footerHeights.end(), 0.0);
    const std::vector<double> before = heightsOf(document.before);
    const std::vector<double> after = heightsOf(document.after);
    const TableLayout table = measureTable(c, document.table, width);
    const double border = c.units(document.table.style().borderPt);

    const double top = c.units(marginPt) + pageHeaderHeight;
    const double bottom = c.units(size.heightPt - marginPt) - footerHeight;
    // Starts with one page, so an empty document still gives a page with its header and footer.
    std::vector<std::vector<Placed>> pages(1);
    double y = top;
    auto place = [&](Placed::Kind kind, size_t index, double height) {
        // The `y > top` test leaves a block taller than the page at the top of a page instead of
        // adding an empty page before it. With top 100 and bottom 800, a block of 150 at y 700
        // would end at 850, so it moves to 100 and the next starts at 250.
        if (y + height > bottom && y > top) {
            pages.emplace_back();
            y = top;
        }
        pages.back().push_back({kind, index, y});
        y += height;
    };
    for (size_t i = 0; i < before.size(); ++i) place(Placed::Kind::Before, i, before[i]);
    if (!table.widths.empty()) {
        // The header never stands alone at the foot of a page.
        const double first = table.rowHeights.empty() ? 0 : table.rowHeights.front();
        if (y + table.headerHeight + first > bottom && y > top) {
            pages.emplace_back();
            y = top;
        }
        place(Placed::Kind::Header, 0, table.headerHeight);
        for (size_t r = 0; r < table.rowHeights.size(); ++r) {
            // A row directly below a header at the top stays there even if too tall; breaking
            // again would leave a page with the header alone.
            if (y + table.rowHeights[r] > bottom && y > top + table.headerHeight) {
                pages.emplace_back();
                y = top;
                place(Placed::Kind::Header, 0, table.headerHeight);
            }
            // Added directly rather than through `place`, whose page break would not repeat the
            // header row.
            pages.back().push_back({Placed::Kind::Row, r, y});
            y += table.rowHeights[r];
        }
    }
    for (size_t i = 0; i < after.size(); ++i) place(Placed::Kind::After, i, after[i]);

    // Second pass: paint each page with its number and the count.
    const int count = int(pages.size());
    QPainter painter;
    if (!painter.begin(writer.get())) throw Error(QStringLiteral("Cannot start the PDF."));
    const TableStyle& style = document.table.style();
    const double padding = c.units(style.paddingPt);
    auto paintColumn = [&](const Column& column, const std::vector<double>& heights, double from) {
        for (size_t i = 0; i < column.blocks().size(); ++i) {
            column.blocks()[i]->paint(c, painter, QRectF(left, from, width, heights[i]));
            from += heights[i];
        }
    };
    const QRectF content(left, top, width, bottom - top);
    for (int p = 0; p < count; ++p) {
        // Beginning the painter already opened the first page.
        if (p > 0) writer->newPage();
        paintColumn(document.pageHeader, headerHeights, c.units(marginPt));
        painter.save();
        // Cuts off items taller than the page before they reach the footer. The border's width is
        // added on each side so that the outer half of the table's lines is not cut. Page header
        // and footer are painted outside this clip.
        painter.setClipRect(content.adjusted(-border, -border, border, border));
        for (const Placed& item : pages[size_t(p)]) {
            switch (item.kind) {
                case Placed::Kind::Before:
                    document.before.blocks()[item.index]->paint(
                        c, painter, QRectF(left, item.y, width, before[item.index]));
                    break;
                case Placed::Kind::After:
                    document.after.blocks()[item.index]->paint(
                        c, painter, QRectF(left, item.y, width, after[item.index]));
                    break;
                case Placed::Kind::Header:
                    paintRow(c, painter, document.table.headers(), style.header,
                             style.headerBackground, table.widths, right, item.y,
                             table.headerHeight, padding, border);
                    break;
                case Placed::Kind::Row:
                    paintRow(c, painter, document.table.rows()[item.index], style.body,
                             std::nullopt, table.widths, right, item.y,
                             table.rowHeights[item.index], padding, border);
                    break;
            }
        }
        painter.restore();
        if (document.pageFooter) {
            // Measured again, as its text may change with the page number, but it starts at the
            // height reserved from the sample.
            const Column footer = document.pageFooter(p + 1, count);
            paintColumn(footer, heightsOf(footer), bottom);
        }
    }
    // Ending the painter completes the PDF in `bytes`; the page boxes can be handled only after
    // that.
    painter.end();
    exactMediaBoxes(bytes, size);
    return bytes;
}

void writePdfFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The checks run in order, and a short write counts as a failure. Without a successful commit,
    // QSaveFile drops its temporary file and an existing file at `path` stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

}  // namespace tavro::pdf
