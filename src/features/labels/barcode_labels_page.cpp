/*
 * Lets the user pick products, set copies and label options, see a preview, and print the labels
 * or save them as PDF. Each choice is stored in a member first and then passes through redraw,
 * which repaints from the held state and starts a new read of the active products. A finished read
 * replaces the catalog if the products differ, and the catalog's search yields the rows the table
 * model shows. Making the sheet runs as a separate asynchronous job on the choices held when it
 * starts. Flags tell whether a first read has arrived, whether a read is running, and whether a
 * sheet is being made.
 */
#include "features/labels/barcode_labels_page.h"

#include "features/labels/label_check_delegate.h"
#include "features/labels/label_counter_delegate.h"
#include "features/labels/label_preview.h"
#include "features/labels/label_products_model.h"
#include "features/operations/operations_repository.h"
#include "features/operations/trade/document_reads.h"
#include "ui/busy_button.h"
#include "ui/card.h"
#include "ui/icons.h"
#include "ui/paged_table.h"
#include "ui/screen_parts.h"
#include "ui/search_field.h"
#include "ui/snack_bar.h"
#include "ui/switch_button.h"
#include "ui/theme.h"
#include "ui/two_line_delegate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavro::labels {

namespace {

// The product's name over its subtitle, on the row's ground.
class TitleDelegate : public ui::TwoLineDelegate {
  public:
    using ui::TwoLineDelegate::TwoLineDelegate;
    // The ground goes first because the base class then draws the two lines of text over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        paintRowGround(painter, option, index);
        ui::TwoLineDelegate::paint(painter, option, index);
    }
};

}  // namespace

