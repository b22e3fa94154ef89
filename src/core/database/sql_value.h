#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tavro::db {

// One value as SQLite stores it.
using SqlValue = std::variant<std::monostate, int64_t, double, QString, QByteArray>;

inline bool isNull(const SqlValue& v) {
    return std::holds_alternative<std::monostate>(v);
}

// A field of a partial row: absent, or present with a value.
template <class T>
class Value {
  public:
    Value() = default;
    Value(const T& v) : present_(true), value_(v) {}        // NOLINT: present values read naturally
    Value(T&& v) : present_(true), value_(std::move(v)) {}  // NOLINT
    template <class U>
    requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Value> &&
             !std::is_same_v<std::decay_t<U>, T>) Value(U&& u)
        : present_(true), value_(std::forward<U>(u)) {}  // NOLINT

    static Value absent() { return Value(); }
    bool present() const { return present_; }
    const T& value() const { return value_; }

    bool operator==(const Value& o) const {
        return present_ == o.present_ && (!present_ || value_ == o.value_);
    }

  private:
    bool present_ = false;
    T value_{};
};

// Storing values: booleans as 0/1, date-times as whole seconds since the epoch.
inline SqlValue toSql(const QString& v) {
    return v;
}
inline SqlValue toSql(int64_t v) {
    return v;
}
inline SqlValue toSql(int v) {
    return static_cast<int64_t>(v);
}
inline SqlValue toSql(bool v) {
    return static_cast<int64_t>(v ? 1 : 0);
}
SqlValue toSql(const QDateTime& v);
inline SqlValue toSql(const char* v) {
    return QString::fromUtf8(v);
}
inline SqlValue toSql(const QByteArray& v) {
    return v;
}
inline SqlValue toSql(double v) {
    return v;
}
inline SqlValue toSql(std::monostate) {
    return std::monostate{};
}
template <class T>
SqlValue toSql(const std::optional<T>& v) {
    return v ? toSql(*v) : SqlValue{};
}

// Seconds since the epoch of a date-time, fraction dropped (towards the earlier second).
int64_t secondsOf(const QDateTime& v);

// Reading values by kind; `column` names the column in the error of a failed read.
QString readText(const SqlValue& v, const char* column);
int64_t readInteger(const SqlValue& v, const char* column);
bool readBoolean(const SqlValue& v, const char* column);
QDateTime readDateTime(const SqlValue& v, const char* column);
std::optional<QString> readNullableText(const SqlValue& v, const char* column);
std::optional<int64_t> readNullableInteger(const SqlValue& v, const char* column);
std::optional<bool> readNullableBoolean(const SqlValue& v, const char* column);
std::optional<QDateTime> readNullableDateTime(const SqlValue& v, const char* column);
// A non-null column that holds NULL.
[[noreturn]] void failNullRead(const char* column);

// The text form of values inside a row record's text form.
QString describe(const QString& v);
QString describe(int64_t v);
QString describe(bool v);
QString describe(const QDateTime& v);
template <class T>
QString describe(const std::optional<T>& v) {
    return v ? describe(*v) : QStringLiteral("null");
}
template <class T>
QString describe(const Value<T>& v) {
    return v.present() ? QStringLiteral("Value(%1)").arg(describe(v.value()))
                       : QStringLiteral("Value.absent()");
}

// Column name to value, in column order.
struct ColumnValue {
    int index;  // position of the column in its table
    const char* name;
    SqlValue value;
};
using ColumnMap = std::vector<ColumnValue>;

// One row of a free select, looked up by result column name.
class ResultRow {
  public:
    ResultRow(std::shared_ptr<const QStringList> names, std::vector<SqlValue> values)
        : names_(std::move(names)), values_(std::move(values)) {}

    const QStringList& names() const { return *names_; }
    const std::vector<SqlValue>& values() const { return values_; }
    bool contains(const QString& name) const { return names_->contains(name); }
    // The value under `name`; NULL when the result has no such column.
    const SqlValue& value(const QString& name) const;
    const SqlValue& at(int index) const { return values_.at(index); }

    QString text(const QString& name) const;
    int64_t integer(const QString& name) const;
    std::optional<QString> nullableText(const QString& name) const;
    std::optional<int64_t> nullableInteger(const QString& name) const;

  private:
    std::shared_ptr<const QStringList> names_;
    std::vector<SqlValue> values_;
};

}  // namespace tavro::db
