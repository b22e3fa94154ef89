/*
 * Finds a font file with the needed Arabic letters and registers its bytes with Qt, so that text
 * can be drawn by family name. The default path comes from a fixed Windows file or a fontconfig
 * search, and loadPdfFont turns a path into a PdfFont. A process-wide registry, guarded by one
 * mutex, remembers which contents Qt already holds.
 */
#include "core/pdf/pdf_font.h"

#include "core/errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QHash>

#include <mutex>

#ifndef Q_OS_WIN
#include <fontconfig/fontconfig.h>
#endif

namespace tavro::pdf {

namespace {

// Must be held for as long as a reference or iterator from registry() is in use.
std::mutex registryMutex;
// Content digest -> family registered for it: a file replaced under the same name is
// registered again, the same bytes only once.
QHash<QByteArray, QString>& registry() {
    static QHash<QByteArray, QString> families;
    return families;
}

#ifndef Q_OS_WIN
// Letters the receipt and the statements need: alef, beh, teh marbuta, lam-alef's parts,
// Arabic comma, and the Latin digits and the shekel sign beside them.
const char32_t kNeeded[] = {U'\u0627', U'\u0628', U'\u0629', U'\u0644', U'\u0645',
                            U'\u060C', U'0',      U'9',      U'\u20AA'};

QString fontconfigArabicFont() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:lang=ar"));
    FcCharSet* needed = FcCharSetCreate();
    for (const char32_t c : kNeeded) FcCharSetAddChar(needed, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, needed);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions have to run before the sort: they apply the configuration's rules and
    // fill in defaults that the matching relies on.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    QString found;
    FcResult result = FcResultNoMatch;
    // The sort orders fonts by closeness and does not drop those that lack letters, so the loop
    // tests each one and stops at the first that fits.
    if (FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < fonts->nfont && found.isEmpty(); ++i) {
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
                FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
                continue;
            // The file name belongs to the font set, so it is copied before the set is destroyed.
            const QString path = QString::fromUtf8(reinterpret_cast<const char*>(file));
            // TrueType only: the PDF embeds the file's outlines.
            if (!path.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) continue;
            if (FcCharSetIsSubset(needed, has)) found = path;
        }
        FcFontSetDestroy(fonts);
    }
    FcCharSetDestroy(needed);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}
#endif

}  // namespace

QString defaultPdfFontPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Windows\\Fonts\\arial.ttf");
#else
    // Searched once per process; an empty result is remembered too.
    static const QString path = fontconfigArabicFont();
    return path;
#endif
}

QFont PdfFont::font(double points, bool bold) const {
    QFont f(family_);
    f.setPointSizeF(points);
    f.setBold(bold);
    // Kerning and ligatures stay on; Arabic shaping needs the latter.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

PdfFont loadPdfFont(const QString& path) {
    // An empty path is what defaultPdfFontPath gives when its search finds nothing.
    if (path.isEmpty()) throw Error(QStringLiteral("No font with Arabic letters was found."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(
            QStringLiteral("Cannot read the font file %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    PdfFont font;
    font.path_ = path;
    // Held from lookup to insert, so two threads loading the same bytes cannot both register them.
    std::lock_guard lock(registryMutex);
    auto found = registry().constFind(digest);
    if (found != registry().constEnd()) {
        font.family_ = *found;
        return font;
    }
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families =
        id < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(id);
    // Thrown before the insert, so content that failed is tried afresh on the next call.
    if (families.isEmpty())
        throw Error(QStringLiteral("The file %1 holds no usable font.").arg(path));
    font.family_ = families.first();
    registry().insert(digest, font.family_);
    return font;
}

}  // namespace tavro::pdf
