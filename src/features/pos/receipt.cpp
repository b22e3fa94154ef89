/*
 * Turns a stored sale into a PDF receipt on disk and sends it to a printer or opens it on screen.
 * The document and its lines are read from the operations repository, the shop's details from
 * settings, and a column of text, rows and a QR code is built from them and rendered to bytes. The
 * bytes are complete before a folder or file is touched, and the file exists before the audit
 * entry and the printing that follow. Failures travel as exceptions up to the outermost function,
 * which turns them into a message.
 */
#include "features/pos/receipt.h"

#include "core/domain/audit_actions.h"
#include "core/errors.h"
#include "core/pdf/pdf_font.h"
#include "core/pdf/pdf_layout.h"
#include "core/platform/environment.h"
#include "core/platform/shell.h"
#include "core/text/date_time_text.h"
#include "core/text/iso_time.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "features/operations/trade/document_reads.h"

#include <QDir>
#include <QSaveFile>

namespace tavro::pos {

namespace {

// A point is 1/72 inch, so millimetres are divided by 25.4 and multiplied by 72: 80 / 25.4 * 72 =
// 226.77.
constexpr double kWidthPt = 226.7716535433071;    // 80 mm
constexpr double kMarginPt = 14.173228346456694;  // 5 mm
constexpr double kQrPt = 72;

const QString kDefaultCompany = QStringLiteral("تافرو POS");

// `value` / 10^decimals with exactly that many decimals, from the integer itself.
QString fixed(int64_t value, int decimals) {
    // The sign is set aside and put back at the end, because -50 with two decimals has the whole
    // part 0, which would lose it: the result is "-0.50".
    const bool negative = value < 0;
    // Through unsigned, so the smallest 64-bit value has a magnitude too.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : uint64_t(value);
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The remainder is padded with zeros to the full width: 1205 with two decimals splits into 12
    // and 5 and must read "12.05", not "12.5".
    QString text = QString::number(magnitude / scale) + QLatin1Char('.') +
                   QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

// A setting without a value compares unequal, so it counts as off, as does any text other than
// exactly "true".
bool isOn(const std::optional<QString>& value) {
    return value == QStringLiteral("true");
}

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure midway leaves
// an earlier receipt of the same name as it was. A short write counts as a failure too.
void writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
}

}  // namespace

// Amounts go in as plain integers of minor units, unlike the printed total: 12.50 on the paper is
// total=1250 here.
QString receiptQrText(const ReceiptCompany& company, const LocalDocument& document) {
    return QStringLiteral("seller=") + company.name + QStringLiteral(";tax=") + company.taxNumber +
           QStringLiteral(";invoice=") + document.documentNumber + QStringLiteral(";total=") +
           QString::number(document.totalMinor) + QStringLiteral(";vat=") +
           QString::number(document.taxMinor) + QStringLiteral(";date=") +
           text::isoText(document.documentDate.toLocalTime());
}

QString receiptFileName(const QString& documentNumber) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString name = documentNumber;
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c))
            c = QLatin1Char('_');
    // Runs after the replacement loop and also covers an empty number, which gives "_.pdf"; ".5"
    // gives "_5.pdf".
    if (name.startsWith(QLatin1Char('.')) || name.isEmpty()) name.replace(0, 1, QLatin1Char('_'));
    return name + QStringLiteral(".pdf");
}

QString receiptsFolder() {
    const QString base = platform::userProfileDir().value_or(QDir::currentPath());
    return platform::joinPath(base, QStringLiteral("\\Documents\\Tavro Receipts"));
}

