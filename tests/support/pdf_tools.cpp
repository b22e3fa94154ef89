/*
 * Reads PDFs back through command-line programs and parses what they print. The readers share one
 * helper that runs a program and hands over its standard output: page sizes come from a pattern
 * over pdfinfo's lines, text from pdftotext after Unicode folding, and symbols from page images
 * that pdftoppm renders and zbarimg scans one by one. Symbol reading and PDF writing put their
 * files under testRoot(), so its environment variable must be set first.
 */
#include "support/pdf_tools.h"

#include "support/temp_profile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace tavro::test {

namespace {

// Waits up to two minutes. Exit code and standard error are not passed on, so a program that
// cannot start looks like one that printed nothing, and the readers then return empty results.
QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(120000);
    return p.readAllStandardOutput();
}

}  // namespace

std::vector<QSizeF> pdfPageSizes(const QString& path) {
    const QString info = QString::fromUtf8(
        run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("100000"), path}));
    // A line such as "Page    1 size: 595.28 x 841.89 pts" becomes QSizeF(595.28, 841.89), in the
    // order pdfinfo prints the pages.
    static const QRegularExpression size(
        QStringLiteral(R"(Page\s+\d+\s+size:\s+([0-9.]+) x ([0-9.]+) pts)"));
    std::vector<QSizeF> out;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        out.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
    }
    return out;
}

QString pdfText(const QString& path) {
    QString text = QString::fromUtf8(
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")}));
    // The shaped Arabic glyphs map back to presentation forms, which NFKC folds into the
    // letters; pdftotext marks the direction of each run with embedding controls.
    text = text.normalized(QString::NormalizationForm_KC);
    static const QRegularExpression controls(
        QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return text.remove(controls);
}

QStringList pdfSymbols(const QString& path, int dpi) {
    // The folder and its images go when this function returns, so the scan has to finish within
    // it.
    QTemporaryDir dir(testRoot() + QStringLiteral("/render-XXXXXX"));
    const QString prefix = dir.path() + QStringLiteral("/page");
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
         QStringLiteral("-png"), path, prefix});
    QStringList out;
    // pdftoppm pads page numbers to one width within a document, so name order is page order:
    // page-02.png sorts before page-10.png.
    const QStringList pages =
        QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& page : pages) {
        // --raw: the decoded bytes alone, one symbol a line; -q: no summary.
        const QString text = QString::fromUtf8(
            run(QStringLiteral("zbarimg"),
                {QStringLiteral("--raw"), QStringLiteral("-q"), dir.filePath(page)}));
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) out << line;
    }
    return out;
}

QString writeTempPdf(const QByteArray& bytes, const QString& name) {
    // Gives each call its own folder, so two files named doc.pdf end up as pdf-1/doc.pdf and
    // pdf-2/doc.pdf.
    static int counter = 0;
    const QString folder = testRoot() + QStringLiteral("/pdf-%1").arg(++counter);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

}  // namespace tavro::test
