#pragma once

#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavro {

// The one source of "now". Tests replace it with a fixed or stepping clock.
class Clock {
  public:
    virtual ~Clock() = default;
    // Microseconds since the Unix epoch, UTC.
    virtual int64_t nowMicros() const = 0;

    QDateTime nowUtc() const;
    int64_t nowMillis() const { return floorDiv(nowMicros(), 1000); }
    int64_t nowSeconds() const { return floorDiv(nowMicros(), 1000000); }

    static std::shared_ptr<Clock> system();

  private:
    static int64_t floorDiv(int64_t a, int64_t b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    }
};

class SystemClock final : public Clock {
  public:
    int64_t nowMicros() const override;
};

// A clock that stands still until moved; for tests.
class FixedClock final : public Clock {
  public:
    explicit FixedClock(int64_t micros) : micros_(micros) {}
    explicit FixedClock(const QDateTime& at) : micros_(at.toMSecsSinceEpoch() * 1000) {}
    int64_t nowMicros() const override { return micros_.load(); }
    void set(int64_t micros) { micros_ = micros; }
    void advanceMicros(int64_t by) { micros_ += by; }
    void advanceSeconds(int64_t by) { micros_ += by * 1000000; }

  private:
    std::atomic<int64_t> micros_;
};

}  // namespace tavro
