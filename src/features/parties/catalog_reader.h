#pragma once

#include "core/async.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>

namespace tavro::parties {

// The catalogue read of a list, asked for on every keystroke, emission and action: at most one
// read runs and at most one waits, so a burst of requests costs two reads, not one per key.
// Every answer is newer than the one on screen, so each is shown; the waiting read then
// brings what changed while the first one ran.
//
//     CatalogReader<CustomerCatalog> reader_{this, [ops] { return ops->...; }, show, failed};
//     reader_.request();
template <class T>
class CatalogReader {
  public:
    CatalogReader(QObject* context, std::function<T()> call, std::function<void(T)> done,
                  std::function<void(const QString&)> failed)
        : context_(context),
          call_(std::move(call)),
          done_(std::move(done)),
          failed_(std::move(failed)) {}

    void request() {
        if (running_) {
            queued_ = true;
            return;
        }
        start();
    }
    bool running() const { return running_; }
    bool queued() const { return queued_; }

  private:
    void start() {
        running_ = true;
        queued_ = false;
        runAsync(
            context_, call_,
            [this](T result) {
                finish();
                done_(std::move(result));
            },
            [this](const QString& error) {
                finish();
                failed_(error);
            });
    }
    void finish() {
        running_ = false;
        if (queued_) start();
    }

    QObject* context_;
    std::function<T()> call_;
    std::function<void(T)> done_;
    std::function<void(const QString&)> failed_;
    bool running_ = false;
    bool queued_ = false;
};

}  // namespace tavro::parties
