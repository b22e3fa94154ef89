/*
 * Draws one bar per day and answers tooltips for them. The constructor sorts the days and fixes
 * each bar's height in pixels once, so heights do not depend on the width. The label fit does:
 * fitLabels chooses the text size and direction from the column width, sets the widget's height to
 * match, and runs again after every resize. Painting and hit testing both take a bar's column from
 * slot, so a tooltip names the bar drawn under the pointer in either layout direction.
 */
#include "features/dashboard/sales_trend_chart.h"

#include "core/text/date_time_text.h"
#include "core/text/money_text.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tavro::ui {

namespace {

constexpr double kBarsHeight = 112;  // the tallest bar and a pixel to spare
constexpr double kBarMaxWidth = 34;

// Subtracts in unsigned arithmetic because negating INT64_MIN as a signed value would overflow;
// here it gives 2^63.
uint64_t magnitude(int64_t amount) {
    return amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
}

}  // namespace

// The sign plays no part: -500 against a largest of 1000 gives 500 x 105 / 1000 + 6 = 58.5. The
// early return also keeps the division away from 0.
double trendBarHeight(int64_t amountMinor, int64_t largestMagnitude) {
    if (largestMagnitude == 0) return 4;
    // The product is exact in 128 bits; only the division is real.
    const auto product = static_cast<__int128>(magnitude(amountMinor)) * 105;
    return static_cast<double>(product) / static_cast<double>(largestMagnitude) + 6;
}

SalesTrendChart::SalesTrendChart(const std::vector<std::pair<QDateTime, int64_t>>& days,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("salesTrendChart"));
    setMouseTracking(true);
    std::vector<std::pair<QDateTime, int64_t>> sorted = days;
    // Compares the time alone; entries with an equal time keep the order they were given in.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The largest magnitude as a 64-bit value: INT64_MIN's magnitude does not fit, so it is
    // capped one below, which no real day reaches.
    uint64_t largest = 0;
    for (const auto& [day, amount] : sorted) largest = std::max(largest, magnitude(amount));
    const auto max = static_cast<int64_t>(std::min<uint64_t>(largest, INT64_MAX));
    // The cap keeps a bar within kBarsHeight even if its magnitude is above the capped maximum.
    for (const auto& [day, amount] : sorted)
        bars_.push_back({day, amount, std::min(trendBarHeight(amount, max), 111.0)});
    fitLabels();
}

// No leading zeros: 5 March gives "5/3".
QString SalesTrendChart::dayText(const QDateTime& day) {
    const QDate date = day.date();
    return QStringLiteral("%1/%2").arg(date.day()).arg(date.month());
}

// fitLabels sets the height, which can cause a second resize. That ends there, because the fit
// depends on the width and the same width gives the same height again.
void SalesTrendChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLabels();
}

// Leaving early without bars avoids dividing the width by 0 and keeps the default fit.
void SalesTrendChart::fitLabels() {
    if (bars_.empty()) return;
    const auto widest = [this](int pixelSize, bool days) {
        QFont font = this->font();
        font.setPixelSize(pixelSize);
        const QFontMetricsF metrics(font);
        double out = 0;
        for (const TrendBar& bar : bars_)
            out = std::max(out, metrics.horizontalAdvance(
                                    days ? dayText(bar.day) : compactMoneyText(bar.amountMinor)));
        return out;
    };
    // For example, 7 bars in 350 pixels get columns of 50, so the widest text may take up to 46.
    const double column = static_cast<double>(width()) / static_cast<double>(bars_.size());
    TrendLabelFit fit;
    fit.upright = true;
    for (int size = 11; size >= 8; --size) {
        if (std::max(widest(size, false), widest(size, true)) + 4 <= column) {
            // The bands keep their defaults here, so the widget is 18 + 112 + 20 = 150 pixels
            // high.
            fit = TrendLabelFit{.pixelSize = size, .upright = false};
            break;
        }
    }
    if (fit.upright) {
        // Turned upright, a text needs its length in height and one line in width: the largest
        // size from 10 down to 7 whose line fits the column.
        fit.pixelSize = 7;
        // Size 7 is the fallback and is not measured, so the loop stops at 8.
        for (int size = 10; size > 7; --size) {
            QFont font = this->font();
            font.setPixelSize(size);
            if (QFontMetricsF(font).height() <= column) {
                fit.pixelSize = size;
                break;
            }
        }
        // A widest amount of 41.3 pixels gives a band of 42 + 6 = 48; the extra 6 leaves room for
        // the gap to the bar.
        fit.amountBand = std::ceil(widest(fit.pixelSize, false)) + 6;
        fit.dayBand = std::ceil(widest(fit.pixelSize, true)) + 6;
    }
    fit_ = fit;
    setFixedHeight(static_cast<int>(fit_.amountBand + kBarsHeight + fit_.dayBand));
    update();
}

