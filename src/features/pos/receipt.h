#pragma once

#include "core/database/app_database.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace tavro {

class OperationsRepository;

namespace platform {
class Shell;
}
namespace pdf {
class PdfFont;
}

namespace pos {

// The receipt's body text size in points; the company name is 18 and the total 16.
inline constexpr double kReceiptTextPoints = 9;

// What the receipt prints of the shop, with the defaults of settings never written.
struct ReceiptCompany {
    QString name;
    QString taxNumber;
    QString address;
};

// "seller=<name>;tax=<tax>;invoice=<number>;total=<minor>;vat=<minor>;date=<local ISO>".
QString receiptQrText(const ReceiptCompany& company, const LocalDocument& document);

// The document number as a file name a Windows folder can hold, with ".pdf": every character
// of <>:"/\|?* and the control characters, and a leading dot, become "_".
QString receiptFileName(const QString& documentNumber);

// USERPROFILE (the current folder without it) joined with "\Documents\Tavro Receipts".
QString receiptsFolder();

// The 80 mm receipt of a stored sale as PDF bytes: one page as long as its content.
QByteArray receiptPdf(const ReceiptCompany& company, const LocalDocument& document,
                      const std::vector<LocalDocumentLine>& lines, const pdf::PdfFont& font);

// Where the receipt takes its font, shell and folder from; tests put their own in.
struct ReceiptSetup {
    // Empty: the platform's PDF font.
    QString fontPath = {};
    // None: the process-wide shell.
    platform::Shell* shell = nullptr;
    // None: receiptsFolder().
    std::optional<QString> folder = std::nullopt;
};

// Writes the receipt of `documentId`, audits the printing, then prints it (with the drawer
// and the cutter where set) or opens it. Returns the file's path; throws on the first failure,
// leaving what was done before it. Blocks: run it off the user-interface thread.
QString writeAndPrintReceipt(OperationsRepository& operations, const QString& documentId,
                             const ReceiptSetup& setup = {});

// The same that never throws: none once done, else "تعذرت طباعة الإيصال: " and the error's
// text, for the screen to show.
std::optional<QString> printReceipt(OperationsRepository& operations, const QString& documentId,
                                    const ReceiptSetup& setup = {});

}  // namespace pos
}  // namespace tavro
