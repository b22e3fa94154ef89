#pragma once

#include <QStyledItemDelegate>

namespace tavro {

// One line of the audit list: the action's icon on a disc at the reading start, title and
// subtitle, the action's chip at the end.
class AuditLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace tavro
