/*
 * Lists the printers known to the system, through the spooler API on Windows and elsewhere by
 * running lpstat and reading one name a line. A missing program, a timeout or a failed call yields
 * an empty list. kAnswerLimitMs bounds each wait separately, so a hung lpstat can hold the caller
 * for up to three waits, about 9 s.
 */
#include "core/platform/printers.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winspool.h>

#include <vector>
#endif

namespace tavro::platform {

namespace {
constexpr int kAnswerLimitMs = 3000;
}  // namespace

QStringList lpstatPrinterNames(const QString& lpstatProgram) {
    QProcess process;
    process.start(lpstatProgram, {QStringLiteral("-e")});
    if (!process.waitForStarted(kAnswerLimitMs)) return {};
    if (!process.waitForFinished(kAnswerLimitMs)) {
        process.kill();
        process.waitForFinished(kAnswerLimitMs);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    QStringList names;
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.trimmed();
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    return names;
}

QStringList systemPrinterNames() {
#ifdef Q_OS_WIN
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    // This call has no buffer and only reports the size needed; the second fills it, and fails if
    // the list has outgrown it in between. The entries point to names inside `buffer`, so it must
    // outlive the loop.
    EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0) return {};
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersW(flags, nullptr, 4, buffer.data(), needed, &needed, &count)) return {};
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    QStringList names;
    for (DWORD i = 0; i < count; ++i) names << QString::fromWCharArray(printers[i].pPrinterName);
    return names;
#else
    return lpstatPrinterNames(QStringLiteral("lpstat"));
#endif
}

}  // namespace tavro::platform
