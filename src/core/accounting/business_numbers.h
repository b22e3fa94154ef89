#pragma once

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace tavro {

// The microseconds of a business number ("JE-" + µs, "POS01-S-" + µs): the operation's now,
// but never the same value twice, so two numbers taken in one microsecond still differ. One
// generator serves the program's writers and the sync's appliers alike.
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
    // A journal entry's number: "JE-" + the next microseconds.
    QString nextEntryNumber(int64_t nowMicros) {
        return QStringLiteral("JE-%1").arg(next(nowMicros));
    }

  private:
    std::atomic<int64_t> last_{0};
};

}  // namespace tavro
