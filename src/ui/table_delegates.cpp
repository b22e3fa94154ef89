/*
 * Draws amounts and coloured badges in table cells and opens a menu for a row. Both painting
 * delegates complete the style option from the index, let drawGround paint the cell without its
 * text, and then draw their own content over it. RowMenuDelegate does no painting here; it answers
 * the clicked signal of its base class with a menu that the builder fills.
 */
#include "ui/table_delegates.h"

#include "core/text/money_text.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPainter>

namespace tavro::ui {

namespace {

// Same as the horizontal padding of QTableView::item in the application style sheet, so painted
// content lines up with plain text cells; change both together.
constexpr int kPadding = 12;

// The cell's ground and row line as in every other column, without its text; `option` comes
// from initStyleOption.
void drawGround(QPainter* painter, const QStyleOptionViewItem& option) {
    QStyleOptionViewItem ground = option;
    ground.text.clear();
    ground.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);
}

}  // namespace

MoneyDelegate::MoneyDelegate(QObject* parent, int amountRole)
    : QStyledItemDelegate(parent), amountRole_(amountRole) {}

// The function runs on every paint of a cell that has an amount; an invalid colour from it keeps
// the palette's text colour.
void MoneyDelegate::setColorOf(std::function<QColor(qint64)> colorOf) {
    colorOf_ = std::move(colorOf);
}

void MoneyDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    drawGround(painter, cell);
    const QVariant value = index.data(amountRole_);
    // The ground is already painted, so a cell without an amount still shows its selection and row
    // line.
    if (!value.isValid()) return;
    const qint64 amount = value.toLongLong();
    const QRect box = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    // The view hands one painter from cell to cell, so font and pen must be put back afterwards.
    painter->save();
    QFont font = option.font;
    if (const QVariant f = index.data(Qt::FontRole); f.isValid()) font = f.value<QFont>();
    painter->setFont(font);
    QColor pen = option.palette.color(QPalette::Text);
    if (colorOf_) {
        if (const QColor chosen = colorOf_(amount); chosen.isValid()) pen = chosen;
    }
    painter->setPen(pen);
    // Mirrors only the side, which is the right in a right-to-left view; the forced flag below
    // keeps the text itself in left-to-right order.
    const Qt::Alignment start = QStyle::visualAlignment(option.direction, Qt::AlignLeft);
    painter->drawText(box, int(start | Qt::AlignVCenter) | Qt::TextForceLeftToRight,
                      moneyText(amount));
    painter->restore();
}

QSize MoneyDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(option.font);
    size.setWidth(metrics.horizontalAdvance(moneyText(index.data(amountRole_).toLongLong())) +
                  2 * kPadding);
    return size;
}

BadgeDelegate::BadgeDelegate(int colorRole, QObject* parent)
    : QStyledItemDelegate(parent), colorRole_(colorRole) {}

QRect BadgeDelegate::badgeRect(const QRect& cell, const QString& text, const QFont& font,
                               Qt::LayoutDirection direction) {
    const QFontMetrics metrics(font);
    // Text 60 wide in a cell 120 wide from x = 0 gives 84, at x = 12 left to right or 119 + 1 - 12
    // - 84 = 24 right to left. QRect::right() is the last pixel inside, hence the + 1.
    const int width = qMin(metrics.horizontalAdvance(text) + 24, cell.width() - 2 * kPadding);
    const int height = metrics.height() + 8;
    const int x =
        direction == Qt::RightToLeft ? cell.right() + 1 - kPadding - width : cell.left() + kPadding;
    return {x, cell.center().y() - height / 2, width, height};
}

void BadgeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    drawGround(painter, cell);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    QColor color = index.data(colorRole_).value<QColor>();
    // The variable does not hide the namespace here: a name before :: is not looked up among
    // variables.
    if (!color.isValid()) color = color::onSurfaceVariant;
    QFont font = option.font;
    // Set before badgeRect, which measures the text with this font.
    font.setPointSize(11);
    font.setBold(true);
    const QRect box = badgeRect(option.rect, text, font, option.direction);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor ground = color;
    ground.setAlphaF(0.10f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ground);
    painter->drawRoundedRect(box, 12, 12);
    painter->setFont(font);
    painter->setPen(color);
    // A badge of full width has 24 to spare and keeps its text whole; only one cut down to its
    // cell can be elided.
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width() - 16);
    painter->drawText(box, Qt::AlignCenter, shown);
    painter->restore();
}

RowMenuDelegate::RowMenuDelegate(QObject* parent) : IconButtonDelegate(glyph::moreVert, parent) {
    connect(this, &IconButtonDelegate::clicked, this, &RowMenuDelegate::openMenu);
}

void RowMenuDelegate::setMenuBuilder(MenuBuilder builder) {
    builder_ = std::move(builder);
}

void RowMenuDelegate::openMenu(const QModelIndex& index) {
    if (!builder_) return;
    // Null when the parent is not an item view; the menu then opens at the mouse pointer.
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    builder_(*menu, index);
    if (menu->isEmpty()) {
        // It was not shown, so WA_DeleteOnClose would not remove it.
        delete menu;
        return;
    }
    QPoint at = QCursor::pos();
    if (view) {
        const QRect button = buttonRect(view->visualRect(index), view->layoutDirection());
        at = view->viewport()->mapToGlobal(button.bottomLeft());
    }
    // popup() returns at once, so menuShown goes out while the menu is open; the menu deletes
    // itself when it closes.
    menu->popup(at);
    Q_EMIT menuShown(menu);
}

}  // namespace tavro::ui
