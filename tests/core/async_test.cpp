/*
 * Exercises runAsync and runLatest on a real thread pool with a running event loop. The work
 * function runs on the pool, and its done or failed function runs on the thread that owns the
 * context object, so a test starts its calls and then waits until a captured variable changes.
 * Those variables live on the test's stack. Tests that expect silence therefore empty the pool and
 * run the loop before they check, and semaphores hold calls open where the order of finishing,
 * closing and delivery matters.
 */
#include "core/async.h"
#include "core/errors.h"
#include "support/temp_profile.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tavro::test {
namespace {

// Lets every finished call deliver, and every watcher that asked for it go away.
void settle() {
    // The order matters: a call still on the pool could post its delivery after the loop had run,
    // so the pool is emptied first and the 20 ms of event processing then takes what was posted.
    servicePool().waitForDone();
    QTest::qWait(20);
}

TEST(RunAsyncTest, DeliversTheResultOnTheUserInterfaceThreadAndLeavesNothingBehind) {
    QWidget screen;
    // Atomic because a pool thread writes it. doneThread and result are plain, as the done
    // function runs on the thread that reads them.
    std::atomic<QThread*> callThread = nullptr;
    QThread* doneThread = nullptr;
    int result = 0;
    runAsync(
        &screen,
        [&] {
            callThread = QThread::currentThread();
            return 42;
        },
        [&](int value) {
            doneThread = QThread::currentThread();
            result = value;
        },
        [](const QString&) { ADD_FAILURE() << "failed"; });
    // The second call covers work without a result, whose done function takes no argument.
    bool voidDone = false;
    runAsync(
        &screen, [] {}, [&] { voidDone = true; }, [](const QString&) {});
    // result starts at 0 and the call returns 42, so a value other than 0 marks the delivery.
    ASSERT_TRUE(waitUntil([&] { return result != 0 && voidDone; }));
    EXPECT_EQ(result, 42);
    EXPECT_EQ(doneThread, qApp->thread());
    EXPECT_NE(callThread.load(), qApp->thread());
    settle();
    // A long-lived screen makes many calls: none of them may stay attached to it.
    EXPECT_TRUE(screen.findChildren<QFutureWatcherBase*>().isEmpty());
}

TEST(RunAsyncTest, DeliversOnTheThreadThatOwnsTheContext) {
    QThread owner;
    owner.start();
    // Made without a parent, since Qt refuses to move an object that has one to another thread.
    auto* context = new QObject;
    context->moveToThread(&owner);
    std::atomic<QThread*> doneThread = nullptr;
    std::atomic<QThread*> failedThread = nullptr;
    // The context lives on the owner thread, so this lambda is queued there and runAsync itself is
    // called from that thread. The locals are captured by reference and must outlive both answers,
    // hence the wait below.
    QMetaObject::invokeMethod(context, [&] {
        runAsync(
            context, [] { return 1; }, [&](int) { doneThread = QThread::currentThread(); },
            [](const QString&) {});
        runAsync(
            context, []() -> int { throw StateError(QStringLiteral("x")); }, [](int) {},
            [&](const QString&) { failedThread = QThread::currentThread(); });
    });
    EXPECT_TRUE(waitUntil([&] { return doneThread && failedThread; }));
    EXPECT_EQ(doneThread.load(), &owner);
    EXPECT_EQ(failedThread.load(), &owner);
    // The context is deleted on its own thread while that thread's loop still runs. The blocking
    // call returns after the deletion, so quit cannot overtake it.
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    owner.quit();
    owner.wait();
}

TEST(RunAsyncTest, AnErrorReachesTheScreenWithItsOwnText) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString text;
    };
    // The two project errors with a message put a prefix before it, the refused permission brings
    // a fixed sentence, a standard exception gives its what(), and a thrown int falls back to a
    // general text.
    const Case cases[] = {
        {"state error", [] { throw StateError(QStringLiteral("كلمتا المرور غير متطابقتين.")); },
         QStringLiteral("Bad state: كلمتا المرور غير متطابقتين.")},
        {"input error", [] { throw InvalidArgument(QStringLiteral("الكمية أو السعر غير صحيح.")); },
         QStringLiteral("Invalid argument(s): الكمية أو السعر غير صحيح.")},
        {"refused permission", [] { throw AuthorizationException(); },
         QStringLiteral("لا تملك صلاحية تنفيذ هذه العملية.")},
        {"standard exception", [] { throw std::runtime_error("disk I/O error"); },
         QStringLiteral("disk I/O error")},
        {"anything else", [] { throw 42; }, QStringLiteral("Unknown error")},
    };
    QWidget screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString withResult;
        QString withoutResult;
        // Both shapes of runAsync are tried, with and without a result. The work function gets its
        // own copy of fail, so the pool thread does not reach into the table.
        runAsync(
            &screen,
            [fail = c.fail] {
                fail();
                return 1;
            },
            [](int) { ADD_FAILURE() << "done"; }, [&](const QString& e) { withResult = e; });
        runAsync(
            &screen, [fail = c.fail] { fail(); }, [] { ADD_FAILURE() << "done"; },
            [&](const QString& e) { withoutResult = e; });
        // An empty string means that no error has arrived yet, so a case in the table must not
        // expect an empty text.
        ASSERT_TRUE(waitUntil([&] { return !withResult.isEmpty() && !withoutResult.isEmpty(); }));
        EXPECT_EQ(withResult.toStdString(), c.text.toStdString());
        EXPECT_EQ(withoutResult.toStdString(), c.text.toStdString());
    }
}

