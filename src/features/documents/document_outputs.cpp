/*
 * Builds the two files that leave the register: a printable HTML invoice for one document and a
 * CSV listing of many. Text is assembled in memory first, then handed to csv::writeFile, which
 * serves both formats. Invoice paths derive from the document id alone, while CSV paths combine
 * the register kind with a caller-supplied time. Nothing is kept between calls, so the builders
 * can be used without writing a file.
 */
#include "features/documents/document_outputs.h"

#include "core/domain/document_types.h"
#include "core/platform/environment.h"
#include "core/text/csv.h"
#include "core/text/labels.h"
#include "core/text/money_text.h"

namespace tavro::documents {

namespace {

const QString kNoParty = QStringLiteral("—");

// ASCII letters, digits and the hyphen pass. Arabic letters, dots, slashes and even the underscore
// do not.
bool isFileNameSafe(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
           u == u'-';
}

}  // namespace

QString kindWord(RegisterKind kind) {
    return kind == RegisterKind::Sale ? QString(document_type::kSale)
                                      : QString(document_type::kPurchase);
}

// The first match wins: a present name is returned even if empty, then a sale falls back to the
// cash-sale text. A purchase shows its supplier reference only when inTable is set and the
// reference is non-empty; otherwise it gets the dash.
QString partyText(RegisterKind kind, const std::optional<QString>& partyName,
                  const LocalDocument& document, bool inTable) {
    if (partyName) return *partyName;
    if (kind == RegisterKind::Sale) return QStringLiteral("بيع نقدي");
    if (inTable && document.supplierReference && !document.supplierReference->isEmpty())
        return *document.supplierReference;
    return kNoParty;
}

// Working in a single pass keeps the ampersands it inserts from being escaped again: a<b&c becomes
// a&lt;b&amp;c.
QString htmlEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QStringLiteral("&amp;");
                break;
            case u'<':
                out += QStringLiteral("&lt;");
                break;
            case u'>':
                out += QStringLiteral("&gt;");
                break;
            case u'"':
                out += QStringLiteral("&quot;");
                break;
            case u'\'':
                out += QStringLiteral("&#39;");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Values are escaped one by one because the surrounding literals carry real markup. Any new field
// inserted here needs htmlEscaped too.
QString invoiceHtml(const InvoicePage& page) {
    QString html = QStringLiteral(
        "<html dir=\"rtl\"><meta charset=\"utf-8\"><style>body{font-family:Arial;padding:35px}"
        "table{width:100%;border-collapse:collapse}td,th{border:1px solid #ddd;padding:9px}"
        "h1{color:#3538cd}</style><body><h1>تافرو — فاتورة</h1><h2>");
    html += htmlEscaped(page.shownNumber);
    html += QStringLiteral("</h2><p>الطرف: ");
    html += htmlEscaped(page.partyText);
    html += QStringLiteral(" &nbsp; التاريخ: ");
    html += htmlEscaped(page.dateTime);
    html += QStringLiteral(
        "</p><table><tr><th>الصنف</th><th>الكمية</th><th>السعر</th><th>الإجمالي</th></tr>");
    // With no lines the table keeps just its heading row.
    for (const LocalDocumentLine& line : page.lines) {
        html += QStringLiteral("<tr><td>") + htmlEscaped(line.description) +
                QStringLiteral("</td><td>") + htmlEscaped(csv::quantity(line.quantityMilli)) +
                QStringLiteral("</td><td>") + htmlEscaped(moneyText(line.unitPriceMinor)) +
                QStringLiteral("</td><td>") + htmlEscaped(moneyText(line.lineTotalMinor)) +
                QStringLiteral("</td></tr>");
    }
    html += QStringLiteral("</table><h2>الإجمالي: ");
    // The total comes from the page, not from adding up the lines above.
    html += htmlEscaped(moneyText(page.totalMinor));
    html += QStringLiteral("</h2><script>window.onload=()=>window.print()</script></body></html>");
    return html;
}

// Replacement is per UTF-16 unit, so length is kept: "a/b.1" gives "invoice_a_b_1.html". An id
// therefore cannot add a folder or an extension of its own.
QString invoiceFileName(const QString& documentId) {
    QString name = documentId;
    for (QChar& c : name)
        if (!isFileNameSafe(c)) c = QLatin1Char('_');
    return QStringLiteral("invoice_") + name + QStringLiteral(".html");
}

QString invoicePath(const QString& documentId) {
    return platform::joinPath(platform::programDataDir(),
                              QStringLiteral("\\print\\") + invoiceFileName(documentId));
}

// The same id gives the same path on every call. The path is returned so the caller can find the
// page.
QString writeInvoice(const InvoicePage& page, const QString& documentId) {
    const QString path = invoicePath(documentId);
    csv::writeFile(path, invoiceHtml(page));
    return path;
}

QString registerCsv(const std::vector<CsvDocument>& documents) {
    csv::CsvText out(
        QStringLiteral("رقم الفاتورة,الطرف,التاريخ,الإجمالي,المدفوع,المتبقي,طريقة الدفع,المزامنة"));
    for (const CsvDocument& row : documents) {
        // The pointer is dereferenced unchecked, so each row needs a live document for the whole
        // call.
        const LocalDocument& d = *row.document;
        // Field order must match the header above. The remainder is subtracted in minor units
        // before formatting: 15000 total less 5000 paid leaves 10000, and overpayment makes it
        // negative.
        out.addLine({csv::quoted(row.shownNumber), csv::quoted(row.partyText),
                     csv::quoted(registerDateTime(d.documentDate)), csv::twoDecimals(d.totalMinor),
                     csv::twoDecimals(d.paidMinor), csv::twoDecimals(d.totalMinor - d.paidMinor),
                     csv::quoted(label::text(label::paymentMethods(), d.paymentMethod)),
                     csv::quoted(d.syncStatus)});
    }
    return out.text();
}

QString registerCsvPath(RegisterKind kind, int64_t nowMs) {
    return csv::exportPath(kindWord(kind) + QStringLiteral("_invoices_"), nowMs);
}

void writeRegisterCsv(const QString& path, const std::vector<CsvDocument>& documents) {
    csv::writeFile(path, registerCsv(documents));
}

}  // namespace tavro::documents
