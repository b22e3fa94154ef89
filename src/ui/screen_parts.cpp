/*
 * Builds small styled widgets and rows for screens. Most text parts just carry a property such as
 * textStyle to mark their look, while the icons and the title bar get a style sheet of their own.
 * Placing the result is left to the caller, except in addSwitchRow, which adds its row to the
 * given column.
 */
#include "ui/screen_parts.h"

#include "ui/card.h"
#include "ui/icons.h"
#include "ui/switch_button.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavro::ui {

QColor lightShade(const QColor& color) {
    QColor shade = color;
    // Replaces any alpha the colour already had; 36 of 255 is about 14 percent opacity.
    shade.setAlpha(36);
    return shade;
}

QLabel* iconDisc(char16_t glyph, const QColor& color, int diameter, QWidget* parent) {
    auto* disc = new QLabel(glyphText(glyph), parent);
    // The font size is 11/20 of the diameter, so a disc of 40 gets 22. Half the diameter as corner
    // radius, here 20, turns the square label into a circle.
    disc->setFont(iconFont(diameter * 11 / 20));
    disc->setAlignment(Qt::AlignCenter);
    disc->setFixedSize(diameter, diameter);
    const QColor ground = lightShade(color);
    disc->setStyleSheet(QStringLiteral("background-color: rgba(%1, %2, %3, %4); color: %5; "
                                       "border-radius: %6px;")
                            .arg(ground.red())
                            .arg(ground.green())
                            .arg(ground.blue())
                            .arg(ground.alpha())
                            .arg(color.name())
                            .arg(diameter / 2));
    return disc;
}

QPushButton* textButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("variant", "text");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // this one.
    button->setAutoDefault(false);
    return button;
}

QLabel* sectionHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    heading->setProperty("textStyle", "heading");
    return heading;
}

QWidget* infoCard(char16_t glyph, const QString& text, const QString& name, QWidget* parent) {
    auto* card = new Card(parent);
    card->setObjectName(name);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(14);
    row->addWidget(iconDisc(glyph, color::primary, 40, card), 0, Qt::AlignVCenter);
    auto* label = new QLabel(text, card);
    label->setObjectName(name + QStringLiteral("Text"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return card;
}

SwitchButton* addSwitchRow(QVBoxLayout* column, const QString& label, const QString& name,
                           QWidget* parent, const QString& line) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(label, parent);
    texts->addWidget(title);
    if (!line.isEmpty()) {
        auto* under = new QLabel(line, parent);
        under->setProperty("textStyle", "caption");
        under->setWordWrap(true);
        texts->addWidget(under);
    }
    row->addLayout(texts, 1);
    auto* button = new SwitchButton(parent);
    button->setObjectName(name);
    // The visible label is a separate widget, so the switch needs the text as its own accessible
    // name for screen readers.
    button->setAccessibleName(label);
    row->addWidget(button, 0, Qt::AlignVCenter);
    // The row has no parent layout until this call. The labels and the switch already belong to
    // parent, so the column should be part of that same widget's layout.
    column->addLayout(row);
    return button;
}

// The returned row has no parent, so the caller has to add it to a layout, which then owns it; the
// labels already belong to parent.
QHBoxLayout* dialogTitle(char16_t glyph, const QString& title, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    if (glyph != 0) {
        auto* icon = new QLabel(glyphText(glyph), parent);
        icon->setFont(iconFont(24));
        icon->setStyleSheet(QStringLiteral("color: %1;").arg(color::primary.name()));
        row->addWidget(icon);
    }
    auto* heading = new QLabel(title, parent);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setProperty("textStyle", "heading");
    row->addWidget(heading, 1);
    return row;
}

QScrollArea* scrollColumn(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget turns the fill on; the column shows the ground of the dialog or page behind it.
    content->setAutoFillBackground(false);
    return scroll;
}

void styleTitleBar(QWidget* bar) {
    // A QWidget subclass may not paint its style sheet background without this attribute. The rule
    // selects by object name to keep the border off child widgets, so the name must be set before
    // this call.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; border-bottom: 1px solid %3; }")
                           .arg(bar->objectName(), color::base.name(), color::divider.name()));
}

}  // namespace tavro::ui
