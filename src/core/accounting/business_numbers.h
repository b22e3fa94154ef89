#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tavro {

// The microseconds of a business number ("JE-" + µs, "POS01-S-" + µs): the operation's now,
// but never the same value twice, so two numbers taken in one microsecond still differ.
class BusinessNumbers {
  public:
    int64_t next(int64_t nowMicros) {
        int64_t last = last_.load();
        int64_t value = 0;
        do {
            value = std::max(nowMicros, last + 1);
        } while (!last_.compare_exchange_weak(last, value));
        return value;
    }

  private:
    std::atomic<int64_t> last_{0};
};

}  // namespace tavro
