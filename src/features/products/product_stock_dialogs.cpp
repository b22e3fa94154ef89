/*
 * Turns a product and its stock movements into display texts and shows them in three modal-style
 * dialogs: details, movement history and stock count. The text functions take plain values and
 * touch no widget, so the dialogs only lay out what they are given. For the history, a list model
 * asks those functions for each row's texts by role, and a delegate paints the results without a
 * widget per row. None of the dialogs writes to the database: the details dialog emits a signal
 * for editing, and the count dialog keeps the typed texts in its two fields.
 */
#include "features/products/product_stock_dialogs.h"

#include "core/text/labels.h"
#include "core/text/money_text.h"
#include "core/text/quantity_text.h"
#include "core/text/typed_amount.h"
#include "features/products/products_page_rows.h"
#include "ui/busy_button.h"
#include "ui/card.h"
#include "ui/icon_button.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QAbstractListModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tavro {

using namespace ui;

namespace product_stock {

QString movementName(const QString& movementType) {
    return label::text(label::stockMovementTypes(), movementType);
}

QString movementLine(const LocalStockMovement& movement) {
    // The stored instant is converted to local time before formatting, otherwise the text would
    // show the zone it was stored in. The source type is appended as stored, without a label
    // look-up.
    return movement.occurredAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) +
           QStringLiteral(" • ") + movement.sourceType;
}

QString movementQuantity(int64_t quantityMilli) {
    // Only the plus is added here; the sign of a negative quantity is left to quantityText. Zero
    // gets a plus, matching the model's direction role, which also counts 0 as stock in.
    return (quantityMilli >= 0 ? QStringLiteral("+") : QString()) + quantityText(quantityMilli);
}

int64_t countedQuantity(const QString& typed) {
    return typedAmount(typed, AmountKind::Quantity, DecimalComma::Accepted);
}

// Adds signed quantities, so order does not matter and an empty list gives 0. The result is a
// stock level only when the whole history is passed: +5000 and -2000 in the main warehouse with
// +1000 elsewhere give 3000.
int64_t mainWarehouseStock(const std::vector<LocalStockMovement>& movements) {
    int64_t sum = 0;
    for (const auto& m : movements)
        if (m.warehouseId == QLatin1String(seeded::kMainWarehouseId)) sum += m.quantityMilli;
    return sum;
}

namespace {
// Basis points as a percentage with two decimals: 1650 is "16.50".
QString percentText(int64_t bps) {
    // Division truncates towards zero, so the whole part carries the minus only when it is not 0:
    // -1650 gives -16 and 50, "-16.50". For -50 the whole part is 0 and would lose the sign, so it
    // is put in front by hand: "-0.50". The padding to two digits makes 5 "0.05" instead of "0.5".
    const int64_t whole = bps / 100;
    const int64_t cents = std::abs(bps % 100);
    return (bps < 0 && whole == 0 ? QStringLiteral("-") : QString()) + QString::number(whole) +
           QLatin1Char('.') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
}
}  // namespace

