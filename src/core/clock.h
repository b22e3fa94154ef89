#pragma once

#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tavro {

// a / b rounded toward negative infinity (b > 0): an instant before the epoch still falls in the
// second, millisecond or day that contains it.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The whole second, UTC, that contains an instant: the form every stored time takes.
QDateTime storedTime(int64_t microsSinceEpoch);

// One reading of the clock, with the forms a writer needs of it.
struct Instant {
    int64_t micros = 0;  // since the epoch, UTC

    QDateTime stored() const { return storedTime(micros); }
    int64_t millis() const { return floorDiv(micros, 1000); }
    int64_t seconds() const { return floorDiv(micros, 1000000); }
};

// The one source of "now". Tests replace it with a fixed or stepping clock.
class Clock {
  public:
    virtual ~Clock() = default;
    // Microseconds since the Unix epoch, UTC.
    virtual int64_t nowMicros() const = 0;

    Instant now() const { return {nowMicros()}; }
    // Now as a stored time: the whole second, UTC.
    QDateTime nowUtc() const { return storedTime(nowMicros()); }
    int64_t nowMillis() const { return floorDiv(nowMicros(), 1000); }
    int64_t nowSeconds() const { return floorDiv(nowMicros(), 1000000); }

    static std::shared_ptr<Clock> system();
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
