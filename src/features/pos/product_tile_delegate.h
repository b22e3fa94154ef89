#pragma once

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QStyledItemDelegate>

namespace tavro::pos {

// Draws a product tile of the grid (picture, star, SKU, name, price, stock badge) and turns a
// click into a tap on the tile or on its star. Unavailable tiles are drawn greyed and flat
// and ignore taps; their star still works.
class ProductTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static constexpr QSize kComfortable{235, 190};
    static constexpr QSize kCompact{185, 168};

    explicit ProductTileDelegate(QObject* parent = nullptr);

    void setTileSize(QSize size) { tile_ = size; }
    QSize tileSize() const { return tile_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the star of a tile drawn in `itemRect` lies.
    QRect starRect(const QRect& itemRect, Qt::LayoutDirection direction) const;

  Q_SIGNALS:
    void tapped(const QString& productId);
    void favoriteToggled(const QString& productId);

  private:
    QRect tileRect(const QRect& itemRect) const;
    QPixmap picture(const QString& path) const;

    QSize tile_ = kComfortable;
    // Pictures by path; a null pixmap remembers a missing file.
    mutable QHash<QString, QPixmap> pictures_;
};

}  // namespace tavro::pos
