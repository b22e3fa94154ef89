#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace tavro::test {

// This test process's private folder (APPDATA and USERPROFILE live under it).
QString testRoot();
QString appDataDir();
QString userProfileDir();

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs a shell command and returns its standard output.
QString shell(const QString& command);

}  // namespace tavro::test
