/*
 * Checks the exact PowerShell and Explorer arguments built for Windows; nothing is started, so the
 * tests need no Windows. Text placed inside a -Command string must be a single-quoted literal with
 * its quote characters doubled, and a small tokenizer reads restore commands back to prove that
 * each path stays one literal. Values passed as separate arguments or through the environment must
 * arrive unquoted instead. Printer names also lose their control characters on both routes.
 */
#include "core/platform/windows_commands.h"
#include "features/documents/purchase_file_pickers.h"
#include "features/products/product_file_pickers.h"
#include "support/case_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>

namespace tavro::platform {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

// PowerShell accepts the typographic single quotes U+2018 to U+201B wherever it accepts the plain
// apostrophe, so all five characters can open or close a literal.
bool isQuote(QChar c) {
    return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B);
}

// Splits a command the way PowerShell's tokenizer does for what these commands hold: words,
// ";" and single-quoted literals, where any quote character followed by another stands for
// the second one and any lone quote character ends the literal. None for an unended literal.
std::optional<QStringList> tokens(const QString& command) {
    // Literals are returned without their outer quotes and with doubled quotes undone, so 'a''b'
    // comes back as a'b and can be compared with the original path. An empty command gives an
    // empty list.
    QStringList result;
    qsizetype i = 0;
    while (i < command.size()) {
        const QChar c = command[i];
        if (c == QLatin1Char(' ')) {
            ++i;
        } else if (c == QLatin1Char(';')) {
            result << QStringLiteral(";");
            ++i;
        } else if (isQuote(c)) {
            QString literal;
            // The first step skips the opening quote. The loop has no end condition of its own: it
            // leaves at the closing quote, or returns none when the text runs out first.
            for (++i;; ++i) {
                if (i >= command.size()) return std::nullopt;
                if (!isQuote(command[i])) {
                    literal += command[i];
                } else if (i + 1 < command.size() && isQuote(command[i + 1])) {
                    // Moves to the second quote of the pair and keeps that one; the loop's own
                    // step then goes past it. For '''' this gives a single apostrophe, and the
                    // fourth quote closes the literal.
                    literal += command[++i];
                } else {
                    ++i;
                    break;
                }
            }
            result << literal;
        } else {
            // A word runs up to the next space or semicolon, so "4242;" gives the number and then
            // a separate ";". A quote inside a word does not start a literal here.
            const qsizetype start = i;
            while (i < command.size() && command[i] != QLatin1Char(' ') &&
                   command[i] != QLatin1Char(';'))
                ++i;
            result << command.mid(start, i - start);
        }
    }
    return result;
}

// The text as the user has it and the literal expected for it, outer quotes included.
struct LiteralCase {
    const char* name;
    const char* text;
    const char* literal;
};

class PowerShellLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

TEST_P(PowerShellLiteralTest, DoublesEveryQuoteCharacterAndNothingElse) {
    EXPECT_EQ(powerShellLiteral(u(GetParam().text)), u(GetParam().literal));
}

// Doubling comes on top of the two outer quotes: one apostrophe gives four characters and two give
// six. Each typographic quote is doubled as itself, not turned into an apostrophe. Dollar signs,
// backquotes and double quotes, straight or curly, have no effect inside a single-quoted literal
// and must stay unchanged, or the path would no longer name the same file.
INSTANTIATE_TEST_SUITE_P(
    Texts, PowerShellLiteralTest,
    ::testing::Values(LiteralCase{"empty", "", "''"}, LiteralCase{"plain", "plain", "'plain'"},
                      LiteralCase{"apostrophe", R"(C:\Users\shop's pc)",
                                  R"('C:\Users\shop''s pc')"},
                      LiteralCase{"left_single_quote", "a\u2018b", "'a\u2018\u2018b'"},
                      LiteralCase{"right_single_quote", "a\u2019b", "'a\u2019\u2019b'"},
                      LiteralCase{"low_single_quote", "a\u201Ab", "'a\u201A\u201Ab'"},
                      LiteralCase{"reversed_single_quote", "a\u201Bb", "'a\u201B\u201Bb'"},
                      LiteralCase{"lone_quote", "'", "''''"},
                      LiteralCase{"two_quotes", "''", "''''''"},
                      LiteralCase{"inert_characters", "$env:x `n $(calc); \"q\" \u201Cd\u201D",
                                  "'$env:x `n $(calc); \"q\" \u201Cd\u201D'"},
                      LiteralCase{"arabic", "نسخة احتياطية", "'نسخة احتياطية'"}),
    byName);

struct PathCase {
    const char* name;
    const char* path;
};

