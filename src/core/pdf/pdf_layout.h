#pragma once

#include "core/pdf/pdf_font.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A small layout layer over QPdfWriter for right-to-left documents, in points.
//
//   pdf::Column column;
//   column.text(u"تافرو POS", {.points = 18, .bold = true});
//   column.divider();
//   column.row({{u"خبز", 0 /*stretch*/}, {u"1.500 × 12.00"}, {u"20.88"}});
//   column.qr(qrText, 72);
//   QByteArray bytes = pdf::writeOpenLengthPdf(column, font, widthPt, marginPt);
//   QByteArray paged = pdf::writePagedPdf(column, font, pdf::a4(), marginPt, footer);
//
// Text is shaped and ordered by Qt's text layout (HarfBuzz and the bidirectional algorithm):
// a text whose first strong letter is Arabic runs right to left, a text of digits and Latin
// letters left to right. Rows put their first cell at the right edge.
namespace tavro::pdf {

inline constexpr double kPointsPerMm = 72.0 / 25.4;

// Where a text sits in its box, as seen on the page.
enum class Align { Right, Center, Left };

struct TextStyle {
    double points = 9;
    bool bold = false;
    Align align = Align::Right;
    QColor color = Qt::black;
};

// One cell of a row: `width` 0 takes the width the fixed cells leave (shared when several
// do), a width below 0 the cell's own text width, and above 0 that many points.
struct Cell {
    QString text;
    double width = -1;
    TextStyle style = {};
};

// What a block is laid out with: the font, the device whose metrics it measures with, and
// the device units per point.
struct LayoutContext {
    const PdfFont& font;
    QPaintDevice* device;
    double unitsPerPoint;
    double units(double points) const { return points * unitsPerPoint; }
};

// One item of a column. Heights and widths in device units.
class Block {
  public:
    virtual ~Block() = default;
    virtual double height(const LayoutContext& context, double width) const = 0;
    virtual void paint(const LayoutContext& context, QPainter& painter,
                       const QRectF& box) const = 0;
    // Whether a page break may fall right after this block (false keeps it with the next).
    virtual bool breakAfter() const { return true; }
};

// The width of `text` at `style` in device units, laid out on one line.
double textWidth(const LayoutContext& context, const QString& text, const TextStyle& style);
// The height of `text` wrapped to `width` (device units); an empty text takes one line.
double paragraphHeight(const LayoutContext& context, const QString& text, const TextStyle& style,
                       double width);
// `text` wrapped to the box's width from its top.
void paintParagraph(const LayoutContext& context, QPainter& painter, const QString& text,
                    const TextStyle& style, const QRectF& box);

// A column of blocks, top to bottom, each over the full width.
class Column {
  public:
    // A paragraph wrapped to the width.
    Column& text(const QString& text, const TextStyle& style = {});
    // Cells side by side from the right edge, `gapPt` apart; each wraps within its width.
    Column& row(std::vector<Cell> cells, double gapPt = 4);
    // A thin horizontal line with `paddingPt` above and below.
    Column& divider(double paddingPt = 3, double thicknessPt = 0.5);
    Column& space(double points);
    // A QR symbol of `sizePt` square, centred, in black.
    Column& qr(const QString& text, double sizePt);
    // A Code 128 symbol `widthPt` by `heightPt`, centred, without text under it.
    Column& code128(const QString& text, double widthPt, double heightPt);
    Column& add(std::shared_ptr<const Block> block);

    const std::vector<std::shared_ptr<const Block>>& blocks() const { return blocks_; }
    // The height of the whole column at `widthPt`, in points.
    double heightPoints(const PdfFont& font, double widthPt) const;

  private:
    std::vector<std::shared_ptr<const Block>> blocks_;
};

// A page size in points.
struct PageSize {
    double widthPt;
    double heightPt;
};
inline PageSize a4() {
    return {595.2755905511812, 841.8897637795276};
}
inline PageSize a5() {
    return {419.5275590551181, 595.2755905511812};
}

// Device units per inch of every writer: fine enough that glyph advances need no rounding.
inline constexpr int kResolution = 1200;
inline constexpr double kUnitsPerPoint = kResolution / 72.0;

// A writer into `buffer` at kResolution, of one page size, without margins.
std::unique_ptr<QPdfWriter> makeWriter(QBuffer& buffer, const PageSize& size, const QString& title);
// Qt writes each page's /MediaBox in whole points; this puts back the exact size of `size`.
void exactMediaBoxes(QByteArray& bytes, const PageSize& size);

// A device to measure with before anything is painted: the writers' resolution.
struct Measure {
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
    Measure();
    ~Measure();
};

// One page `widthPt` wide and as long as the column with `marginPt` on all four sides (an
// 80 mm roll). The finished PDF as bytes.
QByteArray writeOpenLengthPdf(const Column& column, const PdfFont& font, double widthPt,
                              double marginPt, const QString& title = {});

// Paints page furniture (a page number, say) after each page's blocks: page from 1, count.
using PageDecoration = std::function<void(const LayoutContext&, QPainter&, const QRectF& page,
                                          int pageNumber, int count)>;

// Pages of `size`: blocks flow down and a block that does not fit goes to the next page (a
// block taller than a page is cut). `decoration` runs on each page with its number and the
// page count.
QByteArray writePagedPdf(const Column& column, const PdfFont& font, const PageSize& size,
                         double marginPt, const PageDecoration& decoration = {},
                         const QString& title = {});

// Paints page `index` (from 0) of a document of fixed pages, in device units.
using PagePainter = std::function<void(const LayoutContext&, QPainter&, int index)>;

// `count` pages of `size` (label sheets), each drawn by `paint`.
QByteArray writeFixedPages(const PdfFont& font, const PageSize& size, int count,
                           const PagePainter& paint, const QString& title = {});

// Paints the blocks of `column` over the width of `box` (device units), the whole column
// centred vertically in it.
void paintColumnCentred(const LayoutContext& context, QPainter& painter, const Column& column,
                        const QRectF& box);

}  // namespace tavro::pdf
