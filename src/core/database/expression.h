#pragma once

#include "core/database/sql_value.h"

#include <QString>

#include <vector>

namespace tavro::db {

// A filter: SQL text with its bound parameters, never values spliced into the text.
struct Expr {
    QString sql;
    std::vector<SqlValue> params;
    // The text is one kept for the life of its column, the same at every call: statements
    // built on it are kept too, so the statement cache finds them without hashing the text.
    bool keptText = false;
};

Expr operator&&(Expr a, const Expr& b);
Expr operator||(Expr a, const Expr& b);
Expr operator!(const Expr& a);
// A filter that selects every row.
Expr always();

struct OrderingTerm {
    QString column;  // quoted column name
    bool descending = false;
};

QString quoted(const char* name);

// A column of a table object, typed by its field's value type.
template <class T>
class Column {
  public:
    Column(int index, const char* name)
        : index_(index),
          name_(name),
          quoted_(quoted(name)),
          equals_(quoted_ + QStringLiteral(" = ?")) {}

    int index() const { return index_; }
    const char* name() const { return name_; }
    const QString& sqlName() const { return quoted_; }

    // The most used filter: its text is built once and shared.
    Expr equals(const T& v) const { return bound(equals_, v, true); }
    // LOWER(column) = value; the caller passes the value already lower-cased.
    Expr equalsLower(const QString& v) const {
        return {QStringLiteral("LOWER(") + sqlName() + QStringLiteral(") = ?"), {toSql(v)}};
    }
    Expr isIn(const std::vector<T>& values) const {
        if (values.empty()) return {QStringLiteral("0"), {}};
        Expr e{sqlName() + QStringLiteral(" IN ("), {}};
        e.params.reserve(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            e.sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
            e.params.push_back(toSql(values[i]));
        }
        e.sql += QLatin1Char(')');
        return e;
    }
    Expr isNull() const { return {sqlName() + QStringLiteral(" IS NULL"), {}}; }
    Expr isNotNull() const { return !isNull(); }
    Expr lessThan(const T& v) const { return compare(" < ", v); }
    Expr lessOrEqual(const T& v) const { return compare(" <= ", v); }
    Expr greaterOrEqual(const T& v) const { return !lessThan(v); }
    Expr greaterThan(const T& v) const { return !lessOrEqual(v); }
    Expr like(const QString& pattern) const {
        return {sqlName() + QStringLiteral(" LIKE ?"), {toSql(pattern)}};
    }

    OrderingTerm asc() const { return {sqlName(), false}; }
    OrderingTerm desc() const { return {sqlName(), true}; }

  private:
    Expr compare(const char* op, const T& v) const {
        QString sql;
        sql.reserve(quoted_.size() + 6);
        sql += quoted_;
        sql += QLatin1String(op);
        sql += QLatin1Char('?');
        return bound(std::move(sql), v);
    }
    static Expr bound(QString sql, const T& v, bool kept = false) {
        Expr e{std::move(sql), {}, kept};
        e.params.reserve(1);
        e.params.push_back(toSql(v));
        return e;
    }

    int index_;
    const char* name_;
    QString quoted_;  // built once: filters are made on every call
    QString equals_;
};

}  // namespace tavro::db
