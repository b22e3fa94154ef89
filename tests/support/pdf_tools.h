#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <vector>

// What poppler and zbar read back from a PDF, for tests of the PDFs the program writes.
namespace tavro::test {

// The size of each page in points, from `pdfinfo -f 1 -l N`.
std::vector<QSizeF> pdfPageSizes(const QString& path);
// The text `pdftotext` extracts (UTF-8, pages separated by form feeds).
QString pdfText(const QString& path);
// Every symbol zbarimg decodes from the pages rendered at `dpi`, one text each, in the order
// zbarimg reports them.
QStringList pdfSymbols(const QString& path, int dpi = 600);

// Writes `bytes` to a new file under this test's folder and returns its path.
QString writeTempPdf(const QByteArray& bytes, const QString& name = QStringLiteral("doc.pdf"));

}  // namespace tavro::test
