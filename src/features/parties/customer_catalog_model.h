#pragma once

#include "features/parties/customer_catalog_list.h"

#include <QAbstractTableModel>
#include <QSet>

#include <memory>
#include <vector>

namespace tavro::parties {

// The customer list's rows: the listed customers of one step, all pages; the paged table shows
// one page of them.
class CustomerCatalogModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        SelectColumn,
        CustomerColumn,
        PhoneColumn,
        BalanceColumn,
        AvailableColumn,
        CreditColumn,
        OverdueColumn,
        SalesColumn,
        InvoicesColumn,
        LastInvoiceColumn,
        AccountColumn,
        SyncColumn,
        ActionsColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole + 1;
    // The badge's colour (a QColor) in the badge columns.
    static constexpr int ColorRole = Qt::UserRole + 2;
    // The CellLines of the customer column.
    static constexpr int LinesRole = Qt::UserRole + 3;
    // Minor units in the amount columns, for the money delegate.
    static constexpr int AmountRole = Qt::EditRole;

    explicit CustomerCatalogModel(QObject* parent = nullptr);

    void setRows(std::shared_ptr<const CustomerCatalogIndex> index, std::vector<int> rows);
    // The ids the check boxes show; the header box is ticked when `pageTicked`.
    void setSelection(const QSet<QString>& ids, bool pageTicked);

    const CustomerCatalogIndex* catalogIndex() const { return index_.get(); }
    const std::vector<int>& rows() const { return rows_; }
    // The index row of a model row.
    int indexRow(int row) const { return rows_.at(static_cast<size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::shared_ptr<const CustomerCatalogIndex> index_;
    std::vector<int> rows_;
    QSet<QString> selected_;
    bool pageTicked_ = false;
};

}  // namespace tavro::parties
