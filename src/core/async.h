#pragma once

#include "core/errors.h"

#include <QException>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>

namespace tavro {

// The pool that runs service calls for the screens.
QThreadPool& servicePool();

// Runs `call` on the service pool and continues on `context`'s thread with its result
// (`done`) or its error text (`failed`, also when `done` throws). Nothing runs once `context`
// is destroyed. Call it on `context`'s thread.
template <class Call, class Done, class Failed>
void runAsync(QObject* context, Call call, Done done, Failed failed) {
    using R = std::invoke_result_t<Call>;
    Q_ASSERT(context && context->thread() == QThread::currentThread());
    // The watcher is the context's child: it lives on the context's thread, so the finished
    // signal is delivered there, and it dies with the context, so nothing is delivered to a
    // destroyed one. The pool thread never touches the context.
    auto* watcher = new QFutureWatcher<R>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher,
        [watcher, done = std::move(done), failed = std::move(failed)]() mutable {
            QFuture<R> f = watcher->future();
            // Before the callbacks: `done` may destroy the context and the watcher with it.
            watcher->deleteLater();
            try {
                // Throws what the call threw.
                f.waitForFinished();
                // Only a cancel without an error ends here; nothing in the program cancels.
                if (f.isCanceled()) return;
                if constexpr (std::is_void_v<R>) {
                    done();
                } else {
                    done(f.result());
                }
            } catch (const QUnhandledException& e) {
                // The pool wraps every exception that is no QException; report the original.
                failed(errorText(e.exception() ? e.exception() : std::current_exception()));
            } catch (...) {
                failed(errorText(std::current_exception()));
            }
        });
    watcher->setFuture(QtConcurrent::run(&servicePool(), std::move(call)));
}

}  // namespace tavro
