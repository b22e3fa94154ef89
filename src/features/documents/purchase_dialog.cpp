/*
 * Builds the form for a new purchase invoice and posts it through the document service. The chosen
 * supplier decides which products are offered; a product with a quantity and a cost becomes an
 * entry of lines_, and the list and the total are redrawn from lines_ after each change. A barcode
 * scan takes a shorter path to the same addLine, asking first when the product is unknown or not
 * linked to the supplier. Repository work runs through runAsync or runLatest, whose work functions
 * capture copies and repository pointers, while the result functions update the widgets. save
 * needs a supplier and at least one line.
 */
#include "features/documents/purchase_dialog.h"

#include "core/domain/document_types.h"
#include "core/platform/shell.h"
#include "core/text/money_text.h"
#include "core/text/quantity_text.h"
#include "core/text/typed_amount.h"
#include "features/documents/document_register.h"
#include "features/documents/purchase_file_pickers.h"
#include "features/operations/operations_repository.h"
#include "features/operations/parties/customer_reads.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/document_service.h"
#include "features/products/product_repository.h"
#include "ui/icons.h"
#include "ui/segmented_control.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"
#include "ui/toggle_chip.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro::documents {

namespace {

// Blocks until the box is closed. Only the confirm button gives true; cancelling or closing the
// box in another way gives false, so callers can treat everything else as a refusal.
bool askWithBox(QWidget* parent, const QString& title, const QString& text, const QString& yes) {
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    QPushButton* confirm = box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("إلغاء"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == confirm;
}

QLineEdit* lineEdit(const QString& placeholder, const QString& name, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    return field;
}

// The field is moved into the new box together with its caption, so hiding the returned box hides
// both. The combo boxes are created without a parent and get their owner here.
QWidget* labelled(const QString& caption, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(caption, box);
    label->setProperty("textStyle", "secondary");
    column->addWidget(label);
    field->setParent(box);
    column->addWidget(field);
    return box;
}

}  // namespace

PurchaseDialog::PurchaseDialog(OperationsRepository& operations, ProductRepository& products,
                               std::shared_ptr<Clock> clock, QWidget* parent)
    : ui::FormDialog(QStringLiteral("فاتورة شراء جديدة"), ui::glyph::shoppingCart, parent),
      operations_(operations),
      productsRepo_(products),
      clock_(std::move(clock)) {
    setObjectName(QStringLiteral("purchaseDialog"));
    setBodyWidth(930);
    // Questions and the quick product form are called through these two members, so the scan and
    // product flows do not build dialogs themselves.
    ask_ = [this](const QString& t, const QString& x, const QString& y) {
        return askWithBox(this, t, x, y);
    };
    quickForm_ = [this](const QuickProductInput& start) { return askQuickProduct(this, start); };
    QWidget* host = bodyWidget();

    auto* supplierRow = new QHBoxLayout;
    supplier_ = new QComboBox;
    supplier_->setObjectName(QStringLiteral("supplierField"));
    supplier_->addItem(QStringLiteral("اختر المورد"));
    supplierRow->addWidget(labelled(QStringLiteral("المورد *"), supplier_, host), 1);
    reference_ = lineEdit(QStringLiteral("رقم / باركود فاتورة المورد"),
                          QStringLiteral("supplierReferenceField"), host);
    reference_->addAction(ui::glyphIcon(ui::glyph::qrCode, ui::color::iconButton),
                          QLineEdit::LeadingPosition);
    supplierRow->addWidget(labelled(QStringLiteral("رقم / باركود فاتورة المورد"), reference_, host),
                           1);
    body()->addLayout(supplierRow);

    auto* scanRow = new QHBoxLayout;
    scan_ =
        lineEdit(QStringLiteral("امسح باركود المنتج ثم Enter"), QStringLiteral("scanField"), host);
    scanRow->addWidget(scan_, 1);
    auto* find = new QPushButton(QStringLiteral("بحث"), host);
    find->setObjectName(QStringLiteral("scanButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field would
    // then press one of them. Enter in the scan field has to run the scan alone, so this is
    // switched off for the buttons of the form's body.
    find->setAutoDefault(false);
    scanRow->addWidget(find);
    auto* newProduct = new QPushButton(QStringLiteral("منتج جديد"), host);
    newProduct->setObjectName(QStringLiteral("quickProductButton"));
    newProduct->setAutoDefault(false);
    scanRow->addWidget(newProduct);
    body()->addLayout(scanRow);

    auto* productRow = new QHBoxLayout;
    productBox_ = new QComboBox;
    productBox_->setObjectName(QStringLiteral("productField"));
    productRow->addWidget(labelled(QStringLiteral("المنتج"), productBox_, host), 3);
    allChip_ =
        new ui::ToggleChip(QStringLiteral("كل المنتجات"), QStringLiteral("allProductsChip"), host);
    // Showing all products makes sense only once a supplier is chosen; chooseSupplier enables the
    // chip.
    allChip_->setEnabled(false);
    productRow->addWidget(allChip_, 0, Qt::AlignBottom);
    quantity_ = lineEdit(QString(), QStringLiteral("quantityField"), host);
    quantity_->setText(QStringLiteral("1"));
    productRow->addWidget(labelled(QStringLiteral("الكمية"), quantity_, host), 1);
    cost_ = lineEdit(QString(), QStringLiteral("costField"), host);
    productRow->addWidget(labelled(QStringLiteral("تكلفة الوحدة ₪"), cost_, host), 1);
    auto* add = new QPushButton(QStringLiteral("إضافة"), host);
    add->setObjectName(QStringLiteral("addLineButton"));
    add->setAutoDefault(false);
    productRow->addWidget(add, 0, Qt::AlignBottom);
    body()->addLayout(productRow);

    linesBox_ = new QListWidget(host);
    linesBox_->setObjectName(QStringLiteral("linesBox"));
    linesBox_->setFixedHeight(230);
    linesBox_->setStyleSheet(
        QStringLiteral("#linesBox { border: 1px solid %1; border-radius: 8px; }")
            .arg(ui::color::outline.name()));
    body()->addWidget(linesBox_);

    auto* attachRow = new QHBoxLayout;
    auto* attach = new QPushButton(QStringLiteral("إرفاق صورة أو PDF"), host);
    attach->setObjectName(QStringLiteral("attachButton"));
    attach->setAutoDefault(false);
    attach->setIcon(ui::glyphIcon(ui::glyph::attachFile, ui::color::iconButton));
    attachRow->addWidget(attach);
    attachmentNames_ = new QLabel(attachmentNames({}), host);
    attachmentNames_->setObjectName(QStringLiteral("attachmentNames"));
    attachmentNames_->setProperty("textStyle", "secondary");
    attachmentNames_->setMinimumWidth(100);
    // With the Ignored policy the length of the file names does not count in the layout, so a long
    // list of attachments cannot widen the dialog. The label takes the width left in the row, and
    // the tooltip holds the full paths.
    attachmentNames_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    attachRow->addWidget(attachmentNames_, 1);
    total_ = new QLabel(host);
    total_->setObjectName(QStringLiteral("purchaseTotal"));
    QFont big = total_->font();
    big.setPointSize(18);
    big.setBold(true);
    total_->setFont(big);
    attachRow->addWidget(total_);
    body()->addLayout(attachRow);

    auto* modeRow = new QHBoxLayout;
    // The captions must stay in the order of the PurchasePayment values: the chosen index is cast
    // straight to that enum below, and setPaymentMode casts it back to select a segment.
    modeControl_ = new ui::SegmentedControl(
        {QStringLiteral("دفع كامل"), QStringLiteral("دفع جزئي"), QStringLiteral("آجل")}, 2, host);
    modeControl_->setObjectName(QStringLiteral("paymentMode"));
    modeRow->addWidget(modeControl_);
    paidNow_ = lineEdit(QString(), QStringLiteral("paidNowField"), host);
    paidNow_->setText(QStringLiteral("0"));
    paidNow_->setFixedWidth(190);
    auto* paidBox = labelled(QStringLiteral("المدفوع الآن (₪)"), paidNow_, host);
    // setPaymentMode finds the box by this name to show or hide the caption and field together, so
    // the two names must match.
    paidBox->setObjectName(QStringLiteral("paidNowBox"));
    paidBox->setVisible(false);
    modeRow->addWidget(paidBox);
    modeRow->addStretch(1);
    body()->addLayout(modeRow);

    notes_ = lineEdit(QStringLiteral("ملاحظات"), QStringLiteral("notesField"), host);
    body()->addWidget(notes_);
    setSaveText(QStringLiteral("حفظ وترحيل الفاتورة"));

    // activated is emitted only for a choice by the user, not for setCurrentIndex, so
    // chooseSupplier can set the box without calling itself again. Row 0 is the prompt and means
    // no supplier.
    connect(supplier_, &QComboBox::activated, this, [this](int i) {
        chooseSupplier(i <= 0 ? std::nullopt : std::optional(supplier_->itemData(i).toString()));
    });
    // toggled is also emitted when the code calls setChecked. The setters change showAll_ before
    // the chip, so the comparison finds them equal and the products are not loaded a second time.
    connect(allChip_, &QPushButton::toggled, this, [this](bool on) {
        if (on != showAll_) setShowAllProducts(on);
    });
    // Row 0 is blank, so row i stands for offered_[i - 1]: choosing row 3 takes offered_[2]. The
    // product is copied into the optional before showProducts can append to offered_ and move its
    // elements.
    connect(productBox_, &QComboBox::activated, this, [this](int i) {
        chooseProduct(i <= 0 ? std::nullopt : std::optional(offered_.at(i - 1)));
    });
    connect(scan_, &QLineEdit::returnPressed, this, &PurchaseDialog::scanBarcode);
    connect(find, &QPushButton::clicked, this, &PurchaseDialog::scanBarcode);
    connect(newProduct, &QPushButton::clicked, this, [this] { quickProduct(); });
    connect(add, &QPushButton::clicked, this, &PurchaseDialog::addLine);
    connect(attach, &QPushButton::clicked, this, &PurchaseDialog::pickAttachment);
    connect(modeControl_, &ui::SegmentedControl::chosen, this,
            [this](int i) { setPaymentMode(static_cast<PurchasePayment>(i)); });

    // Draws the hint for an empty list and gives the total label its first text.
    showLines();
    loadSuppliers();
    scan_->setFocus();
}

// The rows are appended after the prompt, with the party's id as item data; chooseSupplier finds a
// row by that id and the activated handler reads it back. If the read fails, the prompt stays the
// only row and the error is shown.
void PurchaseDialog::loadSuppliers() {
    OperationsRepository* ops = &operations_;
    runAsync(
        this, [ops] { return ops->customers().getParties(QStringLiteral("supplier")); },
        [this](std::vector<LocalParty> parties) {
            suppliers_ = std::move(parties);
            for (const LocalParty& p : suppliers_) supplier_->addItem(p.name, p.id);
            suppliersLoading_ = false;
        },
        [this](const QString& error) {
            suppliersLoading_ = false;
            message(error);
        });
}

// A product chosen for the previous supplier is dropped, and the list goes back to the new
// supplier's own products. findData gives -1 for an id that is not in the box, which the maximum
// turns into row 0, the prompt.
void PurchaseDialog::chooseSupplier(const std::optional<QString>& supplierId) {
    supplierId_ = supplierId;
    supplier_->setCurrentIndex(supplierId ? std::max(0, supplier_->findData(*supplierId)) : 0);
    product_.reset();
    showAll_ = false;
    allChip_->setChecked(false);
    allChip_->setEnabled(supplierId.has_value());
    loadProducts();
}

// Without a supplier the request is turned into false, so the chip and showAll_ agree. The chosen
// product and its cost are cleared because the list they came from is about to be replaced.
void PurchaseDialog::setShowAllProducts(bool all) {
    showAll_ = all && supplierId_.has_value();
    allChip_->setChecked(showAll_);
    product_.reset();
    cost_->clear();
    loadProducts();
}

// The first showProducts redraws at once from the list already held, so a new or cleared selection
// is visible before the load ends; the second one runs when the new list arrives. Supplier and
// scope are copied first, so later changes in the form do not alter a query under way.
void PurchaseDialog::loadProducts() {
    showProducts();
    OperationsRepository* ops = &operations_;
    ProductRepository* products = &productsRepo_;
    const std::optional<QString> supplier = supplierId_;
    const bool all = showAll_;
    runLatest(
        this, products_load_,
        [ops, products, supplier, all]() -> std::vector<LocalProduct> {
            // No supplier means no products to offer, even if all were asked for.
            if (!supplier) return {};
            if (all) return ops->documentReads().getActiveProducts();
            return products->getProductsForSupplier(*supplier);
        },
        [this](std::vector<LocalProduct> offered) {
            offered_ = std::move(offered);
            showProducts();
        },
        [this](const QString& error) { message(error); });
}

// Rebuilds the box from offered_ and selects product_ again by its id, since clearing the box
// loses the selection. The result is the blank row when product_ is empty.
void PurchaseDialog::showProducts() {
    productBox_->clear();
    productBox_->addItem(QString());
    int chosen = 0;
    for (size_t i = 0; i < offered_.size(); ++i) {
        productBox_->addItem(offered_[i].sku + QStringLiteral(" — ") + offered_[i].name);
        if (product_ && offered_[i].id == product_->id) chosen = static_cast<int>(i) + 1;
    }
    // A chosen product that the list lacks (just created or linked) is still offered.
    if (product_ && chosen == 0) {
        // Appending to offered_ as well keeps row i equal to offered_[i - 1]. With three products
        // offered, the extra one becomes offered_[3] and row 4, and count() - 1 = 5 - 1 gives that
        // row.
        offered_.push_back(*product_);
        productBox_->addItem(product_->sku + QStringLiteral(" — ") + product_->name);
        chosen = productBox_->count() - 1;
    }
    productBox_->setCurrentIndex(chosen);
}

// Fills in the product's stored purchase price as a starting cost that the user can overwrite
// before adding the line; no product empties the field.
void PurchaseDialog::chooseProduct(const std::optional<LocalProduct>& product) {
    product_ = product;
    cost_->setText(product ? plainAmount(product->purchasePriceMinor) : QString());
    showProducts();
}

// Works on product_ and the texts of the quantity and cost fields, so a caller has to set those
// first. When no product is chosen or purchaseLine gives no line, nothing changes and the typed
// values stay. After a success the fields return to their starting state for the next product.
void PurchaseDialog::addLine() {
    if (!product_) return;
    const auto line = purchaseLine(*product_, quantity_->text(), cost_->text());
    if (!line) return;
    lines_.push_back(*line);
    product_.reset();
    quantity_->setText(QStringLiteral("1"));
    cost_->clear();
    showProducts();
    showLines();
}

void PurchaseDialog::removeLine(int index) {
    if (index < 0 || index >= static_cast<int>(lines_.size())) return;
    lines_.erase(lines_.begin() + index);
    showLines();
}

// Computed anew from lines_ at each call, so there is no stored total to keep in step. The label
// and save both use it.
PurchaseTotals PurchaseDialog::totals() const {
    try {
        return purchaseTotals(lines_);
    } catch (const std::exception&) {
        // Past 64 bits: the save refuses it with the service's sentence.
        return {};
    }
}

void PurchaseDialog::showLines() {
    linesBox_->clear();
    if (lines_.empty()) {
        auto* item = new QListWidgetItem(QStringLiteral("امسح باركودًا أو اختر منتجًا لإضافته"));
        item->setTextAlignment(Qt::AlignCenter);
        // Without flags the hint cannot be selected or clicked like a line.
        item->setFlags(Qt::NoItemFlags);
        linesBox_->addItem(item);
    }
    for (size_t i = 0; i < lines_.size(); ++i) {
        const DocumentItemInput& line = lines_[i];
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 2, 8, 2);
        layout->addWidget(new QLabel(QString::number(i + 1), row));
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(line.description, row);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        texts->addWidget(title);
        auto* subtitle = new QLabel(QStringLiteral("الكمية ") + quantityText(line.quantityMilli) +
                                        QStringLiteral(" × ") + moneyText(line.unitPriceMinor),
                                    row);
        subtitle->setProperty("textStyle", "secondary");
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        // The amount of one line comes from the same function as the invoice total, called with
        // that line alone, so both follow one calculation. If it throws, the row shows zero and
        // the drawing goes on.
        int64_t amount = 0;
        try {
            amount = purchaseTotals({line}).subtotalMinor;
        } catch (const std::exception&) {
        }
        layout->addWidget(new QLabel(moneyText(amount), row));
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeLine"));
        remove->setIcon(ui::glyphIcon(ui::glyph::deleteForever, ui::color::error));
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this,
                [this, i] { removeLine(static_cast<int>(i)); });
        layout->addWidget(remove);
        auto* item = new QListWidgetItem;
        // The item does not take its height from the widget placed on it, so the height is set
        // here. At 52 pixels a row, the 230 pixel list shows four full rows (208) before it
        // scrolls.
        item->setSizeHint(QSize(0, 52));
        linesBox_->addItem(item);
        linesBox_->setItemWidget(item, row);
    }
    total_->setText(QStringLiteral("الإجمالي: ") + moneyText(totals().totalMinor));
}

// Only a partial payment needs an amount from the user. The typed text is kept when the field is
// hidden, so it is still there on switching back.
void PurchaseDialog::setPaymentMode(PurchasePayment mode) {
    mode_ = mode;
    modeControl_->setSelected(static_cast<int>(mode));
    if (auto* box = findChild<QWidget*>(QStringLiteral("paidNowBox")))
        box->setVisible(mode == PurchasePayment::Partial);
}

void PurchaseDialog::message(const QString& text) {
    ui::SnackBar::show(this, text);
}

// product_ and the cost must be set before loadProducts, which redraws the box at its start and
// selects product_ there, even if the current list does not hold it.
void PurchaseDialog::useProduct(const LocalProduct& product, const QString& cost) {
    product_ = product;
    cost_->setText(cost);
    scan_->clear();
    loadProducts();
}

// A known product linked to the supplier becomes a line at once; one that is not linked is linked
// after a question; an unknown barcode can lead to the quick product form. A supplier is required
// first because the link is checked against it. An empty field is ignored.
void PurchaseDialog::scanBarcode() {
    const QString code = scan_->text().trimmed();
    if (code.isEmpty()) return;
    if (!supplierId_) return message(QStringLiteral("اختر المورد أولًا قبل مسح المنتجات."));
    ProductRepository* products = &productsRepo_;
    const QString supplier = *supplierId_;
    struct Found {
        std::optional<LocalProduct> product;
        bool linked = false;
    };
    runAsync(
        this,
        [products, code, supplier] {
            // Both lookups are done in one piece of work, so the result function can decide
            // without a second round. linked stays false when no product was found.
            Found f;
            f.product = products->findByBarcode(code);
            if (f.product) f.linked = products->isLinkedToSupplier(f.product->id, supplier);
            return f;
        },
        [this, code, products, supplier](const Found& f) {
            if (!f.product) {
                if (ask_(QStringLiteral("باركود غير معروف"),
                         QStringLiteral("لا يوجد منتج بالباركود ") + code +
                             QStringLiteral(". هل تريد إنشاء منتج جديد؟"),
                         QStringLiteral("إنشاء منتج")))
                    quickProduct(code);
                return;
            }
            const LocalProduct product = *f.product;
            // addLine reads what useProduct sets, so the order matters. The quantity field is not
            // touched before that: with 3 typed there, the scan passes 3 to the line, and the
            // field then returns to 1. The product is captured by value because this function may
            // run after the lookup result is gone.
            auto add = [this, product] {
                useProduct(product, plainAmount(product.purchasePriceMinor));
                addLine();
            };
            if (f.linked) return add();
            if (!ask_(QStringLiteral("المنتج غير مرتبط بالمورد"),
                      product.name +
                          QStringLiteral(" موجود في النظام لكنه غير مرتبط بالمورد المحدد. هل "
                                         "تريد ربطه وإضافته؟"),
                      QStringLiteral("ربط وإضافة")))
                return;
            // The line is added only after the link has been saved; if that fails, the error is
            // shown and the invoice stays as it was.
            runAsync(
                this, [products, product, supplier] { products->linkSupplier(product, supplier); },
                add, [this](const QString& error) { message(error); });
        },
        [this](const QString& error) { message(error); });
}

// Without a given barcode the text of the scan field is offered instead. A cancelled form or a
// blank name ends it with nothing saved. Otherwise the new product is saved, read back and left
// selected with its cost filled in, so the quantity can still be set before the line is added.
void PurchaseDialog::quickProduct(const std::optional<QString>& barcodeValue) {
    const QuickProductInput start{QString(), quickProductSku(clock_->nowMillis()),
                                  barcodeValue.value_or(scan_->text()), QString(), QString()};
    const std::optional<QuickProductInput> input = quickForm_(start);
    if (!input || input->name.trimmed().isEmpty()) return;
    ProductRepository* products = &productsRepo_;
    const std::optional<QString> supplier = supplierId_;
    const QuickProductInput typed = *input;
    runAsync(
        this,
        [products, supplier, typed] {
            ProductSaveArgs args;
            args.name = typed.name;
            // The supplier of this invoice becomes the product's primary one; with none chosen it
            // is left empty.
            args.primarySupplierId = supplier;
            // "." only: a price typed with a comma is unreadable and saved as 0.
            args.purchasePriceMinor =
                typedAmount(typed.purchasePrice, AmountKind::Money, DecimalComma::Refused);
            args.salePriceMinor =
                typedAmount(typed.salePrice, AmountKind::Money, DecimalComma::Refused);
            args.sku = typed.sku;
            // A barcode of spaces only counts as none and is left unset, so no blank barcode is
            // stored.
            const bool hasBarcode = !typed.barcode.trimmed().isEmpty();
            if (hasBarcode) {
                args.barcode = typed.barcode;
                args.barcodes = QStringList{typed.barcode};
            }
            products->save(args);
            // The form needs the stored product with its id, so it is read back after the save: by
            // barcode if one was typed, otherwise by the internal code.
            return hasBarcode ? products->findByBarcode(typed.barcode)
                              : products->findBySku(typed.sku);
        },
        [this, typed](const std::optional<LocalProduct>& found) {
            // If the product is not found again, product_ becomes empty and the box shows the
            // blank row.
            product_ = found;
            cost_->setText(typed.purchasePrice);
            scan_->clear();
            loadProducts();
        },
        [this](const QString& error) { message(error); });
}

// Each pick adds one file to those already attached. A cancelled picker or a blank path changes
// nothing.
void PurchaseDialog::pickAttachment() {
    platform::Shell::instance().pickFileLater(
        this, kPurchaseAttachmentPicker, [this](const std::optional<QString>& path) {
            if (!path || path->trimmed().isEmpty()) return;
            attachments_ << path->trimmed();
            attachmentNames_->setText(attachmentNames(attachments_));
            attachmentNames_->setToolTip(attachments_.join(QLatin1Char('\n')));
        });
}

// The check comes first because the supplier is dereferenced below. The paid amount is worked out
// from the mode, the current total and the typed text. Everything the work needs is captured by
// value, so it does not read the form's fields while it runs.
void PurchaseDialog::save() {
    if (!supplierId_ || lines_.empty()) return message(QStringLiteral("اختر المورد وأضف منتجات."));
    const int64_t paid = purchasePaid(mode_, totals(), paidNow_->text());
    OperationsRepository* ops = &operations_;
    DocumentExtras extras;
    extras.attachmentPaths = attachments_;
    extras.supplierReference = reference_->text();
    submit([ops, lines = lines_, notes = notes_->text(), paid, supplier = *supplierId_,
            method = purchaseMethod(mode_), extras] {
        return ops->documents().createDocument(lines, notes, paid, supplier, method,
                                               QString(document_type::kPurchase), extras);
    });
}

// Runs as a modal dialog and gives nothing when it is cancelled. Only the internal code and the
// barcode are prefilled from start. The texts are returned as typed: checking the name and reading
// the prices are left to quickProduct.
std::optional<QuickProductInput> askQuickProduct(QWidget* parent, const QuickProductInput& start) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("quickProductDialog"));
    dialog.setWindowTitle(QStringLiteral("إنشاء منتج سريع"));
    dialog.setFixedWidth(460);
    auto* grid = new QGridLayout(&dialog);
    auto* title = new QLabel(QStringLiteral("إنشاء منتج سريع"), &dialog);
    QFont font = title->font();
    font.setPointSize(16);
    font.setBold(true);
    title->setFont(font);
    grid->addWidget(title, 0, 0, 1, 2);
    auto* name = lineEdit(QString(), QStringLiteral("quickName"), &dialog);
    auto* sku = lineEdit(QString(), QStringLiteral("quickSku"), &dialog);
    sku->setText(start.sku);
    auto* barcode = lineEdit(QString(), QStringLiteral("quickBarcode"), &dialog);
    barcode->setText(start.barcode);
    auto* purchase = lineEdit(QString(), QStringLiteral("quickPurchasePrice"), &dialog);
    auto* sale = lineEdit(QString(), QStringLiteral("quickSalePrice"), &dialog);
    grid->addWidget(labelled(QStringLiteral("اسم المنتج *"), name, &dialog), 1, 0, 1, 2);
    grid->addWidget(labelled(QStringLiteral("الكود الداخلي"), sku, &dialog), 2, 0);
    grid->addWidget(labelled(QStringLiteral("الباركود"), barcode, &dialog), 2, 1);
    grid->addWidget(labelled(QStringLiteral("سعر الشراء"), purchase, &dialog), 3, 0);
    grid->addWidget(labelled(QStringLiteral("سعر البيع"), sale, &dialog), 3, 1);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("حفظ وإضافة"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("إلغاء"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    grid->addWidget(buttons, 4, 0, 1, 2);
    name->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The values are given by position, so they must follow the order of the struct's fields:
    // name, internal code, barcode, purchase price, sale price. They are copied out here because
    // the fields are destroyed with the dialog.
    return QuickProductInput{name->text(), sku->text(), barcode->text(), purchase->text(),
                             sale->text()};
}

}  // namespace tavro::documents
