/*
 * Builds layout blocks that hold one unwrapped line: a text cut to fit, a centred group of
 * symbols, or texts spread from edge to edge. A caller asks the shared block for its height at
 * some width, then has it painted into a box. The line height, the ellipsis cut and the drawing
 * share one device font, so their sizes agree. The two text blocks keep their last result in
 * mutable fields keyed by width and device, so even const calls write to the object and one block
 * must not be used on two threads at once.
 */
#include "core/pdf/pdf_rows.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace tavro::pdf {

namespace {

// Binding the font to the device makes its metrics come out at that device's resolution instead of
// the screen's.
QFont deviceFont(const LayoutContext& c, const TextStyle& style) {
    return QFont(c.font.font(style.points, style.bold), c.device);
}

double lineHeight(const LayoutContext& c, const TextStyle& style) {
    return QFontMetricsF(deviceFont(c, style), c.device).height();
}

// Draws `text` on one line with its top at `top`, its start placed by `style.align` within
// [left, right].
void drawLine(const LayoutContext& c, QPainter& painter, const QString& text,
              const TextStyle& style, double left, double right, double top) {
    QTextLayout layout(text, deviceFont(c, style), c.device);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    // The base direction comes from the text itself, so mixed Arabic and Latin text is ordered as
    // its own reading direction needs.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    double width = 0;
    if (line.isValid()) {
        // Takes the whole text into the line by character count, so its natural width is known
        // before a line width is set.
        line.setNumColumns(int(text.size()));
        width = line.naturalTextWidth();
        // Laid out again at its own width (the shaping is kept), so that a right-to-left
        // line starts at the left edge of its box.
        line.setLineWidth(width + 1);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    double x = left;
    // In a box from 0 to 100, a text 40 wide starts at 60 when right-aligned and at 30 when
    // centred.
    if (style.align == Align::Right) x = right - width;
    if (style.align == Align::Center) x = left + (right - left - width) / 2;
    painter.save();
    painter.setPen(style.color);
    layout.draw(&painter, QPointF(x, top));
    painter.restore();
}

class SingleLineBlock : public Block {
  public:
    SingleLineBlock(QString text, TextStyle style) : text_(std::move(text)), style_(style) {}
    // The width is ignored because the text never wraps; a long one is cut in paint instead.
    double height(const LayoutContext& c, double) const override { return lineHeight(c, style_); }
    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        // The copies of a label share the block: the text is cut once per width.
        if (shownWidth_ != box.width() || shownDevice_ != c.device) {
            const QFontMetricsF metrics(deviceFont(c, style_), c.device);
            shown_ = metrics.elidedText(text_, Qt::ElideRight, box.width());
            shownWidth_ = box.width();
            shownDevice_ = c.device;
        }
        drawLine(c, painter, shown_, style_, box.left(), box.right(), box.top());
    }

  private:
    QString text_;
    TextStyle style_;
    mutable QString shown_;
    // No box has a negative width, so the first paint fills the cache.
    mutable double shownWidth_ = -1;
    mutable const QPaintDevice* shownDevice_ = nullptr;
};

class SymbolRowBlock : public Block {
  public:
    SymbolRowBlock(std::vector<SymbolItem> items, double gapPt)
        : items_(std::move(items)), gapPt_(gapPt) {}
    double height(const LayoutContext& c, double) const override {
        double h = 0;
        for (const auto& item : items_) h = std::max(h, item.heightPt);
        return c.units(h);
    }
    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        double total = 0;
        for (const auto& item : items_) total += c.units(item.widthPt);
        // Gaps stand only between items; the max keeps an empty row from counting minus one gap.
        total += c.units(gapPt_) * std::max<double>(0, double(items_.size()) - 1);
        // Widths 69.2 and 18 with a gap of 2 make 89.2: the first item ends 44.6 right of the
        // centre, the second 26.6 left of it.
        double right = box.center().x() + total / 2;
        for (const auto& item : items_) {
            const double w = c.units(item.widthPt);
            const double h = c.units(item.heightPt);
            drawSymbol(painter, item.symbol, QRectF(right - w, box.center().y() - h / 2, w, h),
                       item.square);
            right -= w + c.units(gapPt_);
        }
    }

