#include "ui/icon_button.h"

#include "ui/icons.h"
#include "ui/theme.h"

namespace tavro::ui {

namespace {
constexpr int kIconSize = 20;
}

IconButton::IconButton(char16_t glyph, const QString& toolTip, QWidget* parent)
    : QToolButton(parent) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(kIconSize, kIconSize));
    setGlyph(glyph);
}

void IconButton::setGlyph(char16_t glyph) {
    // The hovered colour lives in the Active pixmap, which a raised tool button shows on hover.
    QIcon both = glyphIcon(glyph, color::iconButton, kIconSize);
    both.addPixmap(glyphIcon(glyph, color::iconButtonHover, kIconSize).pixmap(kIconSize),
                   QIcon::Active);
    setIcon(both);
}

}  // namespace tavro::ui
