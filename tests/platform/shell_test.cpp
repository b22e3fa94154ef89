/*
 * Covers the shell interface through its recording, Linux and Windows implementations. The
 * recording shell is checked for noting calls, throwing on demand and answering file pickers from
 * a queue. The Linux shell runs a script in place of xdg-open and lp, which writes down the
 * arguments it received, so quoting mistakes show up as split or altered lines. Detached starts
 * are awaited by polling for that script's output, while a waited print must have it ready on
 * return.
 */
#include "core/platform/shell.h"
#include "core/errors.h"
#include "features/operations/trade/purchase_file_pickers.h"
#include "features/products/product_file_pickers.h"
#include "support/case_names.h"
#include "support/recording_shell.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace tavro::platform {
namespace {

using test::byName;
using test::PrintTo;
using test::u;

void writeExecutable(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    // Closed before use, because Linux will not execute a file that is open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Splitting "a\nb\n" gives "a", "b" and an empty last piece, which is removed. An empty file gives
// one empty piece and so an empty list. Text without a final line break would lose its last line.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

TEST(ShellInstance, IsThePlatformShellUntilReplaced) {
    EXPECT_NE(dynamic_cast<LinuxShell*>(&Shell::instance()), nullptr);
    auto recording = std::make_shared<RecordingShell>();
    // The instance is shared by the whole process, so the test must end by setting null, which
    // brings the platform shell back for later tests.
    Shell::setInstance(recording);
    EXPECT_EQ(&Shell::instance(), recording.get());
    Shell::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<LinuxShell*>(&Shell::instance()), nullptr);
}

// One call on the interface and the record it must leave. Both tests below use the same cases,
// once with a working shell and once with a failing one.
struct RecordingCase {
    const char* name;
    std::function<void(Shell&)> call;
    ShellCall expected;
};

class RecordingShellTest : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(RecordingShellTest, RecordsTheCallWithItsArguments) {
    RecordingShell shell;
    GetParam().call(shell);
    EXPECT_EQ(shell.calls(), std::vector<ShellCall>{GetParam().expected});
}

// The call must be noted before the error is thrown; otherwise a test of a failing action could
// not see what had been attempted.
TEST_P(RecordingShellTest, RecordsAndThrowsWhileFailing) {
    RecordingShell shell;
    shell.failWith(u("cannot start"));
    EXPECT_THROW(GetParam().call(shell), Error);
    EXPECT_EQ(shell.calls(), std::vector<ShellCall>{GetParam().expected});
}

// Arguments are recorded as text, so false becomes "false" and process id 77 becomes "77". A file
// picker is recorded by its name filter.
INSTANTIATE_TEST_SUITE_P(
    Calls, RecordingShellTest,
    ::testing::Values(RecordingCase{"open",
                                    [](Shell& s) { s.openFile("/a b.pdf"); },
                                    {ShellAction::OpenFile, {"/a b.pdf"}}},
                      RecordingCase{"reveal",
                                    [](Shell& s) { s.revealFile("/x.csv"); },
                                    {ShellAction::RevealFile, {"/x.csv"}}},
                      RecordingCase{"print",
                                    [](Shell& s) { s.printFile("/r.pdf", "Cashier's POS"); },
                                    {ShellAction::PrintFile, {"/r.pdf", "Cashier's POS"}}},
                      RecordingCase{"print_and_wait",
                                    [](Shell& s) { s.printFileAndWait("/l.pdf"); },
                                    {ShellAction::PrintFileAndWait, {"/l.pdf"}}},
                      RecordingCase{"raw_printer",
                                    [](Shell& s) { s.runRawPrinter("P", false, true); },
                                    {ShellAction::RunRawPrinter, {"P", "false", "true"}}},
                      RecordingCase{
                          "pick",
                          [](Shell& s) { s.pickFile(kPurchaseAttachmentPicker); },
                          {ShellAction::PickFile, {"Invoices (*.jpg *.jpeg *.png *.pdf)"}}},
                      RecordingCase{"restore",
                                    [](Shell& s) { s.handOffRestore(77, "/b", "/d", "/e", "/l"); },
                                    {ShellAction::HandOffRestore, {"77", "/b", "/d", "/e", "/l"}}}),
    byName);

TEST(RecordingShell, AnswersPickedFilesInOrderThenNone) {
    RecordingShell shell;
    shell.queuePickedFile(u("/first.csv"));
    // A queued nullopt is an answer in its own right, like a cancelled dialog. It uses up one turn
    // and does not end the queue: the third call still gets "/third.csv".
    shell.queuePickedFile(std::nullopt);
    shell.queuePickedFile(u("/third.csv"));
    EXPECT_EQ(shell.pickFile(kProductCsvPicker), u("/first.csv"));
    EXPECT_EQ(shell.pickFile(kProductCsvPicker), std::nullopt);
    EXPECT_EQ(shell.pickFile(kProductCsvPicker), u("/third.csv"));
    // An empty queue also answers none, so a test that queues nothing sees a user who chooses
    // nothing.
    EXPECT_EQ(shell.pickFile(kProductCsvPicker), std::nullopt);
}

// Process ids that mean a process group or every process to kill -0 and Wait-Process.
class RestoreProcessIdTest : public ::testing::TestWithParam<qint64> {};

TEST_P(RestoreProcessIdTest, IsRefusedByEveryShellBeforeAnythingStarts) {
    RecordingShell recording;
    LinuxShell linuxShell;
    WindowsShell windowsShell(u("/nonexistent"), u("/nonexistent"));
    // The list type is spelled out because the three pointers have different types and need
    // converting to Shell*.
    for (Shell* shell : std::initializer_list<Shell*>{&recording, &linuxShell, &windowsShell}) {
        EXPECT_THROW(shell->handOffRestore(GetParam(), "/b", "/d", "/e", "/l"), InvalidArgument);
    }
    // Unlike a call that fails through failWith, a refused id leaves no record.
    EXPECT_TRUE(recording.calls().empty());
}

// For kill, 0 means the caller's own process group, -1 every process it may signal, and -4242 the
// group 4242. Waiting on such an id would watch the wrong processes.
INSTANTIATE_TEST_SUITE_P(Ids, RestoreProcessIdTest, ::testing::Values(0, -1, -4242));

// LinuxShell with a recorder standing in for xdg-open and lp: it writes each argument it got
// on its own line.
class LinuxShellProgramsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(case_.isValid());
        // A folder whose name would break any command text it were spliced into.
        folder_ = case_.path() + u("/it's \"q\" ‘c’ $HOME `id` ; $(id) عربي");
        ASSERT_TRUE(QDir().mkpath(folder_));
        recorder_ = folder_ + u("/record $1 `x`.sh");
        // The arguments go to a .tmp file that is then renamed. The .args file therefore appears
        // complete, and a poll that sees it cannot read half of the lines.
        writeExecutable(recorder_,
                        "#!/bin/sh\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                        "mv \"$0.tmp\" \"$0.args\"\n");
        // The document is never created; only its path is passed on, and the recorder does not
        // open it.
        path_ = folder_ + u("/receipt 'POS01' \"x\" $(touch pwned) ; `id` ‘ع’.pdf");
    }

    // Started programs may still be running when the shell call returns, hence the wait. If the
    // file never appears, the list is empty and the caller's comparison fails.
    QStringList recorded() const {
        test::waitUntil([&] { return QFileInfo::exists(recorder_ + u(".args")); });
        return readLines(recorder_ + u(".args"));
    }

    QTemporaryDir case_{test::testRoot() + u("/case-XXXXXX")};
    QString folder_;
    QString recorder_;
    QString path_;
};

