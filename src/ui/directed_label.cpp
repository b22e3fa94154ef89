#include "ui/directed_label.h"

#include <QPainter>
#include <QStyle>

namespace tavro::ui {

DirectedLabel::DirectedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

void DirectedLabel::setTextDirection(Qt::LayoutDirection direction) {
    textDirection_ = direction;
    update();
}

Qt::LayoutDirection DirectedLabel::textDirection() const {
    return textDirection_.value_or(layoutDirection());
}

void DirectedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool rtl = textDirection() == Qt::RightToLeft;
    int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    flags |= rtl ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    if (wordWrap()) flags |= Qt::TextWordWrap;
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(contentsRect(), flags, text());
}

}  // namespace tavro::ui
