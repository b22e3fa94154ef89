/*
 * Builds the form that adds or edits a product, checks what was typed and hands one bundle of
 * arguments to the repository. The constructor creates the widgets from the given product or from
 * defaults, then loadLists fills the combos, barcodes and supplier through runAsync. Selections
 * live in members such as categoryId_ and supplierId_, not in the combos, so a value the lists do
 * not offer survives a save. On save, validate runs first, because saveArgs turns unreadable
 * numbers into 0; the repository call itself happens inside submit.
 */
#include "features/products/product_editor.h"

#include "core/domain/seeded_ids.h"
#include "core/errors.h"
#include "core/platform/shell.h"
#include "features/products/product_file_pickers.h"
#include "ui/busy_button.h"
#include "ui/form_field.h"
#include "ui/icons.h"
#include "ui/snack_bar.h"
#include "ui/switch_button.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro {

using namespace ui;

namespace {

const QString kRequired = QStringLiteral("هذا الحقل مطلوب");
const QString kBadNumber = QStringLiteral("أدخل سعرًا صحيحًا");
const QString kStock = QString(product_type::kStock);
const QString kService = QStringLiteral("service");
// The icon font's add-a-photo drawing.
constexpr char16_t kAddPhoto = 0xe439;

// Turns a stored integer into the text of an editor field: fixed(1250, 100, 2) gives "12.50" and
// fixed(2500, 1000, 3) gives "2.500". QString::number ignores the system locale and writes ".",
// the one separator that editorAmount reads back.
QString fixed(int64_t value, int64_t scale, int decimals) {
    return QString::number(static_cast<double>(value) / static_cast<double>(scale), 'f', decimals);
}

// The four combo lists travel as one result, so a single handler fills the combos and then selects
// the current values.
struct Lists {
    std::vector<Category> categories;
    std::vector<Unit> units;
    std::vector<LocalParty> suppliers;
    std::vector<Warehouse> warehouses;
};

}  // namespace

// Both callers depend on the empty result: editorFieldError turns it into a message, saveArgs into
// 0. Zero itself is accepted, so a free product or a 0% tax passes.
std::optional<int64_t> editorAmount(const QString& text, AmountKind kind) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const auto value = parseTypedAmount(trimmed, kind, DecimalComma::Refused);
    if (!value || *value < 0) return std::nullopt;
    return value;
}

QString editorFieldError(const QString& text, bool required, bool decimal) {
    // Tested before the number, so a blank required price says that the field is required instead
    // of that the price is wrong.
    if (required && text.trimmed().isEmpty()) return kRequired;
    // This also catches a blank decimal field that is not required, since editorAmount gives
    // nothing for empty text. That is why the tax and stock fields start at "0" and not empty.
    if (decimal && !editorAmount(text, AmountKind::Money)) return kBadNumber;
    return {};
}

