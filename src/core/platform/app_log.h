#pragma once

#include <QString>

namespace tavro::platform {

// The program's own log: programDataDir() joined with "tavro_pos.log". Callers keep secrets
// out of what they write.
QString logFilePath();

// Appends one line, prefixed with the UTC time, to the log; line breaks inside become blanks.
// Safe from any thread. Never fails: a log that cannot be written is left alone. Past 1 MB
// the file is moved aside to "tavro_pos.log.1" and a new one begun.
void appendLogLine(const QString& line);

}  // namespace tavro::platform
