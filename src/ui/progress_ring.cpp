/*
 * Draws a faint full circle with a stronger arc that moves round it while the widget is visible.
 * Showing starts a timer, each tick advances the angle and asks for a repaint, and hiding stops
 * it. drawRing serves both the widget and the still pixmaps from frame.
 */
#include "ui/progress_ring.h"

#include "ui/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTimerEvent>

namespace tavro::ui {

namespace {
constexpr int kFrameMs = 40;
// 12 degrees every 40 ms make a full turn in 30 steps, or 1.2 seconds.
constexpr int kStepDegrees = 12;

void drawRing(QPainter& painter, const QRectF& box, const QColor& color, int angle) {
    const qreal width = qMax<qreal>(2.0, box.width() / 9.0);
    // A pen is centred on its path, so half its width comes off each side: a box of 36 gets a pen
    // of 4 and a ring of 32.
    const QRectF ring = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = color;
    track.setAlpha(50);
    painter.setPen(QPen(track, width));
    painter.drawEllipse(ring);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    // Qt counts these angles in sixteenths of a degree, counter-clockwise; the minus sign makes
    // the arc turn clockwise.
    painter.drawArc(ring, -angle * 16, 100 * 16);
}
}  // namespace

ProgressRing::ProgressRing(int diameter, QWidget* parent)
    : QWidget(parent), diameter_(diameter), color_(color::primary) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProgressRing::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize ProgressRing::sizeHint() const {
    return {diameter_, diameter_};
}

QPixmap ProgressRing::frame(int size, const QColor& color, int angle, int margin) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawRing(painter, QRectF(margin, margin, size - 2 * margin, size - 2 * margin), color, angle);
    return pixmap;
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int side = qMin(width(), height());
    const QRectF box((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    drawRing(painter, box, color_, angle_);
}

void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start(kFrameMs, this);
}

void ProgressRing::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void ProgressRing::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) return QWidget::timerEvent(event);
    angle_ = (angle_ + kStepDegrees) % 360;
    update();
}

}  // namespace tavro::ui
