/*
 * Builds the dialogs for editing one cart line, naming a cart before it is parked, and choosing a
 * parked cart to take back. None of them changes the cart: each holds copies of what it was given,
 * and the caller reads the result after the dialog was accepted. A rejected dialog therefore needs
 * no undoing.
 */
#include "features/pos/cart_dialogs.h"

#include "features/pos/cart_draft.h"
#include "features/pos/checkout_dialogs.h"
#include "features/pos/checkout_rules.h"
#include "ui/bidi_text.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"
#include "ui/two_line_delegate.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavro::pos {

LineEditorDialog::LineEditorDialog(const CartLine& line, bool mayDiscount, QWidget* parent)
    : FormDialog(QStringLiteral("تعديل ") + line.product.name, ui::glyph::edit, parent),
      line_(line),
      mayDiscount_(mayDiscount) {
    setObjectName(QStringLiteral("lineEditorDialog"));
    setBodyWidth(420);
    const LineEditorInput fields = lineEditorFields(line);
    quantity_ = amountField(
        addField(QStringLiteral("الكمية"), QStringLiteral("quantityField"), fields.quantity));
    price_ = amountField(
        addField(QStringLiteral("سعر الوحدة"), QStringLiteral("unitPriceField"), fields.unitPrice));
    discount_ = amountField(addField(QStringLiteral("خصم السطر %"), QStringLiteral("discountField"),
                                     fields.discountPercent));
    note_ = addField(QStringLiteral("ملاحظة السطر"), QStringLiteral("noteField"), fields.note);
    // A price of 0 is a discount of 100 %: both need the right to discount.
    for (QLineEdit* locked : {price_, discount_}) {
        // Locking only stops typing. save() still reads both texts and hands mayDiscount_ to
        // editedLine along with them.
        locked->setReadOnly(!mayDiscount);
        locked->setEnabled(mayDiscount);
    }
    setSaveText(QStringLiteral("حفظ"));
    // With the whole quantity selected, the first key typed replaces it.
    quantity_->setFocus();
    quantity_->selectAll();
}

void LineEditorDialog::save() {
    // Every attempt overwrites edited_, so a refused one leaves it empty and the dialog open with
    // the typed texts intact. The original line_ is the base on each attempt, never an earlier
    // result.
    edited_ = editedLine(line_,
                         {.quantity = quantity_->text(),
                          .unitPrice = price_->text(),
                          .discountPercent = discount_->text(),
                          .note = note_->text()},
                         mayDiscount_);
    if (edited_) accept();
}

SuspendDialog::SuspendDialog(const QString& defaultLabel, QWidget* parent)
    : FormDialog(QStringLiteral("تعليق السلة"), ui::glyph::pauseCircle, parent) {
    setObjectName(QStringLiteral("suspendDialog"));
    setBodyWidth(360);
    label_ =
        addField(QStringLiteral("اسم أو رقم السلة"), QStringLiteral("labelField"), defaultLabel);
    setSaveText(QStringLiteral("تعليق"));
    label_->setFocus();
    label_->selectAll();
}

QString SuspendDialog::label() const {
    return label_->text();
}

SuspendedCartsDialog::SuspendedCartsDialog(const std::vector<LocalSuspendedSale>& carts,
                                           QWidget* parent)
    : QDialog(parent), carts_(carts) {
    setObjectName(QStringLiteral("suspendedCartsDialog"));
    setWindowTitle(QStringLiteral("السلال المعلقة"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addLayout(ui::dialogTitle(ui::glyph::restore, QStringLiteral("السلال المعلقة"), this));
    // Without carts no list is built: list() stays null, picked() stays empty and only the close
    // button is left.
    if (carts_.empty()) {
        auto* none = new QLabel(QStringLiteral("لا توجد سلال معلقة."), this);
        none->setObjectName(QStringLiteral("noSuspendedCarts"));
        none->setProperty("textStyle", "secondary");
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumSize(360, 80);
        column->addWidget(none);
    } else {
        list_ = new QListWidget(this);
        list_->setObjectName(QStringLiteral("suspendedCartsList"));
        list_->setMinimumSize(380, 280);
        list_->setSpacing(2);
        // The view does not take ownership of its delegate, so the list is also passed as its
        // parent.
        list_->setItemDelegate(new ui::TwoLineDelegate(kParkedAtRole, list_));
        for (const LocalSuspendedSale& cart : carts_) {
            // Giving list_ as parent appends the item, which keeps row n equal to carts_[n]. The
            // click handler depends on that, so sorting or filtering the list would pick the wrong
            // cart.
            auto* item = new QListWidgetItem(
                ui::glyphIcon(ui::glyph::pauseCircle, ui::color::primary, 22), cart.label, list_);
            // Digits and dashes keep their order inside the right-to-left list.
            item->setData(kParkedAtRole, ui::leftToRight(suspendedAtText(cart.createdAt)));
        }
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // Stored before accept(), because handlers of the finished signal read picked()
            // straight away.
            picked_ = carts_.at(static_cast<std::size_t>(list_->row(item)));
            accept();
        });
        column->addWidget(list_, 1);
    }
    auto* close = ui::textButton(QStringLiteral("إغلاق"), QStringLiteral("closeButton"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignTrailing);
}

}  // namespace tavro::pos
