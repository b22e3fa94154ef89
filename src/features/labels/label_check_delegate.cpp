/*
 * Draws a check-box cell by hand and turns a click on it into a model change. Painting goes in
 * layers: the row's own ground, then the style's item with its text and indicator taken out, then
 * the box centred in the cell. The check state is read from the model for both painting and
 * clicking, so the delegate keeps no state of its own. The ground painter is a free function
 * because the counter delegate uses it for its cells too.
 */
#include "features/labels/label_check_delegate.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace tavro::labels {

namespace {
constexpr int kBox = 20;
}

void paintRowGround(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index) {
    // An invalid variant means the model gives this row no ground, and the cell is left untouched.
    const QVariant ground = index.data(Qt::BackgroundRole);
    if (ground.isValid()) painter->fillRect(option.rect, ground.value<QColor>());
}

// A cell of 48 × 40 at the origin has its centre at (23, 19), so the box starts at (13, 9).
QRect LabelCheckDelegate::boxRect(const QRect& cell) {
    return {cell.center().x() - kBox / 2, cell.center().y() - kBox / 2, kBox, kBox};
}

void LabelCheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem ground = option;
    initStyleOption(&ground, index);
    ground.text.clear();
    // Without this the style could draw its own indicator beside the box painted below.
    ground.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The ground goes down before the style's item, since filling afterwards would cover what the
    // style draws.
    paintRowGround(painter, option, index);
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QRect box = boxRect(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(checked ? ui::color::primary : ui::color::onSurfaceVariant, 1.5));
    painter->setBrush(checked ? ui::color::primary : ui::color::base);
    // The inset is half the 1.5 pen, so the outline stays inside the 20-pixel box.
    painter->drawRoundedRect(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    if (checked)
        ui::glyphIcon(ui::glyph::check, ui::color::onPrimary, kBox - 4)
            .paint(painter, box.adjusted(2, 2, -2, -2));
    painter->restore();
}

QSize LabelCheckDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    return {kBox + 28, QStyledItemDelegate::sizeHint(option, index).height()};
}

// Reports the event as handled after toggling, so the base class, which toggles checkable items
// itself, can't flip the state back.
bool LabelCheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            option.rect.contains(mouse->position().toPoint())) {
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace tavro::labels
