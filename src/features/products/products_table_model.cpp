/*
 * Serves the filtered products of a catalogue index to a Qt view. A table row is first mapped
 * through rows_ to a catalogue row, and the product and its stock are then read from the shared
 * index. setRows() swaps the index and the row list together inside a model reset, so the two must
 * come from the same emission. data() picks its answer by role and column, using static helpers
 * for the texts and thumbnail() for the pictures. Until setRows() is called the table has no rows,
 * and product() and stockMilli() must not be used.
 */
#include "features/products/products_table_model.h"

#include "core/text/money_text.h"
#include "ui/icons.h"
#include "ui/screen_parts.h"
#include "ui/theme.h"

#include <QFileInfo>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace tavro {

using namespace ui;

namespace {

constexpr int kImageSize = 42;

// Draws the source from its top left corner through a rounded clip, so whatever exceeds 42 pixels
// to the right or below is cut off.
QPixmap rounded(const QPixmap& source) {
    QPixmap out(kImageSize, kImageSize);
    // A new pixmap has undefined content; without this fill the corners outside the clip would
    // show it.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kImageSize, kImageSize), 8, 8);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, source);
    return out;
}

QPixmap boxSquare() {
    QPixmap ground(kImageSize, kImageSize);
    ground.fill(color::primaryContainer);
    QPainter painter(&ground);
    // The offset of 10 centres the 22 pixel glyph: (42 - 22) / 2.
    glyphIcon(glyph::inventory, color::primary, 22).paint(&painter, QRect(10, 10, 22, 22));
    // Ended before rounded() reads the pixmap, so no painter is still active on it.
    painter.end();
    return rounded(ground);
}

}  // namespace

// The placeholder is drawn once and shared by every row without a picture. Drawing pixmaps needs a
// running QGuiApplication, so the model cannot be built before one exists.
ProductsTableModel::ProductsTableModel(QObject* parent)
    : QAbstractTableModel(parent), placeholder_(boxSquare()) {}

void ProductsTableModel::setRows(std::shared_ptr<const ProductCatalogIndex> index,
                                 std::vector<int> rows) {
    // Both members change between begin and end, so a view never combines new row numbers with the
    // old catalogue.
    beginResetModel();
    index_ = std::move(index);
    rows_ = std::move(rows);
    endResetModel();
}

// A row outside the table throws from at(). The reference points into the shared index, so it
// lasts until setRows() replaces that index, unless the caller holds it too.
const LocalProduct& ProductsTableModel::product(int row) const {
    return index_->catalog().at(static_cast<size_t>(rows_.at(static_cast<size_t>(row))));
}

int64_t ProductsTableModel::stockMilli(int row) const {
    return index_->stockMilli(rows_.at(static_cast<size_t>(row)));
}

int ProductsTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ProductsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString ProductsTableModel::stockText(const LocalProduct& product, int64_t stockMilli,
                                      const ProductCatalogOverview& overview) {
    // An untracked product gets this fixed text whatever stockMilli holds.
    if (!product.trackInventory) return QStringLiteral("غير مخزني");
    QString text = stockQuantityText(stockMilli, product.unitId);
    const QString unit = product.unitId ? overview.unitNames.value(*product.unitId) : QString();
    text += QLatin1Char(' ') + unit;
    return text;
}

QColor ProductsTableModel::stockColor(const LocalProduct& product, int64_t stockMilli) {
    if (!product.trackInventory) return color::success;
    // Tested before the minimum, so empty stock is not merely a warning: with a minimum of 5000,
    // stock 0 is danger, 3000 is warning and 5001 is success.
    if (stockMilli <= 0) return color::danger;
    if (stockMilli <= product.minimumStockMilli) return color::warning;
    return color::success;
}

QString ProductsTableModel::marginText(const LocalProduct& product) {
    const int64_t margin = product.salePriceMinor - product.purchasePriceMinor;
    QString text = moneyText(margin);
    // The percentage is relative to the purchase price: bought at 1000 and sold at 1500 gives
    // 50.0%. A zero purchase price would divide by zero, so only the amount is shown.
    if (product.purchasePriceMinor >= 1) {
        const double percent =
            static_cast<double>(margin) * 100.0 / static_cast<double>(product.purchasePriceMinor);
        // data() looks for this exact space and bracket to break the line; change both together.
        text += QStringLiteral(" (") + QString::number(percent, 'f', 1) + QStringLiteral("%)");
    }
    return text;
}

QString ProductsTableModel::statusText(const LocalProduct& product) {
    if (isArchived(product)) return QStringLiteral("مؤرشف");
    return product.isActive ? QStringLiteral("نشط") : QStringLiteral("متوقف");
}

QString ProductsTableModel::syncText(const QString& syncStatus) {
    if (syncStatus == QLatin1String("synced")) return QStringLiteral("متزامن");
    if (syncStatus == QLatin1String("conflict")) return QStringLiteral("تعارض");
    // Every other status reads as waiting for upload. data() compares the same two strings for the
    // badge colour.
    return QStringLiteral("بانتظار الرفع");
}

void styleCatalogHeader(QWidget* header) {
    // The header must already have a layout, as the pointer is used unchecked.
    header->layout()->setContentsMargins(24, 0, 24, 0);
    ui::styleTitleBar(header);
}

