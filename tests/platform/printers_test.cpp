/*
 * Checks how printer names are read from lpstat by putting small shell scripts in its place. Each
 * case writes its script into a fresh temporary folder, or writes nothing, and compares the list
 * that comes back. A missing program, a failing one and one that never answers must all give an
 * empty list.
 */
#include "core/platform/printers.h"
#include "support/case_names.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

using test::u;

struct ListerCase {
    const char* name;
    QByteArray script;  // empty: no such program
    QStringList printers;
};
TAVRO_PRINT_CASE(ListerCase)

class PrinterListTest : public ::testing::TestWithParam<ListerCase> {};

TEST_P(PrinterListTest, ListsTheDestinationsOrNoneWithoutFailing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("lpstat"));
    if (!GetParam().script.isEmpty()) {
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().script);
        // Linux refuses to execute a file that is still open for writing, so it is closed before
        // the lister runs it.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
    }
    EXPECT_EQ(lpstatPrinterNames(program), GetParam().printers);
}

// The first script answers only when its first argument is -e. It prints four lines, one blank and
// one a repeat, and two names are expected in first-seen order. In the last case exec turns the
// started process itself into the sleep, so stopping that process leaves no child behind.
INSTANTIATE_TEST_SUITE_P(
    Systems, PrinterListTest,
    ::testing::Values(
        ListerCase{"names_one_a_line",
                   "#!/bin/sh\n[ \"$1\" = -e ] && printf 'XP-80C\\nOffice_Laser\\n\\nXP-80C\\n'\n",
                   {"XP-80C", "Office_Laser"}},
        ListerCase{"no_printing_system", {}, {}},
        // CUPS installed but its scheduler not running.
        ListerCase{"scheduler_down", "#!/bin/sh\necho 'lpstat: No destinations' >&2\nexit 1\n", {}},
        ListerCase{"hangs", "#!/bin/sh\nexec sleep 30\n", {}}),
    test::byName);

}  // namespace
}  // namespace tavro::platform