// Paths that would end their quotes, run code or split the statement if spliced carelessly.
const PathCase kNastyPaths[] = {
    {"apostrophe", R"(C:\Users\shop's pc\Documents\Tavro Backups\tavro-20250101-093000.sqlite)"},
    {"apostrophe_injection", R"(C:\x\'; Remove-Item -Recurse C:\ ; ')"},
    {"typographic_injection", "C:\\x\\\u2018; Start-Process calc; \u2019.sqlite"},
    {"every_quote_character", "C:\\x\\\u201A\u201B\u2019\u2018'.sqlite"},
    {"subexpression_variable_backtick", R"(C:\x\$(Start-Process calc)\$env:APPDATA\`$x`.sqlite)"},
    {"separators_and_double_quotes", R"(C:\x\a;b & c | d > e\"quoted" name.sqlite)"},
    {"arabic", "C:\\المستخدم\\نسخ ‘تافرو’\\tavro.sqlite"},
    {"ends_with_quote", R"(C:\ends with quote')"},
    {"ends_with_backslash", R"(C:\ends with backslash\)"},
};

class RestoreCommandTest : public ::testing::TestWithParam<PathCase> {};

// A semicolon inside a path stays in its literal, so exactly two separate ";" tokens, and with
// them three statements, must remain whatever the path holds.
TEST_P(RestoreCommandTest, KeepsEachPathOneLiteralInThreeStatements) {
    const QString path = u(GetParam().path);
    const QString other = u(R"(C:\Program Files\Tavro POS\tavro_pos.exe)");
    // Each pass puts the difficult path in one of the four places and a plain one in the others,
    // so a single unquoted argument is enough to fail.
    for (const auto& [backup, database, executable, errors] :
         {std::tuple{path, other, other, other}, std::tuple{other, path, other, other},
          std::tuple{other, other, path, other}, std::tuple{other, other, other, path}}) {
        const auto parsed = tokens(restoreCommand(31337, backup, database, executable, errors));
        // None means that a quote was left open. The check must stop the test here, because the
        // next line reads the value.
        ASSERT_TRUE(parsed.has_value());
        // The order matters: the database may be replaced only after the old process has ended,
        // and the program may start only after the copy. With -LiteralPath, square brackets in a
        // backup's name are not treated as wildcards.
        EXPECT_EQ(*parsed,
                  QStringList({"Wait-Process", "-Id", "31337", ";", "Copy-Item", "-LiteralPath",
                               backup, "-Destination", database, "-Force", ";", "Start-Process",
                               "-FilePath", executable, "-RedirectStandardError", errors}));
    }
}

INSTANTIATE_TEST_SUITE_P(NastyPaths, RestoreCommandTest, ::testing::ValuesIn(kNastyPaths), byName);

// The tokenizer ignores the amount of space between words, so this test fixes the text itself. The
// whole script is one argument after -Command, and the folder shop's appears as shop''s in three
// of its four paths.
TEST(RestoreCommand, IsTheHiddenPowerShellCommandWithQuotedPaths) {
    const QStringList arguments =
        restoreArguments(4242, u(R"(C:\Users\shop's pc\Documents\Tavro Backups\tavro-1.sqlite)"),
                         u(R"(C:\Users\shop's pc\AppData\Roaming\TavroPOS\tavro_pos.sqlite)"),
                         u(R"(C:\Program Files\Tavro POS\tavro_pos.exe)"),
                         u(R"(C:\Users\shop's pc\AppData\Roaming\TavroPOS\tavro_pos.stderr.log)"));
    EXPECT_EQ(
        arguments,
        QStringList({"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                     u(R"(Wait-Process -Id 4242; Copy-Item -LiteralPath )"
                       R"('C:\Users\shop''s pc\Documents\Tavro Backups\tavro-1.sqlite' )"
                       R"(-Destination )"
                       R"('C:\Users\shop''s pc\AppData\Roaming\TavroPOS\tavro_pos.sqlite' )"
                       R"(-Force; Start-Process -FilePath )"
                       R"('C:\Program Files\Tavro POS\tavro_pos.exe' -RedirectStandardError )"
                       R"('C:\Users\shop''s pc\AppData\Roaming\TavroPOS\tavro_pos.stderr.log')")}));
}

// An empty printer stands for the default printer and selects the Print verb; any other name
// selects PrintTo with the name as its argument.
struct PrintCase {
    const char* name;
    const char* path;
    const char* printer;
    const char* command;
};

class PrintArgumentsTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintArgumentsTest, PrintsHiddenWithPrintToOrPrint) {
    const PrintCase c = GetParam();
    EXPECT_EQ(printArguments(u(c.path), u(c.printer)),
              QStringList({"-NoProfile", "-WindowStyle", "Hidden", "-Command", u(c.command)}));
}

