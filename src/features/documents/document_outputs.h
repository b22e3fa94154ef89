#pragma once

#include "core/database/app_database.h"
#include "features/documents/document_register.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The register's two files: the printable invoice of one document (HTML that prints itself
// when opened) and the CSV of a list of documents. Both are written whole through a temporary
// file, so a failed write leaves no cut file; a failure throws StateError with its reason.
namespace tavro::documents {

// The party as the register writes it: the party's name; without one a cash sale in the sales
// register, and in the purchases register the supplier's reference in the table (`inTable`),
// else "—".
QString partyText(RegisterKind kind, const std::optional<QString>& partyName,
                  const LocalDocument& document, bool inTable = false);

// "&", "<", ">", the double and the single quote as character references.
QString htmlEscaped(const QString& text);

struct InvoicePage {
    QString shownNumber;
    QString partyText;
    QString dateTime;
    std::vector<LocalDocumentLine> lines;
    int64_t totalMinor = 0;
};

// The page as the browser gets it, every inserted value escaped.
QString invoiceHtml(const InvoicePage& page);

// "invoice_" + the id + ".html", where every character of the id outside A–Z, a–z, 0–9 and "-"
// becomes "_": a UUID stays as it is and a pulled id cannot name a file elsewhere.
QString invoiceFileName(const QString& documentId);
// APPDATA joined with "\TavroPOS\print" and the file name.
QString invoicePath(const QString& documentId);
// Writes the page to invoicePath(documentId) and returns that path.
QString writeInvoice(const InvoicePage& page, const QString& documentId);

// One line of the register's CSV.
struct CsvDocument {
    QString shownNumber;
    QString partyText;
    const LocalDocument* document = nullptr;
};

// The byte-order mark, the header ended by CR LF, one line per document ended by LF.
QString registerCsv(const std::vector<CsvDocument>& documents);
// APPDATA joined with "\TavroPOS\exports" and "<type>_invoices_<ms>.csv".
QString registerCsvPath(RegisterKind kind, int64_t nowMs);
// Writes the CSV of `documents` to `path`.
void writeRegisterCsv(const QString& path, const std::vector<CsvDocument>& documents);

// "sale" or "purchase".
QString kindWord(RegisterKind kind);

}  // namespace tavro::documents
