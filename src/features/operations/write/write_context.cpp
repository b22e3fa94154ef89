/*
 * Wires the database, id generator and number source into the journal poster and the audit log,
 * then hands out the WriteScope through which an operation reaches them.
 */
#include "features/operations/write/write_context.h"

#include "features/operations/write/write_scope.h"

namespace tavro {

// poster_ and auditLog_ keep references into *uuid_ and *numbers_, so they must stay declared
// after them. A null clock falls back to the system one; uuid has no fallback and must not be
// null.
WriteContext::WriteContext(AppDatabase& database, std::shared_ptr<UuidGenerator> uuid,
                           AuthService& auth, std::shared_ptr<Clock> clock)
    : database_(database),
      uuid_(std::move(uuid)),
      auth_(auth),
      clock_(clock ? std::move(clock) : Clock::system()),
      numbers_(std::make_shared<BusinessNumbers>()),
      poster_(database_, *uuid_, *numbers_),
      auditLog_(database_, *uuid_, auth_) {}

WriteScope WriteContext::begin(std::initializer_list<Permission> required) {
    for (const Permission permission : required) auth_.require(permission);
    return WriteScope(*this, clock_->now());
}

WriteScope WriteContext::begin(const std::vector<Permission>& required) {
    for (const Permission permission : required) auth_.require(permission);
    return WriteScope(*this, clock_->now());
}

}  // namespace tavro