QSize FittedBadgeDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = BadgeDelegate::sizeHint(option, index);
    QFont font = option.font;
    font.setPointSize(11);
    font.setBold(true);
    // The badge's text, its inner room and the cell's padding on both sides.
    const int badge = QFontMetrics(font).horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // This adds 52 pixels to the text, so a 40 pixel text asks for at least 92. A wider hint from
    // the base class is kept.
    size.setWidth(std::max(size.width(), badge + 24 + 2 * 12 + 4));
    return size;
}

// Pictures are cached by path, and a failed load caches the placeholder, so a missing file is not
// looked up again while its entry remains.
QPixmap ProductsTableModel::thumbnail(const LocalProduct& product) const {
    if (!product.imagePath || product.imagePath->isEmpty()) return placeholder_;
    const QString& path = *product.imagePath;
    // A copy is returned, since a later insert may evict and delete the cached pixmap.
    if (QPixmap* cached = images_.object(path)) return *cached;
    QPixmap loaded;
    if (QFileInfo::exists(path) && loaded.load(path)) {
        // Expanding fills the square on both sides: a 100x50 picture becomes 84x42, and rounded()
        // keeps its left 42 pixels.
        loaded = loaded.scaled(kImageSize, kImageSize, Qt::KeepAspectRatioByExpanding,
                               Qt::SmoothTransformation);
        loaded = rounded(loaded);
    } else {
        loaded = placeholder_;
    }
    // The cache takes ownership of the new pixmap, so the local copy is what gets returned.
    images_.insert(path, new QPixmap(loaded));
    return loaded;
}

QVariant ProductsTableModel::data(const QModelIndex& index, int role) const {
    // The row check keeps product() from throwing and from using an index that is not yet set.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const LocalProduct& p = product(index.row());
    const ProductCatalogOverview& overview = index_->overview();
    // Answered before the column is looked at, so any cell of a row gives the product's id.
    if (role == IdRole) return p.id;
    const int column = index.column();
    if (column == ImageColumn) {
        if (role == Qt::DecorationRole) return thumbnail(p);
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (column) {
            case NameColumn:
                return p.name + QLatin1Char('\n') + p.sku + QStringLiteral(" • ") +
                       (p.barcode ? *p.barcode : QStringLiteral("دون باركود"));
            case CategoryColumn: {
                const QString name =
                    p.categoryId ? overview.categoryNames.value(*p.categoryId) : QString();
                return name.isEmpty() ? QStringLiteral("عام") : name;
            }
            case SupplierColumn: {
                // A missing key yields an empty string at either lookup, so a supplier without a
                // known name ends in the fallback text.
                const QString supplierId = overview.primarySupplierByProduct.value(p.id);
                const QString name = overview.supplierNames.value(supplierId);
                return name.isEmpty() ? QStringLiteral("غير محدد") : name;
            }
            case StockColumn:
                return stockText(p, stockMilli(index.row()), overview);
            case PurchaseColumn:
                return moneyText(p.purchasePriceMinor);
            case SaleColumn:
                return moneyText(p.salePriceMinor);
            case MarginColumn:
                // The percentage under the amount: the column stays narrow.
                return marginText(p).replace(QStringLiteral(" ("), QStringLiteral("\n("));
            case StatusColumn:
                return statusText(p);
            case SyncColumn:
                return syncText(p.syncStatus);
            default:
                return {};
        }
    }
    if (role == Qt::EditRole) {
        // Raw minor units rather than formatted text, for the two price columns only.
        if (column == PurchaseColumn) return qlonglong(p.purchasePriceMinor);
        if (column == SaleColumn) return qlonglong(p.salePriceMinor);
        return {};
    }
    if (role == ColorRole) {
        if (column == StockColumn) return stockColor(p, stockMilli(index.row()));
        if (column == StatusColumn) {
            if (isArchived(p)) return color::danger;
            return p.isActive ? color::success : color::onSurfaceVariant;
        }
        if (column == SyncColumn) {
            if (p.syncStatus == QLatin1String("synced")) return color::success;
            if (p.syncStatus == QLatin1String("conflict")) return color::danger;
            return color::warning;
        }
        return {};
    }
    if (role == Qt::ForegroundRole && column == MarginColumn) {
        // A margin of exactly zero takes the success colour.
        return p.salePriceMinor - p.purchasePriceMinor < 0 ? color::danger : color::success;
    }
    if (role == Qt::FontRole && column == SaleColumn) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::ToolTipRole && column == NameColumn) return p.name;
    return {};
}

QVariant ProductsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The titles follow the order of the Column enum and must be changed with it.
    static const QStringList titles{
        QStringLiteral("الصورة"),   QStringLiteral("الرمز والمنتج"), QStringLiteral("التصنيف"),
        QStringLiteral("المورد"),   QStringLiteral("المخزون"),       QStringLiteral("شراء"),
        QStringLiteral("بيع"),      QStringLiteral("الربح"),         QStringLiteral("الحالة"),
        QStringLiteral("المزامنة"), QStringLiteral("الإجراءات")};
    return titles.value(section);
}

}  // namespace tavro
