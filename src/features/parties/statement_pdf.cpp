#include "features/parties/statement_pdf.h"

namespace tavro::parties {

QString statementDateText(const QDate& day) {
    if (!day.isValid()) return {};
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString statementDateText(const QDateTime& time) {
    return statementDateText(time.date());
}

}  // namespace tavro::parties
