/*
 * Converts between the values SQLite stores and the program's types, and reads result rows by
 * column name. Each reader switches on the kind a value was stored as, converts where a meaning
 * exists, and otherwise throws a StateError naming the column. Booleans and date-times go through
 * the integer reader and so share its conversions and errors. The nullable variants test for NULL
 * first and hand the rest to the strict readers.
 */
#include "core/database/sql_value.h"

#include "core/errors.h"

namespace tavro::db {

namespace {

[[noreturn]] void failRead(const char* column, const QString& why) {
    throw StateError(
        QStringLiteral("Cannot read column %1: %2").arg(QString::fromUtf8(column), why));
}

// Lives as long as the program, because a row lookup hands out a reference to it when the name is
// unknown.
const SqlValue kNull{};

}  // namespace

int64_t secondsOf(const QDateTime& v) {
    const qint64 ms = v.toMSecsSinceEpoch();
    // Division truncates towards zero, so negative times are negated and rounded up first: -1
    // gives -(1000 / 1000) = -1, -1000 gives -(1999 / 1000) = -1, and -1001 gives -2.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

SqlValue toSql(const QDateTime& v) {
    return secondsOf(v);
}

void failNullRead(const char* column) {
    failRead(column, QStringLiteral("NULL in a non-null column"));
}

QString readText(const SqlValue& v, const char* column) {
    // The case numbers are positions in SqlValue's alternatives, so reordering that variant would
    // silently change what is read here.
    switch (v.index()) {
        case 1:
            return QString::number(std::get<int64_t>(v));
        case 2:
            // 17 significant digits are enough for the text to turn back into exactly the same
            // double.
            return QString::number(std::get<double>(v), 'g', 17);
        case 3:
            return std::get<QString>(v);
        case 4:
            return QString::fromUtf8(std::get<QByteArray>(v));
        default:
            failNullRead(column);
    }
}

int64_t readInteger(const SqlValue& v, const char* column) {
    switch (v.index()) {
        case 1:
            return std::get<int64_t>(v);
        case 2: {
            // The fraction is dropped; a value outside the 64-bit range has no integer.
            const double d = std::get<double>(v);
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. The upper bound is exclusive because 2^63 itself does not fit int64_t.
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
                failRead(column, QStringLiteral("out of the integer range: ") + QString::number(d));
            return static_cast<int64_t>(d);
        }
        case 3: {
            bool ok = false;
            // The whole text must be an integer: "12" reads as 12, while "12.5" and an empty text
            // throw, although a stored double 12.5 reads as 12.
            const qint64 n = std::get<QString>(v).toLongLong(&ok);
            if (!ok) failRead(column, QStringLiteral("not a number: ") + std::get<QString>(v));
            return n;
        }
        case 4:
            failRead(column, QStringLiteral("a blob is no number"));
        default:
            failNullRead(column);
    }
}

bool readBoolean(const SqlValue& v, const char* column) {
    return readInteger(v, column) != 0;
}

QDateTime readDateTime(const SqlValue& v, const char* column) {
    return QDateTime::fromSecsSinceEpoch(readInteger(v, column));
}

std::optional<QString> readNullableText(const SqlValue& v, const char* column) {
    if (isNull(v)) return std::nullopt;
    return readText(v, column);
}
std::optional<int64_t> readNullableInteger(const SqlValue& v, const char* column) {
    if (isNull(v)) return std::nullopt;
    return readInteger(v, column);
}
std::optional<bool> readNullableBoolean(const SqlValue& v, const char* column) {
    if (isNull(v)) return std::nullopt;
    return readBoolean(v, column);
}
std::optional<QDateTime> readNullableDateTime(const SqlValue& v, const char* column) {
    if (isNull(v)) return std::nullopt;
    return readDateTime(v, column);
}

QString describe(const QString& v) {
    return v;
}
QString describe(int64_t v) {
    return QString::number(v);
}
QString describe(bool v) {
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString describe(const QDateTime& v) {
    if (!v.isValid()) return QStringLiteral("null");
    QString text = v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (v.timeSpec() == Qt::UTC) text += QLatin1Char('Z');
    return text;
}

const SqlValue& ResultRow::value(const QString& name) const {
    const qsizetype i = names_->indexOf(name);
    return i < 0 ? kNull : values_[static_cast<size_t>(i)];
}

QString ResultRow::text(const QString& name) const {
    return readText(value(name), name.toUtf8().constData());
}
int64_t ResultRow::integer(const QString& name) const {
    return readInteger(value(name), name.toUtf8().constData());
}
std::optional<QString> ResultRow::nullableText(const QString& name) const {
    return readNullableText(value(name), name.toUtf8().constData());
}
std::optional<int64_t> ResultRow::nullableInteger(const QString& name) const {
    return readNullableInteger(value(name), name.toUtf8().constData());
}

}  // namespace tavro::db
