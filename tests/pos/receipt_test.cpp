/*
 * Prints receipts through printReceipt and judges the result from the outside: the returned
 * failure text, the PDF in the receipts folder, the audit rows and the calls that reached the
 * shell. ReceiptTest supplies a sale and the lookups, and the fixtures derived from it add
 * settings tables or replace the recording shell with a LinuxShell that finds a stub lp on PATH.
 * Settings are stored before the print in the tests that need them, and the receipt is then found
 * again through the sale's document number. The file name rules are checked on their own, with no
 * sale or database.
 */
#include "features/pos/receipt.h"
#include "core/pdf/pdf_font.h"
#include "core/platform/shell.h"
#include "features/operations/trade/document_reads.h"
#include "features/operations/trade/document_service.h"
#include "support/operations_fixture.h"
#include "support/pdf_tools.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace tavro::pos {
namespace {

using platform::ShellAction;
using platform::ShellCall;
using test::u;

// The shell used here records its calls and can be told to fail, so these tests start no viewer or
// printer. Tests that want a real process pass their own shell in the setup instead.
class ReceiptTest : public test::OperationsTest {
  protected:
    // The base fixture is set up first because the sign-in and the product build on it. The
    // product id is kept, since the lines of each sale refer to it.
    void SetUp() override {
        OperationsTest::SetUp();
        signInAdmin();
        product_ = insertProduct();
    }

    // A cash sale of `lines` lines, the first 1.500 at 12.00 with 16 % tax (20.88).
    QString sell(int lines = 1) {
        std::vector<DocumentItemInput> items;
        // Amounts are scaled integers: 1500 is a quantity of 1.500, 1200 a price of 12.00 and 1600
        // a rate of 16.00 %. The line is worth 1.500 × 12.00 = 18.00, plus 2.88 tax.
        items.push_back({product_, u("خبز عربي"), 1500, 1200, 1600});
        for (int i = 1; i < lines; ++i)
            items.push_back({product_, u("صنف رقم ") + QString::number(i), 1000, 100 + i, 0});
        // The total is handed to createDocument ready-made, so this sum must follow any change to
        // the items above. Three lines give 2088 + 101 + 102 = 2291.
        int64_t total = 2088;
        for (int i = 1; i < lines; ++i) total += 100 + i;
        return repo->documents().createDocument(items, {}, total, std::nullopt, u("cash"),
                                                u("sale"));
    }

    void setSettings(const SettingValues& values) { repo->settings().setSettings(values); }

    // The setup gets a bare pointer while the fixture keeps the shell. Its other members, the font
    // path among them, stay at their defaults.
    ReceiptSetup setup() const { return {.shell = shell.get()}; }

    // The stored number is used as it is, without receiptFileName. That finds the file only while
    // document numbers hold nothing which that function would replace.
    QString receiptPath(const QString& id) {
        return QDir(receiptsFolder())
            .filePath(repo->documentReads().documentById(id).documentNumber + u(".pdf"));
    }

    // Each comparison adds 0 or 1. Rows with other actions are passed over, so the count does not
    // depend on what else was audited.
    int printAudits() {
        int n = 0;
        for (const auto& row : auditRows()) n += row.action == u("print");
        return n;
    }