// The expected arguments are computed by a function because the path depends on a temporary folder
// that exists only after SetUp.
struct ProgramCase {
    const char* name;
    std::function<void(LinuxShell&, const QString& path)> call;
    std::function<QStringList(const QString& path)> expected;
};

// The fixture already derives from Test, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class LinuxShellArgumentsTest : public LinuxShellProgramsTest,
                                public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(LinuxShellArgumentsTest, PassesEachTextAsOneArgument) {
    LinuxShell shell({.opener = recorder_, .printer = recorder_});
    GetParam().call(shell, path_);
    EXPECT_EQ(recorded(), GetParam().expected(path_));
    // A $(touch pwned) run by a shell would leave its file in that shell's working directory, so
    // both likely places are checked.
    EXPECT_FALSE(QFileInfo::exists(folder_ + u("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + u("/pwned")));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LinuxShellArgumentsTest,
    ::testing::Values(
        ProgramCase{"open", [](LinuxShell& s, const QString& p) { s.openFile(p); },
                    [](const QString& p) { return QStringList{p}; }},
        ProgramCase{"reveal_opens_the_folder",
                    [](LinuxShell& s, const QString& p) { s.revealFile(p); },
                    [](const QString& p) { return QStringList{QFileInfo(p).absolutePath()}; }},
        ProgramCase{"print_default", [](LinuxShell& s, const QString& p) { s.printFile(p, {}); },
                    [](const QString& p) {
                        // The "--" ends the options, so lp takes what follows as a file name even
                        // if it starts with a dash.
                        return QStringList{"--", p};
                    }},
        ProgramCase{
            "print_to",
            [](LinuxShell& s, const QString& p) { s.printFile(p, u("-Cashier's POS; $(x)")); },
            [](const QString& p) {
                // The printer name starts with a dash on purpose: as the separate argument after
                // -d it must be taken as that option's value, not as another option.
                return QStringList{"-d", u("-Cashier's POS; $(x)"), "--", p};
            }},
        ProgramCase{"print_and_wait",
                    [](LinuxShell& s, const QString& p) { s.printFileAndWait(p); },
                    [](const QString& p) {
                        return QStringList{"--", p};
                    }}),
    byName);

TEST_F(LinuxShellProgramsTest, PrintAndWaitReturnsOnceThePrinterHasEnded) {
    LinuxShell shell({.printer = recorder_});
    // There is no polling after this call. The recorder writes its file last, so finding it at
    // once proves that the shell waited.
    shell.printFileAndWait(path_);
    EXPECT_TRUE(QFileInfo::exists(recorder_ + u(".args")));
}

struct MissingProgramCase {
    const char* name;
    std::function<void(LinuxShell&)> call;
};

class LinuxShellMissingProgramTest : public ::testing::TestWithParam<MissingProgramCase> {};

// Both ways of starting a program must report a failed start: one that leaves the program running
// on its own and one that waits for it.
TEST_P(LinuxShellMissingProgramTest, ThrowsWhenTheProgramCannotStart) {
    const QString missing = test::testRoot() + u("/no such program");
    LinuxShell shell({.opener = missing, .printer = missing});
    EXPECT_THROW(GetParam().call(shell), Error);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LinuxShellMissingProgramTest,
    ::testing::Values(MissingProgramCase{"detached", [](LinuxShell& s) { s.openFile("/x.pdf"); }},
                      MissingProgramCase{"waited",
                                         [](LinuxShell& s) { s.printFileAndWait("/x.pdf"); }}),
    byName);

TEST(LinuxShellFilePicker, ChoosesNothingWithoutAHookAndAsksTheHookWithTheRequest) {
    LinuxShell shell;
    EXPECT_EQ(shell.pickFile(kProductImagePicker), std::nullopt);
    // Stays empty unless the hook is called, so the last check also proves that the request
    // reached it.
    std::optional<QString> asked;
    shell.setFilePicker([&](const FilePickerRequest& request) -> std::optional<QString> {
        asked = filePickerNameFilter(request);
        return u("/images/a b.png");
    });
    EXPECT_EQ(shell.pickFile(kProductImagePicker), u("/images/a b.png"));
    EXPECT_EQ(asked, u("Images (*.jpg *.jpeg *.png *.webp *.bmp)"));
}

struct NameFilterCase {
    const char* name;
    const FilePickerRequest* request;
    const char* filter;
};

class FilePickerNameFilterTest : public ::testing::TestWithParam<NameFilterCase> {};

// The CSV picker shows why "once" matters: its Windows filter text is "CSV files (*.csv)|*.csv",
// yet here the pattern must not appear a second time.
TEST_P(FilePickerNameFilterTest, ListsThePatternsOnceAfterTheName) {
    EXPECT_EQ(filePickerNameFilter(*GetParam().request), u(GetParam().filter));
}

INSTANTIATE_TEST_SUITE_P(
    Uses, FilePickerNameFilterTest,
    ::testing::Values(NameFilterCase{"product_image", &kProductImagePicker,
                                     "Images (*.jpg *.jpeg *.png *.webp *.bmp)"},
                      NameFilterCase{"product_csv", &kProductCsvPicker, "CSV files (*.csv)"},
                      NameFilterCase{"purchase_attachment", &kPurchaseAttachmentPicker,
                                     "Invoices (*.jpg *.jpeg *.png *.pdf)"}),
    byName);

}  // namespace
}  // namespace tavro::platform
