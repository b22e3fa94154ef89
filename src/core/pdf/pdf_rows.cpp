#include "core/pdf/pdf_rows.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace tavro::pdf {

namespace {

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
    const double width = textWidth(c, text, style);
    QTextLayout layout(text, deviceFont(c, style), c.device);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(width + 1);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    double x = left;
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
    double height(const LayoutContext& c, double) const override { return lineHeight(c, style_); }
    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        const QFontMetricsF metrics(deviceFont(c, style_), c.device);
        const QString shown = metrics.elidedText(text_, Qt::ElideRight, box.width());
        drawLine(c, painter, shown, style_, box.left(), box.right(), box.top());
    }

  private:
    QString text_;
    TextStyle style_;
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
        total += c.units(gapPt_) * std::max<double>(0, double(items_.size()) - 1);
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
        const double s = scale(c, width);
        double h = 0;
        for (const auto& cell : cells_) h = std::max(h, lineHeight(c, scaled(cell.style, s)));
        return h;
    }

    void paint(const LayoutContext& c, QPainter& painter, const QRectF& box) const override {
        if (cells_.empty()) return;
        const double s = scale(c, box.width());
        std::vector<double> widths;
        double used = 0;
        for (const auto& cell : cells_) {
            widths.push_back(textWidth(c, cell.text, scaled(cell.style, s)));
            used += widths.back();
        }
        const double gap =
            cells_.size() > 1 ? std::max(0.0, box.width() - used) / double(cells_.size() - 1) : 0;
        double right = box.right();
        for (size_t i = 0; i < cells_.size(); ++i) {
            const TextStyle style = scaled(cells_[i].style, s);
            const double top = box.center().y() - lineHeight(c, style) / 2;
            // A lone cell sits in the middle.
            if (cells_.size() == 1) {
                drawLine(c, painter, cells_[i].text,
                         {style.points, style.bold, Align::Center, style.color}, box.left(),
                         box.right(), top);
                break;
            }
            drawLine(c, painter, cells_[i].text,
                     {style.points, style.bold, Align::Right, style.color}, right - widths[i],
                     right, top);
            right -= widths[i] + gap;
        }
    }

  private:
    static TextStyle scaled(TextStyle style, double s) {
        style.points *= s;
        return style;
    }
    // 1, or the factor that makes the texts and a small gap between each fit the width.
    double scale(const LayoutContext& c, double width) const {
        double used = 0;
        for (const auto& cell : cells_) used += textWidth(c, cell.text, cell.style);
        used += c.units(2) * std::max<double>(0, double(cells_.size()) - 1);
        return used > width && used > 0 ? width / used : 1.0;
    }

    std::vector<Cell> cells_;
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
