#include "ui/file_dialog_picker.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace tavro::ui {

void showFileDialog(QObject* context, const platform::FilePickerRequest& request,
                    platform::PickedFile done) {
    QWidget* owner = nullptr;
    if (auto* widget = qobject_cast<QWidget*>(context)) owner = widget->window();
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(QStringLiteral("fileDialogPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(platform::filePickerNameFilter(request));
    QPointer<QObject> guard(context);
    auto answer = std::make_shared<platform::PickedFile>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, guard, answer](int result) {
        if (!guard || !*answer) return;
        const platform::PickedFile call = std::exchange(*answer, {});
        const QStringList files = dialog->selectedFiles();
        const QString path = files.isEmpty() ? QString() : files.first().trimmed();
        if (result != QDialog::Accepted || path.isEmpty()) return call(std::nullopt);
        call(path);
    });
    dialog->show();
}

void installFileDialogPicker() {
    if (auto* shell = dynamic_cast<platform::LinuxShell*>(&platform::Shell::instance()))
        shell->setDialogPicker(showFileDialog);
}

}  // namespace tavro::ui