// Needs at least one bar, since it divides by their number. With 7 bars in a right-to-left window,
// index 0 lands in place 6, the rightmost.
QRectF SalesTrendChart::slot(int index) const {
    const double width = static_cast<double>(this->width()) / static_cast<double>(bars_.size());
    // Earliest first in reading order: from the right in a right-to-left window.
    const int place =
        layoutDirection() == Qt::RightToLeft ? static_cast<int>(bars_.size()) - 1 - index : index;
    return {place * width, 0, width, static_cast<double>(height())};
}

// The whole column counts, also above and below the bar. On a border shared by two columns the
// lower index wins.
int SalesTrendChart::barAt(const QPoint& point) const {
    for (int i = 0; i < static_cast<int>(bars_.size()); ++i)
        if (slot(i).contains(point)) return i;
    return -1;
}

// Qt delivers tooltip requests through event(), so they are caught here; everything else goes on
// to QWidget.
bool SalesTrendChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = barAt(help->pos());
        if (index < 0) {
            QToolTip::hideText();
        } else {
            const TrendBar& bar = bars_[static_cast<std::size_t>(index)];
            QToolTip::showText(
                help->globalPos(),
                dateTimeText(bar.day) + QLatin1Char('\n') + moneyText(bar.amountMinor), this);
        }
        return true;
    }
    return QWidget::event(event);
}

void SalesTrendChart::paintEvent(QPaintEvent*) {
    if (bars_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont labelFont = font();
    labelFont.setPixelSize(fit_.pixelSize);
    painter.setFont(labelFont);
    // The bars stand on this line and the day band lies below it.
    const double base = height() - fit_.dayBand;
    const double lineHeight = QFontMetricsF(labelFont).height();
    for (int i = 0; i < static_cast<int>(bars_.size()); ++i) {
        const TrendBar& bar = bars_[static_cast<std::size_t>(i)];
        const QRectF column = slot(i);
        // A column of 50 pixels gives a bar of 31; from about 55 pixels on, the limit of 34
        // applies.
        const double barWidth = std::min(kBarMaxWidth, column.width() * 0.62);
        const QRectF shape(column.center().x() - barWidth / 2, base - bar.height, barWidth,
                           bar.height);
        const bool falling = bar.amountMinor < 0;
        // The gradient spans this bar's own height, so even a short bar shows both colours.
        QLinearGradient fill(shape.topLeft(), shape.bottomLeft());
        fill.setColorAt(0, falling ? color::barFallingTop : color::barRisingTop);
        fill.setColorAt(1, falling ? color::barFallingBottom : color::barRisingBottom);
        // Curved top corners, a square foot on the base line.
        const double radius = std::min({6.0, barWidth / 2, bar.height});
        QPainterPath path;
        path.moveTo(shape.bottomLeft());
        path.lineTo(shape.left(), shape.top() + radius);
        path.quadTo(shape.topLeft(), QPointF(shape.left() + radius, shape.top()));
        path.lineTo(shape.right() - radius, shape.top());
        path.quadTo(shape.topRight(), QPointF(shape.right(), shape.top() + radius));
        path.lineTo(shape.bottomRight());
        path.closeSubpath();
        painter.fillPath(path, fill);

        painter.setPen(color::onSurfaceVariant);
        const QString amount = compactMoneyText(bar.amountMinor);
        const QString day = dayText(bar.day);
        if (!fit_.upright) {
            // The band ends at the bar's top and the text is aligned to its bottom, so the amount
            // sits on its own bar.
            const QRectF amountLine(column.left(), shape.top() - fit_.amountBand, column.width(),
                                    fit_.amountBand);
            painter.drawText(amountLine,
                             Qt::AlignHCenter | Qt::AlignBottom | Qt::TextForceLeftToRight, amount);
            const QRectF dayLine(column.left(), base + 2, column.width(), fit_.dayBand - 2);
            painter.drawText(dayLine, Qt::AlignHCenter | Qt::AlignTop | Qt::TextForceLeftToRight,
                             day);
            continue;
        }
        // Upright: the amount rises from the bar's top, the day hangs from the base line.
        painter.save();
        // After the turn by -90 degrees, positive x points up the screen, so the rectangle's width
        // runs upwards from 3 pixels above the bar.
        painter.translate(column.center().x(), shape.top() - 3);
        painter.rotate(-90);
        painter.drawText(
            QRectF(0, -lineHeight / 2, fit_.amountBand, lineHeight),
            Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextForceLeftToRight,
            amount);
        painter.restore();
        painter.save();
        painter.translate(column.center().x(), base + 3);
        painter.rotate(-90);
        // Negative x points down the screen here. Right alignment puts the end of the text nearest
        // the base line, and AlignAbsolute keeps a right-to-left layout from swapping the sides.
        painter.drawText(
            QRectF(-fit_.dayBand, -lineHeight / 2, fit_.dayBand - 3, lineHeight),
            Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextForceLeftToRight, day);
        painter.restore();
    }
}

}  // namespace tavro::ui
