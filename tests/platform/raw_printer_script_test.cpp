/*
 * Holds the PowerShell printer script and the C++ code to the same contract. The script is read as
 * text and never run: its parameters and byte sequences are searched for, and the same bytes are
 * expected from rawPrinterBytes. The copy beside the built program must match the source.
 */
#include "core/platform/shell.h"
#include "support/case_names.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

using test::u;

// An unreadable file gives an empty string, which the parameter test rejects before matching.
QString script(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The script the shell starts takes exactly the parameters it is given, in its param block.
TEST(RawPrinterScript, TakesThePrinterNameAndTheTwoSwitches) {
    const QString text = script(u(TAVRO_SOURCE_DIR "/assets/raw_printer.ps1"));
    ASSERT_FALSE(text.isEmpty());
    // The block ends at the first closing bracket with only white space up to a line break. An
    // inner one, as in "[Parameter(Mandatory)]", is followed by other text and is passed over.
    static const QRegularExpression block(u(R"(param\s*\(([^)]*(?:\)[^)]*)*?)\)\s*\n)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto match = block.match(text);
    ASSERT_TRUE(match.hasMatch());
    static const QRegularExpression parameter(u(R"(\[(string|switch)\]\$(\w+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList parameters;
    for (auto it = parameter.globalMatch(match.captured(1)); it.hasNext();) {
        const auto p = it.next();
        // Only the type is lowercased, so [String] equals [string] while the parameter name must
        // match exactly.
        parameters << p.captured(1).toLower() + u(" ") + p.captured(2);
    }
    EXPECT_EQ(parameters,
              QStringList({u("string PrinterName"), u("switch OpenDrawer"), u("switch CutPaper")}));
}

TEST(RawPrinterScript, SendsTheSameBytesAsARawJob) {
    const QString text = script(u(TAVRO_SOURCE_DIR "/assets/raw_printer.ps1"));
    EXPECT_TRUE(text.contains(u("0x1B, 0x70, 0x00, 0x19, 0xFA")));
    EXPECT_TRUE(text.contains(u("0x1D, 0x56, 0x00")));
    EXPECT_TRUE(text.contains(u("DataType = \"RAW\"")));
    // The length 8 is needed because the bytes contain zeros; without it the array would stop
    // after the first two.
    EXPECT_EQ(rawPrinterBytes(true, true), QByteArray("\x1B\x70\x00\x19\xFA\x1D\x56\x00", 8));
    EXPECT_TRUE(rawPrinterBytes(false, false).isEmpty());
}

// The build puts the script in the assets folder beside the program, where the shell looks.
TEST(RawPrinterScript, ShipsBesideTheProgram) {
    EXPECT_EQ(script(u(TAVRO_TEST_BINARY_DIR "/assets/raw_printer.ps1")),
              script(u(TAVRO_SOURCE_DIR "/assets/raw_printer.ps1")));
}

}  // namespace
}  // namespace tavro::platform
