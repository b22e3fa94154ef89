/*
 * Builds the look of the application from the colours in the color namespace: a palette for what
 * the style draws itself, a style sheet for the widgets it names, and a separate sheet for the
 * sidebar. styleSheet() writes its rules with @names and swaps in the colours at the end, while
 * sidebarStyleSheet() fills numbered places; both turn colours into text through css().
 * applyApplicationStyle() puts style, font, palette, main sheet, layout direction and number
 * locale in place, but not the sidebar sheet.
 */
#include "ui/theme.h"

#include "ui/icons.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>

namespace tavro::ui {

namespace {

// The theme's colours as style sheet text; the style sheet knows no #AARRGGBB.
QString css(const QColor& c) {
    // Alpha goes out as 0 to 255: QColor(0, 0, 0, 60) becomes "rgba(0, 0, 0, 60)", and opaque
    // black "#000000".
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

}  // namespace

// Looked up once, on the first call, and kept from then on. The font database needs the
// application object, so no call may come before that is constructed, not even from a static
// initialiser.
QString interfaceFontFamily() {
    static const QString family = [] {
        const QString segoe = QStringLiteral("Segoe UI");
        if (QFontDatabase::hasFamily(segoe)) return segoe;
        return QStringLiteral("Noto Sans Arabic UI");
    }();
    return family;
}

QPalette palette() {
    QPalette p;
    const QColor text = color::onSurface;
    const QColor grey = color::onSurfaceVariant;
    // Active and Inactive get the same colours, so a selection keeps its highlight when the window
    // loses focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, color::background);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, color::base);
        p.setColor(group, QPalette::AlternateBase, color::surface);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, grey);
        p.setColor(group, QPalette::Button, color::surface);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, color::primary);
        p.setColor(group, QPalette::HighlightedText, color::onPrimary);
        p.setColor(group, QPalette::Link, color::primary);
        p.setColor(group, QPalette::LinkVisited, color::primaryDark);
        p.setColor(group, QPalette::ToolTipBase, color::tooltip);
        p.setColor(group, QPalette::ToolTipText, Qt::white);
        p.setColor(group, QPalette::Light, Qt::white);
        p.setColor(group, QPalette::Midlight, color::surface);
        p.setColor(group, QPalette::Mid, color::outline);
        p.setColor(group, QPalette::Dark, grey);
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 60));
    }
    // Partly transparent (110 of 255, about 43 %), so disabled text fades into the ground it
    // stands on.
    const QColor disabledText(0x1B, 0x1B, 0x2F, 110);
    // Only these roles are set for Disabled; the others keep what the default-constructed palette
    // holds, so a role added to the loop above does not reach disabled widgets.
    p.setColor(QPalette::Disabled, QPalette::Window, color::background);
    p.setColor(QPalette::Disabled, QPalette::Base, color::surface);
    p.setColor(QPalette::Disabled, QPalette::Button, color::surface);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, color::outline);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}

