#include "ui/form_dialog.h"

#include "ui/busy_button.h"
#include "ui/error_text.h"
#include "ui/form_field.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/switch_button.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavro::ui {

FormDialog::FormDialog(const QString& title, char16_t glyph, QWidget* parent) : QDialog(parent) {
    setWindowTitle(title);
    setModal(true);
    outer_ = new QVBoxLayout(this);
    outer_->setContentsMargins(24, 22, 24, 18);
    outer_->setSpacing(14);
    outer_->addLayout(dialogTitle(glyph, title, this));

    bodyWidget_ = new QWidget(this);
    bodyWidget_->setObjectName(QStringLiteral("formBody"));
    bodyWidget_->setFixedWidth(bodyWidth_);
    body_ = new QVBoxLayout(bodyWidget_);
    body_->setContentsMargins(0, 4, 0, 4);
    body_->setSpacing(14);
    outer_->addWidget(bodyWidget_, 1);

    // Under the body, outside any scrolling part, so that it is always in view.
    error_ = new ErrorText(this);
    error_->setObjectName(QStringLiteral("formError"));
    error_->setFixedWidth(bodyWidth_);
    outer_->addWidget(error_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = textButton(QStringLiteral("إلغاء"), QStringLiteral("cancelButton"), this);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel_);
    save_ = new BusyButton(QStringLiteral("حفظ"), 0, this);
    save_->setObjectName(QStringLiteral("saveButton"));
    save_->setDefault(true);
    connect(save_, &QPushButton::clicked, this, &FormDialog::trySave);
    actions->addWidget(save_);
    outer_->addLayout(actions);
}

void FormDialog::setBodyWidth(int width) {
    bodyWidth_ = width;
    bodyWidget_->setFixedWidth(width);
    error_->setFixedWidth(width);
    if (auto* scroll = qobject_cast<QScrollArea*>(bodyWidget_->parentWidget()->parentWidget()))
        scroll->setFixedWidth(width + 16);
}

void FormDialog::setBodyScrolls(int maxHeight) {
    outer_->removeWidget(bodyWidget_);
    body_->addStretch(1);
    auto* scroll = scrollColumn(bodyWidget_, this);
    scroll->setFixedWidth(bodyWidth_ + 16);
    scroll->setMinimumHeight(qMin(bodyWidget_->sizeHint().height(), maxHeight));
    outer_->insertWidget(1, scroll, 1);
}

void FormDialog::setSaveText(const QString& text, char16_t glyph) {
    save_->setText(text);
    save_->setGlyph(glyph);
}

void FormDialog::setCancelText(const QString& text) {
    if (cancel_) cancel_->setText(text);
}

void FormDialog::removeCancel() {
    delete cancel_;
    cancel_ = nullptr;
}

QLineEdit* FormDialog::addField(const QString& label, const QString& name, const QString& text) {
    auto* field = new FormField(label, name, bodyWidget_);
    field->edit()->setText(text);
    body_->addWidget(field);
    return field->edit();
}

QComboBox* FormDialog::addCombo(const QString& label, const QString& name) {
    auto* caption = new QLabel(label, bodyWidget_);
    caption->setProperty("textStyle", "fieldLabel");
    body_->addWidget(caption);
    auto* combo = new QComboBox(bodyWidget_);
    combo->setObjectName(name);
    combo->setAccessibleName(label);
    caption->setBuddy(combo);
    body_->addWidget(combo);
    return combo;
}

SwitchButton* FormDialog::addSwitch(const QString& label, const QString& name,
                                    const QString& line) {
    return addSwitchRow(body_, label, name, bodyWidget_, line);
}

void FormDialog::showError(const QString& text) {
    error_->showError(text);
    growToFit();
}

void FormDialog::clearError() {
    error_->clearError();
}

bool FormDialog::isSaving() const {
    return save_->isBusy();
}

void FormDialog::beginSave() {
    clearError();
    save_->setBusy(true);
}

void FormDialog::endSave(const QString& error) {
    save_->setBusy(false);
    if (!error.isEmpty()) showError(error);
}

void FormDialog::trySave() {
    if (isSaving()) return;
    save();
}

void FormDialog::growToFit() {
    // A wrapped label asks for its height only through heightForWidth, which a window's own
    // minimum size does not consult; pin the error's height so the layout makes room for it.
    error_->setMinimumHeight(error_->isVisible() || !error_->text().isEmpty()
                                 ? error_->heightForWidth(error_->width())
                                 : 0);
    layout()->activate();
    const QSize wanted = sizeHint().expandedTo(minimumSizeHint());
    if (height() < wanted.height() || width() < wanted.width()) resize(size().expandedTo(wanted));
}

}  // namespace tavro::ui
