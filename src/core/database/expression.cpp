/*
 * Builds and joins filters as text with bound parameters; a joined filter appends its right side's
 * parameters after the left's, matching the order of the question marks.
 */
#include "core/database/expression.h"

namespace tavro::db {

namespace {
Expr join(Expr a, const Expr& b, const char* op) {
    a.sql = QLatin1Char('(') + a.sql + QLatin1String(op) + b.sql + QLatin1Char(')');
    // The joined text is made at each call, so it isn't one a column keeps.
    a.keptText = false;
    a.params.insert(a.params.end(), b.params.begin(), b.params.end());
    return a;
}
}  // namespace

Expr operator&&(Expr a, const Expr& b) {
    return join(std::move(a), b, ") AND (");
}
Expr operator||(Expr a, const Expr& b) {
    return join(std::move(a), b, ") OR (");
}
Expr operator!(const Expr& a) {
    return {QStringLiteral("NOT (") + a.sql + QLatin1Char(')'), a.params};
}
Expr always() {
    return {QStringLiteral("1"), {}, true};
}

QString quoted(const char* name) {
    return QLatin1Char('"') + QString::fromUtf8(name) + QLatin1Char('"');
}

}  // namespace tavro::db
