#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

#include <vector>

// QR and Code 128 symbols from libzint, drawn as filled rectangles (vectors, not images), so
// they stay sharp at any printer resolution.
//
//   pdf::drawSymbol(painter, pdf::qrSymbol(text), QRectF(x, y, side, side));
//   pdf::drawSymbol(painter, pdf::code128Symbol(barcode), QRectF(x, y, w, h));
namespace tavro::pdf {

// The dark modules of a symbol in module units: (0, 0) is the top-left corner of a
// `width` x `height` symbol without quiet zone.
struct Symbol {
    double width = 0;
    double height = 0;
    std::vector<QRectF> bars;
};

// The text as UTF-8 in a QR symbol (error correction level M). Throws InvalidArgument when
// the text does not fit.
Symbol qrSymbol(const QString& text);
// The text in a Code 128 symbol, one module high (the drawing stretches it). Throws
// InvalidArgument for an empty text or one Code 128 cannot hold.
Symbol code128Symbol(const QString& text);

// Fills the bars in black, scaled to `box`; a QR keeps its modules square and centred.
void drawSymbol(QPainter& painter, const Symbol& symbol, const QRectF& box,
                bool keepAspect = false);

}  // namespace tavro::pdf
