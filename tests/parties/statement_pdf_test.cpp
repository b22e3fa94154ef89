/*
 * Exports statements to real PDF files and checks them from the outside, by reading text, page
 * sizes and fonts back with PDF tools. A statement comes either from madeUp(), which builds one in
 * memory with a running balance, or from customerStatement() after a sale has been stored. The
 * export also takes a setup holding the fixture's recording shell, so a test can tell whether the
 * finished file was opened. Text checks go through pageTexts() and hasLine(), which even out how
 * pdftotext renders Arabic.
 */
#include "features/parties/statement_pdf.h"

#include "core/pdf/pdf_font.h"
#include "features/operations/parties/customer_history_reads.h"
#include "support/documents_fixture.h"
#include "support/pdf_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace tavro::test {
namespace {

using parties::exportStatement;
using parties::StatementSetup;

// Each page's text as pdftotext gives it, with the Arabic presentation forms folded back.
QStringList pageTexts(const QString& path) {
    QStringList pages = pdfText(path).normalized(QString::NormalizationForm_KC).split(u'\f');
    // pdftotext ends each page with a form feed, so three pages split into four pieces. The blank
    // last piece is dropped to make the list's size the page count.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

QString pdffonts(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdffonts"), {path});
    // If the tool cannot be started the result is empty, and the caller's check for more than two
    // lines then stops the test.
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether a line of `text` holds `label` and every part of `value`. pdftotext gives a line
// that mixes Arabic with digits in its visual order, so "2024-03-10" may read "10-03-2024":
// the parts are looked for, not their order.
bool hasLine(const QString& text, const QString& label, const QString& value = {}) {
    static const QRegularExpression parts(QStringLiteral("[\\s:\\-]+"));
    // "2024-03-10" becomes "2024", "03" and "10". An empty value gives no parts, so the label
    // alone then decides.
    QStringList wanted = value.split(parts, Qt::SkipEmptyParts);
    for (const QString& line : text.split(u'\n')) {
        QString bare = line;
        // Spaces and colons go from both the line and the label, because their place in a mixed
        // line is as unsteady as the order of the digits.
        bare.remove(QLatin1Char(' '));
        bare.remove(QLatin1Char(':'));
        QString key = label;
        key.remove(QLatin1Char(' '));
        key.remove(QLatin1Char(':'));
        if (!bare.contains(key)) continue;
        bool all = true;
        for (const QString& part : wanted) all = all && bare.contains(part);
        if (all) return true;
    }
    return false;
}

class StatementPdfTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        signInAdmin();
    }
    // The setup only borrows the shell, so it must not outlive the fixture. Fields not named here
    // keep their defaults.
    StatementSetup setup() { return {.shell = shell.get()}; }

    // A statement of `count` lines of 10.00 each, made up here.
    CustomerStatement madeUp(int count) {
        // The party is a stored row but the lines are not. The balance starts at 500 and grows by
        // 1000 a line, so 70 lines close at 70500, shown as 705.00.
        CustomerStatement s;
        s.party = party(customer());
        s.openingBalanceMinor = 500;
        int64_t balance = 500;
        for (int i = 0; i < count; ++i) {
            balance += 1000;
            s.lines.push_back({.date = QDateTime(QDate(2024, 1, 1).addDays(i), QTime(10, 0)),
                               .reference = QStringLiteral("INV-%1").arg(i + 1),
                               .description = QStringLiteral("فاتورة مبيعات"),
                               .debitMinor = 1000,
                               .creditMinor = 0,
                               .balanceMinor = balance});
        }
        s.closingBalanceMinor = balance;
        return s;
    }
    LocalParty party(const QString& id) {
        const auto& table = db->parties();
        return db->select(table).where(table.id.equals(id)).getSingle();
    }
    // Converted to local time before the date is taken, because near midnight the UTC day can
    // differ from the local one.
    QDate today() const { return nowUtc().toLocalTime().date(); }
};

TEST_F(StatementPdfTest, ALongStatementRepeatsItsHeadersOnEveryNumberedA4Page) {
    const CustomerStatement s = madeUp(70);
    const QString path = exportStatement(s, false, today(), false, setup());
    const auto sizes = pdfPageSizes(path);
    ASSERT_EQ(sizes.size(), 3u);
    // A4 in points, within half a point for rounding.
    for (const QSizeF& size : sizes) {
        EXPECT_NEAR(size.width(), 595.28, 0.5);
        EXPECT_NEAR(size.height(), 841.89, 0.5);
    }
    const QStringList pages = pageTexts(path);
    ASSERT_EQ(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(pages[p].contains(QStringLiteral("تافرو — كشف حساب عميل")));
        EXPECT_TRUE(hasLine(pages[p], QStringLiteral("العميل"), s.party.name));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("البيان")));
        EXPECT_TRUE(pages[p].contains(QStringLiteral("الرصيد")));
        // Spaces are dropped before the page number is looked for, so the first page must hold
        // "صفحة1من3" however the tool spaces it.
        QString bare = pages[p];
        bare.remove(QLatin1Char(' '));
        EXPECT_TRUE(bare.contains(QStringLiteral("صفحة%1من3").arg(p + 1)))
            << pages[p].toStdString();
    }
    // The opening balance belongs to the first page and the closing one to the last. 500 + 70 ×
    // 1000 = 70500 gives the 705.00.
    EXPECT_TRUE(hasLine(pages[0], QStringLiteral("الرصيد السابق"), QStringLiteral("5.00 ₪")));
    EXPECT_TRUE(hasLine(pages[2], QStringLiteral("الرصيد النهائي"), QStringLiteral("705.00 ₪")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("INV-70")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("الرصيد النهائي")));
    // Every line is there once.
    int rows = 0;
    // Counted over all pages together: a row lost at a page break would give 69 and a repeated one
    // 71.
    for (const QString& page : pages) rows += page.count(QStringLiteral("فاتورة مبيعات"));
    EXPECT_EQ(rows, 70);
    // Every font is embedded: the "emb" column of pdffonts says "yes".
    const QStringList fonts = pdffonts(path).split(u'\n', Qt::SkipEmptyParts);
    // pdffonts prints two heading lines before its fonts, so more than two lines means at least
    // one font is listed.
    ASSERT_GT(fonts.size(), 2);
    // The columns are aligned, so the heading's position is also where each font's own "yes" or
    // "no" starts.
    const qsizetype emb = fonts[0].indexOf(QStringLiteral("emb"));
    for (qsizetype i = 2; i < fonts.size(); ++i)
        EXPECT_EQ(fonts[i].mid(emb, 3), QStringLiteral("yes")) << fonts[i].toStdString();
}