// The base class is initialised before the members, so the title and icon can still look at the
// product parameter; it is moved into product_ after that. From there on the body must read
// product_, through p.
ProductEditor::ProductEditor(ProductRepository& products, std::optional<LocalProduct> product,
                             QWidget* parent)
    : FormDialog(product ? QStringLiteral("تعديل المنتج") : QStringLiteral("إضافة منتج جديد"),
                 product ? glyph::edit : glyph::add, parent),
      products_(products),
      product_(std::move(product)) {
    setObjectName(QStringLiteral("productEditor"));
    setBodyWidth(860);
    setBodyScrolls(560);
    const LocalProduct* p = product_ ? &*product_ : nullptr;
    // A product stored without a category or unit is shown with the seeded defaults, and a save
    // then writes those ids. The ids are set here, before the lists arrive, so that loadLists
    // knows what to select.
    categoryId_ = p && p->categoryId ? *p->categoryId : QString(seeded::kGeneralCategoryId);
    unitId_ = p && p->unitId ? *p->unitId : QString(seeded::kPieceUnitId);
    warehouseId_ = QString(seeded::kMainWarehouseId);
    // The stored text is kept as it is, even when it is neither of the two types offered below.
    // The combo then shows the stock entry, but productType_ changes only when setProductType is
    // called.
    productType_ = p && !p->productType.isEmpty() ? p->productType : kStock;
    // Must be set before buildImageArea runs, because that ends in showImage, which draws from
    // imagePath_.
    if (p) imagePath_ = p->imagePath;

    QVBoxLayout* body = this->body();
    // The first fields stand beside the image area.
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* fields = new QVBoxLayout;
    top->addLayout(fields, 1);
    top->addWidget(buildImageArea(), 0, Qt::AlignTop);
    body->addLayout(top);
    auto* nameRow = new QHBoxLayout;
    name_ = addChecked(nameRow, QStringLiteral("اسم المنتج *"), QStringLiteral("nameField"),
                       p ? p->name : QString(), true, false);
    fields->addLayout(nameRow);

    auto* listsRow = new QHBoxLayout;
    category_ = new QComboBox(bodyWidget());
    category_->setObjectName(QStringLiteral("categoryField"));
    category_->setToolTip(QStringLiteral("التصنيف *"));
    unit_ = new QComboBox(bodyWidget());
    unit_->setObjectName(QStringLiteral("unitField"));
    unit_->setToolTip(QStringLiteral("الوحدة *"));
    // The pairs hold copies of the widget pointers, so the loop lays out the same combos that
    // category_ and unit_ point to. They stay empty until loadLists delivers its result.
    for (auto [combo, label] : {std::pair{category_, QStringLiteral("التصنيف *")},
                                std::pair{unit_, QStringLiteral("الوحدة *")}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(label, bodyWidget()));
        column->addWidget(combo);
        listsRow->addLayout(column, 1);
    }
    fields->addLayout(listsRow);

    auto* codeRow = new QHBoxLayout;
    sku_ = addChecked(codeRow, QStringLiteral("الكود الداخلي *"), QStringLiteral("skuField"),
                      p ? p->sku : QString(), true, false);
    auto* generate = new QToolButton(bodyWidget());
    generate->setObjectName(QStringLiteral("generateCode"));
    generate->setToolTip(QStringLiteral("توليد كود"));
    generate->setIcon(glyphIcon(glyph::refresh, color::primary, 18));
    // Replaces whatever is in the field with "P-" and the current time in milliseconds, for
    // example P-1700000000000. The code is not compared with existing products here.
    connect(generate, &QToolButton::clicked, this, [this] {
        sku_.edit->setText(QStringLiteral("P-") +
                           QString::number(QDateTime::currentMSecsSinceEpoch()));
    });
    codeRow->addWidget(generate, 0, Qt::AlignBottom);
    type_ = new QComboBox(bodyWidget());
    type_->setObjectName(QStringLiteral("typeField"));
    type_->addItem(QStringLiteral("منتج مخزني"), kStock);
    type_->addItem(QStringLiteral("خدمة / غير مخزني"), kService);
    type_->setCurrentIndex(productType_ == kService ? 1 : 0);
    auto* typeColumn = new QVBoxLayout;
    typeColumn->addWidget(new QLabel(QStringLiteral("نوع المنتج"), bodyWidget()));
    typeColumn->addWidget(type_);
    codeRow->addLayout(typeColumn, 1);
    // The combos here listen to activated, which Qt emits for a choice by the user and not for
    // setCurrentIndex. Setting a combo from code therefore never runs these handlers, and
    // setProductType can update type_ without calling itself.
    connect(type_, &QComboBox::activated, this,
            [this] { setProductType(type_->currentData().toString()); });
    fields->addLayout(codeRow);

    supplier_ = new QComboBox(bodyWidget());
    supplier_->setObjectName(QStringLiteral("supplierField"));
    // The entry for "no supplier" carries an empty id. It is the first item added, so Qt makes it
    // current, and it is still there when loadLists appends the real suppliers after it.
    supplier_->addItem(QStringLiteral("بدون مورد محدد"), QString());
    fields->addWidget(new QLabel(QStringLiteral("المورد الأساسي (اختياري)"), bodyWidget()));
    fields->addWidget(supplier_);
    auto* supplierLine =
        new QLabel(QStringLiteral("تتم إدارة القائمة من صفحة الموردين."), bodyWidget());
    supplierLine->setProperty("textStyle", "secondary");
    fields->addWidget(supplierLine);
    connect(supplier_, &QComboBox::activated, this, [this] {
        const QString id = supplier_->currentData().toString();
        // The empty id becomes nullopt, which the repository reads as no supplier link; an empty
        // string would be stored as a link to a supplier with no id.
        supplierId_ = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    });

    // Barcodes.
    body->addWidget(new QLabel(QStringLiteral("الباركودات"), bodyWidget()));
    auto* barcodeRow = new QHBoxLayout;
    barcodeEntry_ = new QLineEdit(bodyWidget());
    barcodeEntry_->setObjectName(QStringLiteral("barcodeEntry"));
    barcodeEntry_->setPlaceholderText(QStringLiteral("أدخل الباركود واضغط إضافة"));
    auto* addButton = new QPushButton(QStringLiteral("إضافة"), bodyWidget());
    addButton->setObjectName(QStringLiteral("addBarcode"));
    // In a QDialog, Enter can click an auto-default button. Enter in the barcode entry already
    // adds the code through returnPressed, so the button stays out of it.
    addButton->setAutoDefault(false);
    barcodeRow->addWidget(barcodeEntry_, 1);
    barcodeRow->addWidget(addButton);
    body->addLayout(barcodeRow);
    connect(addButton, &QPushButton::clicked, this, &ProductEditor::addBarcode);
    connect(barcodeEntry_, &QLineEdit::returnPressed, this, &ProductEditor::addBarcode);
    barcodeError_ = new QLabel(bodyWidget());
    barcodeError_->setObjectName(QStringLiteral("barcodeError"));
    barcodeError_->setStyleSheet(QStringLiteral("color: %1;").arg(color::error.name()));
    barcodeError_->hide();
    body->addWidget(barcodeError_);
    barcodeList_ = new QListWidget(bodyWidget());
    barcodeList_->setObjectName(QStringLiteral("barcodeChips"));
    barcodeList_->setFlow(QListView::LeftToRight);
    barcodeList_->setWrapping(true);
    barcodeList_->setMaximumHeight(72);
    barcodeList_->setToolTip(QStringLiteral("اضغط مرتين على الباركود لحذفه"));
    // Rows of the list and indexes of barcodes_ match, because showBarcodes rebuilds the list in
    // the same order after a change. A sorted list would remove the wrong code.
    connect(barcodeList_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { removeBarcode(barcodeList_->row(item)); });
    body->addWidget(barcodeList_);

    // Prices and stock.
    body->addWidget(new QLabel(QStringLiteral("الأسعار والمخزون"), bodyWidget()));
    auto* priceRow = new QHBoxLayout;
    // Money is stored in hundredths and edited with two decimals: 1250 appears as "12.50". A new
    // product starts blank, which the required flag refuses until a price is typed.
    salePrice_ =
        addChecked(priceRow, QStringLiteral("سعر البيع ₪ *"), QStringLiteral("salePriceField"),
                   p ? fixed(p->salePriceMinor, 100, 2) : QString(), true, true);
    purchasePrice_ =
        addChecked(priceRow, QStringLiteral("سعر الشراء ₪ *"), QStringLiteral("purchasePriceField"),
                   p ? fixed(p->purchasePriceMinor, 100, 2) : QString(), true, true);
    // Basis points are hundredths of a percent, so the money scale fits here as well: 1700 is
    // shown as "17.00".
    taxRate_ = addChecked(priceRow, QStringLiteral("الضريبة %"), QStringLiteral("taxRateField"),
                          p ? fixed(p->taxRateBps, 100, 2) : QStringLiteral("0"), false, true);
    body->addLayout(priceRow);
    auto* stockRow = new QHBoxLayout;
    // The text is "0" in both modes. For an existing product updateEnabled keeps the field
    // disabled and saveArgs sends 0, so editing does not add opening stock.
    openingStock_ = addChecked(
        stockRow,
        p ? QStringLiteral("الرصيد الافتتاحي (للقراءة)") : QStringLiteral("الرصيد الافتتاحي"),
        QStringLiteral("openingStockField"), QStringLiteral("0"), false, true);
    // Quantities are stored in thousandths, hence the scale of 1000 and three decimals: 2500
    // appears as "2.500".
    minimumStock_ =
        addChecked(stockRow, QStringLiteral("حد إعادة الطلب"), QStringLiteral("minimumStockField"),
                   p ? fixed(p->minimumStockMilli, 1000, 3) : QStringLiteral("0"), false, true);
    warehouse_ = new QComboBox(bodyWidget());
    warehouse_->setObjectName(QStringLiteral("warehouseField"));
    auto* warehouseColumn = new QVBoxLayout;
    warehouseColumn->addWidget(new QLabel(QStringLiteral("المخزن"), bodyWidget()));
    warehouseColumn->addWidget(warehouse_);
    warehouseColumn->addStretch(1);
    stockRow->addLayout(warehouseColumn, 1);
    body->addLayout(stockRow);
    connect(warehouse_, &QComboBox::activated, this,
            [this] { warehouseId_ = warehouse_->currentData().toString(); });

    track_ = addSwitch(QStringLiteral("متابعة المخزون"), QStringLiteral("trackSwitch"),
                       QStringLiteral("تسجيل حركات الإدخال والإخراج وإظهار تنبيه عند انخفاض "
                                      "الرصيد."));
    allowNegative_ =
        addSwitch(QStringLiteral("السماح بالبيع دون رصيد"), QStringLiteral("negativeSwitch"),
                  QStringLiteral("يسمح بإتمام البيع عندما تصبح الكمية المتاحة صفرًا أو سالبة."));
    scale_ = addSwitch(QStringLiteral("باركود ميزان متغير"), QStringLiteral("scaleSwitch"),
                       QStringLiteral("يُقرأ الباركود الذي يطبعه الميزان لأخذ الوزن أو السعر "
                                      "منه."));
    active_ = addSwitch(QStringLiteral("المنتج نشط"), QStringLiteral("activeSwitch"),
                        QStringLiteral("المنتج غير النشط لا يظهر في نقطة البيع."));
    // A new product starts tracked and active, with negative stock and scale barcodes off.
    track_->setChecked(p ? p->trackInventory : true);
    allowNegative_->setChecked(p ? p->allowNegativeStock : false);
    scale_->setChecked(p ? p->isScaleBarcode : false);
    active_->setChecked(p ? p->isActive : true);
    // Connected after the initial states are set, so the handler does not run during construction;
    // the explicit call to updateEnabled below applies those states once.
    connect(track_, &SwitchButton::toggled, this, &ProductEditor::updateEnabled);

    auto* descriptionField = new FormField(QStringLiteral("الوصف والملاحظات"),
                                           QStringLiteral("descriptionField"), bodyWidget());
    description_ = descriptionField->edit();
    // A missing description and an empty one look the same here, and the repository stores empty
    // text as no description.
    description_->setText(p ? p->description.value_or(QString()) : QString());
    body->addWidget(descriptionField);

    setSaveText(p ? QStringLiteral("حفظ التعديلات") : QStringLiteral("إضافة المنتج الآن"));
    updateEnabled();
    // Comes last because its handlers write into the combos and the barcode list created above.
    loadLists();
}

