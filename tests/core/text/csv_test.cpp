/*
 * Pins the text format of the CSV exports and the reading of such text back into cells. Amounts
 * are integers in hundredths and quantities in thousandths; they become decimal text, are joined
 * with quoted cells by CsvText, and go to disk through writeFile. splitLines and parseLine take
 * the opposite way, and the file tests use real files in the application's data folder.
 */
#include "core/text/csv.h"

#include "core/errors.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tavro::test {
namespace {

TEST(CsvNumbersTest, ShortestDecimalWithAPointAndNeverAnExponent) {
    struct Case {
        int64_t value;
        int64_t divisor;
        const char* text;
    };
    // The expected text is the shortest that reads back as the same double, with at least one
    // digit after the point. Doubles near 1234567890123456.78 are 0.25 apart, so the value is held
    // as .75 and the single digit .8 is enough to find it again.
    const Case cases[] = {
        {1250, 100, "12.5"},
        {100000, 100, "1000.0"},
        {1, 1000, "0.001"},
        {0, 100, "0.0"},
        {-250, 100, "-2.5"},
        {-375, 100, "-3.75"},
        {12345, 100, "123.45"},
        {-1500, 1000, "-1.5"},
        {5, 1000, "0.005"},
        // Large enough that a general-format printer would switch to an exponent.
        {123456789012345678, 100, "1234567890123456.8"},
        {std::numeric_limits<int64_t>::max(), 100, "92233720368547760.0"},
        {std::numeric_limits<int64_t>::min(), 1000, "-9223372036854776.0"},
        {1, 100, "0.01"},
        {7, 100000000, "0.00000007"},
    };
    for (const Case& c : cases) {
        const QString text = csv::decimal(c.value, c.divisor);
        EXPECT_EQ(text.toStdString(), c.text) << c.value << "/" << c.divisor;
        EXPECT_FALSE(text.contains(QLatin1Char('e'), Qt::CaseInsensitive));
        // Reads back as the same double.
        EXPECT_EQ(text.toDouble(), static_cast<double>(c.value) / static_cast<double>(c.divisor));
    }
    EXPECT_EQ(csv::amount(1250), QStringLiteral("12.5"));
    EXPECT_EQ(csv::quantity(1500), QStringLiteral("1.5"));
}

TEST(CsvNumbersTest, TwoDecimalsExactlyForEveryAmount) {
    EXPECT_EQ(csv::twoDecimals(1250), QStringLiteral("12.50"));
    EXPECT_EQ(csv::twoDecimals(-5), QStringLiteral("-0.05"));
    EXPECT_EQ(csv::twoDecimals(0), QStringLiteral("0.00"));
    // A double of this size moves in steps of 16, so the .08 survives only in integer arithmetic.
    // The smallest int64_t has no positive counterpart either, so it cannot simply be negated
    // first.
    EXPECT_EQ(csv::twoDecimals(std::numeric_limits<int64_t>::min()),
              QStringLiteral("-92233720368547758.08"));
}

TEST(CsvTextTest, MarkHeaderAndLineEndsAsTheExportsWriteThem) {
    csv::CsvText out(QStringLiteral("الرمز,الاسم,الرصيد"));
    // The name holds a quote and a comma. quoted doubles the inner quotes and wraps the cell, so
    // the comma does not split it.
    out.addLine({csv::quoted(QStringLiteral("C-1")),
                 csv::quoted(QStringLiteral("شركة \"النور\", فرع")), csv::amount(-325)});
    out.addLine({csv::quoted(QString()), csv::quoted(QStringLiteral("ب")), csv::amount(0)});
    // The header is not counted.
    EXPECT_EQ(out.lineCount(), 2);
    // The byte order mark comes first and the header ends in \r\n, while the added lines end in \n
    // alone. The reader has to accept both endings.
    EXPECT_EQ(out.text(),
              QChar(0xFEFF) + QStringLiteral("الرمز,الاسم,الرصيد\r\n"
                                             "\"C-1\",\"شركة \"\"النور\"\", فرع\",-3.25\n"
                                             "\"\",\"ب\",0.0\n"));
}

TEST(CsvLineTest, SplitsCellsAsTheImportReadsThem) {
    struct Case {
        const char* line;
        QStringList cells;
    };
    // An empty line still has one empty cell, and a trailing comma opens another. Inside quotes a
    // doubled quote stands for one, and spaces around a cell are kept.
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
        // Quotes open and close anywhere inside a cell.
        {"a\"b,c\"d", {"ab,cd"}},
        {" a , b ", {" a ", " b "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csv::parseLine(QString::fromUtf8(c.line)), c.cells) << c.line;
    }
    // What the writer quotes, the reader gives back.
    const QString name = QStringLiteral("علبة \"كبيرة\", حمراء");
    EXPECT_EQ(csv::parseLine(csv::quoted(name) + QStringLiteral(",12.5")),
              QStringList({name, QStringLiteral("12.5")}));
}

TEST(CsvLineTest, LinesEndAtAnyLineBreakAndBlankOnesAreDropped) {
    // Holds \r\n, \n and a lone \r as line ends. The byte order mark must not stick to h1, and a
    // line of two spaces counts as blank.
    const QString text = QChar(0xFEFF) + QStringLiteral("h1,h2\r\na,b\n\n  \rc,d\r\n");
    EXPECT_EQ(csv::splitLines(text),
              QStringList({QStringLiteral("h1,h2"), QStringLiteral("a,b"), QStringLiteral("c,d")}));
}

TEST(CsvFileTest, IsWrittenWholeAsUtf8IntoTheExportsFolder) {
    const QString path = csv::exportPath(QStringLiteral("customers_"), 1735689600000);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/TavroPOS/exports/customers_1735689600000.csv")))
        << path.toStdString();
    // Removes what earlier runs left, because the last check counts the files in this folder. It
    // also makes writeFile create the folder again.
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    csv::CsvText out(QStringLiteral("الرمز"));
    out.addLine({csv::quoted(QStringLiteral("ع"))});
    csv::writeFile(path, out.text());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes, out.text().toUtf8());
    // Written again, the file is replaced, not appended to.
    csv::writeFile(path, out.text());
    EXPECT_EQ(QFileInfo(path).size(), bytes.size());
    // A single entry also shows that no temporary file stays beside the target.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size() == 1);
}

TEST(CsvFileTest, AFolderThatCannotBeMadeIsAStateErrorNamingThePath) {
    QDir().mkpath(appDataDir());
    // A plain file stands where the path needs a folder, so the folder cannot be made.
    const QString blocker = appDataDir() + QStringLiteral("/blocker");
    QFile block(blocker);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    const QString path = blocker + QStringLiteral("/x.csv");
    // EXPECT_THROW would not give access to the message, which has to name the path.
    try {
        csv::writeFile(path, QStringLiteral("a"));
        ADD_FAILURE() << "written";
    } catch (const StateError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(blocker)) << e.what();
    }
}

}  // namespace
}  // namespace tavro::test