    QString product_;
};

TEST_F(ReceiptTest, IsEightyMillimetresWideAndGrowsWithItsLines) {
    const QString one = sell(1);
    const QString thirty = sell(30);
    ASSERT_EQ(printReceipt(*repo, one, setup()), std::nullopt);
    ASSERT_EQ(printReceipt(*repo, thirty, setup()), std::nullopt);
    const auto small = test::pdfPageSizes(receiptPath(one));
    const auto large = test::pdfPageSizes(receiptPath(thirty));
    // Exactly one page is expected for both sales: thirty lines must make the page taller, not
    // start a second one.
    ASSERT_EQ(small.size(), 1u);
    ASSERT_EQ(large.size(), 1u);
    // 80 mm in PDF points is 80 / 25.4 × 72 = 226.77, whatever the number of lines.
    EXPECT_NEAR(small[0].width(), 226.77, 0.01);
    EXPECT_NEAR(large[0].width(), 226.77, 0.01);
    // Each further line is at least one line of 9-point text.
    EXPECT_GT(large[0].height(), small[0].height() + 29 * 9);
}

TEST_F(ReceiptTest, PrintsTheCompanyTheNumberTheLinesAndTheTotal) {
    setSettings({{u("company_name"), u("متجر الأمل")},
                 {u("tax_number"), u("300123")},
                 {u("company_address"), u("رام الله، شارع الإرسال")}});
    const QString id = sell();
    ASSERT_EQ(printReceipt(*repo, id, setup()), std::nullopt);
    const LocalDocument document = repo->documentReads().documentById(id);
    const QString text = test::pdfText(receiptPath(id));
    // pdftotext moves the neutral marks (":", "،", "₪") of a right-to-left line about, so a
    // labelled line is found by its parts.
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The parts may stand in any order but must share one line of the extracted text. A label on
    // one line with its value on the next does not count.
    auto hasLineWith = [&](const QStringList& parts) {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return std::all_of(parts.begin(), parts.end(),
                               [&](const QString& part) { return line.contains(part); });
        });
    };
    // The address is split at its comma and the total from its currency mark, because those marks
    // may move. The item's quantity, price and taxed amount are expected side by side, so a value
    // printed on the wrong row is noticed.
    const std::vector<QStringList> expected{{u("متجر الأمل")},
                                            {u("رام الله"), u("شارع الإرسال")},
                                            {u("الرقم الضريبي"), u("300123")},
                                            {u("فاتورة ") + document.documentNumber},
                                            {u("2024-03-10 10:15:30.000")},
                                            {u("خبز عربي")},
                                            {u("1.500 × 12.00"), u("20.88")},
                                            {u("الإجمالي"), u("20.88"), u("₪")},
                                            {u("لتسوقكم معنا")}};
    for (const QStringList& parts : expected)
        EXPECT_TRUE(hasLineWith(parts)) << parts.join(u(" | ")).toStdString() << "\n"
                                        << text.toStdString();
}

TEST_F(ReceiptTest, QrHoldsTheSellerTaxNumberTotalsAndLocalDate) {
    setSettings({{u("company_name"), u("متجر الأمل")}, {u("tax_number"), u("300123")}});
    const QString id = sell();
    ASSERT_EQ(printReceipt(*repo, id, setup()), std::nullopt);
    const LocalDocument document = repo->documentReads().documentById(id);
    // Comparing whole lists also proves that the page holds exactly one symbol. Its amounts are in
    // minor units, 2088 for 20.88 and 288 for the 16 % on 18.00, and its date has a "T" where the
    // printed text has a space.
    EXPECT_EQ(test::pdfSymbols(receiptPath(id)),
              QStringList{u("seller=متجر الأمل;tax=300123;invoice=") + document.documentNumber +
                          u(";total=2088;vat=288;date=2024-03-10T10:15:30.000")});
}

TEST_F(ReceiptTest, WithoutSettingsUsesTheDefaultNameAndLeavesOutAddressAndTax) {
    const QString id = sell();
    ASSERT_EQ(printReceipt(*repo, id, setup()), std::nullopt);
    const LocalDocument document = repo->documentReads().documentById(id);
    const QStringList symbols = test::pdfSymbols(receiptPath(id));
    ASSERT_EQ(symbols.size(), 1);
    // The code keeps an empty "tax=" field, while the printed text below drops the whole tax line.
    // Only the start is compared here, as the amounts and date have their own test.
    EXPECT_TRUE(
        symbols[0].startsWith(u("seller=تافرو POS;tax=;invoice=") + document.documentNumber))
        << symbols[0].toStdString();
    const QString text = test::pdfText(receiptPath(id));
    EXPECT_TRUE(text.contains(u("تافرو POS")));
    EXPECT_FALSE(text.contains(u("الرقم الضريبي")));
}

TEST_F(ReceiptTest, AReprintReplacesTheFileAndAddsAnAuditRow) {
    const QString id = sell();
    ASSERT_EQ(printReceipt(*repo, id, setup()), std::nullopt);
    const QString path = receiptPath(id);
    // Cutting the file to 3 bytes marks it as stale. Only a full rewrite can bring it above 1000
    // bytes, so a reprint that kept the existing file would fail.
    QFile::resize(path, 3);
    ASSERT_EQ(printReceipt(*repo, id, setup()), std::nullopt);
    EXPECT_GT(QFileInfo(path).size(), 1000);
    // One file after two prints shows that the second took the same name, while the audit rows
    // below still count both.
    EXPECT_EQ(QDir(receiptsFolder()).entryList(QDir::Files).size(), 1);
    const auto rows = auditRows();
    int prints = 0;
    for (const auto& row : rows) {
        if (row.action != u("print")) continue;
        ++prints;
        EXPECT_EQ(row.entityType, u("sale"));
        EXPECT_EQ(row.entityId, id);
        EXPECT_EQ(row.description,
                  u("طباعة الإيصال ") + repo->documentReads().documentById(id).documentNumber);
    }
    EXPECT_EQ(prints, 2);
}

