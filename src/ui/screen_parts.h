#pragma once

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Small building blocks that screens put together: icon discs, headings, info cards, switch
// rows, a flat text button and a scrolling column. Each returns a widget (or layout) owned by
// `parent` that the caller adds to its own layout.
namespace tavro::ui {

class SwitchButton;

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
// A dialog's title row: an icon (none for 0) and the title.
QHBoxLayout* dialogTitle(char16_t glyph, const QString& title, QWidget* parent);
// `content` in a vertical scroll area without a frame or ground of its own, as wide as the area.
QScrollArea* scrollColumn(QWidget* content, QWidget* parent);
// Gives a page's title bar (named) the plain ground and the divider line under it.
void styleTitleBar(QWidget* bar);

}  // namespace tavro::ui