BarcodeLabelsPage::BarcodeLabelsPage(OperationsRepository& operations, QWidget* parent)
    : QWidget(parent), operations_(operations) {
    setObjectName(QStringLiteral("barcodeLabelsPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    column->addWidget(buildHeader());
    auto* body = new QHBoxLayout;
    body->setSpacing(16);
    body->addWidget(buildProductCard(), 3);
    // The narrow column scrolls on a short screen instead of making the page taller.
    auto* sideContent = new QWidget(this);
    auto* side = new QVBoxLayout(sideContent);
    side->setContentsMargins(0, 0, 0, 0);
    side->setSpacing(16);
    side->addWidget(buildSettingsCard());
    side->addWidget(buildPreviewCard(), 1);
    body->addWidget(ui::scrollColumn(sideContent, this), 2);
    column->addLayout(body, 1);
    // The builders above must have run by now: refresh writes to widgets from the header, product
    // and preview cards. The table stays busy until the first read answers or fails.
    table_->setBusy(true);
    refresh();
    reload();
}

QWidget* BarcodeLabelsPage::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(ui::iconDisc(ui::glyph::qrCode, ui::color::primary, 40, header));
    auto* title = new QLabel(QStringLiteral("طباعة ملصقات الباركود"), header);
    title->setProperty("textStyle", "title");
    row->addWidget(title);
    row->addStretch(1);
    clear_ =
        ui::textButton(QStringLiteral("مسح القائمة"), QStringLiteral("clearListButton"), header);
    connect(clear_, &QPushButton::clicked, this, &BarcodeLabelsPage::clearList);
    row->addWidget(clear_);
    save_ = new QPushButton(ui::glyphIcon(ui::glyph::download, ui::color::primary, 18),
                            QStringLiteral("حفظ PDF"), header);
    save_->setObjectName(QStringLiteral("savePdfButton"));
    save_->setProperty("variant", "outlined");
    connect(save_, &QPushButton::clicked, this, [this] { generate(false); });
    row->addWidget(save_);
    // Made without text because refresh writes the caption with the current label count, and does
    // so before the constructor ends.
    print_ = new ui::BusyButton(QString(), ui::glyph::print, header);
    print_->setObjectName(QStringLiteral("printButton"));
    connect(print_, &QPushButton::clicked, this, [this] { generate(true); });
    row->addWidget(print_);
    return header;
}

QWidget* BarcodeLabelsPage::buildProductCard() {
    auto* card = new ui::Card(this);
    card->setObjectName(QStringLiteral("productCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);
    searchField_ =
        new ui::SearchField(QStringLiteral("ابحث باسم المنتج أو الرمز أو الباركود..."), card);
    searchField_->setObjectName(QStringLiteral("labelSearch"));
    // Every key, as typed: the filter runs at once on the list held.
    connect(searchField_, &QLineEdit::textChanged, this, &BarcodeLabelsPage::setSearch);
    column->addWidget(searchField_);

    auto* strip = new QHBoxLayout;
    listedCount_ = new QLabel(card);
    listedCount_->setObjectName(QStringLiteral("listedCount"));
    listedCount_->setProperty("textStyle", "secondary");
    chosenCount_ = new QLabel(card);
    chosenCount_->setObjectName(QStringLiteral("chosenCount"));
    chosenCount_->setProperty("textStyle", "secondary");
    strip->addWidget(listedCount_);
    strip->addStretch(1);
    strip->addWidget(chosenCount_);
    column->addLayout(strip);

    model_ = new LabelProductsModel(list_, this);
    // Ticking a row goes the same way as the counter's add button, so the product also becomes the
    // previewed one. Unticking is a copy count of 0 and leaves the preview alone.
    connect(model_, &LabelProductsModel::checkToggled, this,
            [this](const QString& id, bool checked) {
                if (checked) {
                    choose(id);
                } else {
                    setCopies(id, 0);
                }
            });
    table_ = new ui::PagedTable(card);
    table_->setObjectName(QStringLiteral("labelProducts"));
    table_->setModel(model_);
    table_->setIdRole(LabelProductsModel::IdRole);
    table_->setSelectionEnabled(false);
    table_->setPageSizes({50, 100, 200}, 50);
    table_->setEmptyText(QStringLiteral("لا توجد منتجات مطابقة."));
    QTableView* view = table_->view();
    view->horizontalHeader()->hide();
    // The view does not own its delegates, so each one gets the view as parent and is deleted with
    // it.
    view->setItemDelegateForColumn(LabelProductsModel::Product,
                                   new TitleDelegate(LabelProductsModel::SubtitleRole, view));
    view->setItemDelegateForColumn(LabelProductsModel::Check, new LabelCheckDelegate(view));
    auto* counter = new LabelCounterDelegate(LabelProductsModel::CopiesRole, view);
    view->setItemDelegateForColumn(LabelProductsModel::Copies, counter);
    view->horizontalHeader()->setSectionResizeMode(LabelProductsModel::Check,
                                                   QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(LabelProductsModel::Product,
                                                   QHeaderView::Stretch);
    view->horizontalHeader()->setSectionResizeMode(LabelProductsModel::Copies, QHeaderView::Fixed);
    view->horizontalHeader()->resizeSection(LabelProductsModel::Copies, 130);
    view->verticalHeader()->setDefaultSectionSize(56);
    // Makes Qt repaint the viewport as the pointer enters and leaves, and send it hover events.
    view->viewport()->setAttribute(Qt::WA_Hover);
    // The delegate reports an index of the view, which shows one page at a time, so it is mapped
    // to the source row before the id is read. From there on the product is known by id and not by
    // row, as rows shift with the search and with each new catalog.
    connect(counter, &LabelCounterDelegate::addPressed, this, [this](const QModelIndex& index) {
        choose(table_->sourceIndex(index).data(LabelProductsModel::IdRole).toString());
    });
    connect(counter, &LabelCounterDelegate::countRequested, this,
            [this](const QModelIndex& index, int count) {
                setCopies(table_->sourceIndex(index).data(LabelProductsModel::IdRole).toString(),
                          count);
            });
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // Clicks in the check and counter columns are left out here; those columns report through
        // their own signals.
        if (index.column() == LabelProductsModel::Product)
            setPreview(table_->sourceIndex(index).data(LabelProductsModel::IdRole).toString());
    });
    column->addWidget(table_, 1);
    return card;
}

QWidget* BarcodeLabelsPage::buildSettingsCard() {
    auto* card = new ui::Card(this);
    card->setObjectName(QStringLiteral("settingsCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(ui::sectionHeading(QStringLiteral("إعدادات الملصق"), card));

    auto addChoice = [&](const QString& caption, const QString& name) {
        auto* label = new QLabel(caption, card);
        label->setProperty("textStyle", "fieldLabel");
        column->addWidget(label);
        auto* box = new QComboBox(card);
        box->setObjectName(name);
        column->addWidget(box);
        return box;
    };
    size_ = addChoice(QStringLiteral("حجم الملصق"), QStringLiteral("labelSize"));
    for (const auto& choice : labelSizes()) size_->addItem(choice.entry, choice.key);
    // A key missing from the list gives -1, which leaves the box with nothing selected. The
    // activated signal fires for the user's choice and not for this call, so no redraw happens
    // while the preview card is still to be built.
    size_->setCurrentIndex(size_->findData(sizeKey_));
    connect(size_, &QComboBox::activated, this, [this](int index) {
        sizeKey_ = size_->itemData(index).toString();
        redraw();
    });
    modeBox_ = addChoice(QStringLiteral("نوع الطباعة"), QStringLiteral("printMode"));
    modeBox_->addItem(QStringLiteral("طابعة ملصقات حرارية"), kThermal);
    modeBox_->addItem(QStringLiteral("ورقة A4 متعددة الملصقات"), kA4);
    connect(modeBox_, &QComboBox::activated, this, [this](int index) {
        mode_ = modeBox_->itemData(index).toString();
        redraw();
    });

    // The pointer to member lets one handler serve all four switches: it names the option to read
    // now and to write later. The handler captures it by value because it outlives this call,
    // while the outer lambda may use references since it runs only during the build.
    auto addSwitch = [&](const QString& label, const QString& name, bool LabelOptions::*field) {
        ui::SwitchButton* toggle = ui::addSwitchRow(column, label, name, card);
        // Set before the signal is connected; otherwise an option that starts on would call redraw
        // before the preview card's widgets exist.
        toggle->setChecked(options_.*field);
        connect(toggle, &QAbstractButton::toggled, this, [this, field](bool on) {
            options_.*field = on;
            redraw();
        });
    };
    addSwitch(QStringLiteral("إظهار سعر البيع"), QStringLiteral("showSalePrice"),
              &LabelOptions::showSalePrice);
    addSwitch(QStringLiteral("إظهار رمز المنتج"), QStringLiteral("showProductCode"),
              &LabelOptions::showProductCode);
    addSwitch(QStringLiteral("إظهار اسم المنشأة"), QStringLiteral("showEstablishmentName"),
              &LabelOptions::showEstablishmentName);
    addSwitch(QStringLiteral("إضافة QR"), QStringLiteral("addQr"), &LabelOptions::addQr);
    return card;
}

QWidget* BarcodeLabelsPage::buildPreviewCard() {
    auto* card = new ui::Card(this);
    card->setObjectName(QStringLiteral("previewCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(ui::sectionHeading(QStringLiteral("معاينة تقريبية"), card));
    // The text page must be added first: refresh returns to it by index 0 when there is no product
    // to preview.
    previewStack_ = new QStackedWidget(card);
    previewStack_->setFixedHeight(230);
    auto* none = new QLabel(QStringLiteral("اختر منتجًا للمعاينة."), previewStack_);
    none->setObjectName(QStringLiteral("noPreview"));
    none->setAlignment(Qt::AlignCenter);
    none->setProperty("textStyle", "secondary");
    previewStack_->addWidget(none);
    preview_ = new LabelPreview(previewStack_);
    previewStack_->addWidget(preview_);
    column->addWidget(previewStack_);
    column->addStretch(1);
    auto* totalRow = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("إجمالي الملصقات"), card);
    totalRow->addWidget(caption);
    totalRow->addStretch(1);
    total_ = new QLabel(card);
    total_->setObjectName(QStringLiteral("totalLabels"));
    QFont big = total_->font();
    big.setPixelSize(28);
    big.setBold(true);
    total_->setFont(big);
    total_->setStyleSheet(QStringLiteral("color: %1;").arg(ui::color::primary.name()));
    totalRow->addWidget(total_);
    column->addLayout(totalRow);
    return card;
}

// Filtering happens inside refresh, which notices that this text differs from the one the rows
// were last built for. Text typed before the first read is kept and used when the products arrive.
void BarcodeLabelsPage::setSearch(const QString& text) {
    search_ = text;
    redraw();
}

// No redraw of its own: setPreview ends in one, even if the id is not in the catalog, so the list
// change is shown either way.
void BarcodeLabelsPage::choose(const QString& productId) {
    list_.add(productId);
    setPreview(productId);
}

void BarcodeLabelsPage::setCopies(const QString& productId, int count) {
    list_.setCopies(productId, count);
    redraw();
}

// An id the catalog does not hold leaves the former preview in place. The product is copied
// because the pointer leads into a catalog that a later read may replace.
void BarcodeLabelsPage::setPreview(const QString& productId) {
    if (const LocalProduct* product = heldProduct(productId)) previewProduct_ = *product;
    redraw();
}

// The preview stays: it does not depend on the product being in the list.
void BarcodeLabelsPage::clearList() {
    list_.clear();
    redraw();
}

// Refresh comes first so the change shows at once from what is held, without waiting for the read
// that reload starts.
void BarcodeLabelsPage::redraw() {
    refresh();
    reload();
}

// Writes the held state to the widgets and starts no read, so productsArrived can end with it.
// Calling redraw there instead would start another read after each answer, without end.
void BarcodeLabelsPage::refresh() {
    const int total = list_.totalLabels();
    clear_->setVisible(!list_.empty());
    print_->setText(QStringLiteral("طباعة ") + QString::number(total) + QStringLiteral(" ملصق"));
    print_->setBusy(busy_);
    print_->setEnabled(total > 0 && !busy_);
    save_->setEnabled(total > 0 && !busy_);
    chosenCount_->setText(QString::number(list_.productCount()) + QStringLiteral(" منتج محدد • ") +
                          QString::number(total) + QStringLiteral(" ملصق"));
    total_->setText(QString::number(total));
    if (previewProduct_) {
        preview_->show(*previewProduct_, options_, parseLabelSize(sizeKey_));
        previewStack_->setCurrentWidget(preview_);
    } else {
        previewStack_->setCurrentIndex(0);
    }
    // The loaded_ test matters because showRows uses the catalog, which is null until the first
    // read arrives. A new search replaces the rows and goes back to the first page, as the old
    // page number may not exist in a shorter result. Otherwise the rows stay and just the preview
    // mark and the list's state are renewed, so changing copies on the third page keeps the user
    // there.
    if (loaded_ && shownSearch_ != search_) {
        showRows();
        table_->setPageIndex(0);
    } else {
        model_->setPreviewId(previewProduct_ ? previewProduct_->id : QString());
        model_->listChanged();
    }
}

// Recording the search first is what makes the next refresh see the rows as current and take its
// lighter branch.
void BarcodeLabelsPage::showRows() {
    shownSearch_ = search_;
    std::vector<int> rows = catalog_->search(search_);
    // The count must be read before the rows are moved into the model below. The rows are numbers
    // that refer to this catalog, so the two are handed over together.
    listedCount_->setText(QString::number(rows.size()) + QStringLiteral(" منتج"));
    model_->setPreviewId(previewProduct_ ? previewProduct_->id : QString());
    model_->setRows(catalog_, std::move(rows));
}

void BarcodeLabelsPage::reload() {
    // One read at a time: a redraw during a read asks for one more once it has answered.
    if (reading_) {
        readAgain_ = true;
        return;
    }
    reading_ = true;
    // The job captures the repository's address and not the page, so it touches none of the page's
    // members while it runs.
    OperationsRepository* operations = &operations_;
    runAsync(
        this, [operations] { return operations->documentReads().getActiveProducts(); },
        [this](std::vector<LocalProduct> products) {
            // Cleared before the possible reload below, which would otherwise just set readAgain_
            // and return. The exchange reads and resets that flag in one step: three redraws
            // during a read lead to one further read, not three.
            reading_ = false;
            productsArrived(std::move(products));
            if (std::exchange(readAgain_, false)) reload();
        },
        [this](const QString& error) {
            reading_ = false;
            table_->setBusy(false);
            table_->showFailure(QStringLiteral("تعذر تحميل المنتجات: ") + error);
            if (std::exchange(readAgain_, false)) reload();
        });
}

void BarcodeLabelsPage::productsArrived(std::vector<LocalProduct> products) {
    table_->setBusy(false);
    table_->clearFailure();
    // The catalog is tested first as it is null before the first read. Redraws read the products
    // often, and an equal answer keeps the present catalog and rows, so the table is not rebuilt
    // for nothing.
    const bool same = catalog_ && catalog_->products() == products;
    // A new catalog is made instead of changing the old one, so a holder of the former pointer
    // keeps products that still match its row numbers.
    if (!same) catalog_ = std::make_shared<const LabelCatalog>(std::move(products));
    // The first product fills an empty preview; one already set is not replaced. An empty answer
    // leaves the text page showing.
    if (!previewProduct_ && !catalog_->products().empty())
        previewProduct_ = catalog_->products().front();
    const bool first = !loaded_;
    loaded_ = true;
    // Rows are built with the present search_, and showRows records it, so the refresh that
    // follows does not build them again or reset the page.
    if (!same || first) showRows();
    refresh();
}

// The pointer leads into the current catalog and may dangle once productsArrived replaces it, so
// use it at once or copy the product. Null means there is no catalog yet or the id is not in it.
const LocalProduct* BarcodeLabelsPage::heldProduct(const QString& productId) const {
    if (!catalog_) return nullptr;
    for (const LocalProduct& product : catalog_->products())
        if (product.id == productId) return &product;
    return nullptr;
}

LabelRequest BarcodeLabelsPage::request(bool print) const {
    return {list_, sizeKey_, mode_, options_, print};
}

// Starts at most one sheet at a time, and none for an empty list. The flag is set before refresh
// so that both buttons are disabled while the job runs; both outcomes clear it before redraw,
// which enables them again if there are still labels.
void BarcodeLabelsPage::generate(bool print) {
    if (busy_ || list_.totalLabels() == 0) return;
    busy_ = true;
    refresh();
    OperationsRepository* operations = &operations_;
    runAsync(
        this,
        [operations, request = request(print), setup = setup_] {
            return makeLabelSheet(*operations, request, setup);
        },
        [this](const std::optional<QString>& message) {
            busy_ = false;
            // No message means there is nothing to tell the user, and the page just returns to its
            // idle state.
            if (message) ui::SnackBar::show(this, *message);
            redraw();
        },
        [this](const QString& error) {
            busy_ = false;
            ui::SnackBar::show(this, QStringLiteral("تعذر إنشاء الملصقات: ") + error);
            redraw();
        });
}

}  // namespace tavro::labels