QByteArray receiptPdf(const ReceiptCompany& company, const LocalDocument& document,
                      const std::vector<LocalDocumentLine>& lines, const pdf::PdfFont& font) {
    using pdf::Align;
    const pdf::TextStyle body{.points = kReceiptTextPoints, .align = Align::Center};
    pdf::Column column;
    column.text(company.name, {.points = 18, .bold = true, .align = Align::Center});
    // An empty address or tax number takes no line at all, so a shop without them gets a shorter
    // receipt.
    if (!company.address.isEmpty()) column.text(company.address, body);
    if (!company.taxNumber.isEmpty())
        column.text(QStringLiteral("الرقم الضريبي: ") + company.taxNumber, body);
    column.text(QStringLiteral("فاتورة ") + document.documentNumber, body);
    column.text(longLocalTimeText(document.documentDate), body);
    column.divider();
    const pdf::TextStyle cell{.points = kReceiptTextPoints, .align = Align::Right};
    for (const LocalDocumentLine& line : lines) {
        // Quantities are thousandths and prices hundredths, hence the different decimals: 1500 at
        // 1000 prints as "1.500 × 10.00".
        column.row(
            {{line.description, 0, cell},
             {fixed(line.quantityMilli, 3) + QStringLiteral(" × ") + fixed(line.unitPriceMinor, 2),
              -1, cell},
             {fixed(line.lineTotalMinor, 2), -1, cell}});
    }
    column.divider();
    column.text(QStringLiteral("الإجمالي: ") + fixed(document.totalMinor, 2) + QStringLiteral(" ₪"),
                {.points = 16, .bold = true, .align = Align::Center});
    column.space(8);
    column.qr(receiptQrText(company, document), kQrPt);
    column.space(8);
    column.text(QStringLiteral("شكرًا لتسوقكم معنا"), body);
    return pdf::writeOpenLengthPdf(column, font, kWidthPt, kMarginPt,
                                   QStringLiteral("فاتورة ") + document.documentNumber);
}

QString writeAndPrintReceipt(OperationsRepository& operations, const QString& documentId,
                             const ReceiptSetup& setup) {
    DocumentReads& documents = operations.documentReads();
    SettingsService& settings = operations.settings();
    const LocalDocument document = documents.documentById(documentId);
    const std::vector<LocalDocumentLine> lines = documents.documentLines(documentId);
    // The fallbacks stand in for settings without a value; a stored empty company name is kept as
    // empty.
    const ReceiptCompany company{
        settings.getSetting(QStringLiteral("company_name")).value_or(kDefaultCompany),
        settings.getSetting(QStringLiteral("tax_number")).value_or(QString()),
        settings.getSetting(QStringLiteral("company_address")).value_or(QString())};
    const pdf::PdfFont font =
        pdf::loadPdfFont(setup.fontPath.isEmpty() ? pdf::defaultPdfFontPath() : setup.fontPath);
    const QByteArray bytes = receiptPdf(company, document, lines, font);

    const QString folder = setup.folder.value_or(receiptsFolder());
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QString path = QDir(folder).filePath(receiptFileName(document.documentNumber));
    writeWhole(path, bytes);

    // Placed between writing and printing: a receipt that could not be written is not audited,
    // while one whose printing then fails already is.
    settings.audit(audit_action::kPrint, QStringLiteral("sale"), documentId,
                   QStringLiteral("طباعة الإيصال ") + document.documentNumber);

    platform::Shell& shell = setup.shell ? *setup.shell : platform::Shell::instance();
    const bool direct = isOn(settings.getSetting(QStringLiteral("direct_print")));
    const QString printer = settings.getSetting(QStringLiteral("printer_name")).value_or(QString());
    // Without direct printing the file is just opened, and the drawer and cutter settings are not
    // consulted.
    if (!direct) {
        shell.openFile(path);
        return path;
    }
    shell.printFile(path, printer);
    const bool drawer = isOn(settings.getSetting(QStringLiteral("open_cash_drawer")));
    const bool cut = isOn(settings.getSetting(QStringLiteral("cut_paper")));
    // The raw commands need a named printer, so with an empty name the receipt is still sent to
    // print but the drawer and cutter are skipped.
    if (!printer.isEmpty() && (drawer || cut)) shell.runRawPrinter(printer, drawer, cut);
    return path;
}

// Drops the returned path and catches everything, so a caller needs to look at just the optional:
// empty means success.
std::optional<QString> printReceipt(OperationsRepository& operations, const QString& documentId,
                                    const ReceiptSetup& setup) {
    try {
        writeAndPrintReceipt(operations, documentId, setup);
        return std::nullopt;
    } catch (...) {
        return QStringLiteral("تعذرت طباعة الإيصال: ") + errorText(std::current_exception());
    }
}

}  // namespace tavro::pos
