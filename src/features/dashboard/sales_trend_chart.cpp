#include "features/dashboard/sales_trend_chart.h"

#include "core/text/date_time_text.h"
#include "core/text/money_text.h"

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

constexpr int kChartHeight = 150;
constexpr int kAmountBand = 18;  // the amount's line above the tallest bar
constexpr int kDayBand = 20;     // the day's line under the base line
constexpr double kBarMaxWidth = 34;

const QColor kRisingTop = QColor::fromRgba(0xFF766EFF);
const QColor kRisingBottom = QColor::fromRgba(0xFFB8B4FF);
const QColor kFallingTop = QColor::fromRgba(0xFFE5484D);
const QColor kFallingBottom = QColor::fromRgba(0xFFFFB4B7);
const QColor kLabel = QColor::fromRgba(0xFF596174);

uint64_t magnitude(int64_t amount) {
    return amount < 0 ? 0 - static_cast<uint64_t>(amount) : static_cast<uint64_t>(amount);
}

}  // namespace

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
    setFixedHeight(kChartHeight);
    setMouseTracking(true);
    std::vector<std::pair<QDateTime, int64_t>> sorted = days;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The largest magnitude as a 64-bit value: INT64_MIN's magnitude does not fit, so it is
    // capped one below, which no real day reaches.
    uint64_t largest = 0;
    for (const auto& [day, amount] : sorted) largest = std::max(largest, magnitude(amount));
    const auto max = static_cast<int64_t>(std::min<uint64_t>(largest, INT64_MAX));
    for (const auto& [day, amount] : sorted)
        bars_.push_back({day, amount, std::min(trendBarHeight(amount, max), 111.0)});
}

QRectF SalesTrendChart::slot(int index) const {
    const double width = static_cast<double>(this->width()) / static_cast<double>(bars_.size());
    // Earliest first in reading order: from the right in a right-to-left window.
    const int place =
        layoutDirection() == Qt::RightToLeft ? static_cast<int>(bars_.size()) - 1 - index : index;
    return {place * width, 0, width, static_cast<double>(height())};
}

int SalesTrendChart::barAt(const QPoint& point) const {
    for (int i = 0; i < static_cast<int>(bars_.size()); ++i)
        if (slot(i).contains(point)) return i;
    return -1;
}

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
    labelFont.setPixelSize(11);
    painter.setFont(labelFont);
    const double base = height() - kDayBand;
    // Labels wider than a column would run into their neighbours: then only every step-th
    // column, from the earliest, carries its texts (the tooltip still tells every bar).
    const QFontMetricsF metrics(labelFont);
    double widest = 0;
    for (const TrendBar& bar : bars_) {
        const QDate date = bar.day.date();
        widest = std::max(
            {widest, metrics.horizontalAdvance(compactMoneyText(bar.amountMinor)),
             metrics.horizontalAdvance(QStringLiteral("%1/%2").arg(date.day()).arg(date.month()))});
    }
    const int step = std::max(1, static_cast<int>(std::ceil((widest + 6) / slot(0).width())));
    for (int i = 0; i < static_cast<int>(bars_.size()); ++i) {
        const TrendBar& bar = bars_[static_cast<std::size_t>(i)];
        const QRectF column = slot(i);
        const double barWidth = std::min(kBarMaxWidth, column.width() * 0.62);
        const QRectF shape(column.center().x() - barWidth / 2, base - bar.height, barWidth,
                           bar.height);
        const bool falling = bar.amountMinor < 0;
        QLinearGradient fill(shape.topLeft(), shape.bottomLeft());
        fill.setColorAt(0, falling ? kFallingTop : kRisingTop);
        fill.setColorAt(1, falling ? kFallingBottom : kRisingBottom);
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

        if (i % step != 0) continue;
        painter.setPen(kLabel);
        const QRectF amountLine(column.left(), shape.top() - kAmountBand, column.width(),
                                kAmountBand);
        painter.drawText(amountLine, Qt::AlignHCenter | Qt::AlignBottom,
                         compactMoneyText(bar.amountMinor));
        const QDate date = bar.day.date();
        const QRectF dayLine(column.left(), base + 2, column.width(), kDayBand - 2);
        painter.drawText(dayLine, Qt::AlignHCenter | Qt::AlignTop,
                         QStringLiteral("%1/%2").arg(date.day()).arg(date.month()));
    }
}

}  // namespace tavro::ui
