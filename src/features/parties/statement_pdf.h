#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// The account statement as an A4 PDF, and the date text the parties screens share.
namespace tavro::parties {

// Year, "-", two-digit month, "-", two-digit day from the date's own fields: 2025-03-07. The
// year is a plain number. Empty for an invalid date.
QString statementDateText(const QDate& day);
// The same from the time's own calendar fields, without converting its zone.
QString statementDateText(const QDateTime& time);

}  // namespace tavro::parties