QWidget* ProductEditor::buildImageArea() {
    auto* box = new QWidget(bodyWidget());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    imageArea_ = new QToolButton(box);
    imageArea_->setObjectName(QStringLiteral("imageArea"));
    imageArea_->setFixedSize(180, 150);
    imageArea_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    imageArea_->setStyleSheet(
        QStringLiteral("QToolButton#imageArea { border: 1px dashed %1; border-radius: 12px; "
                       "background: %2; color: %3; }")
            .arg(color::outline.name(), color::surface.name(), color::onSurfaceVariant.name()));
    connect(imageArea_, &QToolButton::clicked, this, &ProductEditor::selectImage);
    column->addWidget(imageArea_);
    auto* buttons = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("اختيار"), box);
    choose->setObjectName(QStringLiteral("chooseImage"));
    choose->setAutoDefault(false);
    choose->setProperty("variant", "outlined");
    connect(choose, &QPushButton::clicked, this, &ProductEditor::selectImage);
    buttons->addWidget(choose, 1);
    imageClear_ = new QToolButton(box);
    imageClear_->setObjectName(QStringLiteral("clearImage"));
    imageClear_->setToolTip(QStringLiteral("حذف الصورة"));
    imageClear_->setIcon(glyphIcon(glyph::deleteForever, color::error, 18));
    // Forgets the path in the form and redraws. No file is touched here; the stored product
    // changes when the form is saved.
    connect(imageClear_, &QToolButton::clicked, this, [this] {
        imagePath_.reset();
        showImage();
    });
    buttons->addWidget(imageClear_);
    column->addLayout(buttons);
    // Needs both imageArea_ and imageClear_ to exist, since it sets the picture on one and the
    // visibility of the other.
    showImage();
    return box;
}

