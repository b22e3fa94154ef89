/*
 * Draws an item view cell in two passes: the style paints the ground with the text taken out, then
 * up to two lines are painted by hand inside the style's text rectangle. The second line is read
 * from the model under the role given to the constructor. sizeHint measures with the same 0.85
 * font factor as paint, so the two must change together.
 */
#include "ui/two_line_delegate.h"

#include "ui/theme.h"

#include <QApplication>
#include <QPainter>

namespace tavro::ui {

TwoLineDelegate::TwoLineDelegate(int secondRole, QObject* parent)
    : QStyledItemDelegate(parent), secondRole_(secondRole) {}

void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString first = opt.text;
    const QString second = index.data(secondRole_).toString();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionViewItem ground = opt;
    // Only the copy loses its text: the style would otherwise draw the first line a second time,
    // while opt keeps it for measuring the text rectangle below.
    ground.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

    const QRect area =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(4, 2, -4, -2);
    const Qt::Alignment leading = QStyle::visualAlignment(opt.direction, Qt::AlignLeft);
    QFont small = opt.font;
    small.setBold(false);
    small.setPointSizeF(small.pointSizeF() * 0.85);
    const QFontMetrics firstMetrics(opt.font);
    const QFontMetrics secondMetrics(small);
    // The lines are centred as one block: heights of 20 and 17 give 37, so the first line starts
    // 18 above the centre; alone it starts 10 above.
    const int height = firstMetrics.height() + (second.isEmpty() ? 0 : secondMetrics.height());
    QRect firstRect(area.left(), area.center().y() - height / 2, area.width(),
                    firstMetrics.height());
    painter->save();
    painter->setFont(opt.font);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.isValid() ? foreground.value<QColor>() : color::onSurface);
    painter->drawText(firstRect, int(leading | Qt::AlignVCenter),
                      firstMetrics.elidedText(first, Qt::ElideRight, area.width()));
    if (!second.isEmpty()) {
        const QRect secondRect(area.left(), firstRect.bottom() + 1, area.width(),
                               secondMetrics.height());
        painter->setFont(small);
        painter->setPen(color::onSurfaceVariant);
        painter->drawText(secondRect, int(leading | Qt::AlignVCenter),
                          secondMetrics.elidedText(second, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

QSize TwoLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    QFont small = option.font;
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // Room for both lines is asked for even where the second is empty, so such rows are no lower.
    size.setHeight(std::max(
        size.height(), QFontMetrics(option.font).height() + QFontMetrics(small).height() + 12));
    return size;
}

}  // namespace tavro::ui