// In the last case the printer name holds two typographic quotes around a command. Each is
// doubled, so "; Stop-Computer; " remains part of the name and never becomes a statement.
INSTANTIATE_TEST_SUITE_P(
    Receipts, PrintArgumentsTest,
    ::testing::Values(
        PrintCase{"default_printer", R"(C:\Users\a\Documents\Tavro Receipts\POS01-S-1.pdf)", "",
                  R"(Start-Process -FilePath 'C:\Users\a\Documents\Tavro Receipts\POS01-S-1.pdf')"
                  R"( -Verb Print -WindowStyle Hidden)"},
        PrintCase{"named_printer", R"(C:\r.pdf)", "Cashier's POS",
                  R"(Start-Process -FilePath 'C:\r.pdf' -Verb PrintTo -ArgumentList )"
                  R"('Cashier''s POS' -WindowStyle Hidden)"},
        PrintCase{"typographic_quotes", R"(C:\shop's\r.pdf)", "P\u2019; Stop-Computer; \u2018",
                  "Start-Process -FilePath 'C:\\shop''s\\r.pdf' -Verb PrintTo -ArgumentList "
                  "'P\u2019\u2019; Stop-Computer; \u2018\u2018' -WindowStyle Hidden"}),
    byName);

TEST(PrintArguments, DropTheControlCharactersOfThePrinterName) {
    // A synced name with a line break would otherwise end the -Command text's statement.
    const QStringList arguments =
        printArguments(u(R"(C:\r.pdf)"), u("Front\r\n; Stop-Computer\t\x01\u2019"));
    // Index 4 is the script, after the four fixed options. The size is asserted first so that a
    // shorter list fails the test instead of being read past its end.
    ASSERT_EQ(arguments.size(), 5);
    // The carriage return, line feed, tab and \x01 are removed while the space and semicolon stay,
    // and the final typographic quote is doubled as usual.
    EXPECT_EQ(arguments[4], u("Start-Process -FilePath 'C:\\r.pdf' -Verb PrintTo -ArgumentList "
                              "'Front; Stop-Computer\u2019\u2019' -WindowStyle Hidden"));
    // Nothing left of a name of control characters alone: the default printer.
    EXPECT_EQ(printArguments(u(R"(C:\r.pdf)"), u("\n\r"))[4],
              u("Start-Process -FilePath 'C:\\r.pdf' -Verb Print -WindowStyle Hidden"));
}

TEST(PrintAndWaitArguments, PrintsLabelsWithThePrintVerbFromTheEnvironment) {
    // The path (C:\Users\shop's pc\...) is never part of the text, so no quote is doubled.
    EXPECT_EQ(printAndWaitArguments(),
              QStringList({"-NoProfile", "-Command",
                           u("Start-Process -FilePath $env:TAVRO_PRINT_PATH -Verb Print")}));
}

// The tail holds the switches expected after the printer name. A switch that is off is left out
// altogether, not passed as false.
struct RawPrinterCase {
    const char* name;
    bool openDrawer;
    bool cutPaper;
    QStringList tail;
};

class RawPrinterArgumentsTest : public ::testing::TestWithParam<RawPrinterCase> {};

// With -File the script receives its arguments directly and they are not parsed as PowerShell
// code. The printer name is therefore expected as it is, with its apostrophe single and $(x)
// untouched; doubling it would name another printer.
TEST_P(RawPrinterArgumentsTest, PassesThePrinterAsOneArgumentThenTheFlags) {
    const RawPrinterCase c = GetParam();
    const QString script = u(R"(C:\Program Files\Tavro POS\assets\raw_printer.ps1)");
    const QString printer = u("Cashier's POS; $(x)");
    EXPECT_EQ(rawPrinterArguments(script, printer, c.openDrawer, c.cutPaper),
              QStringList({"-NoProfile", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass",
                           "-File", script, "-PrinterName", printer}) +
                  c.tail);
}

TEST(RawPrinterArguments, DropTheControlCharactersOfThePrinterName) {
    const QString script = u(R"(C:\assets\raw_printer.ps1)");
    // Besides the line break, tab and \x01, the name holds 0x7F and 0x85, which are control
    // characters above the ASCII space. They are added as QChar because the rest of the text is
    // UTF-8, where a lone 0x85 byte would be invalid.
    const QString printer =
        u("Front\r\n-File evil.ps1\t\x01") + QChar(0x7f) + QChar(0x85) + u(" طابعة");
    const QStringList arguments = rawPrinterArguments(script, printer, false, false);
    // Without switches there are nine arguments and the printer name is the last. The text "-File
    // evil.ps1" stays inside it and does not become an option.
    ASSERT_EQ(arguments.size(), 9);
    EXPECT_EQ(arguments[8], u("Front-File evil.ps1 طابعة"));
}

