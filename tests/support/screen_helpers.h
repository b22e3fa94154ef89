#pragma once

// What every screen test needs to drive a screen as a user would: the application style, finding
// a named child, typing (Arabic too), clicking, and waiting for dialogs and snack bars.
//
//     styleApplication();
//     typeInto(dialog, QStringLiteral("nameField"), QStringLiteral("عميل"));
//     click(dialog, QStringLiteral("saveButton"));
//     ASSERT_TRUE(waitClosed(dialog));

#include "support/temp_profile.h"
#include "ui/snack_bar.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavro::test {

// The program's palette, style sheet, font and direction, once per test process.
inline void styleApplication() {
    static const bool styled = [] {
        ui::applyApplicationStyle(*qApp);
        return true;
    }();
    (void)styled;
}

template <class T>
T* child(const QObject* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no " << name.toStdString();
    return found;
}

// The dialog of that name, once it has opened.
inline QDialog* waitForDialog(const QObject* parent, const QString& name, int timeoutMs = 10000) {
    QDialog* found = nullptr;
    waitUntil(
        [&] {
            found = parent->findChild<QDialog*>(name);
            return found && found->isVisible();
        },
        timeoutMs);
    EXPECT_TRUE(found && found->isVisible()) << "dialog " << name.toStdString() << " not shown";
    return found && found->isVisible() ? found : nullptr;
}

// True once the dialog is closed (or already deleted).
inline bool waitClosed(QDialog* dialog, int timeoutMs = 15000) {
    const QPointer<QDialog> watched(dialog);
    return waitUntil([&] { return !watched || !watched->isVisible(); }, timeoutMs);
}

inline bool waitForSnackBar(QWidget* anchor, const QString& text, int timeoutMs = 10000) {
    return waitUntil(
        [&] {
            const ui::SnackBar* bar = ui::SnackBar::current(anchor);
            return bar && bar->text() == text;
        },
        timeoutMs);
}

// Types like a keyboard; QTest::keyClicks knows only Latin-1, so other letters go one by one
// as key events that carry their text.
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(widget, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        }
    }
}

inline void typeInto(QWidget* root, const QString& name, const QString& text) {
    auto* edit = child<QLineEdit>(root, name);
    if (!edit) return;
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    typeText(edit, text);
}

inline void click(QWidget* root, const QString& name) {
    if (auto* button = child<QAbstractButton>(root, name))
        QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace tavro::test