void ProductEditor::selectImage() {
    platform::Shell::instance().pickFileLater(
        this, kProductImagePicker, [this](std::optional<QString> picked) {
            // A cancelled picker and a blank path both end up as empty text, which leaves the
            // current image in place.
            const QString path = picked.value_or(QString()).trimmed();
            if (path.isEmpty() || !isVisible()) return;
            imagePath_ = path;
            showImage();
        });
}

void ProductEditor::showImage() {
    // Depends on the path and not on the picture, so a path whose file is gone or unreadable shows
    // the placeholder but can still be cleared.
    imageClear_->setVisible(imagePath_.has_value());
    QPixmap picture;
    if (imagePath_ && QFileInfo(*imagePath_).isFile()) {
        // Read scaled: a large photo costs no more than the area.
        QImageReader reader(*imagePath_);
        // Applies the orientation stored in the photo, so pictures taken with a turned camera
        // appear upright.
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // 172 by 142 leaves a margin inside the 180 by 150 button. A 4000 by 3000 photo is limited
        // by its width and becomes 172 by 129. A format that reports no size up front is read at
        // full size.
        if (size.isValid()) reader.setScaledSize(size.scaled(QSize(172, 142), Qt::KeepAspectRatio));
        picture = QPixmap::fromImage(reader.read());
    }
    if (!picture.isNull()) {
        imageArea_->setIcon(QIcon(picture));
        // The icon size has to follow the picture, because a button otherwise draws its icon at
        // the small default size.
        imageArea_->setIconSize(picture.size());
        imageArea_->setText(QString());
    } else {
        imageArea_->setIcon(glyphIcon(kAddPhoto, color::primary, 40));
        imageArea_->setIconSize(QSize(40, 40));
        imageArea_->setText(QStringLiteral("اختر صورة المنتج"));
    }
}

