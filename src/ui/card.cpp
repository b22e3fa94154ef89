#include "ui/card.h"

#include "ui/theme.h"

#include <QGraphicsDropShadowEffect>

namespace tavro::ui {

Card::Card(QWidget* parent) : QFrame(parent) {
    setProperty("card", true);
    setAttribute(Qt::WA_StyledBackground);
    // Elevation 2: a soft shadow just below the card.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(color::cardShadow);
    setGraphicsEffect(shadow);
}

Divider::Divider(QWidget* parent) : QFrame(parent) {
    setProperty("divider", true);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(1);
}

}  // namespace tavro::ui
