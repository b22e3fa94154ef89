/*
 * Lays out a title label, a stretch and a nested row for actions; the stretch pushes the actions
 * to the far end, and addAction appends to that nested row, so the title's place never changes.
 */
#include "ui/page_header.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavro::ui {

PageHeader::PageHeader(const QString& title, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("pageTitle"));
    title_->setProperty("textStyle", "title");
    row->addWidget(title_);
    row->addStretch(1);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(10);
    row->addLayout(actions_);
}

void PageHeader::addAction(QWidget* action) {
    actions_->addWidget(action);
}

QString PageHeader::title() const {
    return title_->text();
}

}  // namespace tavro::ui
