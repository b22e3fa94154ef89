#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace tavro::back_office {

// Writes `text` to the exports folder as `prefix` + `nowMs` + ".csv" off the interface thread
// and reveals it. A failed write or file manager shows nothing: these pages report no export.
void exportSilently(QObject* context, const QString& prefix, int64_t nowMs, const QString& text);

}  // namespace tavro::back_office
