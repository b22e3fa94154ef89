#pragma once

#include "core/pdf/pdf_layout.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A bordered table of text cells that flows over numbered pages, right to left, with furniture
// on every page:
//
//     pdf::TableDocument doc;
//     doc.pageHeader.text(u"كشف حساب", {.points = 18, .bold = true});
//     doc.table = pdf::BorderedTable({u"التاريخ", u"البيان", u"الرصيد"});
//     doc.table.addRow({u"2025-03-07", u"فاتورة مبيعات", u"12.50 ₪"});
//     doc.pageFooter = [](int page, int count) { ... a Column ... };
//     QByteArray bytes = pdf::writeTableDocument(doc, font, pdf::a4(), marginPt);
//
// Laid out in two passes: the first measures every column over all rows and breaks the flow
// into pages, so the second paints each page knowing the page count. The first column stands
// at the right edge.
namespace tavro::pdf {

struct TableStyle {
    TextStyle header = {.points = 12, .bold = true, .align = Align::Center};
    QColor headerBackground = QColor(0xE0, 0xE0, 0xE0);
    TextStyle body = {.points = 8, .align = Align::Right};
    double paddingPt = 5;
    double borderPt = 1;
};

// Columns take the width of their widest cell; the table fills the width it is given, the
// narrow columns keeping their width and the wide ones sharing the rest when it is too narrow
// for all, their long cells wrapped.
class BorderedTable {
  public:
    explicit BorderedTable(QStringList headers = {}, TableStyle style = {});

    // A row of as many cells as there are headers (missing cells are empty).
    void addRow(QStringList cells);
    void reserve(size_t rows) { rows_.reserve(rows); }

    const QStringList& headers() const { return headers_; }
    const std::vector<QStringList>& rows() const { return rows_; }
    const TableStyle& style() const { return style_; }

  private:
    QStringList headers_;
    std::vector<QStringList> rows_;
    TableStyle style_;
};

// The column widths of `table` over `width`, both in device units, right to left.
std::vector<double> columnWidths(const LayoutContext& context, const BorderedTable& table,
                                 double width);

struct TableDocument {
    // On top of every page.
    Column pageHeader;
    // The flow: `before`, the table (its header row again on top of each page it continues
    // on), then `after`.
    Column before;
    BorderedTable table;
    Column after;
    // At the bottom of every page, given the page's number from 1 and the page count.
    std::function<Column(int page, int count)> pageFooter;
};

// Pages of `size` with `marginPt` on every side. A block or a table row that does not fit goes
// to the next page; one taller than a page is cut. The finished PDF as bytes.
QByteArray writeTableDocument(const TableDocument& document, const PdfFont& font,
                              const PageSize& size, double marginPt, const QString& title = {});

// Writes `bytes` to `path` through a temporary file that replaces the old one only once it is
// complete. Throws tavro::Error naming the path when it cannot.
void writePdfFile(const QString& path, const QByteArray& bytes);

}  // namespace tavro::pdf
