#include "ui/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace tavro::ui {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : DirectedLabel(text, parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect area = contentsRect();
    // The ellipsis takes the logical end, which the forced direction puts at the reading end.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    int flags = int(QStyle::visualAlignment(layoutDirection(), alignment() | Qt::AlignVCenter));
    flags |= Qt::TextSingleLine | (rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(area, flags, shown);
}

}  // namespace tavro::ui
