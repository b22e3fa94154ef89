/*
 * Lays out right-to-left columns of blocks and writes them as PDF bytes. Column collects the
 * blocks; the open-length and paged writers ask each block for its height at the content width,
 * settle the page length or page breaks from those heights, then let the block paint into a box of
 * that height. Text is laid out anew for measuring and for painting, so the two agree only while
 * font, width and device resolution stay the same. Each writer ends its painter before
 * exactMediaBoxes corrects the page sizes in the output.
 */
#include "core/pdf/pdf_layout.h"

#include "core/errors.h"
#include "core/pdf/pdf_symbols.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tavro::pdf {

namespace {

// AlignAbsolute keeps left and right as seen on the page; without it Qt swaps them for
// right-to-left text.
Qt::Alignment qtAlignment(Align align) {
    switch (align) {
        case Align::Right:
            return Qt::AlignRight | Qt::AlignAbsolute;
        case Align::Center:
            return Qt::AlignHCenter;
        case Align::Left:
            return Qt::AlignLeft | Qt::AlignAbsolute;
    }
    // Reached only by a value outside the enum.
    return Qt::AlignHCenter;
}

// A paragraph laid out at a width; the layout holds its lines.
struct Paragraph {
    // Held by pointer because a QTextLayout can be neither copied nor moved, while Paragraph is
    // returned by value.
    std::unique_ptr<QTextLayout> layout;
    double height = 0;
};

Paragraph layOut(const LayoutContext& context, const QString& text, const TextStyle& style,
                 double width) {
    Paragraph p;
    // Tying the font to the device resolves its point size at the device's resolution, so line
    // heights and widths come out in device units. At 1200 units per inch, 9 pt is 150 units.
    QFont font(context.font.font(style.points, style.bold), context.device);
    p.layout = std::make_unique<QTextLayout>(text, font, context.device);
    QTextOption option(qtAlignment(style.align));
    // A word longer than the line is broken inside rather than left to run out of its cell.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Arabic text runs right to left, digits and Latin text left to right.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    p.layout->setTextOption(option);
    // Keeps the shaped glyphs after endLayout, for a draw that follows.
    p.layout->setCacheEnabled(true);
    p.layout->beginLayout();
    double y = 0;
    for (QTextLine line = p.layout->createLine(); line.isValid(); line = p.layout->createLine()) {
        // A stretch cell can be left with no width at all; its lines are then laid out one unit
        // wide.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    p.layout->endLayout();
    // An empty text still takes one line, so an empty cell keeps the row's height.
    if (y == 0) y = QFontMetricsF(font, context.device).height();
    p.height = y;
    return p;
}

class TextBlock : public Block {
  public:
    TextBlock(QString text, TextStyle style) : text_(std::move(text)), style_(style) {}
    double height(const LayoutContext& c, double width) const override {
        return layOut(c, text_, style_, width).height;
    }
    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        paintParagraph(c, painter, text_, style_, box);
    }

  private:
    QString text_;
    TextStyle style_;
};

class RowBlock : public Block {
  public:
    RowBlock(std::vector<Cell> cells, double gapPt) : cells_(std::move(cells)), gapPt_(gapPt) {}

    // Each cell's width in device units, right to left.
    std::vector<double> widths(const LayoutContext& c, double width) const {
        std::vector<double> out(cells_.size(), 0);
        // The gaps count as fixed width. The size is converted before subtracting, so a row
        // without cells gives -1, raised to 0, and not a huge unsigned number.
        double fixed = c.units(gapPt_) * std::max<double>(0, double(cells_.size()) - 1);
        int stretch = 0;
        for (size_t i = 0; i < cells_.size(); ++i) {
            const Cell& cell = cells_[i];
            if (cell.width > 0) {
                out[i] = c.units(cell.width);
            } else if (cell.width < 0) {
                // A little slack, so a text measured at its width is not wrapped again.
                out[i] = std::ceil(textWidth(c, cell.text, cell.style)) + 1;
            } else {
                ++stretch;
                continue;
            }
            fixed += out[i];
        }
        // What the fixed cells and gaps leave is shared equally by the stretch cells. In a row 200
        // pt wide with cells of width 0, 50 and 0 and gaps of 4 pt, 58 pt are fixed and each
        // stretch cell gets 71 pt. When the fixed part is wider than the row, nothing is left and
        // they get 0.
        const double left = std::max(0.0, width - fixed);
        for (size_t i = 0; i < cells_.size(); ++i)
            if (cells_[i].width == 0) out[i] = stretch ? left / stretch : 0;
        return out;
    }

