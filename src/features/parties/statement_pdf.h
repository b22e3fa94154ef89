#pragma once

#include "features/operations/parties/customer_history_reads.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The account statement as an A4 PDF, and the date text the parties screens share.
namespace tavro {

namespace platform {
class Shell;
}
namespace pdf {
class PdfFont;
}

namespace parties {

// Year, "-", two-digit month, "-", two-digit day from the date's own fields: 2025-03-07. The
// year is a plain number. Empty for an invalid date.
QString statementDateText(const QDate& day);
// The same from the time's own calendar fields, without converting its zone.
QString statementDateText(const QDateTime& time);

// `text` with every character a Windows file name may not hold (\ / : * ? " < > | and the
// control characters) turned into "_".
QString windowsSafeName(const QString& text);

// "كشف حساب " + the safe party name + " " + today's date text + ".pdf".
QString statementFileName(const QString& partyName, const QDate& today);
// USERPROFILE (the current folder without it) joined with "\Documents\Tavro Reports".
QString statementsFolder();

// The statement on A4 pages: the page header, the opening balance, the six-column table, the
// totals, the closing balance and the printing date, and "صفحة n من m" at the foot of each
// page. `today` fills an open end of the period and the printing date.
QByteArray statementPdf(const CustomerStatement& statement, bool isSupplier, const QDate& today,
                        const pdf::PdfFont& font);

// Where an export takes its font, folder and shell from; tests put their own in.
struct StatementSetup {
    // Empty: the platform's PDF font.
    QString fontPath = {};
    // None: statementsFolder().
    std::optional<QString> folder = std::nullopt;
    // None: the process-wide shell.
    platform::Shell* shell = nullptr;
};

// Builds the PDF, writes it whole into the folder (replacing a file of the same name) and,
// when `print` is set, opens it in the PDF viewer. Returns the file's path; throws on the
// first failure, before anything is written when the font or the layout fails. Blocks: run it
// off the user-interface thread.
QString exportStatement(const CustomerStatement& statement, bool isSupplier, const QDate& today,
                        bool print, const StatementSetup& setup = {});

}  // namespace parties
}  // namespace tavro
