#include "ui/bidi_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace tavro::ui {

namespace {
constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

bool isArabic(QChar c) {
    return c.script() == QChar::Script_Arabic;
}
}  // namespace

QString isolateLeftToRightRuns(const QString& text) {
    if (std::none_of(text.begin(), text.end(), isArabic)) return text;
    // From a Latin letter, a digit (with its minus sign) or a path separator to the last such
    // character before the next Arabic letter or line break; blanks and marks at its ends stay
    // outside. Runs without a letter or a separator are left alone.
    static const QRegularExpression run(QStringLiteral(
        R"(-?[A-Za-z0-9/\\](?:[^\x{0600}-\x{06FF}\x{0750}-\x{077F}\x{FB50}-\x{FDFF}\x{FE70}-\x{FEFF}\n]*[A-Za-z0-9/\\])?)"));
    QString out;
    qsizetype at = 0;
    auto matches = run.globalMatch(text);
    while (matches.hasNext()) {
        const auto m = matches.next();
        // Figures alone already keep their order in a right-to-left line.
        static const QRegularExpression directed(QStringLiteral(R"([A-Za-z/\\])"));
        if (!m.captured().contains(directed)) continue;
        out += text.mid(at, m.capturedStart() - at);
        out += kFirstStrongIsolate + m.captured() + kPopDirectionalIsolate;
        at = m.capturedEnd();
    }
    out += text.mid(at);
    return out;
}

}  // namespace tavro::ui
