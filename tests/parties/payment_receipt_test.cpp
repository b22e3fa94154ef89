/*
 * Writes payment receipts as PDF files and reads them back with outside tools to check page size,
 * text and layout. Payment and customer are plain values built in memory; writePaymentReceipt
 * turns them into a file in the receipts folder and asks the shell to open it. The fixture's shell
 * records such requests, so tests can compare the opened path with the written one. Extracted
 * Arabic text may differ in letter forms and spacing, so most text is normalised on both sides
 * before it is compared.
 */
#include "features/parties/payment_receipt.h"

#include "support/documents_fixture.h"
#include "support/pdf_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace tavro::test {
namespace {

using parties::PaymentReceiptSetup;
using parties::writePaymentReceipt;

// NFKC folds Arabic presentation forms, which a PDF may give back, into the ordinary letters used
// in the expected strings. Blanks and colons are dropped, so gaps from the layout or a colon after
// a caption do not matter.
QString bare(QString text) {
    static const QRegularExpression blanks(QStringLiteral("[\\s:]+"));
    return text.normalized(QString::NormalizationForm_KC).remove(blanks);
}

// The bottom edge of the lowest line pdftotext -bbox finds on page 1, and that line's text
// (pdftotext boxes Arabic glyph by glyph).
std::pair<double, QString> lowestLine(const QString& path) {
    // If the tool cannot be run or prints nothing, no word is found and the result is -1 with an
    // empty line, which fails the caller's lower bound instead of passing unnoticed.
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    process.waitForFinished(30000);
    const QString html = QString::fromUtf8(process.readAllStandardOutput())
                             .normalized(QString::NormalizationForm_KC);
    // Only yMax and the text are captured. In this output y grows downwards from the top of the
    // page, so the largest yMax belongs to the lowest line.
    static const QRegularExpression words(
        QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"[\\d.]+\" xMax=\"[\\d.]+\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    std::vector<std::pair<double, QString>> found;
    for (auto it = words.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        found.push_back({m.captured(1).toDouble(), m.captured(2)});
    }
    double bottom = -1;
    for (const auto& [y, text] : found) bottom = std::max(bottom, y);
    QString line;
    for (const auto& [y, text] : found)
        if (std::abs(y - bottom) < 0.01) line += text;
    return {bottom, line};
}

class PaymentReceiptTest : public DocumentsTest {
  protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        customer_.id = QStringLiteral("c-1");
        customer_.kind = QStringLiteral("customer");
        customer_.code = QStringLiteral("C-001");
        customer_.name = QStringLiteral("سامي الخطيب");
    }
    // The fixed values are what the tests look for: 1250 minor units must print as 12.50, and 5
    // March 2024 as 05/03 with 2024. Reference and notes are optional because their lines appear
    // only when they are given.
    LocalCustomerPayment payment(std::optional<QString> reference = std::nullopt,
                                 std::optional<QString> notes = std::nullopt) const {
        LocalCustomerPayment p;
        p.id = QStringLiteral("p-1");
        p.paymentNumber = QStringLiteral("RCP-1710058530250000");
        p.amountMinor = 1250;
        p.paymentMethod = QStringLiteral("cash");
        p.notes = std::move(notes);
        p.reference = std::move(reference);
        p.status = QStringLiteral("posted");
        p.paymentDate = QDateTime(QDate(2024, 3, 5), QTime(9, 30));
        return p;
    }
    // The setup only borrows the shell, which the fixture keeps. The font path is left at its
    // default, and one test replaces it.
    PaymentReceiptSetup setup() const { return {.shell = shell.get()}; }
    LocalParty customer_;
};

TEST_F(PaymentReceiptTest, OneA5PageWithItsLinesAndTheSignatureRowOnTheBottomMargin) {
    struct Case {
        const char* name;
        std::optional<QString> reference;
        std::optional<QString> notes;
    };
    for (const Case& c : {Case{"plain", std::nullopt, std::nullopt},
                          Case{"with reference", QStringLiteral("TRX-55"), std::nullopt},
                          Case{"with notes", std::nullopt, QStringLiteral("دفعة شهر آذار")}}) {
        SCOPED_TRACE(c.name);
        // Forgets the call of the round before, so that the count of one at the end belongs to
        // this receipt.
        shell->clear();
        const QString path = writePaymentReceipt(payment(c.reference, c.notes), customer_, setup());
        EXPECT_EQ(path, QDir(parties::paymentReceiptsFolder())
                            .filePath(QStringLiteral("RCP-1710058530250000.pdf")));
        const auto sizes = pdfPageSizes(path);
        ASSERT_EQ(sizes.size(), 1u);
        // A5 is 148 by 210 mm; at 72 points to 25.4 mm that is 419.53 by 595.28 points.
        EXPECT_NEAR(sizes[0].width(), 419.53, 0.5);
        EXPECT_NEAR(sizes[0].height(), 595.28, 0.5);
        const QString text = bare(pdfText(path));
        for (const QString& line :
             {QStringLiteral("تافرو — إيصال قبض"),
              QStringLiteral("رقم الإيصال RCP-1710058530250000"),
              QStringLiteral("طريقة الدفع cash"), QStringLiteral("توقيع المستلم"),
              QStringLiteral("توقيع العميل")})
            EXPECT_TRUE(text.contains(bare(line))) << line.toStdString() << "\n"
                                                   << text.toStdString();
        EXPECT_TRUE(text.contains(bare(QStringLiteral("المبلغ المقبوض")))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("12.50")) && text.contains(QStringLiteral("₪")));
        // Year and day are looked for separately, since text extraction may reorder the parts of a
        // date within right-to-left text. The name and code below have a fallback for the same
        // reason.
        EXPECT_TRUE(text.contains(QStringLiteral("2024")) &&
                    text.contains(QStringLiteral("05/03")));
        EXPECT_TRUE(text.contains(bare(QStringLiteral("سامي الخطيب — C-001"))) ||
                    (text.contains(bare(QStringLiteral("سامي الخطيب"))) &&
                     text.contains(QStringLiteral("C-001"))));
        // Comparing with has_value() tests both directions: the line must be there when a value is
        // given and absent when it is not.
        EXPECT_EQ(text.contains(bare(QStringLiteral("المرجع TRX-55"))), c.reference.has_value());
        EXPECT_EQ(text.contains(bare(QStringLiteral("ملاحظات"))), c.notes.has_value());
        // The signature row is the lowest line and stands on the bottom margin.
        const auto [bottom, line] = lowestLine(path);
        // 56.69 points are 20 mm, so the margin begins at 538.59. The lowest line may end from
        // about 530.6 to 539.1: close above the margin, but not beyond it.
        EXPECT_GT(bottom, 595.28 - 56.69 - 8);
        EXPECT_LE(bottom, 595.28 - 56.69 + 0.5);
        // Two single letters of the signature captions are enough here, because the joined glyphs
        // may be out of order and a whole word might not be found.
        EXPECT_TRUE(line.contains(QStringLiteral("ت")) && line.contains(QStringLiteral("ق")))
            << line.toStdString();
        ASSERT_EQ(shell->calls().size(), 1u);
        EXPECT_EQ(shell->calls()[0].action, platform::ShellAction::OpenFile);
        EXPECT_EQ(shell->calls()[0].arguments, QStringList{path});
    }
    // Every press wrote the same one file anew.
    EXPECT_EQ(QDir(parties::paymentReceiptsFolder()).entryList(QDir::Files).size(), 1);
}

