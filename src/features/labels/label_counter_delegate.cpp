/*
 * Paints and hit-tests the copies cell from one set of rectangles, so that what is drawn and what
 * reacts to the mouse can't drift apart. Painting, clicks and tool tips each read the count from
 * the model and choose between the add button and the counter by whether it is above zero. A press
 * changes no data here: it leaves as a signal carrying the index, and the new count shows once the
 * model returns it. Distances run from the reading start, so the cell mirrors itself in a
 * right-to-left layout.
 */
#include "features/labels/label_counter_delegate.h"

#include "features/labels/label_check_delegate.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace tavro::labels {

namespace {
constexpr int kButton = 30;
constexpr int kIcon = 18;
constexpr int kCount = 40;
constexpr int kMargin = 8;

// `width` pixels starting `offset` from the reading start of `cell`, centred vertically.
QRect fromStart(const QRect& cell, Qt::LayoutDirection direction, int offset, int width,
                int height) {
    // QRect::right() is the last pixel inside, hence the + 1. In a cell of 116 pixels at the
    // origin, offset 8 and width 30 give x = 8 from left to right and 116 - 8 - 30 = 78 from right
    // to left.
    const int x =
        direction == Qt::RightToLeft ? cell.right() + 1 - offset - width : cell.left() + offset;
    return {x, cell.center().y() - height / 2, width, height};
}

// Sets pen and brush itself for both looks, so callers needn't prepare them, but it leaves both
// changed for whatever is drawn next.
void paintButton(QPainter* painter, const QRect& rect, char16_t glyph, bool filled) {
    painter->setPen(filled ? Qt::NoPen : QPen(ui::color::outline, 1));
    painter->setBrush(filled ? ui::color::primaryContainer : QColor(Qt::transparent));
    // The circle is drawn one pixel in so that its outline isn't cut at the edge of the button's
    // rectangle.
    painter->drawEllipse(rect.adjusted(1, 1, -1, -1));
    const QRect icon(rect.center() - QPoint(kIcon / 2, kIcon / 2), QSize(kIcon, kIcon));
    ui::glyphIcon(glyph, filled ? ui::color::primaryDark : ui::color::iconButton, kIcon)
        .paint(painter, icon);
}
}  // namespace

LabelCounterDelegate::LabelCounterDelegate(int copiesRole, QObject* parent)
    : QStyledItemDelegate(parent), copiesRole_(copiesRole) {}

// The three parts touch without gaps: from left to right in a cell at the origin, minus starts at
// 8, the count at 38 and plus at 78, ending at 108. The last 8 pixels are the closing margin that
// sizeHint() adds.
LabelCounterDelegate::Parts LabelCounterDelegate::parts(const QRect& cell,
                                                        Qt::LayoutDirection direction) {
    return {fromStart(cell, direction, kMargin, kButton, kButton),
            fromStart(cell, direction, kMargin + kButton, kCount, kButton),
            fromStart(cell, direction, kMargin + kButton + kCount, kButton, kButton)};
}

// Lies exactly where plus lies in parts(), so after the first press adds the product, the pointer
// already rests on the button that raises the count. A change to the layout there has to be made
// here as well.
QRect LabelCounterDelegate::addButton(const QRect& cell, Qt::LayoutDirection direction) {
    return fromStart(cell, direction, kMargin + kButton + kCount, kButton, kButton);
}

void LabelCounterDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem ground = option;
    initStyleOption(&ground, index);
    ground.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Must come before the style's item, as in the check delegate, or the fill would hide it.
    paintRowGround(painter, option, index);
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

    const int copies = index.data(copiesRole_).toInt();
    // The pen, brush, font and antialiasing set below would otherwise leak into the next cell,
    // because the view shares one painter among them.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (copies <= 0) {
        paintButton(painter, addButton(option.rect, option.direction), ui::glyph::add, true);
    } else {
        const Parts p = parts(option.rect, option.direction);
        paintButton(painter, p.minus, ui::glyph::remove, false);
        paintButton(painter, p.plus, ui::glyph::add, false);
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(ui::color::onSurface);
        painter->drawText(p.count, Qt::AlignCenter, QString::number(copies));
    }
    painter->restore();
}

// The width is 2 × 8 + 2 × 30 + 40 = 116, just what parts() lays out. The height keeps at least
// 42, which leaves 6 pixels above and below a button.
QSize LabelCounterDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {2 * kMargin + 2 * kButton + kCount, std::max(base.height(), kButton + 12)};
}

bool LabelCounterDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // The second press of two quick clicks arrives as a double click instead of a press, so it is
    // accepted beside the release to let rapid clicking count.
    if (event->type() == QEvent::MouseButtonRelease ||
        event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        const QPoint at = mouse->position().toPoint();
        const int copies = index.data(copiesRole_).toInt();
        // The same test as in paint(): only the button now visible may react, and add shares its
        // place with plus.
        if (copies <= 0) {
            if (addButton(option.rect, option.direction).contains(at)) {
                Q_EMIT addPressed(index);
                return true;
            }
        } else {
            const Parts p = parts(option.rect, option.direction);
            if (p.minus.contains(at)) {
                // At one copy this asks for 0, which LabelList::setCopies() takes as removal. No
                // limit is applied on either side here; that method also cuts the count at
                // kMaxCopies.
                Q_EMIT countRequested(index, copies - 1);
                return true;
            }
            if (p.plus.contains(at)) {
                Q_EMIT countRequested(index, copies + 1);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool LabelCounterDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The counter's parts exist only for a chosen product, so a cell showing the add button goes
    // straight to the base class, as does the area over the count.
    if (event->type() == QEvent::ToolTip && index.data(copiesRole_).toInt() > 0) {
        const Parts p = parts(option.rect, option.direction);
        QString tip;
        if (p.minus.contains(event->pos())) tip = QStringLiteral("تقليل");
        if (p.plus.contains(event->pos())) tip = QStringLiteral("زيادة");
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace tavro::labels
