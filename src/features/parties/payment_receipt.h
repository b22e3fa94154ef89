#pragma once

#include "core/database/app_database.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The A5 receipt of one customer payment, written into the receipts folder and opened.
namespace tavro {

namespace platform {
class Shell;
}
namespace pdf {
class PdfFont;
}

namespace parties {

// APPDATA joined with "\TavroPOS\receipts"; throws the state error of a missing APPDATA.
QString paymentReceiptsFolder();
// The payment number as a Windows file name, with ".pdf".
QString paymentReceiptFileName(const QString& paymentNumber);

// One A5 page: the title, the payment's number, customer, date, method as stored, reference,
// the amount and notes when given, and the signature row on the bottom margin. Notes too long
// for the page are cut with an ellipsis, so the receipt stays one page.
QByteArray paymentReceiptPdf(const LocalCustomerPayment& payment, const LocalParty& customer,
                             const pdf::PdfFont& font);

// Where a receipt takes its font, folder and shell from; tests put their own in.
struct PaymentReceiptSetup {
    // Empty: the platform's PDF font.
    QString fontPath = {};
    // None: paymentReceiptsFolder().
    std::optional<QString> folder = std::nullopt;
    // None: the process-wide shell.
    platform::Shell* shell = nullptr;
};

// Writes the receipt (replacing an earlier one of the same payment) and opens it with the
// shell's open action. Writes no row. Returns the path; throws on the first failure, and a
// failure before the file is complete leaves no new file and opens nothing. Blocks: run it off
// the user-interface thread.
QString writePaymentReceipt(const LocalCustomerPayment& payment, const LocalParty& customer,
                            const PaymentReceiptSetup& setup = {});

}  // namespace parties
}  // namespace tavro