TEST_F(PaymentReceiptTest, AVeryLongNoteIsCutSoTheReceiptKeepsOnePage) {
    QString notes;
    // The pieces are numbered 0 to 399. The last number must be missing from the page and the dots
    // present, while the signature caption must still be there, so the note gives way and not the
    // row below it.
    for (int i = 0; i < 400; ++i) notes += QStringLiteral("ملاحظة طويلة جدا رقم %1 ").arg(i);
    const QString path =
        writePaymentReceipt(payment(QStringLiteral("R"), notes), customer_, setup());
    ASSERT_EQ(pdfPageSizes(path).size(), 1u);
    const QString text = pdfText(path);
    // NFKC turns the ellipsis into three points.
    EXPECT_TRUE(text.contains(QStringLiteral("...")));
    EXPECT_TRUE(bare(text).contains(bare(QStringLiteral("توقيع العميل"))));
    EXPECT_FALSE(text.contains(QStringLiteral("399")));
}

TEST_F(PaymentReceiptTest, FileNamesHoldNoCharacterWindowsRefuses) {
    struct Case {
        QString number;
        QString file;
    };
    // Each refused character becomes one underscore, so "A/B:C" gives "A_B_C". The control
    // characters tab and 0x7F are replaced too, while Arabic letters are kept.
    for (const Case& c : {Case{QStringLiteral("RCP-1"), QStringLiteral("RCP-1.pdf")},
                          Case{QStringLiteral("A/B:C"), QStringLiteral("A_B_C.pdf")},
                          Case{QStringLiteral("R\tX\x7f"), QStringLiteral("R_X_.pdf")},
                          Case{QStringLiteral("إيصال*1?"), QStringLiteral("إيصال_1_.pdf")}})
        EXPECT_EQ(parties::paymentReceiptFileName(c.number), c.file);
}

TEST_F(PaymentReceiptTest, AMissingFontWritesNothingAndOpensNothing) {
    PaymentReceiptSetup broken = setup();
    broken.fontPath = QDir::temp().filePath(QStringLiteral("no-such-font.ttf"));
    EXPECT_THROW(writePaymentReceipt(payment(), customer_, broken), std::exception);
    // The payments in these tests share one number and so one file name. This check therefore
    // needs a receipts folder that holds no file from another test.
    EXPECT_FALSE(QFileInfo::exists(QDir(parties::paymentReceiptsFolder())
                                       .filePath(QStringLiteral("RCP-1710058530250000.pdf"))));
    EXPECT_TRUE(shell->calls().empty());
}

}  // namespace
}  // namespace tavro::test
