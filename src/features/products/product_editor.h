#pragma once

#include "core/text/typed_amount.h"
#include "features/products/product_repository.h"
#include "ui/form_dialog.h"

#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace tavro {

namespace ui {
class SwitchButton;
}

// A decimal field of the editor: "." is the only separator, blanks around the number are
// ignored, empty, negative and unreadable texts ("nan", "1e400", beyond 64 bits) are refused.
std::optional<int64_t> editorAmount(const QString& text, AmountKind kind);

// The message under a field for its text, empty when it passes.
QString editorFieldError(const QString& text, bool required, bool decimal);

// The dialog that creates a product (none given) or edits one, and saves it in one call.
class ProductEditor : public ui::FormDialog {
    Q_OBJECT
  public:
    ProductEditor(ProductRepository& products, std::optional<LocalProduct> product,
                  QWidget* parent = nullptr);

    // Checks every field and shows the messages under them; true when all pass.
    bool validate();
    // The arguments of the save, from the form as it stands (after validate()).
    ProductSaveArgs saveArgs() const;
    const QStringList& barcodes() const { return barcodes_; }
    void addBarcode();
    void removeBarcode(int index);
    void setProductType(const QString& type);
    const std::optional<QString>& imagePath() const { return imagePath_; }

  protected:
    void save() override;

  private:
    struct Field {
        QLineEdit* edit = nullptr;
        QLabel* error = nullptr;
        bool required = false;
        bool decimal = false;
    };
    Field addChecked(QLayout* row, const QString& label, const QString& name, const QString& text,
                     bool required, bool decimal);
    QWidget* buildImageArea();
    // The picker's path, when one comes back while the dialog is open, becomes the image.
    void selectImage();
    void showImage();
    void loadLists();
    void showBarcodes();
    void updateEnabled();
    static void selectData(QComboBox* combo, const std::optional<QString>& value);

    ProductRepository& products_;
    std::optional<LocalProduct> product_;

    Field name_, sku_, salePrice_, purchasePrice_, taxRate_, openingStock_, minimumStock_;
    QLineEdit* description_ = nullptr;
    QLineEdit* barcodeEntry_ = nullptr;
    QLabel* barcodeError_ = nullptr;
    QListWidget* barcodeList_ = nullptr;
    QComboBox* category_ = nullptr;
    QComboBox* unit_ = nullptr;
    QComboBox* type_ = nullptr;
    QComboBox* supplier_ = nullptr;
    QComboBox* warehouse_ = nullptr;
    ui::SwitchButton* track_ = nullptr;
    ui::SwitchButton* allowNegative_ = nullptr;
    ui::SwitchButton* scale_ = nullptr;
    ui::SwitchButton* active_ = nullptr;
    QToolButton* imageArea_ = nullptr;
    QToolButton* imageClear_ = nullptr;

    QStringList barcodes_;
    std::optional<QString> categoryId_;
    std::optional<QString> unitId_;
    QString warehouseId_;
    std::optional<QString> supplierId_;
    QString productType_;
    std::optional<QString> imagePath_;
};

}  // namespace tavro
