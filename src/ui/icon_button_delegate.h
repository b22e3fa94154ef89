#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace tavro::ui {

// Draws a round icon button in every cell of its column and reports clicks on it, in place of
// a button widget per row. The model gives the button's tooltip (Qt::ToolTipRole); the hover
// ground shows while the pointer is over the cell (the viewport needs Qt::WA_Hover).
class IconButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit IconButtonDelegate(char16_t glyph, QObject* parent = nullptr);

    // The button's square within `cell`, on the reading side.
    static QRect buttonRect(const QRect& cell, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  Q_SIGNALS:
    void clicked(const QModelIndex& index);

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    QIcon icon_;
    QIcon hoverIcon_;
};

}  // namespace tavro::ui
