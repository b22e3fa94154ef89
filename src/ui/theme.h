#pragma once

#include <QColor>
#include <QString>

class QApplication;
class QPalette;

namespace tavro::ui {

// The colours of the one light theme, derived from the seed colour.
namespace color {
inline const QColor seed = QColor::fromRgba(0xFF635BFF);
inline const QColor primary = seed;
inline const QColor primaryDark = QColor::fromRgba(0xFF4B43D6);
inline const QColor primaryContainer = QColor::fromRgba(0xFFE9E8FF);
inline const QColor onPrimary = QColor::fromRgba(0xFFFFFFFF);
inline const QColor surface = QColor::fromRgba(0xFFF8F9FF);
inline const QColor background = QColor::fromRgba(0xFFF1F3FA);
inline const QColor onSurface = QColor::fromRgba(0xFF1B1B2F);
inline const QColor onSurfaceVariant = QColor::fromRgba(0xFF596174);
inline const QColor card = QColor::fromRgba(0xDFFFFFFF);
inline const QColor input = QColor::fromRgba(0xBFFFFFFF);
inline const QColor outline = QColor::fromRgba(0xFFD8DDF0);
inline const QColor chip = QColor::fromRgba(0xBFFFFFFF);
inline const QColor chipSelected = QColor::fromRgba(0xFFE5E4FF);
inline const QColor iconButton = QColor::fromRgba(0xFF596174);
inline const QColor iconButtonHover = QColor::fromRgba(0xFF4B43D6);
inline const QColor iconButtonHoverGround = QColor::fromRgba(0xFFE9E8FF);
inline const QColor tooltip = QColor::fromRgba(0xEE171A35);
inline const QColor divider = QColor::fromRgba(0xFFD8DDF0);
inline const QColor error = QColor::fromRgba(0xFFB3261E);
inline const QColor success = QColor::fromRgba(0xFF168568);
inline const QColor warning = QColor::fromRgba(0xFFD67A18);
inline const QColor danger = QColor::fromRgba(0xFFB43B3B);
inline const QColor snackBar = QColor::fromRgba(0xFF2F3142);

// The main frame's dark sidebar.
inline const QColor sidebar = QColor::fromRgba(0xFF171A35);
inline const QColor onSidebar = QColor::fromRgba(0xFFE8E9F5);
inline const QColor onSidebarVariant = QColor::fromRgba(0xFFA9ADCB);
inline const QColor sidebarEntry = QColor::fromRgba(0xFFD5D7EA);
inline const QColor sidebarEntryHover = QColor::fromRgba(0x10FFFFFF);
inline const QColor sidebarEntryChecked = QColor::fromRgba(0x5A635BFF);
inline const QColor sidebarEntryCheckedBorder = QColor::fromRgba(0x28FFFFFF);
inline const QColor sidebarButtonHover = QColor::fromRgba(0x18FFFFFF);
}  // namespace color

// "Segoe UI" where installed, else "Noto Sans Arabic UI".
QString interfaceFontFamily();

QPalette palette();
QString styleSheet();
// The rules of the widget named "sidebar" and what it holds, set on the sidebar itself.
QString sidebarStyleSheet();

// Font, palette, style sheet, right-to-left layout, icon font and the C locale for numbers:
// call once, right after the QApplication is created.
void applyApplicationStyle(QApplication& app);

}  // namespace tavro::ui