// The order of the entries is the order on screen, and the details dialog also names its cells by
// position, so inserting an entry shifts the names of those after it.
std::vector<DetailItem> detailItems(const LocalProduct& product, int64_t stockMilli,
                                    const QStringList& barcodes,
                                    const std::optional<QString>& primarySupplierId,
                                    const ProductCatalogOverview& overview) {
    const auto lookUp = [](const QMap<QString, QString>& names, const std::optional<QString>& id,
                           const QString& fallback) {
        // A missing id and an id absent from the map end in the same fallback. The second case is
        // normal: catalogOverview leaves out inactive categories and deleted suppliers while a
        // product may still refer to them.
        if (!id || !names.contains(*id)) return fallback;
        return names.value(*id);
    };
    // The margin is an amount and not a percentage: a sale price of 1500 and a purchase price of
    // 1200 give 300 minor units, and selling below cost gives a negative amount. The stock passed
    // in is ignored for a product that does not track inventory.
    return {
        {QStringLiteral("الرمز"), product.sku},
        {QStringLiteral("التصنيف"),
         lookUp(overview.categoryNames, product.categoryId, QStringLiteral("عام"))},
        {QStringLiteral("الوحدة"), lookUp(overview.unitNames, product.unitId, QStringLiteral("—"))},
        {QStringLiteral("المورد"),
         lookUp(overview.supplierNames, primarySupplierId, QStringLiteral("غير محدد"))},
        {QStringLiteral("سعر الشراء"), moneyText(product.purchasePriceMinor)},
        {QStringLiteral("سعر البيع"), moneyText(product.salePriceMinor)},
        {QStringLiteral("هامش الربح"),
         moneyText(product.salePriceMinor - product.purchasePriceMinor)},
        {QStringLiteral("الرصيد"), product.trackInventory
                                       ? stockQuantityText(stockMilli, product.unitId)
                                       : QStringLiteral("غير مخزني")},
        {QStringLiteral("حد إعادة الطلب"), quantityText(product.minimumStockMilli)},
        {QStringLiteral("الضريبة"), percentText(product.taxRateBps) + QLatin1Char('%')},
        {QStringLiteral("الباركودات"),
         barcodes.isEmpty() ? QStringLiteral("لا يوجد") : barcodes.join(QStringLiteral("، "))},
        {QStringLiteral("الحالة"),
         product.isActive ? QStringLiteral("نشط") : QStringLiteral("متوقف")},
    };
}

}  // namespace product_stock

namespace {

// Arrows of the icon font: down and inward for stock in, up and outward for stock out.
constexpr char16_t kArrowIn = 0xe0b5;
constexpr char16_t kArrowOut = 0xe0b2;

// The labels and the button belong to the dialog at once, but the row itself has no parent until
// the caller adds it to a layout, which then owns it.
QHBoxLayout* titleRow(QDialog* dialog, const QString& title, const QPixmap& image) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Without an image no label is made, so the title starts at the edge instead of after an empty
    // gap.
    if (!image.isNull()) {
        auto* picture = new QLabel(dialog);
        picture->setPixmap(image);
        row->addWidget(picture);
    }
    auto* name = new QLabel(title, dialog);
    name->setProperty("textStyle", "title");
    name->setWordWrap(true);
    // The stretch gives the title all the free width, and wrapping lets a long product name grow
    // downwards while the close button stays in view.
    row->addWidget(name, 1);
    auto* close = new IconButton(glyph::close, QStringLiteral("إغلاق"), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(close, &QAbstractButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    return row;
}

// The stretch comes first and pushes the buttons to the end of the row. The row is returned so
// that a dialog can append its own button after the close button, as the details dialog does.
QHBoxLayout* buttonRow(QDialog* dialog) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("إغلاق"), dialog);
    close->setObjectName(QStringLiteral("closeDialogButton"));
    close->setProperty("variant", "text");
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(close);
    return row;
}

// The history's rows, painted by HistoryDelegate: a long history costs no widgets.
class HistoryModel : public QAbstractListModel {
  public:
    // Takes over a snapshot of the movements in the order given. Nothing changes it later, so the
    // model needs no reset or insert signals.
    explicit HistoryModel(std::vector<LocalStockMovement> movements, QObject* parent)
        : QAbstractListModel(parent), movements_(std::move(movements)) {}
    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat: a valid parent is an entry, and entries have no children.
        return parent.isValid() ? 0 : int(movements_.size());
    }
    // The delegate reads everything through these roles: the title, the line below it, the signed
    // quantity and whether it is stock in. The second line sits under the tooltip role, so
    // hovering over an entry shows it in full as well.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const LocalStockMovement& m = movements_[size_t(index.row())];
        switch (role) {
            case Qt::DisplayRole:
                return product_stock::movementName(m.movementType);
            case Qt::ToolTipRole:
                return product_stock::movementLine(m);
            case Qt::UserRole:
                return product_stock::movementQuantity(m.quantityMilli);
            case Qt::UserRole + 1:
                return m.quantityMilli >= 0;
            default:
                return {};
        }
    }

  private:
    std::vector<LocalStockMovement> movements_;
};

