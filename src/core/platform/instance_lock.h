#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace tavro::platform {

// One program per data folder. A second one would share the database file with the first and
// could remove its -wal and -shm during a restore. The lock file lives in the data folder; a
// lock left behind by a program that died is taken over.
class InstanceLock {
  public:
    // Holds the lock of `folder` (made when missing), or null when a running program holds it.
    // Throws StateError when the lock file cannot be made.
    static std::unique_ptr<InstanceLock> acquire(const QString& folder);
    // The same for the program's data folder (programDataDir()).
    static std::unique_ptr<InstanceLock> acquire();

    // What to tell the user when acquire() gives null.
    static QString alreadyRunningMessage();

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

  private:
    explicit InstanceLock(const QString& path) : file_(path) {}

    QLockFile file_;
};

}  // namespace tavro::platform
