#pragma once

#include "features/labels/label_list.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

namespace tavro::labels {

// The listed products of the label page: a check box, the name over "sku • barcode • price",
// and the copies (0 for a product not chosen, which shows the add button).
class LabelProductsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { Check, Product, Copies, ColumnCount };
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,
        // The copies in the label list, 0 when the product is not in it.
        CopiesRole,
    };

    // `list` is the page's and outlives the model.
    explicit LabelProductsModel(const LabelList& list, QObject* parent = nullptr);

    // The catalogue and the rows of it that the search lists.
    void setRows(std::shared_ptr<const LabelCatalog> catalog, std::vector<int> rows);
    // The label list changed: the check boxes and the copies are drawn again.
    void listChanged();
    // The preview product's row is drawn selected.
    void setPreviewId(const QString& productId);

    const LocalProduct& productAt(int row) const;
    int rowOf(const QString& productId) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  Q_SIGNALS:
    // The user ticked or cleared a product's check box.
    void checkToggled(const QString& productId, bool checked);

  private:
    const LabelList& list_;
    std::shared_ptr<const LabelCatalog> catalog_;
    std::vector<int> rows_;
    QString previewId_;
};

// "sku • barcode • price", with "سيستخدم رمز المنتج" for a product without barcode.
QString labelProductSubtitle(const LocalProduct& product);

}  // namespace tavro::labels
