/*
 * Runs the label maker on the fixture's shop with a fixed clock and, for the most part, a
 * recording shell, then inspects the PDF it wrote: page sizes, symbols, text and ink. Sheet tests
 * store products through the fixture, build a LabelRequest with request() and hand it to run(),
 * which gives back the user's message, or none when no label is left to make. The clock decides
 * the file name, so sheetPath() can tell in advance where the PDF lands. Geometry and audit
 * wording are also tested as plain functions, without a shop.
 */
#include "features/labels/label_sheet.h"
#include "features/labels/label_printing.h"

#include "core/pdf/pdf_font.h"
#include "core/platform/shell.h"
#include "labels/labels_fixture.h"
#include "support/case_names.h"
#include "support/pdf_tools.h"
#include "support/recording_shell.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavro::labels {
namespace {

using platform::ShellAction;
using platform::ShellCall;
using test::byName;
using test::u;

// 2024-03-10 08:15:30.250 UTC, in milliseconds: the fixture's clock.
const QString kFileName = u("labels-1710058530250.pdf");

class LabelSheetTest : public test::LabelsTest {
  protected:
    LabelSetup setup() const { return {.shell = shell.get(), .clock = clock}; }

    // Holds only while the clock stands at its start. After an advance the file gets other
    // milliseconds in its name, so a test that moves the clock has to check the new name itself.
    QString sheetPath() const { return QDir(labelsFolder()).filePath(kFileName); }

    std::optional<QString> run(LabelRequest request, LabelSetup s = {}) {
        // A setup without a shell is replaced as a whole. A caller that wants to change one field,
        // such as fontPath, must therefore start from setup(), or its change is lost here.
        if (!s.shell) s = setup();
        return makeLabelSheet(*repo, request, s);
    }

