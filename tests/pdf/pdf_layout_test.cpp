/*
 * Checks PDF output by writing small documents and reading them back with separate tools. The
 * layout tests build a Column, turn it into bytes with the open-length or the paged writer, store
 * those in a temporary file and then look at page sizes, text or decoded symbols. The others cover
 * the failures: a font that is missing or is no font, and symbol text that cannot be encoded.
 */
#include "core/pdf/pdf_layout.h"
#include "core/errors.h"
#include "core/pdf/pdf_font.h"
#include "core/pdf/pdf_symbols.h"
#include "support/case_names.h"
#include "support/pdf_tools.h"
#include "support/temp_profile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tavro::pdf {
namespace {

using test::u;

PdfFont font() {
    return loadPdfFont(defaultPdfFontPath());
}

TEST(PdfFont, IsATrueTypeFileWithArabicLetters) {
    const QString path = defaultPdfFontPath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(u(".ttf"), Qt::CaseInsensitive)) << path.toStdString();
    EXPECT_FALSE(font().family().isEmpty());
}

TEST(PdfFont, AMissingFileIsAnErrorNamingIt) {
    // The error must carry the whole path and not just say that a font is missing.
    const QString missing = test::testRoot() + u("/no-font.ttf");
    try {
        loadPdfFont(missing);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.text().contains(missing)) << e.text().toStdString();
    }
}

TEST(PdfFont, AFileThatIsNoFontIsAnError) {
    // The helper is used here only to put bytes on disk. The name ends in .ttf, so the refusal has
    // to come from the content.
    const QString path = test::writeTempPdf("not a font", u("font.ttf"));
    EXPECT_THROW(loadPdfFont(path), Error);
}

TEST(OpenLengthPdf, IsOnePageOfTheWidthAndAsLongAsItsContent) {
    const PdfFont f = font();
    Column shortColumn;
    shortColumn.text(u("سطر"));
    Column longColumn;
    for (int i = 0; i < 20; ++i) longColumn.text(u("سطر ") + QString::number(i));
    const auto shortSizes =
        test::pdfPageSizes(test::writeTempPdf(writeOpenLengthPdf(shortColumn, f, 226.77, 14.17)));
    const auto longSizes =
        test::pdfPageSizes(test::writeTempPdf(writeOpenLengthPdf(longColumn, f, 226.77, 14.17)));
    ASSERT_EQ(shortSizes.size(), 1u);
    ASSERT_EQ(longSizes.size(), 1u);
    EXPECT_NEAR(shortSizes[0].width(), 226.77, 0.01);
    EXPECT_NEAR(longSizes[0].width(), 226.77, 0.01);
    // The long column has 19 more lines, and each must add more than 8 points on average.
    EXPECT_GT(longSizes[0].height(), shortSizes[0].height() + 19 * 8);
    // The height is that of the content laid out between the margins, 226.77 - 28.34 = 198.43
    // points wide, plus the top and bottom margins.
    EXPECT_NEAR(shortSizes[0].height(), shortColumn.heightPoints(f, 226.77 - 2 * 14.17) + 2 * 14.17,
                1.0);
}

TEST(OpenLengthPdf, KeepsArabicAndDigitsReadableAsText) {
    Column column;
    column.text(u("فاتورة POS01-S-1710058530250000"), {.align = Align::Center});
    column.row({{u("خبز عربي"), 0}, {u("1.500 × 12.00")}, {u("20.88")}});
    const QString text =
        test::pdfText(test::writeTempPdf(writeOpenLengthPdf(column, font(), 226.77, 14.17)));
    // Each piece is looked for by itself, so the order of cells in a right-to-left row does not
    // matter.
    EXPECT_TRUE(text.contains(u("فاتورة"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u("POS01-S-1710058530250000"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u("خبز عربي"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u("1.500 × 12.00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(u("20.88"))) << text.toStdString();
}

TEST(PagedPdf, BreaksBetweenBlocksAndNumbersThePages) {
    Column column;
    // Enough rows to overflow one A5 page.
    for (int i = 0; i < 120; ++i) column.row({{u("بند ") + QString::number(i), 0}, {u("9.99")}});
    std::vector<std::pair<int, int>> seen;
    const QByteArray bytes = writePagedPdf(
        column, font(), a5(), 28,
        [&](const LayoutContext& c, QPainter& painter, const QRectF& page, int n, int count) {
            // The callback is given the total as well as the page number, so the total has to be
            // known before the first page is decorated.
            seen.emplace_back(n, count);
            // Binding the font to the paint device makes its point size follow that device's
            // resolution.
            painter.setFont(QFont(c.font.font(8), c.device));
            painter.drawText(QPointF(page.center().x(), page.bottom() - c.units(14)),
                             QStringLiteral("%1/%2").arg(n).arg(count));
        });
    const QString path = test::writeTempPdf(bytes);
    const auto sizes = test::pdfPageSizes(path);
    ASSERT_GE(sizes.size(), 2u);
    ASSERT_EQ(seen.size(), sizes.size());
    // One call a page, and the last call's number equals the total.
    EXPECT_EQ(seen.back(), std::make_pair(int(sizes.size()), int(sizes.size())));
    // The first, a middle and the last row are sampled. The newline in the search ends the number,
    // so a shorter number cannot match the start of a longer one.
    const QString text = test::pdfText(path);
    // Every row once, none cut between pages.
    for (int i : {0, 59, 119})
        EXPECT_EQ(text.count(u("بند ") + QString::number(i) + u("\n")), 1) << i;
}

// `name` becomes the test's name in the results, so it must be unique and made of letters, digits
// and underscores.
struct SymbolCase {
    const char* name;
    bool qr;
    const char* text;
};
using test::PrintTo;

class SymbolTest : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolTest, DecodesToItsExactText) {
    const SymbolCase c = GetParam();
    Column column;
    // Blank space around the symbol, with the page margin at its sides: readers need a clear zone
    // to find its edges.
    column.space(20);
    if (c.qr)
        column.qr(u(c.text), 72);
    else
        column.code128(u(c.text), 160, 40);
    column.space(20);
    const QString path = test::writeTempPdf(writeOpenLengthPdf(column, font(), 226.77, 28));
    // Compared as a whole list, so a second symbol or a single changed character fails.
    EXPECT_EQ(test::pdfSymbols(path), QStringList{u(c.text)});
}

// The cases cover Arabic text, an empty field value, an odd number of digits, which Code 128
// cannot pack entirely in pairs, and a mix of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Symbols, SymbolTest,
    ::testing::Values(
        SymbolCase{
            "qr_arabic", true,
            "seller=متجر "
            "الأمل;tax=123;invoice=POS01-S-1;total=2088;vat=288;date=2024-03-10T10:15:30.000"},
        SymbolCase{"qr_ascii", true, "seller=Shop;tax=;invoice=X"},
        SymbolCase{"code128_digits", false, "6281000000017"},
        SymbolCase{"code128_mixed", false, "SKU-00042a"}),
    test::byName);

TEST(Symbols, RefuseWhatTheyCannotHold) {
    EXPECT_THROW(code128Symbol({}), InvalidArgument);
    // The largest QR code holds 2953 bytes, so 8000 letters fit in none.
    EXPECT_THROW(qrSymbol(QString(8000, QLatin1Char('x'))), InvalidArgument);
}

}  // namespace
}  // namespace tavro::pdf