    double height(const LayoutContext& c, double width) const override {
        // The row is as tall as its tallest cell, each wrapped at the width that paint will give
        // it.
        const auto w = widths(c, width);
        double h = 0;
        for (size_t i = 0; i < cells_.size(); ++i)
            h = std::max(h, layOut(c, cells_[i].text, cells_[i].style, w[i]).height);
        return h;
    }

    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        const auto w = widths(c, box.width());
        // Works leftwards from the right edge, so the first cell ends up rightmost. Every cell box
        // starts at the row's top, so shorter cells are aligned to the top.
        double right = box.right();
        for (size_t i = 0; i < cells_.size(); ++i) {
            const QRectF cellBox(right - w[i], box.top(), w[i], box.height());
            paintParagraph(c, painter, cells_[i].text, cells_[i].style, cellBox);
            right -= w[i] + c.units(gapPt_);
        }
    }

  private:
    std::vector<Cell> cells_;
    double gapPt_;
};

class DividerBlock : public Block {
  public:
    DividerBlock(double paddingPt, double thicknessPt)
        : paddingPt_(paddingPt), thicknessPt_(thicknessPt) {}
    double height(const LayoutContext& c, double) const override {
        return c.units(2 * paddingPt_ + thicknessPt_);
    }
    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        painter.fillRect(
            QRectF(box.left(), box.top() + c.units(paddingPt_), box.width(), c.units(thicknessPt_)),
            Qt::black);
    }

  private:
    double paddingPt_;
    double thicknessPt_;
};

class SpaceBlock : public Block {
  public:
    explicit SpaceBlock(double points) : points_(points) {}
    double height(const LayoutContext& c, double) const override { return c.units(points_); }
    void paint(const LayoutContext&, QPainter&, const QRectF&) const override {}
    // Keeps the gap with the block below it, so at a page break both move to the new page.
    bool breakAfter() const override { return false; }

  private:
    double points_;
};

class SymbolBlock : public Block {
  public:
    SymbolBlock(Symbol symbol, double widthPt, double heightPt, bool square)
        : symbol_(std::move(symbol)), widthPt_(widthPt), heightPt_(heightPt), square_(square) {}
    double height(const LayoutContext& c, double) const override { return c.units(heightPt_); }
    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        const double w = c.units(widthPt_);
        // Centred at its own width whatever the box's width; a symbol wider than the box overhangs
        // equally on both sides.
        const QRectF target(box.center().x() - w / 2, box.top(), w, c.units(heightPt_));
        drawSymbol(painter, symbol_, target, square_);
    }

  private:
    Symbol symbol_;
    double widthPt_;
    double heightPt_;
    bool square_;
};

}  // namespace

void paintParagraph(const LayoutContext& context, QPainter& painter, const QString& text,
                    const TextStyle& style, const QRectF& box) {
    // Alignment happens inside the layout, whose lines are as wide as the box. The box's height is
    // not used, so longer text runs on below it unless the caller clips.
    Paragraph p = layOut(context, text, style, box.width());
    painter.save();
    painter.setPen(style.color);
    p.layout->draw(&painter, box.topLeft());
    painter.restore();
}

double paragraphHeight(const LayoutContext& context, const QString& text, const TextStyle& style,
                       double width) {
    return layOut(context, text, style, width).height;
}

