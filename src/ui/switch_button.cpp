/*
 * Paints a checkable button as a sliding switch: QAbstractButton handles input and the checked
 * state, and paintEvent derives the picture from that state, focus, enabling and layout direction.
 */
#include "ui/switch_button.h"

#include "ui/theme.h"

#include <QPainter>

namespace tavro::ui {

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchButton::sizeHint() const {
    return {48, 28};
}

bool SwitchButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 48 x 28 the track is 44 x 22 with radius 11; the margins leave room for the focus
    // outline.
    const QRectF track = QRectF(rect()).adjusted(2, 3, -2, -3);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    QColor ground = on ? color::primary : color::outline;
    if (!isEnabled()) ground.setAlpha(110);
    p.setPen(hasFocus() ? QPen(color::primaryDark, 1.5) : Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(track, radius, radius);

    const qreal d = track.height() - 6;
    // True for on in left-to-right and for off in right-to-left. At 48 wide the thumb, 16 across,
    // starts at 46 - 3 - 16 = 27, otherwise at 5.
    const bool atRight = on == (layoutDirection() == Qt::LeftToRight);
    const qreal x = atRight ? track.right() - 3 - d : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(color::onPrimary);
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
}

}  // namespace tavro::ui
