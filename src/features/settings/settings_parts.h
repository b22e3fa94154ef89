#pragma once

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tavro::ui {

class SwitchButton;

// Icons of the settings page, as code points of the Material Design icon font.
namespace settings_glyph {
inline constexpr char16_t sync = 0xe627;
inline constexpr char16_t store = 0xe8d1;
inline constexpr char16_t health = 0xe1d5;
inline constexpr char16_t restore = 0xe8b3;
inline constexpr char16_t backup = 0xe864;
inline constexpr char16_t schedule = 0xe8b5;
inline constexpr char16_t cloudDone = 0xe2bf;
inline constexpr char16_t cloudSync = 0xeb5a;
inline constexpr char16_t cloudOff = 0xe2c1;
inline constexpr char16_t syncLock = 0xeaee;
inline constexpr char16_t save = 0xe161;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t creditCard = 0xe870;
inline constexpr char16_t storage = 0xe1db;
inline constexpr char16_t box = 0xe1a1;
inline constexpr char16_t shield = 0xe9e0;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t replay = 0xe042;
inline constexpr char16_t moreVert = 0xe5d4;
}  // namespace settings_glyph

// A light shade of `color` for the disc behind an icon.
QColor lightShade(const QColor& color);
// An icon of `glyph` in `color` on a round disc of its light shade.
QLabel* iconDisc(char16_t glyph, const QColor& color, int diameter, QWidget* parent);
// A flat button with a text, as dialogs use for "إلغاء".
QPushButton* textButton(const QString& text, const QString& name, QWidget* parent);
// A bold heading a little larger than body text.
QLabel* sectionHeading(const QString& text, QWidget* parent);
// A card with an information icon and a wrapped text.
QWidget* infoCard(char16_t glyph, const QString& text, const QString& name, QWidget* parent);
// A switch with its label at the reading start, and an optional grey line under the label.
SwitchButton* addSwitchRow(QVBoxLayout* column, const QString& label, const QString& name,
                           QWidget* parent, const QString& line = {});
// A dialog's title row: an icon and the title.
QHBoxLayout* dialogTitle(char16_t glyph, const QString& title, QWidget* parent);

}  // namespace tavro::ui
