#pragma once

#include <QString>
#include <QStringList>

namespace tavro::platform {

// The names of the printers the system knows, in its own order. A machine without a printing
// system, or one that does not answer within a few seconds, has none: the list is empty and
// nothing is thrown. Blocks: call it off the user-interface thread.
QStringList systemPrinterNames();

// Elsewhere than Windows: the destinations that `lpstatProgram -e` lists, one a line.
QStringList lpstatPrinterNames(const QString& lpstatProgram);

}  // namespace tavro::platform