// Builds a labelled field with a hidden message label under it and returns both with their rules,
// so validate can treat the fields in one loop. The Field holds plain pointers to widgets that the
// dialog owns through Qt parenting.
ProductEditor::Field ProductEditor::addChecked(QLayout* row, const QString& label,
                                               const QString& name, const QString& text,
                                               bool required, bool decimal) {
    auto* column = new QVBoxLayout;
    auto* field = new FormField(label, name, bodyWidget());
    field->edit()->setText(text);
    auto* error = new QLabel(bodyWidget());
    // The message label is named after its field, for example "skuFieldError".
    error->setObjectName(name + QStringLiteral("Error"));
    error->setStyleSheet(QStringLiteral("color: %1;").arg(color::error.name()));
    error->hide();
    column->addWidget(field);
    column->addWidget(error);
    // Takes up spare height, so a field stays at the top of its row when a neighbour shows a
    // message and grows taller.
    column->addStretch(1);
    // The cast is unchecked, so the row passed in must be a QBoxLayout or derive from it; the
    // callers pass a QHBoxLayout.
    static_cast<QBoxLayout*>(row)->addLayout(column, 1);
    return Field{field->edit(), error, required, decimal};
}

// findData gives -1 for an unknown id, and index -1 shows no entry. As setCurrentIndex does not
// emit activated, the member holding the id keeps its value.
void ProductEditor::selectData(QComboBox* combo, const std::optional<QString>& value) {
    // A stored value that is not offered leaves the field empty and is kept.
    combo->setCurrentIndex(value ? combo->findData(*value) : -1);
}

