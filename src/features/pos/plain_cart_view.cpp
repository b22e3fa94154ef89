/*
 * Draws the current cart as a column of cards with the totals below, or a hint with the keyboard
 * shortcuts when the cart is empty. The constructor builds the fixed frame once; `showCart` then
 * rebuilds the cards from the cart and totals it is given. The view keeps no copy of the cart: the
 * buttons on a card emit `unitChanged` with the product id and a step of -1 or +1, and the new
 * quantity appears with the next `showCart`.
 */
#include "features/pos/plain_cart_view.h"

#include "core/text/money_text.h"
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

// A null `style` leaves the property unset, so the label keeps the default text look.
QLabel* label(const QString& text, const char* style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    if (style) l->setProperty("textStyle", style);
    return l;
}

}  // namespace

PlainCartView::PlainCartView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cartSide"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    auto* title = label(QStringLiteral("الفاتورة الحالية"), "title", this);
    heading->addWidget(title);
    heading->addStretch(1);
    count_ = label(QString(), "secondary", this);
    count_->setObjectName(QStringLiteral("cartLineCount"));
    heading->addWidget(count_);
    column->addLayout(heading);

    // The hint and the scroll area below have the same stretch in the column. `showCart` shows one
    // and hides the other, so the visible one fills the space.
    empty_ = new QWidget(this);
    empty_->setObjectName(QStringLiteral("emptyCart"));
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->addStretch(1);
    auto* scanner = new QLabel(glyphText(glyph::qrCodeScanner), empty_);
    scanner->setFont(iconFont(56));
    scanner->setStyleSheet(QStringLiteral("color: %1;").arg(color::primary.name()));
    scanner->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(scanner);
    auto* hint = label(QStringLiteral("امسح الباركود أو اختر منتجًا"), nullptr, empty_);
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    auto* keys =
        label(QStringLiteral("F2 بحث • F3 استعادة • F5 تعليق • F8 دفع"), "secondary", empty_);
    keys->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(keys);
    emptyColumn->addStretch(1);
    column->addWidget(empty_, 1);

    // Created without a parent because `setWidget` below hands it to the scroll area, which then
    // owns it.
    lines_ = new QWidget;
    lines_->setObjectName(QStringLiteral("cartLines"));
    linesColumn_ = new QVBoxLayout(lines_);
    linesColumn_->setContentsMargins(0, 0, 0, 0);
    linesColumn_->setSpacing(8);
    // This trailing stretch pushes the cards to the top. It must stay the last item: `showCart`
    // counts on it when clearing and inserting.
    linesColumn_->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(lines_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow `setWidget`, which turns the widget's background filling on. With both fills
    // off, the panel behind shows through.
    lines_->setAutoFillBackground(false);
    linesArea_ = scroll;
    column->addWidget(scroll, 1);

    auto* totals = new QGridLayout;
    totals->setColumnStretch(1, 1);
    // Stores the value label through `label_` and returns the caption, so the caller can keep
    // whichever it needs. The value is aligned to the absolute left, which a right-to-left layout
    // doesn't mirror.
    const auto row = [&](int at, const QString& name, const QString& object, QLabel** label_) {
        auto* caption = label(name, nullptr, this);
        totals->addWidget(caption, at, 0);
        *label_ = label(QString(), nullptr, this);
        (*label_)->setObjectName(object);
        (*label_)->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        totals->addWidget(*label_, at, 2);
        return caption;
    };
    row(0, QStringLiteral("المجموع"), QStringLiteral("cartSubtotal"), &subtotal_);
    discountLabel_ = row(1, QStringLiteral("الخصم"), QStringLiteral("cartDiscount"), &discount_);
    row(2, QStringLiteral("الضريبة"), QStringLiteral("cartTax"), &tax_);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(color::divider.name()));
    // The rule takes row 3 across all three columns, so the total goes in row 4.
    totals->addWidget(line, 3, 0, 1, 3);
    QLabel* totalCaption = row(4, QStringLiteral("الإجمالي"), QStringLiteral("cartTotal"), &total_);
    for (QLabel* big : {totalCaption, total_}) {
        QFont font = big->font();
        font.setBold(true);
        font.setPixelSize(20);
        big->setFont(font);
    }
    column->addLayout(totals);
}

// Rebuilds the whole list on each call instead of comparing it with the last one, so widgets
// inside the cards must not be kept between calls.
void PlainCartView::showCart(const Cart& cart, const CartTotals& totals) {
    count_->setText(QString::number(cart.size()) + QStringLiteral(" أصناف"));
    empty_->setVisible(cart.isEmpty());
    linesArea_->setVisible(!cart.isEmpty());

    // Stops at one item, the trailing stretch. `takeAt` hands over the layout item but doesn't
    // delete its widget, so both are deleted here.
    while (linesColumn_->count() > 1) {
        QLayoutItem* item = linesColumn_->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const CartLine& line : cart.lines()) {
        auto* card = new QFrame(lines_);
        card->setObjectName(QStringLiteral("cartLine"));
        card->setProperty("card", true);
        // The selector names the card itself. `QLabel` derives from `QFrame`, so a plain `QFrame`
        // rule would also draw a border around the labels inside; the object name set above must
        // match it.
        card->setStyleSheet(
            QStringLiteral("QFrame#cartLine { background: white; border: 1px solid %1; "
                           "border-radius: 12px; }")
                .arg(color::outline.name()));
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(12, 8, 12, 8);
        auto* name = label(line.product.name, nullptr, card);
        name->setWordWrap(true);
        grid->addWidget(name, 0, 0, 1, 4);
        // The handlers below keep their own copy of the id, as they run long after this loop and
        // its `line` have ended.
        const QString id = line.product.id;
        auto* less = new IconButton(glyph::remove, QStringLiteral("إنقاص"), card);
        less->setObjectName(QStringLiteral("lessButton"));
        connect(less, &QToolButton::clicked, this, [this, id] { Q_EMIT unitChanged(id, -1); });
        grid->addWidget(less, 1, 0);
        auto* quantity = label(line.quantityLabel(), nullptr, card);
        quantity->setObjectName(QStringLiteral("lineQuantity"));
        QFont bold = quantity->font();
        bold.setBold(true);
        quantity->setFont(bold);
        grid->addWidget(quantity, 1, 1);
        auto* more = new IconButton(glyph::add, QStringLiteral("زيادة"), card);
        more->setObjectName(QStringLiteral("moreButton"));
        connect(more, &QToolButton::clicked, this, [this, id] { Q_EMIT unitChanged(id, +1); });
        grid->addWidget(more, 1, 2);
        auto* amount = label(moneyText(line.amountMinor()), nullptr, card);
        amount->setObjectName(QStringLiteral("lineAmount"));
        amount->setAlignment(Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(amount, 1, 3);
        grid->setColumnStretch(3, 1);
        // Inserting at 0, 1, 2 and so on keeps the cart's order and leaves the stretch behind the
        // last card.
        linesColumn_->insertWidget(at++, card);
    }

    subtotal_->setText(moneyText(totals.subtotal));
    // Without a discount both the caption and the value disappear; otherwise the amount is shown
    // negated, as something taken off the subtotal.
    discountLabel_->setVisible(totals.discount > 0);
    discount_->setVisible(totals.discount > 0);
    discount_->setText(moneyText(-totals.discount));
    tax_->setText(moneyText(totals.tax));
    total_->setText(moneyText(totals.total));
}

}  // namespace tavro::pos