TEST_F(StatementPdfTest, PeriodLinesOfTheService) {
    const QString id = customer();
    const QString p = product({.trackInventory = false});
    // 1000 thousandths at 25.00 each, sold on credit, so the customer owes 25.00.
    sale({item(p, 1000, 2500)}, 0, id, {}, QStringLiteral("credit"));
    auto& reads = repo->customerHistory();
    const QString todayText = parties::statementDateText(today());
    {
        // With neither date given the period reads from the beginning up to the print date.
        const auto s = reads.customerStatement(std::nullopt, party(id), std::nullopt);
        const QString text =
            pageTexts(exportStatement(s, false, today(), false, setup())).join(u'\n');
        EXPECT_TRUE(hasLine(text, QStringLiteral("الفترة: من البداية إلى"), todayText))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("فاتورة مبيعات")));
        EXPECT_TRUE(hasLine(text, QStringLiteral("تاريخ الطباعة"), todayText));
    }
    {
        // From after to: nothing listed, and the closing balance is the opening one.
        const QDateTime from = nowUtc().addDays(5);
        const QDateTime to = nowUtc().addDays(2);
        const auto s = reads.customerStatement(from, party(id), to);
        ASSERT_TRUE(s.lines.empty());
        EXPECT_EQ(s.closingBalanceMinor, s.openingBalanceMinor);
        const QString text =
            pageTexts(exportStatement(s, true, today(), false, setup())).join(u'\n');
        EXPECT_TRUE(hasLine(
            text, QStringLiteral("الفترة"),
            parties::statementDateText(from) + QLatin1Char(' ') + parties::statementDateText(to)))
            << text.toStdString();
        // The second argument alone picks the title: the same customer is headed as a supplier
        // here.
        EXPECT_TRUE(text.contains(QStringLiteral("تافرو — كشف حساب مورد")));
        // The 25.00 of the earlier sale, carried through the opening balance.
        EXPECT_TRUE(hasLine(text, QStringLiteral("الرصيد النهائي"), QStringLiteral("25.00 ₪")));
        EXPECT_FALSE(text.contains(QStringLiteral("فاتورة مبيعات")));
    }
}