void ProductEditor::loadLists() {
    // The work functions capture this pointer and a copied id instead of the dialog, so they do
    // not touch widgets; the result handlers do that.
    ProductRepository* products = &products_;
    runAsync(
        this,
        [products] {
            return Lists{products->getCategories(), products->getUnits(), products->getSuppliers(),
                         products->getWarehouses()};
        },
        [this](const Lists& lists) {
            for (const Category& c : lists.categories) category_->addItem(c.name, c.id);
            for (const Unit& u : lists.units) {
                unit_->addItem(u.name + QStringLiteral(" (") + u.symbol + QStringLiteral(")"),
                               u.id);
            }
            for (const LocalParty& s : lists.suppliers) {
                supplier_->addItem(s.code + QStringLiteral(" - ") + s.name, s.id);
            }
            for (const Warehouse& w : lists.warehouses) warehouse_->addItem(w.name, w.id);
            // Qt makes the first item added to an empty combo current, so without these calls the
            // form would show the first category while categoryId_ held another one.
            selectData(category_, categoryId_);
            selectData(unit_, unitId_);
            selectData(warehouse_, warehouseId_);
            // Skipped without a supplier id, which leaves the "no supplier" entry selected. If the
            // id arrives later, its own handler below makes the selection.
            if (supplierId_) selectData(supplier_, supplierId_);
        },
        [](const QString&) {});
    connect(category_, &QComboBox::activated, this,
            [this] { categoryId_ = category_->currentData().toString(); });
    connect(unit_, &QComboBox::activated, this,
            [this] { unitId_ = unit_->currentData().toString(); });
    // A new product has no stored barcodes or supplier to fetch.
    if (!product_) return;
    const QString id = product_->id;
    runAsync(
        this, [products, id] { return products->getBarcodes(id); },
        [this](const QStringList& codes) {
            barcodes_ = codes;
            showBarcodes();
        },
        [](const QString&) {});
    runAsync(
        this, [products, id] { return products->getPrimarySupplierId(id); },
        [this](const std::optional<QString>& supplier) {
            supplierId_ = supplier;
            // The supplier id and the supplier list may arrive in either order. A count above 1
            // means the list has been added after the fixed first entry; with a count of 1 the id
            // is just remembered, and the list handler selects it.
            if (supplier_->count() > 1) {
                // No supplier is turned into the empty id, which finds the "no supplier" entry;
                // passing nullopt would leave the combo blank.
                selectData(supplier_, supplier ? supplier : std::optional<QString>(QString()));
            }
        },
        [](const QString&) {});
}

void ProductEditor::addBarcode() {
    const QString code = barcodeEntry_->text().trimmed();
    if (code.isEmpty()) return;
    // The match is exact and covers this product's own codes. The typed text stays in the entry so
    // it can be corrected. Codes used by other products are refused by the repository during the
    // save.
    if (barcodes_.contains(code)) {
        barcodeError_->setText(QStringLiteral("هذا الباركود مضاف بالفعل."));
        barcodeError_->show();
        return;
    }
    barcodeError_->hide();
    // Appending keeps the first code in place as the main one, so a new code becomes the main one
    // just when the list was empty.
    barcodes_.append(code);
    barcodeEntry_->clear();
    showBarcodes();
}

void ProductEditor::removeBarcode(int index) {
    // Covers callers outside the list widget and the -1 that row gives for an unknown item.
    // Removing index 0 makes the next code the main one.
    if (index < 0 || index >= barcodes_.size()) return;
    barcodes_.removeAt(index);
    showBarcodes();
}

void ProductEditor::showBarcodes() {
    barcodeList_->clear();
    // Position decides the role: index 0 gets the star, saveArgs sends it as the product's own
    // barcode, and the repository marks it as primary.
    for (int i = 0; i < barcodes_.size(); ++i) {
        auto* item = new QListWidgetItem(
            glyphIcon(i == 0 ? glyph::star : glyph::qrCode, color::primary, 16), barcodes_[i]);
        item->setToolTip(i == 0 ? QStringLiteral("الباركود الرئيسي")
                                : QStringLiteral("باركود إضافي"));
        barcodeList_->addItem(item);
    }
    barcodeList_->setVisible(!barcodes_.isEmpty());
}

