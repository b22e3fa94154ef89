#pragma once

#include <QPainter>
#include <QStyledItemDelegate>

namespace tavro::labels {

// Fills the cell with the model's Qt::BackgroundRole, which the style sheet's item rule
// otherwise hides: the preview product's row is drawn selected this way.
void paintRowGround(QPainter* painter, const QStyleOptionViewItem& option,
                    const QModelIndex& index);

// A check box drawn in the theme's colours (the style sheet leaves item indicators plain):
// an outlined square, filled with a tick when the cell's Qt::CheckStateRole is checked. A
// click anywhere in the cell toggles it through the model.
class LabelCheckDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static QRect boxRect(const QRect& cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

}  // namespace tavro::labels
