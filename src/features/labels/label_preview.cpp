/*
 * Draws the sample label straight from the product, options and size last given to it. Each
 * repaint works out everything afresh: it first adds up the heights of the parts switched on,
 * centres that block in the paper box, then moves one y position down as each part is drawn. The
 * sum and the moves have to agree, so a part added or resized must be changed in both. Nothing is
 * drawn until a product has been set.
 */
#include "features/labels/label_preview.h"

#include "core/text/money_text.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace tavro::labels {

namespace {
constexpr int kWidth = 300;
constexpr int kPadding = 12;
constexpr int kShadow = 4;
constexpr int kBars = 32;
constexpr int kBarsHeight = 45;
constexpr int kQr = 55;

QFont sized(const QFont& base, int pixels, bool bold = false) {
    QFont f = base;
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}
}  // namespace

LabelPreview::LabelPreview(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("labelPreview"));
}

// Hides the inherited QWidget::show() and doesn't make the widget visible. It stores its own
// copies, so the caller's objects may go away before the repaint.
void LabelPreview::show(const LocalProduct& product, const LabelOptions& options,
                        const LabelSizeMm& size) {
    product_ = product;
    options_ = options;
    size_ = size;
    updateGeometry();
    update();
}

// Centres the box in whatever space the widget has: at the hinted 308 × 218 a 50 × 30 label, 180
// high, starts at (4, 19).
QRect LabelPreview::labelBox() const {
    const int h = previewHeight(size_);
    return {(width() - kWidth) / 2, (height() - h) / 2, kWidth, h};
}

// Uses the greatest preview height rather than the current one, so the hint stays the same when
// the label size changes.
QSize LabelPreview::sizeHint() const {
    return {kWidth + 2 * kShadow, 210 + 2 * kShadow};
}

void LabelPreview::paintEvent(QPaintEvent*) {
    if (!product_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = labelBox();
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color::cardShadow);
    p.drawRoundedRect(box.translated(0, 2).adjusted(-1, -1, 1, 2), 6, 6);
    p.setBrush(ui::color::labelPaper);
    p.setPen(QPen(ui::color::labelEdge, 1));
    p.drawRoundedRect(box, 4, 4);

    const QString code = labelCode(*product_);
    const QRect inner = box.adjusted(kPadding, 0, -kPadding, 0);
    const QFont base = font();
    const QFont small = sized(base, 10);
    const QFont name = sized(base, 13, true);
    const QFont price = sized(base, 17, true);
    const int smallH = QFontMetrics(small).height();
    const int nameH = QFontMetrics(name).height();
    const int priceH = QFontMetrics(price).height();
    // The bars with their text and the QR mark share a row, and the taller of them sets its
    // height.
    const int symbolsH = std::max(kBarsHeight + 2 + smallH, options_.addQr ? kQr : 0);
    const bool ends = options_.showProductCode || options_.showSalePrice;
    // The fixed 4s are the gaps below the name and above the last row; the second counts only when
    // that row exists.
    const int total = (options_.showEstablishmentName ? smallH : 0) + nameH + 4 + symbolsH +
                      (ends ? 4 + std::max(smallH, priceH) : 0);
    // If the parts are higher than the box the difference is negative, and the block runs over
    // evenly at top and bottom.
    int y = box.top() + (box.height() - total) / 2;

    p.setPen(ui::color::onSurface);
    if (options_.showEstablishmentName) {
        p.setFont(small);
        p.drawText(QRect(inner.left(), y, inner.width(), smallH), Qt::AlignCenter,
                   QStringLiteral("تافرو"));
        y += smallH;
    }
    p.setFont(name);
    // A name too long for the line ends in an ellipsis instead of running out of the box.
    p.drawText(QRect(inner.left(), y, inner.width(), nameH), Qt::AlignCenter,
               QFontMetrics(name).elidedText(product_->name, Qt::ElideRight, inner.width()));
    y += nameH + 4;

    // The bars and the QR mark side by side, centred as a group.
    const int barsW = options_.addQr ? inner.width() - kQr - 12 : inner.width() - 40;
    // The inner width is 300 - 24 = 276. With the QR mark the bars take 276 - 55 - 12 = 209 and
    // the group 209 + 8 + 55 = 272; without it the bars alone take 236.
    const int groupW = barsW + (options_.addQr ? 8 + kQr : 0);
    const int groupRight = inner.center().x() + groupW / 2;
    // The bars end at the group's right edge and the QR mark starts at its left, whatever the
    // layout direction. Each is centred in the row's height by itself.
    const QRect bars(groupRight - barsW, y + (symbolsH - kBarsHeight - 2 - smallH) / 2, barsW,
                     kBarsHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::color::labelInk);
    const double step = double(barsW) / kBars;
    // Evenly spaced strokes, 2 and 1 pixels wide in turn. The pattern doesn't depend on the code,
    // so it can't be scanned.
    for (int i = 0; i < kBars; ++i)
        p.drawRect(QRectF(bars.left() + i * step, bars.top(), i % 2 == 0 ? 2 : 1, kBarsHeight));
    p.setPen(ui::color::onSurface);
    p.setFont(small);
    p.drawText(QRect(bars.left(), bars.bottom() + 2, barsW, smallH), Qt::AlignCenter, code);
    if (options_.addQr) {
        const QRect qr(groupRight - groupW, y + (symbolsH - kQr) / 2, kQr, kQr);
        ui::glyphIcon(ui::glyph::qrCode, ui::color::labelInk, kQr).paint(&p, qr);
    }
    y += symbolsH + 4;

    if (ends) {
        const int rowH = std::max(smallH, priceH);
        const QRect row(inner.left(), y, inner.width(), rowH);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        if (options_.showProductCode) {
            p.setFont(small);
            // The sku and the price share one rectangle and are kept apart only by opposite
            // alignment. The side is already chosen from the layout direction, and AlignAbsolute
            // stops Qt from mirroring it a second time.
            p.drawText(
                row, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                product_->sku);
        }
        if (options_.showSalePrice) {
            p.setFont(price);
            p.drawText(
                row, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight),
                moneyText(product_->salePriceMinor));
        }
    }
}

}  // namespace tavro::labels
