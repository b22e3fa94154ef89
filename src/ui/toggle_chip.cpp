/*
 * Gives a checkable push button an icon that follows its state, a check mark while on and an empty
 * icon while off.
 */
#include "ui/toggle_chip.h"

#include "ui/icons.h"
#include "ui/theme.h"

namespace tavro::ui {

ToggleChip::ToggleChip(const QString& text, const QString& name, QWidget* parent)
    : QPushButton(text, parent) {
    setObjectName(name);
    setCheckable(true);
    setAutoDefault(false);
    setProperty("chip", true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    connect(this, &QPushButton::toggled, this, &ToggleChip::showState);
    // The toggled signal comes on changes alone, so the initial state is drawn here.
    showState(false);
}

void ToggleChip::showState(bool on) {
    setIcon(on ? glyphIcon(glyph::check, color::primaryDark, 16) : QIcon());
}

}  // namespace tavro::ui
