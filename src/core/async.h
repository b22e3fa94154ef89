#pragma once

#include "core/errors.h"

#include <QException>
#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <type_traits>

namespace tavro {

// The pool that runs service calls for the screens.
QThreadPool& servicePool();

// Runs `call` on the service pool and continues on `context`'s thread with its result
// (`done`) or its error text (`failed`). Nothing runs once `context` is destroyed.
template <class Call, class Done, class Failed>
void runAsync(QObject* context, Call call, Done done, Failed failed) {
    using R = std::invoke_result_t<Call>;
    QFuture<R> future = QtConcurrent::run(&servicePool(), std::move(call));
    future.then(context,
                [done = std::move(done), failed = std::move(failed)](QFuture<R> f) mutable {
                    try {
                        if constexpr (std::is_void_v<R>) {
                            f.waitForFinished();
                            done();
                        } else {
                            done(f.result());
                        }
                    } catch (const QUnhandledException& e) {
                        // The pool wraps every exception that is no QException; report the
                        // original.
                        failed(errorText(e.exception() ? e.exception() : std::current_exception()));
                    } catch (...) {
                        failed(errorText(std::current_exception()));
                    }
                });
}

}  // namespace tavro