TEST_F(ReceiptTest, WithoutTheFontItFailsBeforeAnyFileOrAuditRow) {
    const QString id = sell();
    ReceiptSetup missing = setup();
    // The font path points below the test root, where no such file is expected. The failure must
    // name this path, so the user can tell what is absent.
    missing.fontPath = test::testRoot() + u("/Fonts/arial.ttf");
    const auto failure = printReceipt(*repo, id, missing);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(u("تعذرت طباعة الإيصال: "))) << failure->toStdString();
    EXPECT_TRUE(failure->contains(missing.fontPath));
    // The font has to be loaded before anything lasting happens: no PDF, no print row and no call
    // to the shell may remain from this attempt.
    EXPECT_FALSE(QFileInfo::exists(receiptPath(id)));
    EXPECT_EQ(printAudits(), 0);
    EXPECT_TRUE(shell->calls().empty());
}

TEST_F(ReceiptTest, AMissingDocumentIsReportedNotThrown) {
    // A failed lookup comes back as text with the same prefix as other failures. An exception
    // leaving printReceipt would fail this test.
    const auto failure = printReceipt(*repo, u("no-such-document"), setup());
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(u("تعذرت طباعة الإيصال: ")));
    EXPECT_EQ(printAudits(), 0);
}

TEST_F(ReceiptTest, AShellThatCannotStartKeepsTheFileAndTheAuditRow) {
    const QString id = sell();
    shell->failWith(u("no viewer"));
    const auto failure = printReceipt(*repo, id, setup());
    // A shell failure is reported but undoes nothing. A print row therefore records that a receipt
    // was produced, not that paper came out.
    EXPECT_EQ(failure, u("تعذرت طباعة الإيصال: no viewer"));
    EXPECT_TRUE(QFileInfo::exists(receiptPath(id)));
    EXPECT_EQ(printAudits(), 1);
}

struct PrintingCase {
    const char* name;
    SettingValues settings;
    // The calls; an argument "%1" stands for the receipt's path.
    std::vector<ShellCall> calls;
};
using test::PrintTo;

// The real path holds the document number, which exists only once the test has made its sale, so
// the table carries this mark and the test swaps it.
const QString kPath = QStringLiteral("%1");

class ReceiptPrintingTest : public ReceiptTest,
                            public ::testing::WithParamInterface<PrintingCase> {};

TEST_P(ReceiptPrintingTest, StartsThePrinterTheDrawerAndTheCutterAsSet) {
    setSettings(GetParam().settings);
    const QString id = sell();
    ASSERT_EQ(printReceipt(*repo, id, setup()), std::nullopt);
    // GetParam returns a const case, so the calls are copied before the marks in them are
    // replaced.
    std::vector<ShellCall> expected = GetParam().calls;
    for (auto& call : expected)
        for (auto& argument : call.arguments)
            if (argument == kPath) argument = receiptPath(id);
    // The comparison covers number and order as well: the PDF is printed first, the raw run
    // follows, and an extra call fails the case.
    EXPECT_EQ(shell->calls(), expected);
}

