#pragma once

#include <QTimer>

#include <functional>
#include <utility>

namespace tavro::pos {

// The draft's single-shot timer: every change of the lines starts it again, so a burst of
// changes writes one draft; leaving the screen cancels it. Tests fire it at once.
class DraftScheduler {
  public:
    static constexpr int kDelayMs = 350;

    explicit DraftScheduler(std::function<void()> save = {}) : save_(std::move(save)) {
        timer_.setSingleShot(true);
        timer_.setInterval(kDelayMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] { run(); });
    }

    void setSave(std::function<void()> save) { save_ = std::move(save); }
    void schedule() { timer_.start(); }
    void cancel() { timer_.stop(); }
    bool isPending() const { return timer_.isActive(); }
    // What the timer's end does, now; nothing when no save is pending.
    void fire() {
        if (!timer_.isActive()) return;
        timer_.stop();
        run();
    }

  private:
    void run() {
        if (save_) save_();
    }

    QTimer timer_;
    std::function<void()> save_;
};

}  // namespace tavro::pos
