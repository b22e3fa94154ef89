#include "ui/busy_button.h"

#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/theme.h"

#include <QTimerEvent>

namespace tavro::ui {

namespace {
constexpr int kIconSize = 18;

// Glyphs keep a little space inside their box and the ring reaches its edges: inset, the ring
// keeps as clear of the text as a glyph does.
constexpr int kRingMargin = 2;

// The disabled mode would grey the ring out, so the frame serves both modes.
QIcon ringIcon(int angle) {
    const QPixmap frame = ProgressRing::frame(kIconSize, color::onPrimary, angle, kRingMargin);
    QIcon ring;
    ring.addPixmap(frame, QIcon::Normal);
    ring.addPixmap(frame, QIcon::Disabled);
    return ring;
}
}  // namespace

BusyButton::BusyButton(const QString& text, char16_t glyph, QWidget* parent)
    : QPushButton(text, parent) {
    setIconSize(QSize(kIconSize, kIconSize));
    setCursor(Qt::PointingHandCursor);
    setGlyph(glyph);
}

void BusyButton::setGlyph(char16_t glyph) {
    idleIcon_ = glyph == 0 ? QIcon() : glyphIcon(glyph, color::onPrimary, kIconSize);
    if (!busy_) setIcon(idleIcon_);
}

void BusyButton::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    setEnabled(!busy);
    if (busy) {
        angle_ = 0;
        setIcon(ringIcon(angle_));
        timer_.start(40, this);
    } else {
        timer_.stop();
        setIcon(idleIcon_);
    }
    setProperty("busy", busy);
}

void BusyButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) return QPushButton::timerEvent(event);
    angle_ = (angle_ + 12) % 360;
    setIcon(ringIcon(angle_));
}

}  // namespace tavro::ui
