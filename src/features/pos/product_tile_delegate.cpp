/*
 * Paints each tile by hand from the model's roles and turns mouse releases into signals carrying
 * the product id. Positions are written once as for left-to-right reading, relative to the tile's
 * corner, and mirrored by placed for right-to-left. Painting and clicking share tileRect and
 * starRect, so the star that is seen is also the area that reacts. Loaded pictures are kept by
 * path, so repainting does not go back to the disk.
 */
#include "features/pos/product_tile_delegate.h"

#include "features/pos/product_grid_model.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tavro::pos {

using namespace ui;

namespace {

// paint and starRect both add up their offsets from these, so a change to padding, picture or star
// size moves the drawing and the click area together.
constexpr int kPadding = 12;
constexpr int kPicture = 46;
constexpr int kStar = 28;
constexpr int kRadius = 14;

// `ltr` placed inside `tile` as laid out left to right, mirrored for right to left.
QRect placed(const QRect& tile, const QRect& ltr, Qt::LayoutDirection direction) {
    if (direction == Qt::LeftToRight) return ltr.translated(tile.topLeft());
    // QRect::right() is one less than left plus width, and the two such values cancel here. In a
    // tile 235 wide at 0, a 46 wide box at 12 lands at 234 - 57 = 177 and ends at 222, again 12
    // from the edge.
    return QRect(tile.right() - ltr.right(), tile.top() + ltr.top(), ltr.width(), ltr.height());
}

QColor toneColor(BadgeTone tone) {
    switch (tone) {
        case BadgeTone::Red:
            return color::danger;
        case BadgeTone::Amber:
            return color::warning;
        case BadgeTone::Indigo:
            return color::primary;
        case BadgeTone::Grey:
            break;
    }
    return color::onSurfaceVariant;
}

// Up to two lines of `text` in `rect`, the second cut with an ellipsis.
void drawTwoLines(QPainter* painter, const QRect& rect, const QString& text,
                  Qt::LayoutDirection direction) {
    const QFontMetrics metrics(painter->font());
    // The layout serves only to find where the first line breaks; the drawing below uses the
    // painter's own font and position.
    QTextLayout layout(text, painter->font());
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(rect.width());
        lines << text.mid(first.textStart(), first.textLength()).trimmed();
        // Everything after the break goes into one string, which elidedText leaves unchanged if it
        // fits.
        const QString rest = text.mid(first.textStart() + first.textLength()).trimmed();
        if (!rest.isEmpty()) lines << metrics.elidedText(rest, Qt::ElideRight, rect.width());
    }
    layout.endLayout();
    // AlignAbsolute stops Qt from swapping left and right again under a right-to-left painter.
    const Qt::Alignment align =
        Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    for (int n = 0; n < lines.size(); ++n)
        painter->drawText(QRect(rect.left(), rect.top() + n * metrics.lineSpacing(), rect.width(),
                                metrics.lineSpacing()),
                          align | Qt::AlignVCenter, lines[n]);
}

// A rounded pill of `text` in `tone` on its light ground, at `origin` (its reading start).
QRect drawPill(QPainter* painter, const QRect& tile, int x, int y, const QString& text,
               const QColor& tone, Qt::LayoutDirection direction) {
    const QFontMetrics metrics(painter->font());
    // Measured with the painter's current font, so the caller sets the font first. The extra space
    // is 8 pixels on each side and 3 above and below.
    const QRect ltr(x, y, metrics.horizontalAdvance(text) + 16, metrics.height() + 6);
    const QRect pill = placed(tile, ltr, direction);
    QColor ground = tone;
    ground.setAlphaF(0.12);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ground);
    // A radius of half the height makes the ends full half circles.
    painter->drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter->setPen(tone);
    painter->drawText(pill, Qt::AlignCenter, text);
    return ltr;
}

}  // namespace

ProductTileDelegate::ProductTileDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize ProductTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return tile_;
}

