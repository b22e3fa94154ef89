#include "core/platform/shell.h"
#include "features/documents/purchase_file_pickers.h"
#include "features/products/product_file_pickers.h"
#include "support/recording_shell.h"
#include "support/temp_profile.h"
#include "ui/file_dialog_picker.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavro::platform {
namespace {

using Answers = std::vector<std::optional<QString>>;

// Starts one use and collects its answers.
Answers pickOnce(Shell& shell, QObject* context, const FilePickerRequest& request,
                 std::shared_ptr<Answers> answers = std::make_shared<Answers>()) {
    // The callback holds its own share of the vector, so an answer arriving after the wait has
    // given up still writes to living memory.
    shell.pickFileLater(context, request,
                        [answers](std::optional<QString> p) { answers->push_back(std::move(p)); });
    // A timeout is not reported here: the vector is then returned empty and the caller's
    // comparison fails.
    test::waitUntil([&] { return !answers->empty(); }, 3000);
    return *answers;
}

TEST(FilePickerLater, DeliversTheChosenPathOnTheCallersThread) {
    RecordingShell shell;
    shell.queuePickedFile(QStringLiteral("C:\\فواتير\\فاتورة مورد 1.pdf"));
    QObject context;
    Qt::HANDLE thread = nullptr;
    auto answers = std::make_shared<Answers>();
    shell.pickFileLater(&context, kPurchaseAttachmentPicker,
                        [answers, &thread](std::optional<QString> p) {
                            // Noted inside the callback and compared with the test's own thread
                            // below, since callers touch widgets from their callback.
                            thread = QThread::currentThreadId();
                            answers->push_back(std::move(p));
                        });
    ASSERT_TRUE(test::waitUntil([&] { return !answers->empty(); }));
    EXPECT_EQ(*answers, Answers{QStringLiteral("C:\\فواتير\\فاتورة مورد 1.pdf")});
    EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_EQ(shell.calls().size(), 1u);
}

TEST(FilePickerLater, APickerThatCannotStartIsNoFileChosen) {
    RecordingShell shell;
    // The failure to start must reach the caller as nullopt and not as an exception.
    shell.failWith(QStringLiteral("Failed to start powershell.exe"));
    QObject context;
    EXPECT_EQ(pickOnce(shell, &context, kProductCsvPicker), Answers{std::nullopt});
}

TEST(FilePickerLater, AWindowsShellWithoutPowerShellAnswersNone) {
    QTemporaryDir nowhere;
    // The program path points into a fresh, empty folder, so starting it fails on any system.
    WindowsShell shell(nowhere.path() + QStringLiteral("/missing"), nowhere.path());
    QObject context;
    EXPECT_EQ(pickOnce(shell, &context, kProductImagePicker), Answers{std::nullopt});
}

TEST(FilePickerLater, AnswersNothingOnceTheContextIsGone) {
    RecordingShell shell;
    shell.queuePickedFile(QStringLiteral("/a.png"));
    auto answers = std::make_shared<Answers>();
    {
        // The context dies right after the request, before the event loop has had a chance to
        // deliver the answer.
        QObject context;
        shell.pickFileLater(&context, kProductImagePicker,
                            [answers](std::optional<QString> p) { answers->push_back(p); });
    }
    // Waits until the shell has really been asked and then lets events run. Without this the empty
    // list would only show that nothing had happened yet.
    test::waitUntil([&] { return shell.calls().size() == 1; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers->empty());
}

TEST(FilePickerLater, TheLinuxShellShowsItsDialogWithoutBlocking) {
    LinuxShell shell;
    std::optional<QString> filter;
    PickedFile pending;
    shell.setDialogPicker([&](QObject*, const FilePickerRequest& request, PickedFile done) {
        filter = filePickerNameFilter(request);
        // The callback is kept and not called, which stands for a dialog the user has not
        // answered.
        pending = std::move(done);
    });
    QObject context;
    auto answers = std::make_shared<Answers>();
    shell.pickFileLater(&context, kPurchaseAttachmentPicker,
                        [answers](std::optional<QString> p) { answers->push_back(p); });
    // The call has returned while the dialog is still open.
    EXPECT_EQ(filter, QStringLiteral("Invoices (*.jpg *.jpeg *.png *.pdf)"));
    EXPECT_TRUE(answers->empty());
    // Plays the user's choice. The answer is passed on within this call, so no waiting is needed.
    pending(QStringLiteral("/x y/فاتورة.png"));
    EXPECT_EQ(*answers, Answers{QStringLiteral("/x y/فاتورة.png")});
}

// Hidden dialogs are passed over, so one that is closed but not yet deleted is not found.
QFileDialog* openDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

class FileDialogPickerTest : public ::testing::Test {
  protected:
    // Closing hides a dialog, so openDialog() stops finding it and the loop ends. Events are then
    // run so that nothing is left over for the next test.
    void TearDown() override {
        while (QFileDialog* d = openDialog()) d->close();
        QCoreApplication::processEvents();
    }
    QWidget window_;
    std::shared_ptr<Answers> answers_ = std::make_shared<Answers>();
    void show() {
        window_.show();
        ui::showFileDialog(&window_, kPurchaseAttachmentPicker,
                           [a = answers_](auto p) { a->push_back(std::move(p)); });
    }
};

TEST_F(FileDialogPickerTest, IsNotModalAndFiltersAsTheRequestSays) {
    show();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Non-modal, so the rest of the program stays usable while the dialog is open.
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Invoices (*.jpg *.jpeg *.png *.pdf)"});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(answers_->empty());
}

TEST_F(FileDialogPickerTest, CancellingAnswersNoneOnce) {
    show();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Cancelling has to give exactly one nullopt; the comparison with a one-item list would catch
    // a second.
    dialog->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(*answers_, Answers{std::nullopt});
}

TEST_F(FileDialogPickerTest, AChosenFileComesBackWhole) {
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/فاتورة المورد 7.pdf");
    // The dialog accepts existing files only, so the file has to be on disk before it is chosen.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    show();
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // A native dialog would not react to calls on Qt's own widgets.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    QCoreApplication::processEvents();
    EXPECT_EQ(*answers_, Answers{path});
}

}  // namespace
}  // namespace tavro::platform