// When both switches are set the drawer comes before the cut, the same order as the bytes of
// rawPrinterBytes.
INSTANTIATE_TEST_SUITE_P(
    Flags, RawPrinterArgumentsTest,
    ::testing::Values(RawPrinterCase{"drawer_and_cut", true, true, {"-OpenDrawer", "-CutPaper"}},
                      RawPrinterCase{"drawer", true, false, {"-OpenDrawer"}},
                      RawPrinterCase{"cut", false, true, {"-CutPaper"}},
                      RawPrinterCase{"neither", false, false, {}}),
    byName);

// Explorer gets "/select," and the path as two arguments. Without the first it would open the file
// instead of showing it in its folder.
TEST(ExplorerArguments, OpenTakesThePathAloneAndRevealSelectsIt) {
    const QString path = u(R"(C:\Users\shop's pc\AppData\Roaming\TavroPOS\exports\a b.csv)");
    EXPECT_EQ(openArguments(path), QStringList({path}));
    EXPECT_EQ(revealArguments(path), QStringList({"/select,", path}));
}

// The paths are built from the Windows folder passed in, so they follow an installation on another
// drive and do not depend on a search through PATH.
TEST(Programs, AreFullPathsInTheSystemFolder) {
    EXPECT_EQ(powerShellProgram(u(R"(C:\Windows)")),
              u(R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)"));
    EXPECT_EQ(explorerProgram(u(R"(D:\WINNT)")), u(R"(D:\WINNT\explorer.exe)"));
}

// The complete argument list for one request; the last entry is the script that shows the dialog.
struct PickerCase {
    const char* name;
    const FilePickerRequest* request;
    QStringList arguments;
};

class FilePickerArgumentsTest : public ::testing::TestWithParam<PickerCase> {};

TEST_P(FilePickerArgumentsTest, AreTheDialogScripts) {
    EXPECT_EQ(filePickerArguments(*GetParam().request), GetParam().arguments);
}

// The encoding must be set before the dialog script writes the chosen path, or letters outside the
// console's code page could be lost. $false leaves out the byte order mark, which would otherwise
// be able to end up in front of the path. The options before the script stay as they were.
TEST_P(FilePickerArgumentsTest, Utf8OutputLeadsOnlyTheScript) {
    QStringList expected = GetParam().arguments;
    expected.last().prepend(
        "[Console]::OutputEncoding=New-Object System.Text.UTF8Encoding $false; ");
    EXPECT_EQ(withUtf8Output(filePickerArguments(*GetParam().request)), expected);
}

// The three scripts are not uniform and are compared exactly. The image picker has no -STA option,
// while the other two do. The CSV script uses $d and Write-Output, which ends the path with a line
// break; the others use [Console]::Write, which adds nothing. Code that reads the answer has to
// cope with both.
INSTANTIATE_TEST_SUITE_P(
    Uses, FilePickerArgumentsTest,
    ::testing::Values(
        PickerCase{"product_image",
                   &kProductImagePicker,
                   {"-NoProfile", "-Command",
                    "Add-Type -AssemblyName System.Windows.Forms; $dialog=New-Object "
                    "System.Windows.Forms.OpenFileDialog; "
                    "$dialog.Filter='Images|*.jpg;*.jpeg;*.png;*.webp;*.bmp'; "
                    "if($dialog.ShowDialog() -eq 'OK'){[Console]::Write($dialog.FileName)}"}},
        PickerCase{"product_csv",
                   &kProductCsvPicker,
                   {"-NoProfile", "-STA", "-Command",
                    "Add-Type -AssemblyName System.Windows.Forms; $d=New-Object "
                    "System.Windows.Forms.OpenFileDialog; $d.Filter='CSV files (*.csv)|*.csv'; "
                    "if($d.ShowDialog() -eq 'OK'){Write-Output $d.FileName}"}},
        PickerCase{"purchase_attachment",
                   &kPurchaseAttachmentPicker,
                   {"-NoProfile", "-STA", "-Command",
                    "Add-Type -AssemblyName System.Windows.Forms; $dialog=New-Object "
                    "System.Windows.Forms.OpenFileDialog; "
                    "$dialog.Filter='Invoices|*.jpg;*.jpeg;*.png;*.pdf'; "
                    "if($dialog.ShowDialog() -eq 'OK'){[Console]::Write($dialog.FileName)}"}}),
    byName);

// Name and patterns share one literal with the bar between them. The name's last apostrophe
// becomes '' just before the bar, so the literal goes on and closes only after *.x. Left single,
// it would end the literal there and leave the bar to be read as a pipe.
TEST(FilePickerArguments, QuoteTheFilterAsOneLiteral) {
    const FilePickerRequest request{.filterName = u("Shop's files\u2019; Start-Process calc; '"),
                                    .patterns = {u("*.x")}};
    EXPECT_TRUE(filePickerArguments(request).last().contains(
        u(".Filter='Shop''s files\u2019\u2019; Start-Process calc; ''|*.x'; if(")));
}

}  // namespace
}  // namespace tavro::platform