// The rules choose widgets by type and by dynamic properties such as card, textStyle, chip and
// variant. Qt evaluates property selectors when it polishes a widget, so a property changed later
// shows only after the widget is unpolished and polished again.
QString styleSheet() {
    using namespace color;
    // Order matters among the button rules: an attribute selector weighs as much as :hover or
    // :disabled, so the later rule wins. With the variant rules moved above the plain ones, a
    // disabled outlined button would get the solid fill. On focus a field's border grows from 1 to
    // 2 px and its side padding drops from 12 to 11, 13 both times, so the text does not jump
    // sideways. The last tool button rule keeps the buttons inside a line edit free of the hover
    // ground.
    QString s = QStringLiteral(R"(
QDialog { background-color: @surface; }
QToolTip { background-color: @tooltip; color: white; border: none; border-radius: 8px;
  padding: 5px 9px; font-size: 12px; }

QFrame[card="true"] { background-color: @card; border: 1px solid @outline; border-radius: 18px; }
QFrame[divider="true"] { background-color: @divider; border: none; min-height: 1px; max-height: 1px; }

QLabel[textStyle="display"] { font-size: 26px; font-weight: 700; }
QLabel[textStyle="title"] { font-size: 22px; font-weight: 700; }
QLabel[textStyle="heading"] { font-size: 17px; font-weight: 700; }
QLabel[textStyle="statValue"] { font-size: 26px; font-weight: 700; }
QLabel[textStyle="secondary"] { color: @grey; }
QLabel[textStyle="caption"] { color: @grey; font-size: 12px; }
QLabel[textStyle="fieldLabel"] { color: @grey; font-size: 13px; font-weight: 600; }
QLabel[role="errorText"] { color: @error; font-weight: 600; }
QLabel[chip="true"] { background-color: @chip; border: 1px solid @outline; border-radius: 12px;
  padding: 3px 12px; }
QLabel[chip="true"][selected="true"] { background-color: @chipSelected; }

QLineEdit, QComboBox { background-color: @input; border: 1px solid @outline; border-radius: 14px;
  padding: 0px 12px; min-height: 42px; color: @text; selection-background-color: @primary;
  lineedit-password-character: 8226; }
QLineEdit:focus, QComboBox:focus { border: 2px solid @primary; padding: 0px 11px; }
QLineEdit:disabled, QComboBox:disabled { color: @grey; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 30px;
  border: none; }
QComboBox::down-arrow { image: url(:/tavro/images/arrow_down.xpm); width: 14px; height: 9px; }
QComboBox QAbstractItemView { background-color: white; border: 1px solid @outline;
  selection-background-color: @chipSelected; selection-color: @text; outline: none; }

QPushButton { background-color: @primary; color: white; border: none; border-radius: 12px;
  padding: 0px 20px; min-height: 42px; font-weight: 600; }
QPushButton:hover { background-color: #5750F2; }
QPushButton:pressed { background-color: @primaryDark; }
QPushButton:disabled { background-color: #A7A3FF; color: rgba(255, 255, 255, 220); }
QPushButton[variant="outlined"] { background-color: transparent; color: @primary;
  border: 1px solid @primary; }
QPushButton[variant="outlined"]:hover { background-color: @primaryContainer; }
QPushButton[variant="outlined"]:disabled { color: @grey; border-color: @outline; }
QPushButton[variant="text"] { background-color: transparent; color: @primary; padding: 0px 14px; }
QPushButton[variant="text"]:hover { background-color: @primaryContainer; }
QPushButton[variant="text"]:disabled { color: @grey; }

QPushButton[chip="true"] { background-color: @chip; color: @text; border: 1px solid @outline;
  border-radius: 16px; padding: 0px 14px; min-height: 32px; font-weight: 500; }
QPushButton[chip="true"]:hover { background-color: @primaryContainer; }
QPushButton[chip="true"]:checked { background-color: @chipSelected; color: @primaryDark;
  border-color: @primary; }

QToolButton { background-color: transparent; border: none; border-radius: 18px; padding: 6px;
  color: @iconButton; }
QToolButton:hover { background-color: @iconButtonHoverGround; color: @iconButtonHover; }
QLineEdit QToolButton, QLineEdit QToolButton:hover { background-color: transparent; padding: 0px; }

QCheckBox { spacing: 10px; }

QTableView { background-color: transparent; border: none; gridline-color: @divider;
  selection-background-color: @chipSelected; selection-color: @text; outline: none; }
QTableView::item { border-bottom: 1px solid @divider; padding: 0px 12px; }
QHeaderView::section { background-color: transparent; color: @grey; font-weight: 700;
  border: none; border-bottom: 1px solid @outline; padding: 10px 12px; }
QListView { background-color: transparent; border: none; outline: none;
  selection-background-color: @chipSelected; selection-color: @text; }
QListView::indicator { width: 18px; height: 18px; }

QScrollArea { background-color: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @outline; border-radius: 3px; min-height: 30px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: @outline; border-radius: 3px; min-width: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)");
    // An @name used above needs a row here; without one it stays in the sheet as literal text,
    // which Qt cannot read as a colour. The names match those in the color namespace, except @grey
    // for onSurfaceVariant and @text for onSurface.
    const std::pair<const char*, QColor> names[] = {
        {"@surface", surface},
        {"@tooltip", tooltip},
        {"@card", card},
        {"@outline", outline},
        {"@divider", divider},
        {"@grey", onSurfaceVariant},
        {"@error", error},
        {"@chipSelected", chipSelected},
        {"@chip", chip},
        {"@input", input},
        {"@text", onSurface},
        {"@primaryDark", primaryDark},
        {"@primaryContainer", primaryContainer},
        {"@primary", primary},
        {"@iconButtonHoverGround", iconButtonHoverGround},
        {"@iconButtonHover", iconButtonHover},
        {"@iconButton", iconButton},
    };
    // Longer names first in the table, so "@primary" does not eat "@primaryDark".
    for (const auto& [name, value] : names) s.replace(QLatin1String(name), css(value));
    return s;
}

// The selectors start at the object name sidebar, so only a widget of that name and its contents
// are touched. Entries carry a transparent 1 px border that a checked entry merely recolours, so
// checking one does not shift its text.
QString sidebarStyleSheet() {
    using namespace color;
    // One arg() call fills %1 to %9 by position, so the arguments must stay in the order of the
    // numbers.
    return QStringLiteral(
               "#sidebar { background-color: %1; }"
               "#sidebar QLabel { color: %2; }"
               "#sidebar QLabel[textStyle=\"secondary\"] { color: %3; }"
               "#sidebar QPushButton { background-color: transparent; color: %4;"
               " text-align: left; padding: 0px 14px; border: 1px solid transparent;"
               " border-radius: 12px; font-weight: 500; min-height: 44px; }"
               "#sidebar QPushButton:hover { background-color: %5; }"
               "#sidebar QPushButton:checked { background-color: %6;"
               " color: %7; border-color: %8; }"
               "#sidebar QToolButton:hover { background-color: %9; }")
        .arg(css(sidebar), css(onSidebar), css(onSidebarVariant), css(sidebarEntry),
             css(sidebarEntryHover), css(sidebarEntryChecked), css(onPrimary),
             css(sidebarEntryCheckedBorder), css(sidebarButtonHover));
}

// Call it once the QApplication exists and before widgets are built: the default locale reaches
// only QLocale objects made afterwards.
void applyApplicationStyle(QApplication& app) {
    ensureIconFont();
    // create() returns null when the style is not available, and the current one then stays;
    // otherwise the application takes ownership.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    QFont font;
    // Characters missing from the first family are taken from the next ones, in this order.
    font.setFamilies(
        {interfaceFontFamily(), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(14);
    app.setFont(font);
    app.setPalette(palette());
    app.setStyleSheet(styleSheet());
    // Widgets take this direction unless they are given their own; the switch and the table cell
    // painters pick their sides by it.
    app.setLayoutDirection(Qt::RightToLeft);
    // Western digits in every number the toolkit formats.
    QLocale::setDefault(QLocale::c());
}

}  // namespace tavro::ui
