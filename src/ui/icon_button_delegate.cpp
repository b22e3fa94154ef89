#include "ui/icon_button_delegate.h"

#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace tavro::ui {

namespace {
constexpr int kIconSize = 20;
constexpr int kButtonSize = 36;
constexpr int kMargin = 8;
}  // namespace

IconButtonDelegate::IconButtonDelegate(char16_t glyph, QObject* parent)
    : QStyledItemDelegate(parent),
      icon_(glyphIcon(glyph, color::iconButton, kIconSize)),
      hoverIcon_(glyphIcon(glyph, color::iconButtonHover, kIconSize)) {}

QRect IconButtonDelegate::buttonRect(const QRect& cell, Qt::LayoutDirection direction) {
    const int x = direction == Qt::RightToLeft ? cell.right() + 1 - kMargin - kButtonSize
                                               : cell.left() + kMargin;
    return {x, cell.center().y() - kButtonSize / 2, kButtonSize, kButtonSize};
}

void IconButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The cell's ground and row line as in every other column, then the button over it.
    QStyleOptionViewItem ground = option;
    initStyleOption(&ground, index);
    ground.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

    const QRect button = buttonRect(option.rect, option.direction);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(color::iconButtonHoverGround);
        painter->drawEllipse(button);
    }
    const QRect icon(button.center() - QPoint(kIconSize / 2, kIconSize / 2),
                     QSize(kIconSize, kIconSize));
    (hovered ? hoverIcon_ : icon_).paint(painter, icon);
    painter->restore();
}

bool IconButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            buttonRect(option.rect, option.direction).contains(mouse->position().toPoint())) {
            Q_EMIT clicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace tavro::ui