void ProductEditor::setProductType(const QString& type) {
    productType_ = type;
    type_->setCurrentIndex(type == kService ? 1 : 0);
    // Follows the type in both directions: choosing a service turns tracking off, and choosing a
    // stock product turns it on even if it was off before.
    track_->setChecked(type != kService);
    // Called directly because toggled does not fire when the switch already had that state. A
    // product whose tracking was off would otherwise keep track_ enabled after becoming a service.
    updateEnabled();
}

// Derives what can be edited from the type, the tracking switch and whether a product is being
// edited. Disabling a control does not clear it, and saveArgs still reads its value.
void ProductEditor::updateEnabled() {
    const bool tracking = track_->isChecked();
    track_->setEnabled(productType_ != kService);
    allowNegative_->setEnabled(tracking);
    openingStock_.edit->setEnabled(!product_ && tracking);
    minimumStock_.edit->setEnabled(tracking);
    warehouse_->setEnabled(tracking);
}

bool ProductEditor::validate() {
    bool ok = true;
    // Goes through the fields without stopping at the first error, so the user sees the messages
    // together. A field that passes gets an empty text, which hides its old message.
    for (Field* f :
         {&name_, &sku_, &salePrice_, &purchasePrice_, &taxRate_, &openingStock_, &minimumStock_}) {
        const QString error = editorFieldError(f->edit->text(), f->required, f->decimal);
        f->error->setText(error);
        f->error->setVisible(!error.isEmpty());
        if (!error.isEmpty()) ok = false;
    }
    return ok;
}

ProductSaveArgs ProductEditor::saveArgs() const {
    // The fallback to 0 would store unreadable text as a zero price, so validate has to pass
    // first. "12.50" gives 1250.
    const auto money = [](const Field& f) {
        return editorAmount(f.edit->text(), AmountKind::Money).value_or(0);
    };
    const auto quantity = [](const Field& f) {
        return editorAmount(f.edit->text(), AmountKind::Quantity).value_or(0);
    };
    ProductSaveArgs args;
    args.name = name_.edit->text();
    args.sku = sku_.edit->text();
    args.purchasePriceMinor = money(purchasePrice_);
    args.salePriceMinor = money(salePrice_);
    args.primarySupplierId = supplierId_;
    // The id decides the kind of save: without one the repository creates a new id, with one it
    // updates that product.
    if (product_) args.id = product_->id;
    args.barcode = barcodes_.isEmpty() ? std::nullopt : std::optional<QString>(barcodes_.first());
    args.barcodes = barcodes_;
    // Percent to basis points is the same factor as money.
    args.taxRateBps = money(taxRate_);
    args.categoryId = categoryId_;
    args.unitId = unitId_;
    args.productType = productType_;
    args.trackInventory = track_->isChecked();
    args.allowNegativeStock = allowNegative_->isChecked();
    args.isScaleBarcode = scale_->isChecked();
    args.minimumStockMilli = quantity(minimumStock_);
    // Opening stock belongs to the creation of a product; the repository too writes that movement
    // just for a row it did not find stored.
    args.initialStockMilli = product_ ? 0 : quantity(openingStock_);
    args.warehouseId = warehouseId_;
    args.imagePath = imagePath_;
    args.description = description_->text();
    args.isActive = active_->isChecked();
    return args;
}

void ProductEditor::save() {
    if (!validate()) return;
    // The form is read into a copy before submit, so the job works on fixed values and does not
    // read the widgets.
    const ProductSaveArgs args = saveArgs();
    ProductRepository* products = &products_;
    submit([products, args] {
        try {
            // The repository would quietly replace a missing category or unit with the stored or
            // seeded one. This check refuses the save instead.
            if (!args.categoryId || args.categoryId->isEmpty() || !args.unitId ||
                args.unitId->isEmpty()) {
                throw InvalidArgument(QStringLiteral("التصنيف والوحدة مطلوبان."));
            }
            products->save(args);
        } catch (...) {
            // Failures from the check above and from the repository, such as a barcode in use,
            // leave with the same prefix in front of their own text.
            throw Error(QStringLiteral("تعذر الحفظ: ") + errorText(std::current_exception()));
        }
    });
}

}  // namespace tavro
