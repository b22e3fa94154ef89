/*
 * Builds the cart side's widgets once, in the constructor, and from then on only refreshes them.
 * Each call of show() sets the count, the tools and which of the hint and the list is visible, and
 * rebuilds the cards when the lines differ from the copy kept from the call before. The panel
 * changes no cart itself: a press leaves as a signal, with the product's id when it comes from a
 * card, and its effect appears once show() is called with the changed cart.
 */
#include "features/pos/cart_panel.h"

#include "core/text/money_text.h"
#include "features/pos/checkout_rules.h"
#include "ui/elided_label.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavro::pos {

using namespace ui;

namespace {

// With a null style the textStyle property stays unset, so the label keeps the default look.
QLabel* label(const QString& text, const char* style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    return l;
}

QToolButton* tool(char16_t glyph, const QString& tip, const QString& name, QWidget* parent) {
    auto* button = new IconButton(glyph, tip, parent);
    button->setObjectName(name);
    return button;
}

}  // namespace

// Depends on the two flags alone. Taking back stays enabled with an empty cart, since a parked
// cart does not depend on the current lines; with no lines and no last sale it is the one tool
// left.
CartToolbar cartToolbar(bool hasLines, bool hasLastDocument) {
    return {.suspend = hasLines,
            .restore = true,
            .clear = hasLines,
            .reprint = hasLastDocument,
            .returnLast = hasLastDocument};
}

// The percent comes from lineEditorFields, so the card shows the discount in the same form as that
// function's field. A discount of 1000 basis points adds 10.0%, and one of 0 adds nothing.
QString linePriceText(const CartLine& line) {
    QString text = moneyText(line.unitPriceMinor);
    if (line.discountBps > 0)
        text +=
            QStringLiteral(" • خصم ") + lineEditorFields(line).discountPercent + QLatin1Char('%');
    return text;
}

// Counts lines and not units: one line with a quantity of 5 counts as 1.
QString cartCountText(int lines) {
    return QString::number(lines) + QStringLiteral(" أصناف");
}

CartPanel::CartPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cartPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 6);
    column->setSpacing(6);

    auto* heading = new QHBoxLayout;
    heading->addWidget(label(QStringLiteral("الفاتورة الحالية"), "heading", this));
    heading->addStretch(1);
    count_ = label(QString(), "secondary", this);
    count_->setObjectName(QStringLiteral("cartLineCount"));
    heading->addWidget(count_);
    column->addLayout(heading);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(2);
    toolbar->addStretch(1);
    suspend_ = tool(glyph::pauseCircle, QStringLiteral("تعليق السلة (F5)"),
                    QStringLiteral("suspendCartButton"), this);
    restore_ = tool(glyph::restore, QStringLiteral("استعادة سلة (F3)"),
                    QStringLiteral("restoreCartButton"), this);
    clear_ = tool(glyph::deleteForever, QStringLiteral("تفريغ السلة"),
                  QStringLiteral("clearCartButton"), this);
    reprint_ = tool(glyph::print, QStringLiteral("إعادة طباعة آخر إيصال"),
                    QStringLiteral("reprintButton"), this);
    return_ = tool(glyph::undo, QStringLiteral("إرجاع آخر فاتورة"),
                   QStringLiteral("returnLastButton"), this);
    connect(suspend_, &QToolButton::clicked, this, &CartPanel::suspendRequested);
    connect(restore_, &QToolButton::clicked, this, &CartPanel::restoreRequested);
    connect(clear_, &QToolButton::clicked, this, &CartPanel::clearRequested);
    connect(reprint_, &QToolButton::clicked, this, &CartPanel::reprintRequested);
    connect(return_, &QToolButton::clicked, this, &CartPanel::returnRequested);
    for (QToolButton* button : {suspend_, restore_, clear_, reprint_, return_})
        toolbar->addWidget(button);
    column->addLayout(toolbar);

    // The hint and the list both sit in the column with stretch 1. show() keeps exactly one of
    // them visible, and that one takes all the height left under the toolbar.
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("emptyCart"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    auto* scanner = new QLabel(glyphText(glyph::qrCodeScanner), empty_);
    scanner->setFont(iconFont(52));
    scanner->setStyleSheet(QStringLiteral("color: %1;").arg(color::primary.name()));
    scanner->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(scanner);
    auto* hint = label(QStringLiteral("امسح الباركود أو اختر منتجًا"), nullptr, empty_);
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    auto* keys =
        label(QStringLiteral("F2 بحث • F3 استعادة • F5 تعليق • F8 دفع"), "caption", empty_);
    keys->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(keys);
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);

    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    lines_ = new QWidget;
    lines_->setObjectName(QStringLiteral("cartLines"));
    lines_->setAutoFillBackground(false);
    linesColumn_ = new QVBoxLayout(lines_);
    linesColumn_->setContentsMargins(0, 0, 0, 0);
    linesColumn_->setSpacing(8);
    // This stretch keeps a few cards at the top of a tall list. It must stay the layout's last
    // item: show() clears everything before it and inserts the cards in front of it.
    linesColumn_->addStretch(1);
    linesArea_ = new QScrollArea(this);
    linesArea_->setWidget(lines_);
    // The list follows the width of the viewport. With the sideways scroll bar off, a long name
    // has to be elided instead of widening the card.
    linesArea_->setWidgetResizable(true);
    linesArea_->setFrameShape(QFrame::NoFrame);
    linesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    linesArea_->viewport()->setAutoFillBackground(false);
    column->addWidget(linesArea_, 1);
}

