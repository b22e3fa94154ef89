#pragma once

#include "core/database/app_database.h"
#include "features/labels/label_list.h"
#include "features/labels/label_sheet.h"

#include <QWidget>

#include <optional>

namespace tavro::labels {

// An approximate drawing of one label on screen: a white box 300 wide and as high as the
// size's proportions allow (110 to 210), with the shop's name, the product's name, imitated
// bars with the label code under them, a QR mark, the sku and the price.
class LabelPreview : public QWidget {
    Q_OBJECT
  public:
    explicit LabelPreview(QWidget* parent = nullptr);

    void show(const LocalProduct& product, const LabelOptions& options, const LabelSizeMm& size);
    // The box itself, in the widget's coordinates.
    QRect labelBox() const;
    const std::optional<LocalProduct>& product() const { return product_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<LocalProduct> product_;
    LabelOptions options_;
    LabelSizeMm size_{50, 30};
};

}  // namespace tavro::labels
