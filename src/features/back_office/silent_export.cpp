/*
 * Hands the path, the write and the reveal to one task that owns copies of its arguments, so the
 * caller's strings may go away; both outcome handlers are empty.
 */
#include "features/back_office/silent_export.h"

#include "core/async.h"
#include "core/platform/shell.h"
#include "core/text/csv.h"

namespace tavro::back_office {

void exportSilently(QObject* context, const QString& prefix, int64_t nowMs, const QString& text) {
    runAsync(
        context,
        [prefix, nowMs, text] {
            const QString path = csv::exportPath(prefix, nowMs);
            csv::writeFile(path, text);
            platform::Shell::instance().revealFile(path);
        },
        [] {}, [](const QString&) {});
}

}  // namespace tavro::back_office
