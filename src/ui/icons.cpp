#include "ui/icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

// Outside any namespace, as Q_INIT_RESOURCE requires; keeps the static library's resource
// object from being dropped by the linker.
static void initUiResources() {
    Q_INIT_RESOURCE(tavro_ui);
}

namespace tavro::ui {

bool ensureIconFont() {
    static const bool loaded = [] {
        initUiResources();
        return QFontDatabase::addApplicationFont(
                   QStringLiteral(":/tavro/fonts/MaterialIcons-Regular.ttf")) >= 0;
    }();
    return loaded;
}

QFont iconFont(int pixelSize) {
    ensureIconFont();
    QFont font(kIconFontFamily);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QString glyphText(char16_t glyph) {
    return QString(QChar(glyph));
}

QIcon glyphIcon(char16_t glyph, const QColor& color, int pixelSize) {
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    // The icon font mirrors its arrows in a right-to-left layout; a glyph names one drawing.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter | Qt::TextForceLeftToRight,
                     glyphText(glyph));
    painter.end();
    QIcon result;
    result.addPixmap(pixmap, QIcon::Normal);
    result.addPixmap(pixmap, QIcon::Active);
    return result;
}

}  // namespace tavro::ui
