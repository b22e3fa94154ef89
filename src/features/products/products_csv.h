#pragma once

#include "features/products/products_page_rows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The product CSV: the export that doubles as the import's template, and the import that
// creates new products only, one save per accepted line.
namespace tavro::product_csv {

// The export's header line, without the byte-order mark or the line end.
extern const QString kHeader;

// The whole export of the catalogue rows `rows` (positions in index.catalog()), in that order:
// byte-order mark, header, CR LF, then one line per product ended by LF.
QString exportText(const ProductCatalogIndex& index, const std::vector<int>& rows);

struct ImportSummary {
    int imported = 0;
    int skipped = 0;
    bool operator==(const ImportSummary&) const = default;
};

// Imports the file's bytes: strict UTF-8, the first byte-order mark dropped, the required
// titles checked, then each line saved unless its code or name is empty or a live product
// has its code. Throws at the first failure (FormatException for the file itself, else the
// save's error); the products saved before it stay.
ImportSummary importBytes(const QByteArray& bytes, ProductRepository& products);

// The summary sentence of a finished import.
QString summaryText(const ImportSummary& summary);

}  // namespace tavro::product_csv