// Paints an entry entirely by itself, without calling the base class, so no selection or focus
// background appears.
class HistoryDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // The height is the same for every entry, which the list's uniform item sizes depend on.
        // The width is only a hint, since painting works from the rectangle it receives.
        return {200, 60};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The painter is shared by the entries, so its pen, brush and font must be put back at the
        // end or they would carry over to the next one.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool in = index.data(Qt::UserRole + 1).toBool();
        const QColor tone = in ? color::success : color::danger;
        const bool rtl = option.direction == Qt::RightToLeft;
        // The contents are inset by 12 on both sides, while the divider uses the full rectangle
        // and so spans the whole width.
        QRect r = option.rect.adjusted(12, 0, -12, 0);
        // The mark at the reading start.
        const QRect mark(rtl ? r.right() - 36 : r.left(), r.center().y() - 18, 36, 36);
        QColor ground = tone;
        ground.setAlphaF(0.12);
        p->setPen(Qt::NoPen);
        p->setBrush(ground);
        p->drawEllipse(mark);
        // The disc was filled without a pen so that it has no outline; the arrow needs the full
        // tone set again.
        p->setPen(tone);
        p->setFont(iconFont(20));
        p->drawText(mark, Qt::AlignCenter | Qt::TextForceLeftToRight,
                    glyphText(in ? kArrowIn : kArrowOut));
        // The quantity at the reading end, left to right.
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        const QString quantity = index.data(Qt::UserRole).toString();
        // Measured with the bold font it is drawn in, because the plain font could give too narrow
        // a box. The title's space is derived from this width too.
        const int qWidth = QFontMetrics(bold).horizontalAdvance(quantity) + 8;
        const QRect qBox(rtl ? r.left() : r.right() - qWidth, r.top(), qWidth, r.height());
        p->drawText(
            qBox,
            Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::TextForceLeftToRight,
            quantity);
        // Title and line between them.
        QRect text = r.adjusted(rtl ? qWidth + 8 : 48, 8, rtl ? -48 : -(qWidth + 8), -8);
        // Left and right are already chosen for the reading direction here. Without the absolute
        // flag Qt would mirror them again in a right-to-left layout and put the text on the wrong
        // side.
        const int align =
            Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
        p->setPen(color::onSurface);
        // The title takes the upper half and the date line the lower: an entry 60 high, less 8
        // above and below, leaves 44, so 22 for each.
        p->drawText(text.adjusted(0, 0, 0, -text.height() / 2), align,
                    index.data(Qt::DisplayRole).toString());
        QFont small = option.font;
        small.setPointSizeF(option.font.pointSizeF() * 0.9);
        p->setFont(small);
        p->setPen(color::onSurfaceVariant);
        // Date, time and source read left to right, as written.
        p->drawText(text.adjusted(0, text.height() / 2, 0, 0), align | Qt::TextForceLeftToRight,
                    index.data(Qt::ToolTipRole).toString());
        // The thin divider under every entry but the last.
        if (index.row() + 1 < index.model()->rowCount()) {
            p->setPen(color::divider);
            p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        }
        p->restore();
    }
};

}  // namespace

