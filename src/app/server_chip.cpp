/*
 * Shows the dashboard's top bar and, in it, a chip that tells whether the server answers. A state
 * is first turned into text, colour and glyph, and setState then hands these to the child widgets,
 * which is why the constructor builds the widgets first and calls it last. A click on the chip
 * only emits a signal: the chip keeps its look until setState is called with a new state.
 */
#include "app/server_chip.h"

#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/progress_ring.h"
#include "ui/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace tavro::app {

using namespace ui;

namespace {

// A glyph of 0 marks a state without an icon; the spinning ring takes its place.
struct ChipLook {
    QString text;
    QColor color;
    char16_t glyph;
};

ChipLook look(SyncConnectionState state) {
    switch (state) {
        case SyncConnectionState::checking:
            return {QStringLiteral("جارٍ الاتصال"), color::warning, 0};
        case SyncConnectionState::online:
            return {QStringLiteral("متصل بالخادم"), color::success, glyph::cloudDone};
        case SyncConnectionState::offline:
            // Offline leaves the switch for the return below it, so a value outside the enum also
            // gets a look.
            break;
    }
    return {QStringLiteral("وضع دون اتصال"), color::danger, glyph::cloudOff};
}

// The bell with its small badge dot.
QIcon bellIcon() {
    const QIcon bell = glyphIcon(glyph::notifications, color::iconButton, 22);
    QPixmap pixmap = bell.pixmap(22, 22);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color::danger);
    // Covers x 14 to 20 and y 2 to 8 of the 22-pixel icon, its upper right corner.
    painter.drawEllipse(QRectF(14, 2, 6, 6));
    // Painting has to be over before the icon takes the pixmap.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

ServerChip::ServerChip(SyncConnectionState state, QWidget* parent) : QFrame(parent), state_(state) {
    setObjectName(QStringLiteral("serverChip"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Qt draws no rounding at all for a radius above half the height.
    setFixedHeight(40);
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(8);
    ring_ = new ProgressRing(16, this);
    row->addWidget(ring_);
    mark_ = new QLabel(this);
    mark_->setFont(iconFont(18));
    row->addWidget(mark_);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("serverChipText"));
    row->addWidget(label_);
    setState(state);
}

void ServerChip::setState(SyncConnectionState state) {
    state_ = state;
    const ChipLook chip = look(state);
    QColor ground = chip.color;
    ground.setAlphaF(0.10);
    // HexArgb keeps the 10% alpha, which plain name() would drop, leaving text and ground in one
    // colour. The 20px radius is half the fixed height of 40, so the two change together.
    setStyleSheet(QStringLiteral("#serverChip { background: %1; border-radius: 20px; }"
                                 "#serverChip QLabel { color: %2; font-weight: 600; }")
                      .arg(ground.name(QColor::HexArgb), chip.color.name()));
    ring_->setColor(chip.color);
    ring_->setVisible(state == SyncConnectionState::checking);
    mark_->setVisible(state != SyncConnectionState::checking);
    // While checking, the hidden mark keeps its former glyph.
    if (chip.glyph) mark_->setText(glyphText(chip.glyph));
    label_->setText(chip.text);
}

QString ServerChip::text() const {
    return label_->text();
}

void ServerChip::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // The release reaches the chip even when the pointer has left it, so the rect test lets a user
    // drag off to cancel.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        state_ != SyncConnectionState::checking)
        Q_EMIT retry();
}

TopBar::TopBar(SyncConnectionState state, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(72);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#topBar { border-bottom: 1px solid %1; }").arg(color::divider.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(12);

    auto* search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("topBarSearch"));
    search->setFixedSize(320, 42);
    search->setPlaceholderText(QStringLiteral("ابحث عن فاتورة، منتج أو عميل..."));
    search->addAction(glyphIcon(glyph::search, color::iconButton, 20), QLineEdit::LeadingPosition);
    row->addWidget(search);
    row->addStretch(1);

    chip_ = new ServerChip(state, this);
    row->addWidget(chip_, 0, Qt::AlignVCenter);

    auto* bell = new IconButton(glyph::notifications, QString(), this);
    bell->setObjectName(QStringLiteral("notificationsButton"));
    // Replaces the plain bell the button was built with.
    bell->setIcon(bellIcon());
    row->addWidget(bell);
}

}  // namespace tavro::app
