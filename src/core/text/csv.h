#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The CSV exports and the product import. An export builds its cells with the helpers below,
// collects its lines in a CsvText and writes it whole:
//
//     csv::CsvText out(QStringLiteral("الرمز,الاسم,الرصيد"));
//     out.addLine({csv::quoted(p.code), csv::quoted(p.name), csv::amount(p.balanceMinor)});
//     csv::writeFile(csv::exportPath(QStringLiteral("customers_"), nowMs), out.text());
namespace tavro::csv {

// A double quote, the text with every double quote doubled, and a double quote.
QString quoted(const QString& text);

// value / divisor as the shortest decimal text that reads back as the same double-precision
// number, with at least one digit after the point, a leading "-" when negative and never an
// exponent: (1250, 100) is "12.5", (100000, 100) is "1000.0", (1, 1000) is "0.001".
QString decimal(int64_t value, int64_t divisor);
// An amount of minor units in main units, as `decimal`.
QString amount(int64_t amountMinor);
// A quantity of thousandths in units, as `decimal`.
QString quantity(int64_t quantityMilli);
// An amount of minor units in main units with exactly two decimals: -1250 is "-12.50".
QString twoDecimals(int64_t amountMinor);

// The text of one export: the byte-order mark, the header line ended by CR LF, then each line
// ended by LF, its cells joined by ",". Cells are added as formed (quoted or not).
class CsvText {
  public:
    explicit CsvText(const QString& headerLine);

    void addLine(const QStringList& cells);
    int lineCount() const { return lines_; }
    const QString& text() const { return text_; }

  private:
    QString text_;
    int lines_ = 0;
};

// The exports folder (APPDATA joined with "\TavroPOS\exports") joined with `prefix`, the
// milliseconds and ".csv". Throws the state error of a missing APPDATA.
QString exportPath(const QString& prefix, int64_t nowMs);

// Writes `text` as UTF-8 to `path` through a temporary file that replaces it only once it is
// complete, creating missing folders. Throws StateError naming the path when it cannot.
void writeFile(const QString& path, const QString& text);

// The cells of one line of an imported file: a double quote in quotes followed by another adds
// one and consumes both; any other double quote switches quoting; a comma outside quotes ends a
// cell. Cells are not trimmed; an empty line is one empty cell.
QStringList parseLine(const QString& line);
// The lines of an imported text, cut at LF, CR LF or CR; lines empty after trimming are
// dropped, and a leading byte-order mark too.
QStringList splitLines(const QString& text);

}  // namespace tavro::csv
