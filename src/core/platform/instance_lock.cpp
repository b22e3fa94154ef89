#include "core/platform/instance_lock.h"

#include "core/errors.h"
#include "core/platform/environment.h"

#include <QDir>

namespace tavro::platform {

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString& folder) {
    makePrivateFolder(folder);
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("tavro_pos.lock"));
    std::unique_ptr<InstanceLock> lock(new InstanceLock(path));
    // A program runs for days: only a holder that is gone makes the lock stale, never its age.
    lock->file_.setStaleLockTime(0);
    if (lock->file_.tryLock(0)) return lock;
    if (lock->file_.error() == QLockFile::LockFailedError) return nullptr;
    throw StateError(QStringLiteral("Cannot create the lock file %1.").arg(path));
}

std::unique_ptr<InstanceLock> InstanceLock::acquire() {
    return acquire(programDataDir());
}

QString InstanceLock::alreadyRunningMessage() {
    return QStringLiteral("البرنامج يعمل بالفعل على هذا الجهاز.");
}

InstanceLock::~InstanceLock() = default;

}  // namespace tavro::platform
