/*
 * Declares a read-only table model over expenses held by shared pointer, with a separate row list
 * that decides which of them appear and in what order. Columns are fixed by an enum, and two extra
 * roles carry the row's id and a badge colour.
 */
#pragma once

#include "core/database/app_database.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace tavro::back_office {

// The expenses page's table: the listed expenses of the latest emission, in its order.
class ExpenseModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The values are the section numbers that views use, so a new column also needs a title at the
    // same place in headerData(). ColumnCount must stay last: it counts the entries before it, now
    // 8.
    enum Column {
        NumberColumn,
        DateColumn,
        CategoryColumn,
        DescriptionColumn,
        MethodColumn,
        AmountColumn,
        SyncColumn,
        DetailsColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole;
    static constexpr int BadgeColorRole = Qt::UserRole + 2;

    explicit ExpenseModel(QObject* parent = nullptr);

    void show(std::shared_ptr<const std::vector<LocalExpense>> expenses, std::vector<int> rows);
    // The reference points into the shared vector, so copy what must outlive the next show().
    const LocalExpense& expense(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const std::vector<LocalExpense>> expenses_;
    std::vector<int> rows_;
};

}  // namespace tavro::back_office