// RunRawPrinter takes the printer, then the drawer and cut flags as "true" or "false". It is
// expected only with direct printing on, a named printer and at least one flag set. A setting that
// is not stored counts as off, as the drawer does in the cut-only case, and "TRUE" does not switch
// direct printing on.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReceiptPrintingTest,
    ::testing::Values(
        PrintingCase{"opened_when_direct_print_is_off",
                     {{u("direct_print"), u("false")},
                      {u("printer_name"), u("POS-80")},
                      {u("open_cash_drawer"), u("true")}},
                     {{ShellAction::OpenFile, {kPath}}}},
        PrintingCase{"default_printer_never_drives_drawer_or_cutter",
                     {{u("direct_print"), u("true")},
                      {u("printer_name"), u("")},
                      {u("open_cash_drawer"), u("true")},
                      {u("cut_paper"), u("true")}},
                     {{ShellAction::PrintFile, {kPath, u("")}}}},
        PrintingCase{"named_printer_with_drawer_and_cut",
                     {{u("direct_print"), u("true")},
                      {u("printer_name"), u("Cashier's POS")},
                      {u("open_cash_drawer"), u("true")},
                      {u("cut_paper"), u("true")}},
                     {{ShellAction::PrintFile, {kPath, u("Cashier's POS")}},
                      {ShellAction::RunRawPrinter, {u("Cashier's POS"), u("true"), u("true")}}}},
        PrintingCase{"named_printer_cut_only",
                     {{u("direct_print"), u("true")},
                      {u("printer_name"), u("POS-80")},
                      {u("cut_paper"), u("true")}},
                     {{ShellAction::PrintFile, {kPath, u("POS-80")}},
                      {ShellAction::RunRawPrinter, {u("POS-80"), u("false"), u("true")}}}},
        PrintingCase{"named_printer_neither",
                     {{u("direct_print"), u("true")},
                      {u("printer_name"), u("POS-80")},
                      {u("open_cash_drawer"), u("false")}},
                     {{ShellAction::PrintFile, {kPath, u("POS-80")}}}},
        PrintingCase{"direct_print_only_when_exactly_true",
                     {{u("direct_print"), u("TRUE")}, {u("printer_name"), u("POS-80")}},
                     {{ShellAction::OpenFile, {kPath}}}}),
    test::byName);

struct FileNameCase {
    const char* name;
    const char* number;
    const char* file;
};

class ReceiptFileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(ReceiptFileNameTest, HoldsOnlyWhatAWindowsFolderTakes) {
    EXPECT_EQ(receiptFileName(u(GetParam().number)), u(GetParam().file));
}

// Each refused character becomes one underscore, and a dot is replaced only at the very start. So
// ..\..\x/y turns into _._.._x_y: the first dot, both backslashes and the slash change, while the
// other three dots stay.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ReceiptFileNameTest,
    ::testing::Values(FileNameCase{"own_number", "POS01-S-1710058530250000",
                                   "POS01-S-1710058530250000.pdf"},
                      FileNameCase{"separators", "..\\..\\x/y", "_._.._x_y.pdf"},
                      FileNameCase{"reserved_marks", "a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h.pdf"},
                      FileNameCase{"control_characters", "a\nb\tc", "a_b_c.pdf"},
                      FileNameCase{"leading_dot", ".hidden", "_hidden.pdf"},
                      FileNameCase{"arabic_kept", "فاتورة-1", "فاتورة-1.pdf"}),
    test::byName);

// The platform's own shell with a stub `lp` first on PATH: it keeps each call's arguments, one
// a line, and its standard input.
class ReceiptLpTest : public ReceiptTest {
  protected:
    void SetUp() override {
        ReceiptTest::SetUp();
        ASSERT_TRUE(binDir_.isValid());
        bin_ = binDir_.path();
        // The stub tells its two runs apart by the third argument, which is "-o" for raw data and
        // "--" for a file. It stores standard input first, writes the arguments to a temporary
        // name and renames that last. Once the args file exists, both files are therefore
        // complete.
        QFile stub(bin_ + u("/lp"));
        ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
        // The print run and the raw run may overlap: each writes files of its own kind.
        stub.write(
            "#!/bin/sh\n"
            "n=print; [ \"$3\" = -o ] && n=raw\n"
            "cat > \"$0.in.$n\"\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp.$n\"\n"
            "mv \"$0.tmp.$n\" \"$0.args.$n\"\n");
        // The script must be flushed and closed before it is run, since Linux refuses to execute a
        // file that is still open for writing.
        stub.close();
        stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path_ = qgetenv("PATH");
        // The stub's folder goes in front so that its lp wins, and the old value stays behind it
        // because the script itself needs cat and mv.
        qputenv("PATH", (bin_ + u(":")).toUtf8() + path_);
    }
    void TearDown() override {
        // PATH belongs to the whole process, so without this later tests would look for lp in a
        // folder that is gone.
        qputenv("PATH", path_);
        ReceiptTest::TearDown();
    }