    std::vector<LocalAuditLog> labelAudits() {
        // Keeps just the label rows, in their stored order, so that tests can demand an exact
        // count whatever else the fixture has audited.
        std::vector<LocalAuditLog> out;
        for (const auto& row : auditRows())
            if (row.entityType == u("barcode_labels")) out.push_back(row);
        return out;
    }
};

// The copies are a vector of pairs and not a map because their order matters: it is the order in
// which the thermal pages are expected.
LabelRequest request(std::vector<std::pair<QString, int>> copies, QString size = u("50x30"),
                     QString mode = kThermal, LabelOptions options = {}) {
    LabelRequest r;
    for (const auto& [id, n] : copies) r.list.setCopies(id, n);
    r.sizeKey = std::move(size);
    r.mode = std::move(mode);
    r.options = options;
    return r;
}

int occurrences(const QString& text, const QString& part) {
    return int(text.count(part));
}

struct PageSizeCase {
    const char* name;
    QString size;
    QString mode;
    double width;
    double height;
};

class LabelPageSizeTest : public LabelSheetTest,
                          public ::testing::WithParamInterface<PageSizeCase> {};

TEST_P(LabelPageSizeTest, PagesHaveTheLabelsOrTheSheetsSize) {
    const auto& c = GetParam();
    const QString id = product(u("SKU1"), u("6291000000011"));
    ASSERT_EQ(run(request({{id, 2}}, c.size, c.mode)), u("تم إنشاء ملف الملصقات بنجاح."));
    const auto sizes = test::pdfPageSizes(sheetPath());
    // A thermal sheet has one page per label, so two copies give two pages of the label's own
    // size; on A4 both copies share one page. The expected sizes are millimetres turned into
    // points: 30 mm / 25.4 * 72 = 85.04.
    ASSERT_EQ(sizes.size(), c.mode == kThermal ? 2u : 1u);
    for (const QSizeF& s : sizes) {
        EXPECT_NEAR(s.width(), c.width, 0.01);
        EXPECT_NEAR(s.height(), c.height, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LabelPageSizeTest,
    ::testing::Values(PageSizeCase{"thermal_30x20", u("30x20"), kThermal, 85.04, 56.69},
                      PageSizeCase{"thermal_70x50", u("70x50"), kThermal, 198.43, 141.73},
                      PageSizeCase{"a4_30x20", u("30x20"), kA4, 595.28, 841.89}),
    byName);

// 1 + 2 + 3 copies make six pages. The third product has no barcode, so its symbol falls back to
// the SKU, "A3".
TEST_F(LabelSheetTest, ThermalPagesFollowTheListWithEachProductsCopiesTogether) {
    const QString one = product(u("A1"), u("6291000000011"));
    const QString two = product(u("A2"), u("6291000000028"));
    const QString three = product(u("A3"), std::nullopt);
    ASSERT_EQ(run(request({{one, 1}, {two, 2}, {three, 3}}, u("30x20"))),
              u("تم إنشاء ملف الملصقات بنجاح."));
    EXPECT_EQ(test::pdfPageSizes(sheetPath()).size(), 6u);
    EXPECT_EQ(test::pdfSymbols(sheetPath()),
              QStringList({"6291000000011", "6291000000028", "6291000000028", "A3", "A3", "A3"}));
}

TEST_F(LabelSheetTest, QrCarriesTheProductTheCodeAndThePrice) {
    const QString id = product(u("SKU-7"), u("6291000000073"), 1999);
    LabelOptions options;
    options.addQr = true;
    ASSERT_TRUE(run(request({{id, 1}}, u("50x30"), kThermal, options)));
    QStringList symbols = test::pdfSymbols(sheetPath());
    // One page holds two symbols and the order in which they are found is not part of the rule.
    // Sorted, the bar code comes first, since digits sort before "p".
    symbols.sort();
    EXPECT_EQ(symbols,
              QStringList({"6291000000073", "product=p-SKU-7;code=6291000000073;price=1999"}));
}

// Three labels must show the code three times in all; a second copy of it under the bars would
// make six. The price of 500 minor units is printed as 5.00.
TEST_F(LabelSheetTest, CodeIsPrintedOnceInTheBottomRowAndNeverUnderTheBars) {
    const QString id = product(u("SKU-9"), u("6291000000097"), 500);
    ASSERT_TRUE(run(request({{id, 3}}, u("40x30"), kA4)));
    const QString text = test::pdfText(sheetPath());
    EXPECT_EQ(occurrences(text, u("6291000000097")), 3) << text.toStdString();
    EXPECT_EQ(occurrences(text, u("SKU-9")), 3);
    EXPECT_EQ(occurrences(text, u("5.00 ₪")), 3);
    EXPECT_EQ(occurrences(text, u("تافرو")), 3);
}

TEST_F(LabelSheetTest, SwitchesLeaveOutTheSkuThePriceAndTheShopName) {
    const QString id = product(u("SKU-9"), u("6291000000097"), 500);
    // With every switch off, the readable code and the product name still have to be there: the
    // name and the code have no switch in these options.
    LabelOptions options{.showSalePrice = false,
                         .showProductCode = false,
                         .showEstablishmentName = false,
                         .addQr = false};
    ASSERT_TRUE(run(request({{id, 1}}, u("50x30"), kThermal, options)));
    const QString text = test::pdfText(sheetPath());
    EXPECT_EQ(occurrences(text, u("6291000000097")), 1);
    EXPECT_EQ(occurrences(text, u("SKU-9")), 0);
    EXPECT_EQ(occurrences(text, u("₪")), 0);
    EXPECT_EQ(occurrences(text, u("تافرو")), 0);
    EXPECT_EQ(occurrences(text, u("زيت زيتون")), 1);
}

// Whether page `page` of `path`, rendered at 72 dpi, is white outside `box` (in points).
QRect inkBounds(const QString& path, int page) {
    // At 72 dpi one pixel is one point, so the rectangle returned is directly comparable with PDF
    // measures. The folder and the image in it go away at the end of the call. With -singlefile
    // the output is p.png, without a page number in its name.
    QTemporaryDir dir(test::testRoot() + u("/ink-XXXXXX"));
    QProcess p;
    p.start(u("pdftoppm"),
            {u("-r"), u("72"), u("-gray"), u("-png"), u("-f"), QString::number(page), u("-l"),
             QString::number(page), u("-singlefile"), path, dir.path() + u("/p")});
    p.waitForFinished(60000);
    const QImage image(dir.path() + u("/p.png"));
    // Starts as a null rectangle and is united with each pixel darker than 200. A blank page, or
    // an image that could not be loaded and so has no rows, gives an empty result, which the
    // caller has to check before it trusts the edges.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200) ink |= QRect(x, y, 1, 1);
    return ink;
}

// 30x20 labels fill an A4 sheet in 6 columns and 14 rows, 84 in all, so the 85th is the smallest
// count that needs a second page.
TEST_F(LabelSheetTest, A4SheetHoldsEightyFourSmallLabelsAndTheNextStartsTopLeft) {
    const QString id = product(u("S"), u("6291000000011"));
    ASSERT_TRUE(run(request({{id, 85}}, u("30x20"), kA4)));
    ASSERT_EQ(test::pdfPageSizes(sheetPath()).size(), 2u);
    QProcess text;
    // Limited to page 1 by -f and -l; the final "-" sends the text to standard output instead of a
    // file.
    text.start(u("pdftotext"), {u("-f"), u("1"), u("-l"), u("1"), sheetPath(), u("-")});
    text.waitForFinished(60000);
    EXPECT_EQ(occurrences(QString::fromUtf8(text.readAllStandardOutput()), u("6291000000011")), 84);
    // The lone label of page 2 lies in the first cell: 8 mm in, 30 × 20 mm.
    const QRect ink = inkBounds(sheetPath(), 2);
    ASSERT_FALSE(ink.isEmpty());
    // 8 mm are 22.68 points, so pixel 22 is the first that can carry ink. The cell ends at 22.68 +
    // 85.04 = 107.72 across and 22.68 + 56.69 = 79.37 down, and the limits of 109 and 80 leave a
    // little room for rounding.
    EXPECT_GE(ink.left(), 22);
    EXPECT_GE(ink.top(), 22);
    EXPECT_LE(ink.right(), 23 + 86);
    EXPECT_LE(ink.bottom(), 23 + 57);
}

struct GridCase {
    const char* name;
    QString size;
    int columns;
    int rows;
    bool compact;
};

class LabelGridTest : public ::testing::TestWithParam<GridCase> {};

// With 8 mm kept free on each side, 194 x 281 mm remain: 194 / 30 gives 6 columns and 281 / 20
// gives 14 rows, fractions dropped. The last two cases check the ends: a label larger than the
// sheet still gets one cell, and 5x5 stops at 20 by 30 though more would fit by division.
TEST_P(LabelGridTest, FitsWholeLabelsInTheSheetsUsableArea) {
    const auto& c = GetParam();
    const LabelGrid grid = a4Grid(parseLabelSize(c.size));
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    // Height decides between the two cases 40 mm wide: 25 mm high is compact, 30 mm is not.
    EXPECT_EQ(labelGeometry(parseLabelSize(c.size), false).compact, c.compact);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LabelGridTest,
                         ::testing::Values(GridCase{"s30x20", u("30x20"), 6, 14, true},
                                           GridCase{"s40x25", u("40x25"), 4, 11, true},
                                           GridCase{"s40x30", u("40x30"), 4, 9, false},
                                           GridCase{"s50x30", u("50x30"), 3, 9, false},
                                           GridCase{"s58x40", u("58x40"), 3, 7, false},
                                           GridCase{"s70x50", u("70x50"), 2, 5, false},
                                           GridCase{"huge", u("600x900"), 1, 1, false},
                                           GridCase{"tiny", u("5x5"), 20, 30, true}),
                         byName);

// The content width is the label's width less 8.50 points: 113.39 - 8.50 = 104.89. Beside a QR the
// bars get about 0.66 of it, 69.22; without one they get 0.92 of it, and the QR size is 0.
TEST(LabelGeometry, SmallLabelWithQrHasANarrowerBarcodeAndTheSmallQr) {
    const LabelGeometry qr = labelGeometry(parseLabelSize(u("40x25")), true);
    EXPECT_NEAR(qr.contentWidth, 113.39 - 8.50, 0.01);
    EXPECT_NEAR(qr.barcodeWidth, 69.22, 0.01);
    EXPECT_EQ(qr.barcodeHeight, 18);
    EXPECT_EQ(qr.qrSize, 18);
    const LabelGeometry plain = labelGeometry(parseLabelSize(u("50x30")), false);
    EXPECT_NEAR(plain.barcodeWidth, 0.92 * (141.73 - 8.50), 0.01);
    EXPECT_EQ(plain.barcodeHeight, 27);
    EXPECT_EQ(plain.qrSize, 0);
}

// The first run has nothing but an archived product and must leave no trace: no message, folder,
// audit row or shell call. The second mixes it with an active one and prints that one's two
// labels.
TEST_F(LabelSheetTest, ArchivedProductsGiveNoLabelAndNothingHappensWhenNoneIsLeft) {
    const QString kept = product(u("K"), u("6291000000011"));
    const QString gone = product(u("G"), u("6291000000028"));
    archive(gone);
    EXPECT_EQ(run(request({{gone, 4}})), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(labelsFolder()));
    EXPECT_TRUE(labelAudits().empty());
    EXPECT_TRUE(shell->calls().empty());

    ASSERT_TRUE(run(request({{gone, 4}, {kept, 2}})));
    EXPECT_EQ(test::pdfPageSizes(sheetPath()).size(), 2u);
    ASSERT_EQ(labelAudits().size(), 1u);
    // The list's entries are counted, the skipped one too.
    EXPECT_EQ(labelAudits()[0].description, u("طباعة 2 ملصق لـ 2 منتج بحجم 50x30"));
}

struct FailureCase {
    const char* name;
    bool missingFont;
    QString barcode;
};

class LabelFailureTest : public LabelSheetTest,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LabelFailureTest, FailsWithTheLabelsTextAndWritesNoAuditRow) {
    const auto& c = GetParam();
    const QString id = product(u("F1"), c.barcode);
    LabelSetup s = setup();
    // The font path is changed on a setup that already has its shell, so run() keeps it.
    if (c.missingFont) s.fontPath = test::testRoot() + u("/no-font.ttf");
    const auto message = run(request({{id, 1}}), s);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith(u("تعذر إنشاء الملصقات: "))) << message->toStdString();
    // The prefix alone is not enough: the message must go on to give a reason.
    EXPECT_GT(message->size(), u("تعذر إنشاء الملصقات: ").size());
    EXPECT_TRUE(labelAudits().empty());
    EXPECT_TRUE(shell->calls().empty());
    EXPECT_FALSE(QFileInfo::exists(sheetPath()));
}

INSTANTIATE_TEST_SUITE_P(Failures, LabelFailureTest,
                         ::testing::Values(FailureCase{"missing_font", true, u("6291000000011")},
                                           FailureCase{"arabic_code", false, u("رمز-١٢")}),
                         byName);

TEST_F(LabelSheetTest, PrintingWaitsForThePrinterAndAuditsLikeSaving) {
    const QString a = product(u("A"), u("6291000000011"));
    const QString b = product(u("B"), u("6291000000028"));
    LabelRequest r = request({{a, 20}, {b, 7}});
    r.print = true;
    // 20 + 7 copies make the 27 of the message and of both audit rows. Printing hands the shell
    // the file to print and wait for; saving only reveals it.
    EXPECT_EQ(run(r), u("تم إرسال 27 ملصق إلى الطابعة."));
    EXPECT_EQ(shell->calls(),
              std::vector<ShellCall>({{ShellAction::PrintFileAndWait, {sheetPath()}}}));
    r.print = false;
    shell->clear();
    // One millisecond on, the second sheet gets a name of its own, ending in 251 instead of 250.
    clock->advanceMicros(1000);
    EXPECT_EQ(run(r), u("تم إنشاء ملف الملصقات بنجاح."));
    ASSERT_EQ(shell->calls().size(), 1u);
    EXPECT_EQ(shell->calls()[0].action, ShellAction::RevealFile);
    EXPECT_TRUE(shell->calls()[0].arguments[0].endsWith(u("labels-1710058530251.pdf")));
    const auto audits = labelAudits();
    ASSERT_EQ(audits.size(), 2u);
    for (const auto& row : audits) {
        EXPECT_EQ(row.action, u("print"));
        EXPECT_EQ(row.entityId, std::nullopt);
        EXPECT_EQ(row.description, u("طباعة 27 ملصق لـ 2 منتج بحجم 50x30"));
    }
}

// The sheet is written before the printer is asked and the audit row comes only after the printer
// succeeded, so this failure leaves the first without the second.
TEST_F(LabelSheetTest, AFailingPrinterLeavesTheFileAndNoAuditRow) {
    const QString a = product(u("A"), u("6291000000011"));
    shell->failWith(u("no printer"));
    LabelRequest r = request({{a, 1}});
    r.print = true;
    EXPECT_EQ(run(r), u("تعذر إنشاء الملصقات: no printer"));
    EXPECT_TRUE(QFileInfo::exists(sheetPath()));
    EXPECT_TRUE(labelAudits().empty());
}

TEST_F(LabelSheetTest, TheSheetsPathReachesLpAsOneArgumentWhateverItHolds) {
    const QString a = product(u("A"), u("6291000000011"));
    QTemporaryDir dir(test::testRoot() + u("/lp-XXXXXX"));
    const QString lp = dir.path() + u("/lp");
    {
        QFile file(lp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
        // Closed before it is run, since Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    platform::LinuxShell linux({.printer = lp});
    // Holds an apostrophe, spaces and a command substitution. If a command line were ever built
    // from it, the substitution would run and create "pwned", which is looked for at the end in
    // two folders.
    const QString folder = dir.path() + u("/shop's pc $(touch pwned)/Documents/Tavro Labels");
    LabelRequest r = request({{a, 1}});
    r.print = true;
    ASSERT_EQ(run(r, {.shell = &linux, .folder = folder, .clock = clock}),
              u("تم إرسال 1 ملصق إلى الطابعة."));
    QFile args(lp + u(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The "--" ends lp's options, so what follows is taken as a file name whatever its first
    // character is.
    EXPECT_EQ(QString::fromUtf8(args.readAll()),
              u("--\n") + QDir(folder).filePath(kFileName) + u("\n"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + u("/pwned")));
}

TEST_F(LabelSheetTest, PowerShellGetsAConstantCommandAndThePathInItsEnvironment) {
    const QString a = product(u("A"), u("6291000000011"));
    QTemporaryDir dir(test::testRoot() + u("/ps-XXXXXX"));
    // The Windows shell's program path, as one file name on this system.
    const QString powerShell =
        dir.path() + u("/root\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
    {
        QFile file(powerShell);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes the arguments and then the variable, so one comparison covers both the command
        // and the path.
        file.write(
            "#!/bin/sh\n"
            "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done;"
            " printf '%s\\n' \"$TAVRO_PRINT_PATH\"; } > \"$0.args\"\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    platform::WindowsShell windows(dir.path() + u("/root"), dir.path());
    const QString folder = dir.path() + u("/shop's pc/Documents/Tavro Labels");
    LabelRequest r = request({{a, 1}});
    r.print = true;
    ASSERT_EQ(run(r, {.shell = &windows, .folder = folder, .clock = clock}),
              u("تم إرسال 1 ملصق إلى الطابعة."));
    QFile args(powerShell + u(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The command text is the same for every path. PowerShell reads the path from the environment
    // as a value and does not parse it, so the apostrophe in "shop's pc" cannot end a string.
    EXPECT_EQ(
        QString::fromUtf8(args.readAll()),
        u("-NoProfile\n-Command\nStart-Process -FilePath $env:TAVRO_PRINT_PATH -Verb Print\n") +
            QDir(folder).filePath(kFileName) + u("\n"));
}

TEST(LabelsAuditDescription, NamesTheLabelsTheProductsAndTheSize) {
    EXPECT_EQ(labelsAuditDescription(27, 2, u("50x30")), u("طباعة 27 ملصق لـ 2 منتج بحجم 50x30"));
}

}  // namespace
}  // namespace tavro::labels
