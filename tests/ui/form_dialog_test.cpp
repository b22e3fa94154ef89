/*
 * Drives the shared form dialog through a small editor: type, save, wait for the result, and look
 * at what the dialog shows. The editor's save() hands the work to submit() with a callback for the
 * result; the work runs off the test's thread, so the test can look at the dialog while a save is
 * still held back. A success closes the dialog, and a failure leaves it open with the input and an
 * error text.
 */
#include "ui/form_dialog.h"

#include "core/errors.h"
#include "support/screen_helpers.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"
#include "ui/icons.h"

#include <QLineEdit>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <functional>

namespace tavro::test {
namespace {

// An editor of two fields whose save runs the given call with what was typed.
class NameDialog : public ui::FormDialog {
  public:
    explicit NameDialog(std::function<QString(QString)> call)
        : FormDialog(QStringLiteral("عميل جديد"), ui::glyph::personAdd), call_(std::move(call)) {
        setObjectName(QStringLiteral("nameDialog"));
        name = addField(QStringLiteral("الاسم"), QStringLiteral("nameField"));
        phone = addField(QStringLiteral("الهاتف"), QStringLiteral("phoneField"));
    }
    QLineEdit* name;
    QLineEdit* phone;
    QString saved;
    int saves = 0;

  private:
    void save() override {
        // Counted on entry, before the outcome is known, so failed saves count too and a press
        // that the dialog ignores does not.
        ++saves;
        const QString typed = name->text();
        // The work gets its own copies of the function and the text, so it never touches the
        // widgets. call_ is copied, not moved, because a save that failed can be tried again.
        submit([call = call_, typed] { return call(typed); },
               [this](const QString& id) { saved = id; });
    }
    std::function<QString(QString)> call_;
};

class FormDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { styleApplication(); }
};

TEST_F(FormDialogTest, SavesWithTheButtonBusyAndClosesWithTheResult) {
    // Declared before the dialog so that it is destroyed after it: the work holds a reference to
    // it. Until it is released the save cannot finish, which keeps the busy state in place for the
    // checks.
    QSemaphore release;
    NameDialog dialog([&](const QString& name) {
        release.acquire();
        return QStringLiteral("id-") + name;
    });
    // open() returns at once, unlike exec(), so the test can go on to type and press keys.
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    typeInto(&dialog, QStringLiteral("nameField"), QStringLiteral("سامي"));
    QTest::keyClick(dialog.name, Qt::Key_Return);
    EXPECT_TRUE(dialog.isSaving());
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // A second press while the first save runs starts nothing.
    click(&dialog, QStringLiteral("saveButton"));
    QTest::keyClick(dialog.name, Qt::Key_Return);
    EXPECT_EQ(dialog.saves, 1);
    release.release();
    ASSERT_TRUE(waitClosed(&dialog));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.saved, QStringLiteral("id-سامي"));
}

TEST_F(FormDialogTest, AFailureKeepsTheInputShowsTheErrorAndGrowsTheDialog) {
    const QString longError = QStringLiteral(
        "Invalid argument(s): اسم العميل مستخدم من قبل في سجل العملاء، اختر اسمًا آخر أو افتح "
        "بطاقة العميل الموجود وعدّل بياناته بدل إنشاء عميل جديد بالاسم نفسه.");
    // mid(21) drops "Invalid argument(s): ", which is 21 characters long; the dialog must put that
    // prefix back in front of the exception's text.
    NameDialog dialog([&](const QString&) -> QString { throw InvalidArgument(longError.mid(21)); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Both heights are taken before the error appears, to compare with the layout after it.
    const int fieldHeight = dialog.name->height();
    const int dialogHeight = dialog.height();
    typeInto(&dialog, QStringLiteral("nameField"), QStringLiteral("سامي"));
    typeInto(&dialog, QStringLiteral("phoneField"), QStringLiteral("0599"));
    click(&dialog, QStringLiteral("saveButton"));
    auto* error = child<ui::ErrorText>(&dialog, QStringLiteral("formError"));
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    // Gives the event loop time to finish the new layout before sizes are measured.
    QTest::qWait(50);
    EXPECT_EQ(error->text(), longError);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isSaving());
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    EXPECT_EQ(dialog.name->text(), QStringLiteral("سامي"));
    EXPECT_EQ(dialog.phone->text(), QStringLiteral("0599"));
    // The error wraps to several lines: the dialog grows and the fields keep their height.
    EXPECT_GT(error->height(), error->fontMetrics().height() * 2);
    EXPECT_GE(dialog.height(), dialogHeight + error->height());
    EXPECT_EQ(dialog.name->height(), fieldHeight);
    EXPECT_EQ(dialog.phone->height(), fieldHeight);
    EXPECT_LT(dialog.phone->mapTo(&dialog, QPoint(0, dialog.phone->height())).y(),
              error->geometry().top());

    // The next save starts by clearing the old error, which its own failure shows again.
    dialog.saveButton()->click();
    // click() calls the handler directly and no events run before this check, so it sees the
    // dialog before the second failure can arrive.
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(waitUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(dialog.saves, 2);
}

TEST_F(FormDialogTest, CancelClosesWithoutSaving) {
    NameDialog dialog([](const QString&) { return QStringLiteral("x"); });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    click(&dialog, QStringLiteral("cancelButton"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.saves, 0);
}

}  // namespace
}  // namespace tavro::test
