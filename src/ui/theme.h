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
// The opaque ground of what the palette calls base: check boxes and tiles drawn by hand.
inline const QColor base = QColor::fromRgba(0xFFFFFFFF);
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
inline const QColor errorContainer = QColor::fromRgba(0xFFFCE8E6);
inline const QColor success = QColor::fromRgba(0xFF168568);
inline const QColor warning = QColor::fromRgba(0xFFD67A18);
inline const QColor danger = QColor::fromRgba(0xFFB43B3B);
inline const QColor snackBar = QColor::fromRgba(0xFF2F3142);
inline const QColor onSnackBar = QColor::fromRgba(0xFFFFFFFF);
inline const QColor cardShadow = QColor::fromRgba(0x1C171A35);

// Accents that tell figures, states and counts apart (dashboards, badges, discs).
inline const QColor red = QColor::fromRgba(0xFFB42318);
inline const QColor green = QColor::fromRgba(0xFF067647);
inline const QColor orange = warning;
inline const QColor amber = QColor::fromRgba(0xFFB54708);
inline const QColor blue = QColor::fromRgba(0xFF2962A8);
inline const QColor brightBlue = QColor::fromRgba(0xFF1E6FD9);
inline const QColor indigo = QColor::fromRgba(0xFF3538CD);
inline const QColor softIndigo = QColor::fromRgba(0xFF3F51B5);
inline const QColor purple = QColor::fromRgba(0xFF7856A8);
inline const QColor teal = QColor::fromRgba(0xFF0F8B8D);

// The sales chart's bars: from top to bottom, rising and falling days.
inline const QColor barRisingTop = QColor::fromRgba(0xFF766EFF);
inline const QColor barRisingBottom = QColor::fromRgba(0xFFB8B4FF);
inline const QColor barFallingTop = QColor::fromRgba(0xFFE5484D);
inline const QColor barFallingBottom = QColor::fromRgba(0xFFFFB4B7);

// The sign-in page's ground, from its top corner to the opposite one.
inline const QColor loginGroundStart = QColor::fromRgba(0xFF0F1133);
inline const QColor loginGroundMiddle = QColor::fromRgba(0xFF1E1A5C);
inline const QColor loginGroundEnd = QColor::fromRgba(0xFF3B33A6);

// The main frame's dark sidebar.
inline const QColor sidebar = QColor::fromRgba(0xFF171A35);
inline const QColor onSidebar = QColor::fromRgba(0xFFE8E9F5);
inline const QColor onSidebarVariant = QColor::fromRgba(0xFFA9ADCB);
inline const QColor sidebarEntry = QColor::fromRgba(0xFFD5D7EA);
inline const QColor sidebarEntryHover = QColor::fromRgba(0x10FFFFFF);
inline const QColor sidebarEntryChecked = QColor::fromRgba(0x5A635BFF);
inline const QColor sidebarEntryCheckedBorder = QColor::fromRgba(0x28FFFFFF);
inline const QColor sidebarButtonHover = QColor::fromRgba(0x18FFFFFF);

// A customer's balance where a sale is made.
inline const QColor customerBalance = QColor::fromRgba(0xFF795548);

// Receivables by age, from not yet due to over ninety days.
inline const QColor ageingCurrent = QColor::fromRgba(0xFF546E7A);
inline const QColor ageingUpTo30 = QColor::fromRgba(0xFFC78A00);
inline const QColor ageingUpTo60 = QColor::fromRgba(0xFFE66C00);
inline const QColor ageingUpTo90 = QColor::fromRgba(0xFFD84315);
inline const QColor ageingOver90 = QColor::fromRgba(0xFFC62828);

// The label preview: ink on paper, and the grey edge the printed sheet cuts along (the sheet,
// a service, keeps the same grey for its PDF).
inline const QColor labelInk = QColor::fromRgba(0xFF000000);
inline const QColor labelPaper = QColor::fromRgba(0xFFFFFFFF);
inline const QColor labelEdge = QColor::fromRgba(0xFFBDBDBD);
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
