/*
 * Draws an audit entry straight onto the list's viewport, so that no widget is needed per row. The
 * style paints the row's ground first, then the disc with its icon, the chip and the two text
 * lines go on top, with every text and glyph read from the model's roles. The chip is measured
 * before the texts are placed, because they get the width it leaves over.
 */
#include "features/settings/audit_line_delegate.h"

#include "features/settings/audit_log_model.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QPainter>

namespace tavro {

QSize AuditLineDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // paint() lays its parts out for this height: 64 less 10 above and below leaves 44, so title
    // and subtitle get 22 each.
    size.setHeight(64);
    return size;
}

void AuditLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem ground = option;
    initStyleOption(&ground, index);
    // initStyleOption() has just filled in the title. Left there, the style would draw it too,
    // under the one painted below.
    ground.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &ground, painter, widget);

    const bool rtl = option.direction == Qt::RightToLeft;
    const QRect r = option.rect.adjusted(16, 0, -16, 0);
    // Turns an offset from the reading start into a left edge. QRect::right() is left + width - 1,
    // hence the + 1: in a rect from 16 to 415, offset 54 and width 100 give 262 in right-to-left,
    // so the piece ends at 361, 54 short of the edge.
    auto fromStart = [&](int offset, int width) {
        return rtl ? r.right() - offset - width + 1 : r.left() + offset;
    };
    // The view paints its rows with a shared painter, so pen, brush, font and render hint must be
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    const int disc = 40;
    const QRect discRect(fromStart(0, disc), r.center().y() - disc / 2 + 1, disc, disc);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::color::primaryContainer);
    painter->drawEllipse(discRect);
    painter->setFont(ui::iconFont(22));
    painter->setPen(ui::color::primaryDark);
    painter->drawText(discRect, Qt::AlignCenter,
                      ui::glyphText(char16_t(index.data(AuditGlyphRole).toInt())));

    QFont chipFont = option.font;
    chipFont.setPixelSize(12);
    chipFont.setBold(true);
    const QFontMetrics chipMetrics(chipFont);
    const QString chip = index.data(AuditChipRole).toString();
    // Measured with the same font that draws the chip; the 24 leaves 12 pixels on either side of
    // the word.
    const int chipWidth = chipMetrics.horizontalAdvance(chip) + 24;
    const int chipHeight = chipMetrics.height() + 8;
    const QRectF chipRect(rtl ? r.left() : r.right() - chipWidth + 1,
                          r.center().y() - chipHeight / 2.0, chipWidth, chipHeight);
    painter->setPen(QPen(ui::color::outline, 1));
    painter->setBrush(ui::color::chip);
    painter->drawRoundedRect(chipRect, chipHeight / 2.0, chipHeight / 2.0);
    painter->setFont(chipFont);
    painter->setPen(ui::color::primaryDark);
    painter->drawText(chipRect, Qt::AlignCenter, chip);

    const int textStart = disc + 14;
    // What disc, chip and two gaps of 14 leave: for a row 400 wide and a chip of 80, 400 - 54 - 80
    // - 14 = 252.
    const int textWidth = r.width() - textStart - chipWidth - 14;
    const QRect textRect(fromStart(textStart, textWidth), r.top() + 10, textWidth, r.height() - 20);
    const Qt::Alignment leading = QStyle::visualAlignment(option.direction, Qt::AlignLeft);
    const int half = textRect.height() / 2;
    QFont titleFont = option.font;
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    painter->setPen(ui::color::onSurface);
    const QRect titleRect = textRect.adjusted(0, 0, 0, -half);
    // The title is shortened with the metrics of its own font, since the view's font would give
    // another width.
    painter->drawText(titleRect, leading | Qt::AlignVCenter,
                      QFontMetrics(titleFont).elidedText(index.data().toString(), Qt::ElideRight,
                                                         titleRect.width()));
    QFont subtitleFont = option.font;
    subtitleFont.setPixelSize(12);
    painter->setFont(subtitleFont);
    painter->setPen(ui::color::onSurfaceVariant);
    painter->drawText(textRect.adjusted(0, half, 0, 0), leading | Qt::AlignVCenter,
                      index.data(AuditSubtitleRole).toString());
    painter->restore();
}

}  // namespace tavro
