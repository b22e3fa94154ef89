#pragma once

#include "ui/icon_button_delegate.h"

#include <QStyledItemDelegate>

#include <functional>

class QMenu;

// Cell painters for the tables of the screens. Set one per column:
//
//     view->setItemDelegateForColumn(Total, new MoneyDelegate(view));            // Qt::EditRole
//     view->setItemDelegateForColumn(State, new BadgeDelegate(Model::ColorRole, view));
//     auto* menu = new RowMenuDelegate(view);
//     menu->setMenuBuilder([this](QMenu& m, const QModelIndex& i) { m.addAction(...); });
//     view->setItemDelegateForColumn(Actions, menu);
namespace tavro::ui {

// An amount of minor units (a qlonglong in `amountRole`) as money text, "-12.50 ₪" read left
// to right at the cell's reading start, so every amount of the program runs the same way.
class MoneyDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit MoneyDelegate(QObject* parent = nullptr, int amountRole = Qt::EditRole);

    // A colour per amount (for example red below zero); none keeps the text colour.
    void setColorOf(std::function<QColor(qint64)> colorOf);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    int amountRole_;
    std::function<QColor(qint64)> colorOf_;
};

// The cell's text as a badge: bold 11-point text in the colour of `colorRole` (a QColor) on a
// ground of that colour at 10 % opacity, corners of radius 12, at the reading start.
class BadgeDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit BadgeDelegate(int colorRole, QObject* parent = nullptr);

    // The badge's box within `cell` for `text` in `font`.
    static QRect badgeRect(const QRect& cell, const QString& text, const QFont& font,
                           Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    int colorRole_;
};

// A "more" button in every cell of its column that opens the row's menu under the pointer.
// The builder fills the menu for the row (with the model's index the view shows); an empty
// menu is not shown.
class RowMenuDelegate : public IconButtonDelegate {
    Q_OBJECT
  public:
    using MenuBuilder = std::function<void(QMenu& menu, const QModelIndex& index)>;

    explicit RowMenuDelegate(QObject* parent = nullptr);
    void setMenuBuilder(MenuBuilder builder);

  Q_SIGNALS:
    // The menu just shown, for tests and for pages that add to it.
    void menuShown(QMenu* menu);

  private:
    void openMenu(const QModelIndex& index);

    MenuBuilder builder_;
};

}  // namespace tavro::ui