ProductDetailsDialog::ProductDetailsDialog(const LocalProduct& product, const QPixmap& image,
                                           const std::vector<product_stock::DetailItem>& items,
                                           QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("productDetails"));
    setWindowTitle(QStringLiteral("تفاصيل المنتج"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    column->addLayout(titleRow(this, product.name, image));

    auto* content = new QWidget(this);
    content->setFixedWidth(620);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    constexpr int kPerRow = 3;
    // Cells fill row by row: index 4 lands in row 1, column 1, and twelve entries make four rows.
    for (int i = 0; i < int(items.size()); ++i) {
        auto* cell = new QWidget(content);
        cell->setObjectName(QStringLiteral("info%1").arg(i));
        auto* cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(2);
        auto* label = new QLabel(items[size_t(i)].label, cell);
        label->setProperty("textStyle", "secondary");
        auto* value = new QLabel(items[size_t(i)].value, cell);
        value->setObjectName(QStringLiteral("infoValue"));
        value->setWordWrap(true);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        // At most two lines.
        value->setMaximumHeight(QFontMetrics(bold).lineSpacing() * 2 + 2);
        // The height limit can cut off a long value, such as many barcodes, so the tooltip carries
        // the full text.
        value->setToolTip(items[size_t(i)].value);
        cellColumn->addWidget(label);
        cellColumn->addWidget(value);
        grid->addWidget(cell, i / kPerRow, i % kPerRow);
    }
    for (int c = 0; c < kPerRow; ++c) grid->setColumnStretch(c, 1);
    column->addWidget(content);

    auto* buttons = buttonRow(this);
    auto* edit = new QPushButton(QStringLiteral("تعديل المنتج"), this);
    edit->setObjectName(QStringLiteral("editProductButton"));
    edit->setIcon(glyphIcon(glyph::edit, color::onPrimary, 18));
    // Passes the click on as a signal and leaves the dialog open.
    connect(edit, &QPushButton::clicked, this, &ProductDetailsDialog::editRequested);
    buttons->addWidget(edit);
    column->addLayout(buttons);
}

StockHistoryDialog::StockHistoryDialog(const LocalProduct& product,
                                       std::vector<LocalStockMovement> movements, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("stockHistory"));
    const QString title = QStringLiteral("سجل حركة ") + product.name;
    setWindowTitle(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addLayout(titleRow(this, title, {}));
    // Either branch sets this, and both get the same fixed size below, so the dialog is equally
    // large with and without movements.
    QWidget* content;
    if (movements.empty()) {
        auto* empty = new QLabel(QStringLiteral("لا توجد حركات مخزون لهذا المنتج."), this);
        empty->setObjectName(QStringLiteral("noMovements"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty("textStyle", "secondary");
        content = empty;
    } else {
        auto* list = new QListView(this);
        list->setObjectName(QStringLiteral("movementList"));
        // The view does not take ownership of its model or its delegate, so both are made children
        // of the list and go with it. The movements are moved out here and must not be read
        // afterwards.
        list->setModel(new HistoryModel(std::move(movements), list));
        list->setItemDelegate(new HistoryDelegate(list));
        // Lets the view measure one entry instead of all of them, which keeps a long history quick
        // to lay out.
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFrameShape(QFrame::NoFrame);
        content = list;
    }
    content->setFixedSize(720, 430);
    column->addWidget(content);
    column->addLayout(buttonRow(this));
}

StockAdjustDialog::StockAdjustDialog(const LocalProduct& product, int64_t prefillMilli,
                                     QWidget* parent)
    : FormDialog(QStringLiteral("تسوية مخزون ") + product.name, glyph::inventory, parent) {
    setObjectName(QStringLiteral("stockAdjust"));
    setBodyWidth(400);
    // The field starts with the quantity in units, as text, while the prefill is in thousandths;
    // countedQuantity turns the edited text back into thousandths.
    quantity_ = addField(QStringLiteral("الكمية الفعلية"), QStringLiteral("actualQuantity"),
                         quantityText(prefillMilli));
    // This hint only guides an on-screen keyboard and does not restrict what is typed, so the text
    // may still be something other than a number.
    quantity_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    reason_ = addField(QStringLiteral("سبب التسوية *"), QStringLiteral("adjustReason"));
    setSaveText(QStringLiteral("حفظ التسوية"), glyph::save);
}

}  // namespace tavro
