/*
 * Shows a card listing rows of a glyph, two lines of text and one action, and emits actionClicked
 * when the action is left-clicked. The row data lives in rows_; each model item carries its
 * position there under kRowRole, and the delegate reads the vector by reference. Painting, hit
 * testing and actionRect() all take the action's rectangle from actionArea(), so what is drawn and
 * what is clickable coincide. setRows() replaces the data, rebuilds the items, chooses between the
 * empty text and the view, then refits the height.
 */
#include "features/settings/action_list.h"

#include "ui/card.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace tavro::ui {

namespace {

constexpr int kRowHeight = 64;
constexpr int kVisibleRows = 6;
constexpr int kMargin = 14;
constexpr int kIconButton = 36;
constexpr int kRowRole = Qt::UserRole + 1;

// Where the action sits in a row: at the end of the reading direction.
QRect actionArea(const QRect& cell, Qt::LayoutDirection direction, const ActionRow& row,
                 const QFont& font) {
    int width = kIconButton;
    int height = kIconButton;
    if (!row.actionGlyph) {
        QFont bold = font;
        bold.setBold(true);
        // Measured in bold because paint() draws the text in bold. The 36 pixels leave 18 on each
        // side, so a 60 pixel text makes a 96 pixel button.
        width = QFontMetrics(bold).horizontalAdvance(row.actionText) + 36;
        height = 36;
    }
    // QRect::right() is the last pixel inside, hence the + 1. In a left-to-right cell from 0 with
    // width 400, an icon action starts at 400 - 14 - 36 = 350.
    const int x =
        direction == Qt::RightToLeft ? cell.left() + kMargin : cell.right() + 1 - kMargin - width;
    return {x, cell.center().y() - height / 2, width, height};
}

// Draws the rows and detects clicks on their actions without creating any widget per row. It
// refers to the list's own vector, so new contents are seen without telling the delegate.
class ActionRowDelegate : public QStyledItemDelegate {
  public:
    ActionRowDelegate(const std::vector<ActionRow>& rows, ActionList* list)
        : QStyledItemDelegate(list), rows_(rows), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Must stay the constant that fitHeight() multiplies, and equal for all rows because the
        // view is set to uniform item sizes.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int at = index.data(kRowRole).toInt();
        // setRows() replaces rows_ before it rebuilds the items, so an item's number is checked
        // against the current vector. Returning here also precedes save(), which keeps save and
        // restore paired.
        if (at < 0 || at >= int(rows_.size())) return;
        const ActionRow& row = rows_[at];
        const QRect cell = option.rect;
        const bool rtl = option.direction == Qt::RightToLeft;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The line is drawn on top of every row but the first, so dividers appear only between
        // rows.
        if (index.row() > 0) {
            painter->setPen(QPen(color::divider, 1));
            painter->drawLine(cell.topLeft() + QPoint(kMargin, 0),
                              cell.topRight() - QPoint(kMargin, 0));
        }
        const int iconSize = 24;
        const QRect icon(rtl ? cell.right() + 1 - kMargin - iconSize : cell.left() + kMargin,
                         cell.center().y() - iconSize / 2, iconSize, iconSize);
        glyphIcon(row.glyph, row.glyphColor, iconSize).paint(painter, icon);

        const QRect action = actionArea(cell, option.direction, row, option.font);
        // With an icon action the texts lose 14 + 24 + 14 = 52 pixels at the start and 36 + 14 +
        // 14 = 64 at the end.
        const int textStart = kMargin + iconSize + 14;
        const int textEnd = action.width() + kMargin + 14;
        const QRect texts =
            cell.adjusted(rtl ? textEnd : textStart, 8, rtl ? -textStart : -textEnd, -8);
        // The side is already chosen from the direction; without AlignAbsolute Qt would mirror it
        // again in a right-to-left layout.
        const Qt::Alignment leading =
            (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
        // A 64 pixel row less 8 above and below leaves 48: the title takes the upper 24 and the
        // subtitle the lower 24.
        const int half = texts.height() / 2;
        QFont titleFont = option.font;
        titleFont.setBold(true);
        painter->setFont(titleFont);
        painter->setPen(color::onSurface);
        const QRect titleRect = texts.adjusted(0, 0, 0, -half);
        painter->drawText(
            titleRect, leading,
            QFontMetrics(titleFont).elidedText(row.title, Qt::ElideRight, titleRect.width()));
        QFont subtitleFont = option.font;
        subtitleFont.setPixelSize(12);
        painter->setFont(subtitleFont);
        painter->setPen(color::onSurfaceVariant);
        const QRect subtitleRect = texts.adjusted(0, half, 0, 0);
        painter->drawText(subtitleRect, leading,
                          QFontMetrics(subtitleFont)
                              .elidedText(row.subtitle, Qt::ElideRight, subtitleRect.width()));

        // This state covers the whole row, so the action lights up wherever the pointer is in it.
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        if (row.actionGlyph) {
            if (hovered) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(color::iconButtonHoverGround);
                painter->drawEllipse(action);
            }
            const QRect glyph(action.center() - QPoint(10, 10), QSize(20, 20));
            glyphIcon(row.actionGlyph, hovered ? color::iconButtonHover : color::iconButton, 20)
                .paint(painter, glyph);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(hovered ? color::primaryDark : color::primary);
            painter->drawRoundedRect(QRectF(action), 10, 10);
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            painter->setPen(color::onPrimary);
            painter->drawText(action, Qt::AlignCenter, row.actionText);
        }
        painter->restore();
    }

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // The type is checked first because the cast to a mouse event is valid only for mouse
        // events. Releases arrive here even though the view never opens an editor.
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const int at = index.data(kRowRole).toInt();
            if (mouse->button() == Qt::LeftButton && at >= 0 && at < int(rows_.size())) {
                // Computed from the same inputs as in paint(), so a click beside the action falls
                // through to the base class.
                const QRect action =
                    actionArea(option.rect, option.direction, rows_[at], option.font);
                if (action.contains(mouse->position().toPoint())) {
                    // The rectangle is in viewport coordinates, so the viewport does the mapping.
                    // The anchor is the action's bottom corner at the row's outer edge, left in
                    // right-to-left layouts.
                    const QPoint anchor = list_->view()->viewport()->mapToGlobal(
                        option.direction == Qt::RightToLeft ? action.bottomLeft()
                                                            : action.bottomRight());
                    Q_EMIT list_->actionClicked(at, anchor);
                    // Once the signal is out, nothing more is read from rows_, which a connected
                    // slot may have replaced.
                    return true;
                }
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

  private:
    const std::vector<ActionRow>& rows_;
    ActionList* list_;
};

// The rows' view. Once it scrolls it takes every turn of the wheel over it, at its ends too, so
// the page behind does not jump while the pointer rests on the list.
class RowsView : public QListView {
  public:
    using QListView::QListView;

