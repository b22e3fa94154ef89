/*
 * Supplies one shared system clock and reduces microsecond instants to whole UTC seconds.
 */
#include "core/clock.h"

#include <chrono>

namespace tavro {

QDateTime storedTime(int64_t microsSinceEpoch) {
    // Flooring puts -1 microsecond in second -1, where plain division would give 0.
    return QDateTime::fromSecsSinceEpoch(floorDiv(microsSinceEpoch, 1000000), Qt::UTC);
}

std::shared_ptr<Clock> Clock::system() {
    static auto clock = std::make_shared<SystemClock>();
    return clock;
}

int64_t SystemClock::nowMicros() const {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tavro