TEST_F(StatementPdfTest, FileNamesHoldNoCharacterWindowsRefuses) {
    struct Case {
        QString name;
        QString file;
    };
    const QDate day(2025, 3, 7);
    // Each refused character, a tab included, becomes one underscore, while spaces and Arabic
    // letters stay. In "شركة: النور" only the colon changes, so the space after it remains.
    for (const Case& c :
         {Case{QStringLiteral("أحمد/علي"), QStringLiteral("كشف حساب أحمد_علي 2025-03-07.pdf")},
          Case{QStringLiteral("شركة: النور"),
               QStringLiteral("كشف حساب شركة_ النور 2025-03-07.pdf")},
          Case{QStringLiteral("سامي\tخليل"), QStringLiteral("كشف حساب سامي_خليل 2025-03-07.pdf")},
          Case{QStringLiteral("a*b?c\"d<e>f|g\\h"),
               QStringLiteral("كشف حساب a_b_c_d_e_f_g_h 2025-03-07.pdf")},
          Case{QStringLiteral("محمود"), QStringLiteral("كشف حساب محمود 2025-03-07.pdf")}}) {
        EXPECT_EQ(parties::statementFileName(c.name, day), c.file);
    }
    // Month and day are padded to two digits, but a year below 1000 is not padded to four.
    EXPECT_EQ(parties::statementDateText(QDate(987, 1, 2)), QStringLiteral("987-01-02"));
}

TEST_F(StatementPdfTest, SavingTwiceOnOneDayReplacesTheFileAndPrintingOpensIt) {
    CustomerStatement s = madeUp(2);
    const QString first = exportStatement(s, false, today(), false, setup());
    EXPECT_TRUE(shell->calls().empty());
    s = madeUp(40);
    // The name must match the first export's for the two files to collide. The base name is two
    // fixed words, the party's name and the date, so sections 2 to -2 give back the name even when
    // it contains spaces.
    s.party.name = QFileInfo(first).completeBaseName().section(u' ', 2, -2);
    const QString second = exportStatement(s, false, today(), true, setup());
    EXPECT_EQ(second, first);
    EXPECT_EQ(QDir(parties::statementsFolder()).entryList(QDir::Files).size(), 1);
    // Two pages can only come from the 40 lines of the second statement, so the content was
    // replaced and not just the name reused.
    EXPECT_EQ(pdfPageSizes(second).size(), 2u);
    // One call after two exports: the first was made without the open flag and added none.
    ASSERT_EQ(shell->calls().size(), 1u);
    EXPECT_EQ(shell->calls()[0].action, platform::ShellAction::OpenFile);
    EXPECT_EQ(shell->calls()[0].arguments, QStringList{second});
}

TEST_F(StatementPdfTest, AMissingFontWritesNothingAndOpensNothing) {
    StatementSetup broken = setup();
    // Only this copy of the setup is changed. The path leads to no file, so the font fails to
    // load.
    broken.fontPath = QDir::temp().filePath(QStringLiteral("no-such-font.ttf"));
    try {
        exportStatement(madeUp(3), false, today(), true, broken);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // The message has to name the font file, so that the user can tell what is missing.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("no-such-font.ttf")));
    }
    // A folder that was never created and one that is empty are both accepted.
    EXPECT_FALSE(QDir(parties::statementsFolder()).exists() &&
                 !QDir(parties::statementsFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(shell->calls().empty());
}

}  // namespace
}  // namespace tavro::test