  protected:
    void wheelEvent(QWheelEvent* event) override {
        QListView::wheelEvent(event);
        // The maximum is zero while all rows fit; the event then stays as the base class left it
        // and can reach the page. The base call comes first, since it may ignore the event at an
        // end.
        if (verticalScrollBar()->maximum() > 0) event->accept();
    }
};

}  // namespace

ActionList::ActionList(const QString& emptyText, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(this);
    outer->addWidget(card);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(6, 6, 6, 6);
    stack_ = new QStackedWidget(card);
    inner->addWidget(stack_);

    empty_ = new QLabel(emptyText, stack_);
    empty_->setObjectName(QStringLiteral("emptyText"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("textStyle", "secondary");
    // fitHeight() reads this minimum as the height of the whole list when there are no rows.
    empty_->setMinimumHeight(56);
    stack_->addWidget(empty_);

    view_ = new RowsView(stack_);
    view_->setObjectName(QStringLiteral("actionListView"));
    model_ = new QStandardItemModel(view_);
    view_->setModel(model_);
    // The view does not take ownership of a delegate; the list, passed as parent, deletes it.
    view_->setItemDelegate(new ActionRowDelegate(rows_, this));
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setUniformItemSizes(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hover drawing needs move events without a pressed button, for which tracking is turned on.
    view_->setMouseTracking(true);
    view_->viewport()->setAttribute(Qt::WA_Hover);
    view_->viewport()->setAutoFillBackground(false);
    stack_->addWidget(view_);
    // The list starts on the empty text and stays there until setRows() brings rows.
    stack_->setCurrentWidget(empty_);
    fitHeight();
}

void ActionList::setRows(std::vector<ActionRow> rows) {
    rows_ = std::move(rows);
    model_->clear();
    for (int i = 0; i < int(rows_.size()); ++i) {
        auto* item = new QStandardItem(rows_[i].title);
        // The item stores its number rather than a copy of the row, so rows_ and the items must be
        // rebuilt together.
        item->setData(i, kRowRole);
        // The tooltip belongs to the item, so it appears over the whole row and not just over the
        // action.
        item->setToolTip(rows_[i].actionToolTip);
        item->setEditable(false);
        model_->appendRow(item);
    }
    stack_->setCurrentWidget(rows_.empty() ? static_cast<QWidget*>(empty_) : view_);
    fitHeight();
}

bool ActionList::showsEmptyText() const {
    return stack_->currentWidget() == empty_;
}

// The result is in the view's viewport coordinates. A negative or too large row gives an empty
// rectangle, and a row scrolled out of sight gives one outside the visible area.
QRect ActionList::actionRect(int row) const {
    const QModelIndex index = model_->index(row, 0);
    if (!index.isValid() || row >= int(rows_.size())) return {};
    return actionArea(view_->visualRect(index), view_->layoutDirection(), rows_[row],
                      view_->font());
}

void ActionList::fitHeight() {
    // At most six rows are visible and further ones scroll: two rows give 2 * 64 + 2 = 130 pixels,
    // ten rows give 6 * 64 + 2 = 386.
    const int rows = std::min<int>(int(rows_.size()), kVisibleRows);
    stack_->setFixedHeight(rows_.empty() ? empty_->minimumHeight() : rows * kRowHeight + 2);
}

}  // namespace tavro::ui
