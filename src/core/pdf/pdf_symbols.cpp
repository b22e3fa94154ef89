/*
 * Turns text into a list of dark rectangles in module units through zint, then paints that list
 * into a box of any size. Encoding copies all it needs out of the library's structure, so a Symbol
 * can be kept and drawn repeatedly. Scaling happens only at drawing time.
 */
#include "core/pdf/pdf_symbols.h"

#include "core/errors.h"

#include <QPainterPath>

#include <zint.h>

#include <memory>

namespace tavro::pdf {

namespace {

struct SymbolDeleter {
    // Run by the unique_ptr on every way out of encode, including the throws.
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

Symbol encode(int symbology, const QString& text, int option1) {
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) throw Error(QStringLiteral("The barcode library is out of memory."));
    symbol->symbology = symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0;
    symbol->scale = 0.5f;  // vector units are then modules
    symbol->height = 1;
    // Zero leaves the library's own default in place.
    if (option1 > 0) symbol->option_1 = option1;
    const QByteArray utf8 = text.toUtf8();
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol.get(), reinterpret_cast<const unsigned char*>(utf8.constData()),
        static_cast<int>(utf8.size()), 0);
    // Statuses below ZINT_ERROR are warnings and still give a usable symbol.
    if (status >= ZINT_ERROR || !symbol->vector) {
        throw InvalidArgument(QStringLiteral("Cannot encode \"%1\" as a barcode: %2")
                                  .arg(text, QString::fromLatin1(symbol->errtxt)));
    }
    Symbol out;
    out.width = symbol->vector->width;
    out.height = symbol->vector->height;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        // Colour -1 is the foreground; zint draws no background rectangles in vector output.
        if (r->colour == -1) out.bars.emplace_back(r->x, r->y, r->width, r->height);
    }
    return out;
}

}  // namespace

Symbol qrSymbol(const QString& text) {
    return encode(BARCODE_QRCODE, text, 2 /* level M */);
}

Symbol code128Symbol(const QString& text) {
    if (text.isEmpty()) throw InvalidArgument(QStringLiteral("A Code 128 symbol needs a text."));
    return encode(BARCODE_CODE128, text, 0);
}

void drawSymbol(QPainter& painter, const Symbol& symbol, const QRectF& box, bool keepAspect) {
    // Also keeps the divisions below from dividing by zero.
    if (symbol.width <= 0 || symbol.height <= 0) return;
    double sx = box.width() / symbol.width;
    double sy = box.height() / symbol.height;
    QPointF origin = box.topLeft();
    if (keepAspect) {
        // A 25 by 25 symbol in a 100 by 50 box has scales 4 and 2; it takes 2 and moves 25 right
        // to be centred.
        const double s = std::min(sx, sy);
        origin +=
            QPointF((box.width() - symbol.width * s) / 2, (box.height() - symbol.height * s) / 2);
        sx = sy = s;
    }
    // One path of all bars: adjacent modules merge without hairline gaps in viewers.
    QPainterPath path;
    // With the default odd-even rule, overlapping bars would cancel out into holes.
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& bar : symbol.bars) {
        path.addRect(QRectF(origin.x() + bar.x() * sx, origin.y() + bar.y() * sy, bar.width() * sx,
                            bar.height() * sy));
    }
    painter.save();
    // An outline would thicken the bars and narrow the light spaces between them.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace tavro::pdf