  private:
    std::vector<SymbolItem> items_;
    double gapPt_;
};

class SpreadRowBlock : public Block {
  public:
    explicit SpreadRowBlock(std::vector<Cell> cells) : cells_(std::move(cells)) {}

    double height(const LayoutContext& c, double width) const override {
        return measure(c, width).height;
    }

    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        if (cells_.empty()) return;
        const Measured& m = measure(c, box.width());
        double used = 0;
        for (const double w : m.widths) used += w;
        // What the texts leave free is split between neighbours. In a box 100 wide, texts of 20,
        // 30 and 10 leave gaps of 20 and span 80 to 100, 30 to 60 and 0 to 10.
        const double gap =
            cells_.size() > 1 ? std::max(0.0, box.width() - used) / double(cells_.size() - 1) : 0;
        double right = box.right();
        for (size_t i = 0; i < cells_.size(); ++i) {
            TextStyle style = scaled(cells_[i].style, m.scale);
            const double top = box.center().y() - m.lineHeights[i] / 2;
            // A lone cell sits in the middle.
            style.align = cells_.size() == 1 ? Align::Center : Align::Right;
            if (cells_.size() == 1) {
                drawLine(c, painter, cells_[i].text, style, box.left(), box.right(), top);
                break;
            }
            drawLine(c, painter, cells_[i].text, style, right - m.widths[i], right, top);
            right -= m.widths[i] + gap;
        }
    }

  private:
    // The texts' sizes at one width; the copies of a label measure once.
    struct Measured {
        double forWidth = -1;
        const QPaintDevice* device = nullptr;
        double scale = 1;
        double height = 0;
        std::vector<double> widths;
        std::vector<double> lineHeights;
    };

    static TextStyle scaled(TextStyle style, double s) {
        style.points *= s;
        return style;
    }

    // The reference points at the cache, so it holds only until a call with another width or
    // device replaces the contents.
    const Measured& measure(const LayoutContext& c, double width) const {
        if (measured_.forWidth == width && measured_.device == c.device) return measured_;
        Measured m;
        m.forWidth = width;
        m.device = c.device;
        // 1, or the factor that makes the texts and a small gap between each fit the width.
        double used = 0;
        for (const auto& cell : cells_) used += textWidth(c, cell.text, cell.style);
        used += c.units(2) * std::max<double>(0, double(cells_.size()) - 1);
        // Texts of 96 and gaps of 4 in a width of 90 give 90 / 100 = 0.9. Texts that fit are never
        // enlarged.
        m.scale = used > width && used > 0 ? width / used : 1.0;
        for (const auto& cell : cells_) {
            const TextStyle style = scaled(cell.style, m.scale);
            // Measured anew at the scaled size, since font widths need not shrink exactly in step
            // with the point size.
            m.widths.push_back(textWidth(c, cell.text, style));
            m.lineHeights.push_back(lineHeight(c, style));
            m.height = std::max(m.height, m.lineHeights.back());
        }
        measured_ = std::move(m);
        return measured_;
    }

    std::vector<Cell> cells_;
    mutable Measured measured_;
};

}  // namespace

std::shared_ptr<const Block> singleLine(const QString& text, const TextStyle& style) {
    return std::make_shared<SingleLineBlock>(text, style);
}

std::shared_ptr<const Block> symbolRow(std::vector<SymbolItem> items, double gapPt) {
    return std::make_shared<SymbolRowBlock>(std::move(items), gapPt);
}

std::shared_ptr<const Block> spreadRow(std::vector<Cell> cells) {
    return std::make_shared<SpreadRowBlock>(std::move(cells));
}

}  // namespace tavro::pdf