// Here the work succeeds and the done function throws. The error must reach the failed function
// instead of escaping into the event loop.
TEST(RunAsyncTest, AnErrorOfTheScreensOwnStepIsReportedAsWell) {
    QWidget screen;
    QString shown;
    runAsync(
        &screen, [] { return 1; },
        [](int) { throw StateError(QStringLiteral("تعذر عرض النتيجة.")); },
        [&](const QString& e) { shown = e; });
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.toStdString(), "Bad state: تعذر عرض النتيجة.");
}

TEST(RunAsyncTest, NothingRunsForAScreenClosedWhileItsCallRuns) {
    QWidget window;
    auto* screen = new QWidget(&window);
    // Holds both calls on the pool until the screen is gone. Each takes one permit, which is why
    // two are released below; with one, a call would stay blocked and settle would not return.
    QSemaphore closed;
    bool ran = false;
    runAsync(
        screen,
        [&] {
            closed.acquire();
            return 1;
        },
        [&](int) { ran = true; }, [&](const QString&) { ran = true; });
    runAsync(
        screen,
        [&]() -> int {
            closed.acquire();
            throw StateError(QStringLiteral("x"));
        },
        [&](int) { ran = true; }, [&](const QString&) { ran = true; });
    delete screen;
    closed.release(2);
    // Without this wait ran could be false just because the deliveries had not had their turn.
    settle();
    EXPECT_FALSE(ran);
}

TEST(RunAsyncTest, NothingRunsForAScreenClosedBeforeAFinishedCallIsDelivered) {
    auto* screen = new QWidget;
    bool ran = false;
    runAsync(
        screen, [] { return 1; }, [&](int) { ran = true; }, [&](const QString&) { ran = true; });
    // Finished on the pool; its delivery waits for the event loop.
    servicePool().waitForDone();
    delete screen;
    settle();
    EXPECT_FALSE(ran);
}

TEST(RunAsyncTest, AScreenMayCloseItselfWithTheResult) {
    auto* screen = new QWidget;
    // Becomes null when the widget is destroyed, so the deletion can be observed without touching
    // a dangling pointer.
    QPointer<QWidget> alive(screen);
    // The done function destroys its own context, so the code that called it must not use the
    // context afterwards. The closing settle gives late steps a chance to run.
    runAsync(
        screen, [] { return 1; }, [&](int) { delete screen; },
        [](const QString&) { ADD_FAILURE() << "failed"; });
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    settle();
}

TEST(RunLatestTest, OnlyTheNewestRequestsAnswerOrFailureIsDelivered) {
    QWidget screen;
    LatestRequest stream;
    // Hold the first two requests open, so the newest, started last, answers first.
    QSemaphore first, second;
    QStringList shown;
    runLatest(
        &screen, stream,
        [&] {
            first.acquire();
            return QStringLiteral("old");
        },
        [&](const QString& text) { shown.append(text); },
        [&](const QString& e) { shown.append(e); });
    runLatest(
        &screen, stream,
        [&]() -> QString {
            second.acquire();
            throw StateError(QStringLiteral("x"));
        },
        [&](const QString& text) { shown.append(text); },
        [&](const QString& e) { shown.append(e); });
    runLatest(
        &screen, stream, [] { return QStringLiteral("newest"); },
        [&](const QString& text) { shown.append(text); },
        [&](const QString& e) { shown.append(e); });
    // The event loop has not run since the last request began, so its answer cannot have been
    // delivered yet.
    EXPECT_TRUE(stream.isWaiting());
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    // The older ones answer last: neither their result nor their error counts any more.
    first.release();
    second.release();
    settle();
    EXPECT_EQ(shown, QStringList{QStringLiteral("newest")});
    EXPECT_FALSE(stream.isWaiting());
}

TEST(RunLatestTest, ForgettingDropsTheAnswersOnTheirWayAndStreamsAreIndependent) {
    QWidget screen;
    LatestRequest counts, list;
    int delivered = 0;
    bool listDone = false;
    runLatest(
        &screen, counts, [] {}, [&] { ++delivered; }, [&](const QString&) { ++delivered; });
    runLatest(
        &screen, list, [] { return 3; }, [&](int) { listDone = true; }, [](const QString&) {});
    // Forgotten before the event loop runs, so the answer is still undelivered even if its work
    // has already finished.
    counts.forget();
    EXPECT_FALSE(counts.isWaiting());
    ASSERT_TRUE(waitUntil([&] { return listDone; }));
    // Gives a wrongly kept answer time to raise the counter before it is checked.
    settle();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace tavro::test
