#pragma once

#include "features/labels/label_list.h"
#include "features/labels/label_sheet.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavro {

class Clock;
class OperationsRepository;

namespace platform {
class Shell;
}

namespace labels {

// One run of the label page: the list and the choices as they stood when it was pressed.
struct LabelRequest {
    LabelList list;
    QString sizeKey = kDefaultLabelSize;
    QString mode = kThermal;
    LabelOptions options;
    // On: to the default printer; off: saved and revealed.
    bool print = false;
};

// Where a run takes its font, shell, folder and clock from; tests put their own in.
struct LabelSetup {
    // Empty: the platform's PDF font.
    QString fontPath = {};
    // None: the process-wide shell.
    platform::Shell* shell = nullptr;
    // None: labelsFolder().
    std::optional<QString> folder = std::nullopt;
    // None: the system clock.
    std::shared_ptr<const Clock> clock = nullptr;
};

// USERPROFILE (the current folder without it) joined with "\Documents\Tavro Labels".
QString labelsFolder();

// "طباعة 27 ملصق لـ 2 منتج بحجم 50x30".
QString labelsAuditDescription(int labels, int products, const QString& sizeKey);

// A finished run: how many labels and where the file is.
struct LabelSheetFile {
    int labels = 0;
    QString path;
};

// Reads the active products again, writes the sheet to labels-<ms>.pdf, prints it and waits
// for the printing program, or reveals it, then writes the audit row. None when no chosen
// product is still active: then nothing is written at all. Throws on the first failure,
// leaving what was done before it. Blocks: run it off the user-interface thread.
std::optional<LabelSheetFile> writeLabelSheet(OperationsRepository& operations,
                                              const LabelRequest& request,
                                              const LabelSetup& setup = {});

// The same that never throws: the text for the snack bar, or none when nothing was made.
std::optional<QString> makeLabelSheet(OperationsRepository& operations, const LabelRequest& request,
                                      const LabelSetup& setup = {});

}  // namespace labels
}  // namespace tavro
