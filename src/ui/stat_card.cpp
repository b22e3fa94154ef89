/*
 * Lays out a card with an icon badge beside a label and its value. The constructor runs the same
 * setters that later updates use, so both share one path. The two texts take their look from the
 * application style sheet through the textStyle property, while the badge carries a style sheet of
 * its own.
 */
#include "ui/stat_card.h"

#include "ui/directed_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tavro::ui {

StatCard::StatCard(char16_t glyph, const QString& label, const QString& value, QWidget* parent)
    : Card(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(16);

    badge_ = new QLabel(glyphText(glyph), this);
    badge_->setFont(iconFont(26));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFixedSize(52, 52);
    // Needs badge_ to exist, and gives it its first colours.
    setAlert(false);
    row->addWidget(badge_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    label_ = new QLabel(label, this);
    label_->setProperty("textStyle", "secondary");
    value_ = new DirectedLabel({}, this);
    value_->setProperty("textStyle", "statValue");
    setValue(value);
    texts->addWidget(label_);
    texts->addWidget(value_);
    row->addLayout(texts, 1);
}

// Replaces the badge's whole style sheet, so the corner radius has to be repeated with the
// colours.
void StatCard::setAlert(bool alert) {
    alert_ = alert;
    const QColor ink = alert ? color::error : color::primary;
    const QColor ground = alert ? color::errorContainer : color::primaryContainer;
    badge_->setStyleSheet(QStringLiteral("background-color: %1; color: %2; border-radius: 16px;")
                              .arg(ground.name(), ink.name()));
}

void StatCard::setValue(const QString& value) {
    // One Arabic letter is enough to turn the value: "60.20" has none and runs left to right, as
    // does an empty value.
    const bool arabic = std::any_of(value.begin(), value.end(),
                                    [](QChar c) { return c.script() == QChar::Script_Arabic; });
    value_->setTextDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    value_->setText(value);
}
Qt::LayoutDirection StatCard::valueDirection() const {
    return value_->textDirection();
}
QString StatCard::label() const {
    return label_->text();
}
QString StatCard::value() const {
    return value_->text();
}

}  // namespace tavro::ui
