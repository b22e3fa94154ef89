/*
 * Builds a framed row of checkable push buttons and reports the user's picks. The button group,
 * exclusive by default, unchecks the old segment by itself. A label's position in the list is its
 * button's id, so selected(), segment() and chosen() share one numbering from 0.
 */
#include "ui/segmented_control.h"

#include "ui/theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace tavro::ui {

SegmentedControl::SegmentedControl(const QStringList& labels, int selected, QWidget* parent)
    : QFrame(parent), group_(new QButtonGroup(this)) {
    // Styled by a property: callers name the control after its use.
    setProperty("segmented", true);
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setStyleSheet(
        QStringLiteral(
            "QFrame[segmented=\"true\"] { background: %1; border: 1px solid %2; "
            "border-radius: 12px; }"
            "QFrame[segmented=\"true\"] QPushButton { background: transparent; color: %3; "
            "border: none; border-radius: 9px; min-height: 34px; padding: 0px 16px; "
            "font-weight: 600; }"
            "QFrame[segmented=\"true\"] QPushButton:hover { background: %4; }"
            "QFrame[segmented=\"true\"] QPushButton:checked { background: %5; color: %6; }")
            .arg(color::chip.name(QColor::HexArgb), color::outline.name(),
                 color::onSurfaceVariant.name(), color::primaryContainer.name(),
                 color::chipSelected.name(), color::primaryDark.name()));
    auto* row = new QHBoxLayout(this);
    // This 3 px margin and the segments' 9 px corner radius add up to the frame's 12 px radius;
    // change them together.
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setObjectName(QStringLiteral("segment"));
        button->setCheckable(true);
        // In a dialog a push button is auto-default unless told otherwise, and Enter could then
        // press a segment.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        group_->addButton(button, i);
        row->addWidget(button);
    }
    setSelected(selected);
    // The group has already moved its check when idClicked arrives, so checkedId() could not tell
    // a new pick from a repeated one; selected_ still holds the earlier choice.
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        // A click on the selected segment keeps it and changes nothing.
        if (index == selected_) return;
        selected_ = index;
        Q_EMIT chosen(index);
    });
}

int SegmentedControl::selected() const {
    return group_->checkedId();
}

// Null when no segment has this index.
QAbstractButton* SegmentedControl::segment(int index) const {
    return group_->button(index);
}

void SegmentedControl::setSelected(int index) {
    // Checking a button from code does not emit idClicked, so this path does not emit chosen.
    if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
    selected_ = index;
}

}  // namespace tavro::ui