QRect ProductTileDelegate::tileRect(const QRect& itemRect) const {
    // A cell smaller than the tile shrinks it; a larger one leaves an even gap around it, which
    // editorEvent does not treat as part of the tile.
    QRect tile(QPoint(0, 0), tile_.boundedTo(itemRect.size()));
    tile.moveCenter(itemRect.center());
    return tile;
}

QRect ProductTileDelegate::starRect(const QRect& itemRect, Qt::LayoutDirection direction) const {
    const QRect tile = tileRect(itemRect);
    // Beside the picture and centred on its height: x = 12 + 46 + 4 = 62, y = 12 + (46 - 28) / 2 =
    // 21.
    return placed(tile,
                  QRect(kPadding + kPicture + 4, kPadding + (kPicture - kStar) / 2, kStar, kStar),
                  direction);
}

QPixmap ProductTileDelegate::picture(const QString& path) const {
    if (path.isEmpty()) return {};
    auto at = pictures_.find(path);
    // Each path is tried once and its result, even a failed load, is kept as long as the delegate
    // lives.
    if (at == pictures_.end()) {
        QPixmap pixmap;
        if (QFileInfo(path).isFile() && pixmap.load(path))
            pixmap = pixmap.scaled(kPicture * 2, kPicture * 2, Qt::KeepAspectRatioByExpanding,
                                   Qt::SmoothTransformation);
        at = pictures_.insert(path, pixmap);
    }
    return *at;
}

void ProductTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Qt::LayoutDirection direction = option.direction;
    const QRect tile = tileRect(option.rect);
    const bool unavailable = index.data(ProductGridModel::UnavailableRole).toBool();
    // Excluding unavailable tiles here keeps the raised look for tiles that can be tapped.
    const bool hovered = (option.state & QStyle::State_MouseOver) && !unavailable;

    // Matches the restore at the end, so opacity, fonts and pens do not leak into the next tile.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (unavailable) painter->setOpacity(0.5);

    // The card: flat and grey when unavailable, raised a little under the pointer.
    painter->setPen(QPen(hovered ? color::primary : color::outline, 1));
    painter->setBrush(unavailable ? color::background : color::base);
    // The half-pixel inset puts the one-pixel border on pixel centres and inside the tile, keeping
    // it sharp.
    painter->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    // The picture, or a box on a light ground.
    const QRect pictureRect =
        placed(tile, QRect(kPadding, kPadding, kPicture, kPicture), direction);
    QPainterPath round;
    round.addRoundedRect(pictureRect, 10, 10);
    const QPixmap pixmap = picture(index.data(ProductGridModel::ImagePathRole).toString());
    if (!pixmap.isNull()) {
        // An inner save and restore confines the rounded clip to the picture; otherwise it would
        // cut off all later drawing.
        painter->save();
        painter->setClipPath(round);
        // Takes the middle 92 by 92: a 184 wide pixmap is read from x = 46.
        const QRect source((pixmap.width() - kPicture * 2) / 2,
                           (pixmap.height() - kPicture * 2) / 2, kPicture * 2, kPicture * 2);
        painter->drawPixmap(pictureRect, pixmap, source);
        painter->restore();
    } else {
        painter->fillPath(round, color::primaryContainer);
        painter->setFont(iconFont(24));
        painter->setPen(color::primary);
        painter->drawText(pictureRect, Qt::AlignCenter, glyphText(glyph::inventory));
    }

    // The star, then the SKU in small grey left-to-right text.
    const bool favorite = index.data(ProductGridModel::FavoriteRole).toBool();
    const QRect star = starRect(option.rect, direction);
    painter->setFont(iconFont(22));
    painter->setPen(favorite ? color::warning : color::onSurfaceVariant);
    painter->drawText(star, Qt::AlignCenter, glyphText(favorite ? glyph::star : glyph::starBorder));

    QFont small = option.font;
    small.setPixelSize(11);
    painter->setFont(small);
    painter->setPen(color::onSurfaceVariant);
    // 12 + 46 + 4 + 28 + 4 = 94, which leaves 129 pixels for the SKU in a tile 235 wide.
    const int skuStart = kPadding + kPicture + 4 + kStar + 4;
    const QRect skuRect = placed(
        tile, QRect(skuStart, kPadding, tile.width() - skuStart - kPadding, kPicture), direction);
    const QString sku = QFontMetrics(small).elidedText(
        index.data(ProductGridModel::SkuRole).toString(), Qt::ElideRight, skuRect.width());
    // The painter's direction and the embedding marks U+202A and U+202C around the text keep an
    // SKU of mixed letters, digits and dashes in its written order inside a right-to-left screen.
    painter->setLayoutDirection(Qt::LeftToRight);
    painter->drawText(skuRect,
                      Qt::AlignAbsolute | Qt::AlignVCenter |
                          (direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight),
                      QChar(0x202A) + sku + QChar(0x202C));
    painter->setLayoutDirection(direction);

    // The name on at most two lines.
    QFont name = option.font;
    name.setPixelSize(14);
    name.setBold(true);
    painter->setFont(name);
    painter->setPen(color::onSurface);
    const int nameTop = kPadding + kPicture + 8;
    // Padding is equal on both sides, so this needs no mirroring. Two lines are reserved even for
    // a short name, which keeps prices level across tiles.
    const QRect nameRect(tile.left() + kPadding, tile.top() + nameTop, tile.width() - 2 * kPadding,
                         2 * QFontMetrics(name).lineSpacing());
    drawTwoLines(painter, nameRect, index.data(Qt::DisplayRole).toString(), direction);

    // The price and the weighed tag.
    const int priceTop = nameTop + nameRect.height() + 4;
    QFont price = option.font;
    price.setPixelSize(15);
    price.setBold(true);
    painter->setFont(price);
    painter->setPen(color::primaryDark);
    const QString priceText = index.data(ProductGridModel::PriceTextRole).toString();
    const int priceWidth = QFontMetrics(price).horizontalAdvance(priceText);
    const QRect priceRect = placed(
        tile, QRect(kPadding, priceTop, priceWidth + 2, QFontMetrics(price).height()), direction);
    painter->drawText(priceRect, Qt::AlignCenter, priceText);
    if (index.data(ProductGridModel::ScaleRole).toBool()) {
        painter->setFont(small);
        // Follows the price in reading order: a price 60 wide ends its box at 74 and the tag
        // starts at 82.
        drawPill(painter, tile, kPadding + priceWidth + 10, priceTop + 1, QStringLiteral("وزني"),
                 color::success, direction);
    }

    // The stock badge at the bottom.
    QFont badge = option.font;
    badge.setPixelSize(12);
    badge.setBold(true);
    painter->setFont(badge);
    // Counted up from the tile's lower edge. The height plus 6 repeats drawPill's own height, so
    // the pill ends one padding above the edge; change both together.
    const int badgeTop = tile.height() - kPadding - QFontMetrics(badge).height() - 6;
    drawPill(painter, tile, kPadding, badgeTop,
             index.data(ProductGridModel::BadgeTextRole).toString(),
             toneColor(static_cast<BadgeTone>(index.data(ProductGridModel::BadgeToneRole).toInt())),
             direction);
    painter->restore();
}

bool ProductTileDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // Presses and double clicks on a tile are consumed without effect; only a release emits a
    // signal.
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint at = mouse->position().toPoint();
    if (!tileRect(option.rect).contains(at)) return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const QString id = index.data(ProductGridModel::ProductIdRole).toString();
        // The star lies inside the tile, so it is tested first; otherwise a click on it would
        // count as a tap. This order also lets it work on unavailable tiles.
        if (starRect(option.rect, option.direction).contains(at))
            Q_EMIT favoriteToggled(id);
        else if (!index.data(ProductGridModel::UnavailableRole).toBool())
            Q_EMIT tapped(id);
    }
    return true;
}

}  // namespace tavro::pos
