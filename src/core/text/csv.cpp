/*
 * Forms amounts and text into CSV cells, gathers them in memory and saves the finished text in one
 * step; in the other direction it cuts imported text into lines and cells. Export data passes from
 * the cell formatters through CsvText to writeFile, while import text goes through splitLines
 * first and then, line by line, through parseLine.
 */
#include "core/text/csv.h"

#include "core/errors.h"
#include "core/platform/environment.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <system_error>

namespace tavro::csv {

QString quoted(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    // The outer quotes are added after the doubling, so they stay single: a"b becomes "a""b",
    // which parseLine turns back into a"b.
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString decimal(int64_t value, int64_t divisor) {
    const double quotient = static_cast<double>(value) / static_cast<double>(divisor);
    // Fixed notation without a precision is the shortest text that reads back as the same
    // double; a 64-bit quotient fits in well under 400 characters.
    char buffer[400];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, quotient, std::chars_format::fixed);
    if (error != std::errc()) return QString::number(quotient, 'f', 1);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    QString out = QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
    // A whole quotient comes out without a point: 100000 / 100 is "1000" and becomes "1000.0".
    if (!out.contains(QLatin1Char('.'))) out += QStringLiteral(".0");
    // A value that rounds to zero keeps no sign ("0.0"); only -0.0 can show one.
    if (out == QStringLiteral("-0.0")) out = QStringLiteral("0.0");
    return out;
}

QString amount(int64_t amountMinor) {
    return decimal(amountMinor, 100);
}

QString quantity(int64_t quantityMilli) {
    return decimal(quantityMilli, 1000);
}

QString twoDecimals(int64_t amountMinor) {
    const bool negative = amountMinor < 0;
    // Negating as unsigned also covers INT64_MIN. The sign is kept apart because -5 / 100 is 0 and
    // would lose it: -5 gives "-0.05".
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(amountMinor) : static_cast<uint64_t>(amountMinor);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

CsvText::CsvText(const QString& headerLine)
    : text_(QChar(0xFEFF) + headerLine + QStringLiteral("\r\n")) {}

void CsvText::addLine(const QStringList& cells) {
    // Nothing is escaped here, so a cell holding a comma must come from quoted().
    text_ += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
    ++lines_;
}

QString exportPath(const QString& prefix, int64_t nowMs) {
    const QString folder =
        platform::joinPath(platform::programDataDir(), QStringLiteral("exports"));
    return platform::joinPath(folder, prefix + QString::number(nowMs) + QStringLiteral(".csv"));
}

void writeFile(const QString& path, const QString& text) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) throw StateError(QStringLiteral("تعذر إنشاء المجلد ") + folder);
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // commit() puts the temporary file in the target's place, so a failed open or a short write
    // throws before the old file is touched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw StateError(QStringLiteral("تعذر حفظ الملف ") + path + QStringLiteral(": ") +
                         file.errorString());
}

QStringList parseLine(const QString& line) {
    QStringList cells;
    QString cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"')) {
            // The pair test comes before the toggle, or a doubled quote would close the cell: "5""
            // x",y gives 5" x and y.
            if (inQuotes && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                cell += QLatin1Char('"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == QLatin1Char(',') && !inQuotes) {
            cells.append(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    // No comma follows the last cell, so it is added here; "a," gives "a" and an empty cell.
    cells.append(cell);
    return cells;
}

QStringList splitLines(const QString& text) {
    QString body = text;
    if (body.startsWith(QChar(0xFEFF))) body.remove(0, 1);
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        // Trimming serves only the test; a kept line retains its spaces.
        if (!line.trimmed().isEmpty()) lines.append(line);
    }
    return lines;
}

}  // namespace tavro::csv