void CartPanel::show(const Cart& cart, bool hasLastDocument) {
    count_->setText(cartCountText(cart.size()));
    const CartToolbar tools = cartToolbar(!cart.isEmpty(), hasLastDocument);
    suspend_->setEnabled(tools.suspend);
    restore_->setEnabled(tools.restore);
    clear_->setEnabled(tools.clear);
    reprint_->setEnabled(tools.reprint);
    return_->setEnabled(tools.returnLast);
    empty_->setVisible(cart.isEmpty());
    linesArea_->setVisible(!cart.isEmpty());
    // shown_ starts empty and so equals an empty cart; shownOnce_ lets the first call through all
    // the same. Returning here also leaves the existing cards in place when only the last document
    // or the invoice has changed.
    if (shownOnce_ && shown_ == cart.lines()) return;
    shownOnce_ = true;
    shown_ = cart.lines();

    // Takes items from the front until the stretch alone is left. takeAt gives up the layout item
    // but does not delete the widget in it, so both are deleted here.
    while (linesColumn_->count() > 1) {
        QLayoutItem* item = linesColumn_->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Counting up from 0 keeps the cart's order and pushes the stretch back: three lines take
    // places 0, 1 and 2, and the stretch ends at 3.
    int at = 0;
    for (const CartLine& line : cart.lines()) linesColumn_->insertWidget(at++, lineCard(line));
}

// Lays the card out on six columns: the name spans 0 and 1 with the amount over 2 to 5, and below
// them the price is in 0 and the buttons and quantity in 2 to 5. Column 1 takes the spare width,
// which pushes the controls to the row's end.
QWidget* CartPanel::lineCard(const CartLine& line) {
    auto* card = new QFrame(lines_);
    card->setObjectName(QStringLiteral("cartLine"));
    card->setProperty("productId", line.product.id);
    // The selector names the object because QLabel is a QFrame too; a plain QFrame rule would draw
    // the border around every label in the card.
    card->setStyleSheet(QStringLiteral("QFrame#cartLine { background: %1; border: 1px solid "
                                       "%2; border-radius: 12px; }")
                            .arg(color::base.name(), color::outline.name()));
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(12, 8, 8, 6);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    auto* name = new ElidedLabel(line.product.name, card);
    name->setObjectName(QStringLiteral("lineName"));
    // The full name stays readable here when the label has cut it.
    name->setToolTip(line.product.name);
    QFont strong = name->font();
    strong.setWeight(QFont::DemiBold);
    name->setFont(strong);
    grid->addWidget(name, 0, 0, 1, 2);
    // The name with the amount at the end of its row; the price under the name with the
    // quantity's buttons at the end of theirs.
    auto* price = label(linePriceText(line), "caption", card);
    price->setObjectName(QStringLiteral("linePrice"));
    grid->addWidget(price, 1, 0);
    grid->setColumnStretch(1, 1);

    // The handlers run long after this call, when the line behind the reference may be gone, so
    // they hold their own copy of the id.
    const QString id = line.product.id;
    auto* less = tool(glyph::remove, QStringLiteral("إنقاص"), QStringLiteral("lessButton"), card);
    // Sends a step of units, not a new quantity. The quantity label is left alone and changes when
    // the card is rebuilt.
    connect(less, &QToolButton::clicked, this, [this, id] { Q_EMIT unitChanged(id, -1); });
    grid->addWidget(less, 1, 2);
    auto* edit =
        tool(glyph::edit, QStringLiteral("تعديل السطر"), QStringLiteral("editLineButton"), card);
    connect(edit, &QToolButton::clicked, this, [this, id] { Q_EMIT editRequested(id); });
    grid->addWidget(edit, 1, 3);
    auto* quantity = label(line.quantityLabel(), nullptr, card);
    quantity->setObjectName(QStringLiteral("lineQuantity"));
    quantity->setAlignment(Qt::AlignCenter);
    quantity->setMinimumWidth(24);
    QFont bold = quantity->font();
    bold.setBold(true);
    quantity->setFont(bold);
    grid->addWidget(quantity, 1, 4);
    auto* more = tool(glyph::add, QStringLiteral("زيادة"), QStringLiteral("moreButton"), card);
    connect(more, &QToolButton::clicked, this, [this, id] { Q_EMIT unitChanged(id, +1); });
    grid->addWidget(more, 1, 5);
    auto* amount = label(moneyText(line.amountMinor()), nullptr, card);
    amount->setObjectName(QStringLiteral("lineAmount"));
    amount->setFont(bold);
    // In a right-to-left layout Qt mirrors AlignLeft to the right. AlignAbsolute stops that and
    // holds the amount at the physical left, the end of the row there.
    amount->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(amount, 0, 2, 1, 4);
    return card;
}

}  // namespace tavro::pos
