#pragma once

#include <QStyledItemDelegate>

namespace tavro::labels {

// The copies cell of the label page's list, drawn instead of widgets per row: for a product
// not chosen a round add button ("إضافة للقائمة"), else the counter: minus ("تقليل"), the count
// in bold, plus ("زيادة"). The count comes from `copiesRole`.
class LabelCounterDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit LabelCounterDelegate(int copiesRole, QObject* parent = nullptr);

    // Where each part of the counter lies in `cell`, from the reading start.
    struct Parts {
        QRect minus;
        QRect count;
        QRect plus;
    };
    static Parts parts(const QRect& cell, Qt::LayoutDirection direction);
    // The add button of a product not chosen.
    static QRect addButton(const QRect& cell, Qt::LayoutDirection direction);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  Q_SIGNALS:
    // The add button was pressed.
    void addPressed(const QModelIndex& index);
    // Minus or plus was pressed: the count it asks for (count − 1 or count + 1).
    void countRequested(const QModelIndex& index, int count);

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    int copiesRole_;
};

}  // namespace tavro::labels
