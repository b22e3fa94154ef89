/*
 * Produces an A5 receipt for one customer payment, saves it as a PDF and opens it.
 * paymentReceiptPdf() builds the bytes without touching the disk, and writePaymentReceipt() adds
 * the font, the folder, the file and the opening. The receipt is a table document whose text all
 * sits in the part before the table, with the signatures as the page footer. Long notes are
 * shortened so that the text and the signatures fit on one page.
 */
#include "features/parties/payment_receipt.h"

#include "core/errors.h"
#include "core/pdf/pdf_font.h"
#include "core/pdf/table.h"
#include "core/platform/environment.h"
#include "core/platform/shell.h"
#include "core/text/money_text.h"
#include "features/parties/catalog_list.h"
#include "features/parties/statement_pdf.h"

#include <QDir>

namespace tavro::parties {

namespace {

constexpr double kMarginPt = 56.69291338582677;  // 2 cm
const QChar kEllipsis(0x2026);

// The lines above the notes, for the page that holds them.
pdf::Column receiptHead(const LocalCustomerPayment& payment, const LocalParty& customer) {
    const pdf::TextStyle plain{.points = 12};
    pdf::Column column;
    column.text(QStringLiteral("تافرو — إيصال قبض"), {.points = 20, .bold = true});
    column.divider(6, 1);
    column.text(QStringLiteral("رقم الإيصال: ") + payment.paymentNumber, plain);
    column.text(QStringLiteral("العميل: ") + customer.name + QStringLiteral(" — ") + customer.code,
                plain);
    // Isolated, so the Arabic line does not turn 05/03/2024 around.
    column.text(QStringLiteral("التاريخ: ") + QChar(0x2066) + accountDateText(payment.paymentDate) +
                    QChar(0x2069),
                plain);
    column.text(QStringLiteral("طريقة الدفع: ") + payment.paymentMethod, plain);
    // A payment without a reference gets no line for it, so the height of this column varies and
    // the caller measures it rather than assuming it.
    if (payment.reference) column.text(QStringLiteral("المرجع: ") + *payment.reference, plain);
    column.space(18);
    column.text(QStringLiteral("المبلغ المقبوض: ") + moneyText(payment.amountMinor),
                {.points = 17, .bold = true});
    return column;
}

// Called once to be measured and again to be drawn as the footer. Both calls must give the same
// content, or the room reserved for it would be wrong.
pdf::Column signatureRow() {
    pdf::Column column;
    column.row({{QStringLiteral("توقيع المستلم"), -1, {.points = 12}},
                {QString(), 0},
                {QStringLiteral("توقيع العميل"), -1, {.points = 12, .align = pdf::Align::Left}}});
    return column;
}

}  // namespace

QString paymentReceiptsFolder() {
    return platform::joinPath(platform::programDataDir(), QStringLiteral("\\receipts"));
}

QString paymentReceiptFileName(const QString& paymentNumber) {
    return windowsSafeName(paymentNumber) + QStringLiteral(".pdf");
}

QByteArray paymentReceiptPdf(const LocalCustomerPayment& payment, const LocalParty& customer,
                             const pdf::PdfFont& font) {
    const pdf::PageSize page = pdf::a5();
    // All measuring below uses this width. It has to agree with the margin given to
    // writeTableDocument(), or lines would wrap differently on the page than in the measurements.
    const double widthPt = page.widthPt - 2 * kMarginPt;
    pdf::TableDocument doc;
    doc.before = receiptHead(payment, customer);
    if (payment.notes) {
        const pdf::Column footer = signatureRow();
        // What the notes may take: the page less the lines above and the signature row, with
        // a point to spare for rounding.
        const double room = page.heightPt - 2 * kMarginPt - doc.before.heightPoints(font, widthPt) -
                            footer.heightPoints(font, widthPt) - 1;
        const QString full = QStringLiteral("ملاحظات: ") + *payment.notes;
        // Measures a text as it would wrap on the page. The size here must stay the same as the
        // one used when the notes are added below.
        auto height = [&](const QString& text) {
            pdf::Column probe;
            probe.text(text, {.points = 12});
            return probe.heightPoints(font, widthPt);
        };
        QString notes = full;
        if (height(full) > room) {
            // The longest start of the text that fits with the ellipsis.
            qsizetype low = 0;
            qsizetype high = full.size();
            // Binary search: a length above `high` is known not to fit, and `low` is the longest
            // length found to fit so far. With 10 characters of which 6 fit, it tries 5, 8, 6 and
            // 7 and ends at 6.
            while (low < high) {
                // Rounds up so that the loop ends: with low 4 and high 5, rounding down would try
                // 4 again and again.
                const qsizetype mid = (low + high + 1) / 2;
                if (height(full.left(mid) + kEllipsis) <= room)
                    low = mid;
                else
                    high = mid - 1;
            }
            // If no start of the text fits, low stays 0 and the ellipsis stands alone.
            notes = full.left(low) + kEllipsis;
        }
        // Added after the room was worked out from the height of this same column; adding the
        // notes earlier would count them against their own space.
        doc.before.text(notes, {.points = 12});
    }
    // The footer stands on the bottom margin: all the height left is above it.
    doc.pageFooter = [](int, int) { return signatureRow(); };
    return pdf::writeTableDocument(doc, font, page, kMarginPt,
                                   QStringLiteral("إيصال قبض ") + payment.paymentNumber);
}

QString writePaymentReceipt(const LocalCustomerPayment& payment, const LocalParty& customer,
                            const PaymentReceiptSetup& setup) {
    // The font is loaded and the PDF built before the disk is touched, so a failure in either
    // leaves no new folder or file behind.
    const pdf::PdfFont font =
        pdf::loadPdfFont(setup.fontPath.isEmpty() ? pdf::defaultPdfFontPath() : setup.fontPath);
    const QByteArray bytes = paymentReceiptPdf(payment, customer, font);
    const QString folder = setup.folder.value_or(paymentReceiptsFolder());
    // mkpath() also creates missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder %1.").arg(folder));
    // The name depends on the payment number alone, so writing the receipt for the same payment
    // again leads to the same path.
    const QString path = QDir(folder).filePath(paymentReceiptFileName(payment.paymentNumber));
    // The file must be written before the shell is asked to open it. A null `shell` in the setup
    // means the shared instance.
    pdf::writePdfFile(path, bytes);
    (setup.shell ? *setup.shell : platform::Shell::instance()).openFile(path);
    return path;
}

}  // namespace tavro::parties
