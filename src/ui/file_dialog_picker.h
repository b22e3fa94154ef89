#pragma once

#include "core/platform/shell.h"

class QObject;

namespace tavro::ui {

// The open-file dialog of the Linux stand-in: a QFileDialog with the request's filter, not
// modal, so the window stays usable while it is open, as the Windows dialog in its own process
// leaves it. `done` runs once: with the chosen path, or none when the dialog is closed without
// one; never once `context` is destroyed.
void showFileDialog(QObject* context, const platform::FilePickerRequest& request,
                    platform::PickedFile done);

// Makes the platform's Linux shell answer pickFileLater with showFileDialog.
void installFileDialogPicker();

}  // namespace tavro::ui
