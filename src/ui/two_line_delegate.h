#pragma once

#include <QStyledItemDelegate>

namespace tavro::ui {

// A cell of two lines: the cell's text (in its font and colour) and under it, small and grey,
// the text of `secondRole`. An empty second line leaves the text alone in the middle.
class TwoLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit TwoLineDelegate(int secondRole, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    int secondRole_;
};

}  // namespace tavro::ui
