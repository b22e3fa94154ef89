#include "ui/form_field.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tavro::ui {

FormField::FormField(const QString& label, const QString& objectName, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    label_ = new QLabel(label, this);
    label_->setProperty("textStyle", "fieldLabel");
    edit_ = new QLineEdit(this);
    edit_->setObjectName(objectName);
    // Latin names and hidden passwords start at the reading side too.
    if (layoutDirection() == Qt::RightToLeft)
        edit_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    edit_->setAccessibleName(label);
    label_->setBuddy(edit_);
    column->addWidget(label_);
    column->addWidget(edit_);
}

QString FormField::label() const {
    return label_->text();
}

void FormField::setLabel(const QString& label) {
    label_->setText(label);
    edit_->setAccessibleName(label);
}

void FormField::setTextHidden(bool hidden) {
    edit_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

void FormField::setLeadingIcon(char16_t glyph) {
    auto* mark = new QAction(glyphIcon(glyph, color::onSurfaceVariant, 20), QString(), edit_);
    edit_->addAction(mark, QLineEdit::LeadingPosition);
}

}  // namespace tavro::ui