// The writer keeps using the buffer, which must be open for writing and outlive it; callers
// declare the buffer first so that it is destroyed last.
std::unique_ptr<QPdfWriter> makeWriter(QBuffer& buffer, const PageSize& size,
                                       const QString& title) {
    auto writer = std::make_unique<QPdfWriter>(&buffer);
    writer->setResolution(kResolution);
    // In millimetres: a size in points is rounded to whole points (80 mm would be 227 pt).
    writer->setPageSize(QPageSize(QSizeF(size.widthPt / kPointsPerMm, size.heightPt / kPointsPerMm),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    // Without margins the device's origin is the page's corner, from which the layout functions
    // count their own margins.
    writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    writer->setCreator(QStringLiteral("Tavro POS"));
    if (!title.isEmpty()) writer->setTitle(title);
    return writer;
}

Measure::Measure() {
    buffer.open(QIODevice::WriteOnly);
    // Blocks take only font metrics from this writer, which depend on its resolution, so the
    // choice of page size does not affect the heights.
    writer = makeWriter(buffer, a4(), {});
}

Measure::~Measure() = default;

// Qt writes each page's /MediaBox in whole points, so 80 mm (226.77 pt) would come out 227 pt
// wide. Each number is rewritten with its exact value in a text of the same length, so the
// cross-reference offsets stay right.
void exactMediaBoxes(QByteArray& bytes, const PageSize& size) {
    static const QByteArray key("/MediaBox [0 0 ");
    // Pads with leading zeros to the written length: where 12 characters were written, 226.771654
    // becomes 00226.771654. An exact text that is longer than the written one is given up and the
    // old number stays, since a change of length would shift every later offset.
    auto exact = [](const QByteArray& written, double value) {
        QByteArray text = QByteArray::number(value, 'f', 6);
        if (text.size() < written.size())
            text.prepend(QByteArray(written.size() - text.size(), '0'));
        return text.size() == written.size() ? text : written;
    };
    for (qsizetype at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at + 1)) {
        const qsizetype first = at + key.size();
        const qsizetype space = bytes.indexOf(' ', first);
        const qsizetype end = bytes.indexOf(']', first);
        if (space < 0 || end < 0 || space > end) continue;
        const QByteArray w = bytes.mid(first, space - first);
        const QByteArray h = bytes.mid(space + 1, end - space - 1);
        // Only a box that rounds to the expected size is touched, which also passes over the same
        // characters occurring with other numbers.
        if (std::lround(w.toDouble()) != std::lround(size.widthPt) ||
            std::lround(h.toDouble()) != std::lround(size.heightPt))
            continue;
        // The replacement has the same length, so the position of the space still holds for the
        // height below.
        bytes.replace(first, w.size(), exact(w, size.widthPt));
        bytes.replace(space + 1, h.size(), exact(h, size.heightPt));
    }
}

double textWidth(const LayoutContext& context, const QString& text, const TextStyle& style) {
    QFont font(context.font.font(style.points, style.bold), context.device);
    QTextLayout layout(text, font, context.device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double w = 0;
    if (line.isValid()) {
        // Takes the whole text into the line by character count, so its natural width is measured
        // without any limit from a box.
        line.setNumColumns(int(text.size()));
        w = line.naturalTextWidth();
    }
    layout.endLayout();
    return w;
}

Column& Column::text(const QString& text, const TextStyle& style) {
    return add(std::make_shared<TextBlock>(text, style));
}

Column& Column::row(std::vector<Cell> cells, double gapPt) {
    return add(std::make_shared<RowBlock>(std::move(cells), gapPt));
}

Column& Column::divider(double paddingPt, double thicknessPt) {
    return add(std::make_shared<DividerBlock>(paddingPt, thicknessPt));
}

Column& Column::space(double points) {
    return add(std::make_shared<SpaceBlock>(points));
}

Column& Column::qr(const QString& text, double sizePt) {
    // The symbol is built here once and reused each time the block is measured or painted.
    return add(std::make_shared<SymbolBlock>(qrSymbol(text), sizePt, sizePt, true));
}

Column& Column::code128(const QString& text, double widthPt, double heightPt) {
    return add(std::make_shared<SymbolBlock>(code128Symbol(text), widthPt, heightPt, false));
}

// Blocks are shared and const, so copies of a column can refer to the same ones. A null block must
// not be added: the measuring and painting loops call each block unchecked.
Column& Column::add(std::shared_ptr<const Block> block) {
    blocks_.push_back(std::move(block));
    return *this;
}

// Measures in device units and divides back to points; the width is that of the content, with any
// margins already taken off by the caller.
double Column::heightPoints(const PdfFont& font, double widthPt) const {
    Measure measure;
    const LayoutContext context{font, measure.writer.get(), kUnitsPerPoint};
    double h = 0;
    for (const auto& block : blocks_) h += block->height(context, context.units(widthPt));
    return h / kUnitsPerPoint;
}

QByteArray writeOpenLengthPdf(const Column& column, const PdfFont& font, double widthPt,
                              double marginPt, const QString& title) {
    const double contentPt = widthPt - 2 * marginPt;
    // Measured first, so the one page is exactly as long as its content.
    Measure measure;
    const LayoutContext measuring{font, measure.writer.get(), kUnitsPerPoint};
    // Kept for painting: the final writer has the same resolution as the measuring one, so these
    // heights hold there as well.
    std::vector<double> heights;
    double total = 0;
    for (const auto& block : column.blocks()) {
        heights.push_back(block->height(measuring, measuring.units(contentPt)));
        total += heights.back();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A whole number of points long: Qt flips the page at its rounded height.
    const PageSize size{widthPt, std::ceil(total / kUnitsPerPoint + 2 * marginPt)};
    // A column of 300.2 pt with 10 pt margins needs 320.2 pt and gets a page of 321 pt; as
    // painting starts at the top margin, the extra 0.8 pt falls at the bottom.
    auto writer = makeWriter(buffer, size, title);
    QPainter painter;
    if (!painter.begin(writer.get())) throw Error(QStringLiteral("Cannot start the PDF."));
    const LayoutContext context{font, writer.get(), kUnitsPerPoint};
    double y = context.units(marginPt);
    for (size_t i = 0; i < column.blocks().size(); ++i) {
        column.blocks()[i]->paint(
            context, painter,
            QRectF(context.units(marginPt), y, context.units(contentPt), heights[i]));
        y += heights[i];
    }
    // Ending the painter writes the last page and the cross-reference table; before that the bytes
    // are incomplete.
    painter.end();
    exactMediaBoxes(bytes, size);
    return bytes;
}

QByteArray writePagedPdf(const Column& column, const PdfFont& font, const PageSize& size,
                         double marginPt, const PageDecoration& decoration, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    auto writer = makeWriter(buffer, size, title);
    const LayoutContext context{font, writer.get(), kUnitsPerPoint};
    const double width = context.units(size.widthPt - 2 * marginPt);
    const double top = context.units(marginPt);
    const double bottom = context.units(size.heightPt - marginPt);
    const auto& blocks = column.blocks();
    std::vector<double> heights;
    // All heights are taken before painting, so the page count is known when the first page's
    // decoration runs.
    for (const auto& block : blocks) heights.push_back(block->height(context, width));
    // Pages as ranges of blocks; a block kept with the next moves with it.
    std::vector<size_t> starts{0};
    double y = top;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // A block that ends exactly at the bottom still fits. The second test lets a block taller
        // than the page stay at the top of a page, where the clip cuts it; without it, such a
        // block would ask for a new page even at the top of one.
        if (y + heights[i] > bottom && y > top) {
            // The break moves back over blocks that must stay with the next, but leaves at least
            // one block on the page being closed. With 100 units of room and heights 60, 30 and
            // 20, where the second is a space, the third would end at 110; the break goes before
            // the space and the pages start at blocks 0 and 1.
            size_t start = i;
            while (start > starts.back() + 1 && !blocks[start - 1]->breakAfter()) --start;
            starts.push_back(start);
            // The blocks carried over already take room on the new page: 30 in that example,
            // before block i adds its 20.
            y = top;
            for (size_t j = start; j < i; ++j) y += heights[j];
        }
        y += heights[i];
    }
    // At least 1, because starts begins with block 0; an empty column still gives one page with
    // its decoration.
    const int count = int(starts.size());
    QPainter painter;
    if (!painter.begin(writer.get())) throw Error(QStringLiteral("Cannot start the PDF."));
    const QRectF page(0, 0, context.units(size.widthPt), context.units(size.heightPt));
    for (int p = 0; p < count; ++p) {
        // Beginning the painter has already opened the first page.
        if (p > 0) writer->newPage();
        const size_t end = p + 1 < count ? starts[p + 1] : blocks.size();
        y = top;
        for (size_t i = starts[p]; i < end; ++i) {
            painter.save();
            // Cuts blocks to the area inside the margins. The restore lifts the clip again, so the
            // decoration can draw in the margins.
            painter.setClipRect(QRectF(context.units(marginPt), top, width, bottom - top));
            blocks[i]->paint(context, painter,
                             QRectF(context.units(marginPt), y, width, heights[i]));
            painter.restore();
            y += heights[i];
        }
        if (decoration) decoration(context, painter, page, p + 1, count);
    }
    // Must come before the sizes are corrected, as the page entries are complete only once the
    // document is finished.
    painter.end();
    exactMediaBoxes(bytes, size);
    return bytes;
}

QByteArray writeFixedPages(const PdfFont& font, const PageSize& size, int count,
                           const PagePainter& paint, const QString& title) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    auto writer = makeWriter(buffer, size, title);
    const LayoutContext context{font, writer.get(), kUnitsPerPoint};
    QPainter painter;
    if (!painter.begin(writer.get())) throw Error(QStringLiteral("Cannot start the PDF."));
    for (int p = 0; p < count; ++p) {
        if (p > 0) writer->newPage();
        // Pen, clip and transform changes made by one page's painter do not reach the next page.
        painter.save();
        paint(context, painter, p);
        painter.restore();
    }
    painter.end();
    exactMediaBoxes(bytes, size);
    return bytes;
}

void paintColumnCentred(const LayoutContext& context, QPainter& painter, const Column& column,
                        const QRectF& box) {
    // Measured with the context that also paints, so the heights match the blocks as drawn.
    std::vector<double> heights;
    double total = 0;
    for (const auto& block : column.blocks()) {
        heights.push_back(block->height(context, box.width()));
        total += heights.back();
    }
    // A column of 60 units in a box of 100 starts 20 below the top. One taller than the box gives
    // a negative offset and sticks out equally above and below, as nothing is clipped here.
    double y = box.top() + (box.height() - total) / 2;
    for (size_t i = 0; i < column.blocks().size(); ++i) {
        column.blocks()[i]->paint(context, painter, QRectF(box.left(), y, box.width(), heights[i]));
        y += heights[i];
    }
}

}  // namespace tavro::pdf