    // Arguments and standard input of lp's "print" or "raw" run, once it has run.
    std::pair<QStringList, QByteArray> run(const QString& n) {
        const QString args = bin_ + u("/lp.args.") + n;
        // The lp process may still be running when printReceipt returns, hence the wait for the
        // file that the stub renames last.
        EXPECT_TRUE(test::waitUntil([&] { return QFileInfo::exists(args); }));
        QFile a(args);
        QFile in(bin_ + u("/lp.in.") + n);
        if (!a.open(QIODevice::ReadOnly) || !in.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(a.readAll()).split(QLatin1Char('\n'));
        // Every argument ends with a newline, so the split leaves an empty last entry:
        // "-d\nPOS-80\n-o\nraw\n" gives five parts for four arguments. A newline inside an
        // argument would show up as an extra entry.
        lines.removeLast();
        return {lines, in.readAll()};
    }

    platform::LinuxShell linux_;
    // QTemporaryDir replaces the X's with a unique ending and removes the folder when the fixture
    // is destroyed.
    QTemporaryDir binDir_{test::testRoot() + u("/bin-XXXXXX")};
    QString bin_;
    QByteArray path_;
};

// The printer text is what the settings hold, and arrives is what lp must receive. They differ
// only in the case with line breaks, which are dropped.
struct HostileNameCase {
    const char* name;
    const char* printer;
    const char* arrives;
};

class ReceiptHostilePrinterTest : public ReceiptLpTest,
                                  public ::testing::WithParamInterface<HostileNameCase> {};

TEST_P(ReceiptHostilePrinterTest, ArrivesWholeAsOneArgumentWithTheRawBytes) {
    setSettings({{u("direct_print"), u("true")},
                 {u("printer_name"), u(GetParam().printer)},
                 {u("open_cash_drawer"), u("true")},
                 {u("cut_paper"), u("true")}});
    const QString id = sell();
    ASSERT_EQ(printReceipt(*repo, id, {.shell = &linux_}), std::nullopt);
    const QString printer = u(GetParam().arrives);
    const auto [printArgs, printInput] = run(u("print"));
    EXPECT_EQ(printArgs, QStringList({u("-d"), printer, u("--"), receiptPath(id)}));
    const auto [rawArgs, rawInput] = run(u("raw"));
    EXPECT_EQ(rawArgs, QStringList({u("-d"), printer, u("-o"), u("raw")}));
    // The length is given because the data contains zero bytes, at which a plain literal would
    // end. The five drawer bytes come first, then the three for the cut.
    EXPECT_EQ(rawInput, QByteArray("\x1B\x70\x00\x19\xFA\x1D\x56\x00", 8));
    // A command shell interpreting the name with separators would have created this file in the
    // working directory.
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + u("/pwned")));
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReceiptHostilePrinterTest,
    ::testing::Values(HostileNameCase{"apostrophe", "Cashier's POS", "Cashier's POS"},
                      HostileNameCase{"typographic_quote", "Cashier’s POS‘", "Cashier’s POS‘"},
                      HostileNameCase{"command_separators", "P; touch pwned; $(touch pwned) `x`",
                                      "P; touch pwned; $(touch pwned) `x`"},
                      HostileNameCase{"leading_dash", "-o raw -d other", "-o raw -d other"},
                      HostileNameCase{"newline_stripped", "Front\n-d Back\r", "Front-d Back"}),
    test::byName);

struct RawBytesCase {
    const char* name;
    bool drawer;
    bool cut;
    QByteArray bytes;
};

class RawPrinterBytesTest : public ReceiptLpTest,
                            public ::testing::WithParamInterface<RawBytesCase> {};

TEST_P(RawPrinterBytesTest, SendsTheDrawerKickAndTheCutAsRawData) {
    const RawBytesCase c = GetParam();
    setSettings({{u("direct_print"), u("true")},
                 {u("printer_name"), u("POS-80")},
                 {u("open_cash_drawer"), c.drawer ? u("true") : u("false")},
                 {u("cut_paper"), c.cut ? u("true") : u("false")}});
    ASSERT_EQ(printReceipt(*repo, sell(), {.shell = &linux_}), std::nullopt);
    const auto [args, input] = run(u("raw"));
    // The raw run names no file, so its bytes can reach lp only through standard input.
    EXPECT_EQ(args, QStringList({u("-d"), u("POS-80"), u("-o"), u("raw")}));
    EXPECT_EQ(input, c.bytes);
}

// Each step is sent alone here; both together are covered by the printer name cases. With both off
// no raw run starts, so run() would wait for a file that never comes.
INSTANTIATE_TEST_SUITE_P(
    Steps, RawPrinterBytesTest,
    ::testing::Values(RawBytesCase{"drawer", true, false, QByteArray("\x1B\x70\x00\x19\xFA", 5)},
                      RawBytesCase{"cut", false, true, QByteArray("\x1D\x56\x00", 3)}),
    test::byName);

}  // namespace
}  // namespace tavro::pos
