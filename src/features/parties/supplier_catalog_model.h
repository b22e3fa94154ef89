#pragma once

#include "features/parties/supplier_catalog_list.h"

#include <QAbstractTableModel>
#include <QSet>

#include <memory>
#include <vector>

namespace tavro::parties {

// The supplier list's rows: the listed suppliers of one step, all pages; the paged table shows
// one page of them. Every cell but the check box is a few small lines (CellLines).
class SupplierCatalogModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        SelectColumn,
        SupplierColumn,
        ContactColumn,
        AccountColumn,
        DueColumn,
        InvoicesColumn,
        ProductsColumn,
        LastMovementColumn,
        StateColumn,
        ActionsColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr int LinesRole = Qt::UserRole + 3;

    explicit SupplierCatalogModel(QObject* parent = nullptr);

    void setRows(std::shared_ptr<const SupplierCatalogIndex> index, std::vector<int> rows);
    void setSelection(const QSet<QString>& ids, bool pageTicked);
    int indexRow(int row) const { return rows_.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const SupplierCatalogIndex> index_;
    std::vector<int> rows_;
    QSet<QString> selected_;
    bool pageTicked_ = false;
};

}  // namespace tavro::parties
