/*
 * Keeps the list of open watched queries and cuts the link between query and watcher when either
 * side goes away. attach() hands a watcher its shared state and a weak hold on the registry, which
 * its destructor uses to leave the list. The registry's mutex guards the list, each state's own
 * mutex its target.
 */
#include "core/database/watch.h"

#include <algorithm>

namespace tavro::db {

WatchBase::~WatchBase() {
    if (!state_) return;
    {
        // Released before remove() locks the registry: detachAll() locks registry, then state, so
        // holding both here could deadlock.
        std::lock_guard lock(state_->mutex);
        state_->target = nullptr;
    }
    if (auto registry = registry_.lock()) registry->remove(state_);
}

void WatchBase::attach(std::weak_ptr<WatchRegistry> registry, std::shared_ptr<WatchState> state) {
    registry_ = std::move(registry);
    state_ = std::move(state);
}

void WatchRegistry::add(std::shared_ptr<WatchState> state) {
    std::lock_guard lock(mutex_);
    states_.push_back(std::move(state));
    count_.store(states_.size(), std::memory_order_release);
}

void WatchRegistry::remove(const std::shared_ptr<WatchState>& state) {
    std::lock_guard lock(mutex_);
    states_.erase(std::remove(states_.begin(), states_.end(), state), states_.end());
    count_.store(states_.size(), std::memory_order_release);
}

std::vector<std::shared_ptr<WatchState>> WatchRegistry::readers(
    const std::vector<QString>& tables) {
    std::vector<std::shared_ptr<WatchState>> out;
    std::lock_guard lock(mutex_);
    for (const auto& s : states_) {
        const bool reads = std::any_of(s->tables.begin(), s->tables.end(), [&](const QString& t) {
            return std::find(tables.begin(), tables.end(), t) != tables.end();
        });
        // Shared ownership keeps the state alive after a later remove(), though its target may be
        // null by then.
        if (reads) out.push_back(s);
    }
    return out;
}

void WatchRegistry::detachAll() {
    std::lock_guard lock(mutex_);
    for (const auto& s : states_) {
        std::lock_guard inner(s->mutex);
        s->target = nullptr;
    }
    // A watcher destroyed later still holds its state; its remove() then finds nothing to erase.
    states_.clear();
    count_.store(0, std::memory_order_release);
}

}  // namespace tavro::db
