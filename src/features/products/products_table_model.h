#pragma once

#include "features/products/products_page_rows.h"

#include "ui/table_delegates.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QIcon>
#include <QPixmap>

#include <memory>
#include <vector>

namespace tavro {

// A badge column that asks for the room of its whole badge, so a column sized to its contents
// never cuts a badge.
class FittedBadgeDelegate : public ui::BadgeDelegate {
    Q_OBJECT
  public:
    using ui::BadgeDelegate::BadgeDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The catalogue pages' title bar: white, a bottom border, its content off the window's edges.
void styleCatalogHeader(QWidget* header);

// The products page's table: the shown products of one catalogue emission, every page of them
// (the paged table shows one page).
class ProductsTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        ImageColumn,
        NameColumn,
        CategoryColumn,
        SupplierColumn,
        StockColumn,
        PurchaseColumn,
        SaleColumn,
        MarginColumn,
        StatusColumn,
        SyncColumn,
        ActionsColumn,
        ColumnCount
    };
    static constexpr int IdRole = Qt::UserRole + 1;
    // The badge colour of the stock, status and sync columns.
    static constexpr int ColorRole = Qt::UserRole + 2;

    explicit ProductsTableModel(QObject* parent = nullptr);

    void setRows(std::shared_ptr<const ProductCatalogIndex> index, std::vector<int> rows);

    const LocalProduct& product(int row) const;
    int64_t stockMilli(int row) const;
    const std::vector<int>& catalogRows() const { return rows_; }

    // The texts of the cells, also for tests.
    static QString stockText(const LocalProduct& product, int64_t stockMilli,
                             const ProductCatalogOverview& overview);
    static QColor stockColor(const LocalProduct& product, int64_t stockMilli);
    static QString marginText(const LocalProduct& product);
    static QString statusText(const LocalProduct& product);
    static QString syncText(const QString& syncStatus);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The product's picture as the table shows it (scaled, cached), or the placeholder.
    QPixmap thumbnail(const LocalProduct& product) const;

  private:
    std::shared_ptr<const ProductCatalogIndex> index_;
    std::vector<int> rows_;
    // Images are read scaled, only for the rows a view asks for.
    mutable QCache<QString, QPixmap> images_{200};
    QPixmap placeholder_;
};

}  // namespace tavro
