#pragma once

#include "core/clock.h"

#include <memory>

namespace tavro {

class AppDatabase;

// What every reader reads with: the database and the clock (for today and the periods). No ids,
// no signed-in user, no journal: a reader cannot start a write.
class ReadContext {
  public:
    ReadContext(AppDatabase& database, std::shared_ptr<const Clock> clock)
        : database_(database), clock_(std::move(clock)) {}

    AppDatabase& database() const { return database_; }
    const Clock& clock() const { return *clock_; }

  private:
    AppDatabase& database_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace tavro
