#pragma once

#include "core/errors.h"

#include <QException>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <exception>
#include <type_traits>
#include <utility>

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

// One stream of repeated requests of a screen where only the newest answer counts (typing in a
// search, a period change, a reload). Keep one per stream as a member of the screen and ask
// through runLatest:
//
//     LatestRequest load_;
//     runLatest(this, load_, [=] { return service.read(filter); }, show, showFailure);
//
// An answer that arrives after a newer request was made is dropped, its failure too.
class LatestRequest {
  public:
    // A ticket for a new request; every earlier ticket stops counting.
    uint64_t next() {
        ++latest_;
        return latest_;
    }
    bool isNewest(uint64_t ticket) const { return ticket == latest_; }
    // True while the newest request has not answered yet.
    bool isWaiting() const { return answered_ != latest_; }
    // Drops the answers still on their way (a screen that clears what it shows).
    void forget() { answered_ = ++latest_; }
    void answered(uint64_t ticket) { answered_ = ticket; }

  private:
    uint64_t latest_ = 0;
    uint64_t answered_ = 0;
};

// runAsync for one request of `stream`: `done` or `failed` runs only when no newer request of
// the same stream was made in the meantime. `stream` must live as long as `context`.
template <class Call, class Done, class Failed>
void runLatest(QObject* context, LatestRequest& stream, Call call, Done done, Failed failed) {
    using R = std::invoke_result_t<Call>;
    const uint64_t ticket = stream.next();
    LatestRequest* s = &stream;
    auto deliver = [s, ticket, done = std::move(done)](auto&&... result) mutable {
        if (!s->isNewest(ticket)) return;
        s->answered(ticket);
        done(std::forward<decltype(result)>(result)...);
    };
    auto fail = [s, ticket, failed = std::move(failed)](const QString& error) mutable {
        if (!s->isNewest(ticket)) return;
        s->answered(ticket);
        failed(error);
    };
    if constexpr (std::is_void_v<R>) {
        runAsync(
            context, std::move(call), [deliver = std::move(deliver)]() mutable { deliver(); },
            std::move(fail));
    } else {
        runAsync(
            context, std::move(call),
            [deliver = std::move(deliver)](R result) mutable { deliver(std::move(result)); },
            std::move(fail));
    }
}

}  // namespace tavro
