#pragma once

#include "core/async.h"

#include <QDialog>

#include <utility>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavro::ui {

class BusyButton;
class ErrorText;
class SwitchButton;

// The one editor frame: a title row, a body column of a fixed width, the error text under it,
// and the row of "إلغاء" and the save button. An editor derives from it, fills body() (or uses
// the add* helpers) and saves in save() through submit():
//
//     class PartyDialog : public FormDialog {
//         PartyDialog(...) : FormDialog(QStringLiteral("عميل جديد"), glyph::personAdd, parent) {
//             name_ = addField(QStringLiteral("الاسم"), QStringLiteral("nameField"));
//         }
//         void save() override {
//             submit([=] { return parties.save(input); }, [this](QString id) { ... });
//         }
//     };
//
// While the call runs the save button spins and every input stays as typed; a failure shows the
// error's text under the body and keeps the input, and the dialog grows to show a long error
// instead of squeezing its fields. Success accepts the dialog after `saved` ran.
class FormDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDefaultBodyWidth = 460;

    // `glyph` 0 shows the title alone.
    FormDialog(const QString& title, char16_t glyph, QWidget* parent = nullptr);

    // The column the editor fills.
    QVBoxLayout* body() const { return body_; }
    QWidget* bodyWidget() const { return bodyWidget_; }
    void setBodyWidth(int width);
    // Puts the body into a scroll area no taller than `maxHeight` (long forms).
    void setBodyScrolls(int maxHeight);

    BusyButton* saveButton() const { return save_; }
    // Null after removeCancel().
    QPushButton* cancelButton() const { return cancel_; }
    void setSaveText(const QString& text, char16_t glyph = 0);
    void setCancelText(const QString& text);
    // For a dialog that can only be saved (or closed by the window): no "إلغاء".
    void removeCancel();
    ErrorText* errorLabel() const { return error_; }

    // Helpers for the common rows; `name` names the input for tests and form filling.
    QLineEdit* addField(const QString& label, const QString& name, const QString& text = {});
    QComboBox* addCombo(const QString& label, const QString& name);
    SwitchButton* addSwitch(const QString& label, const QString& name, const QString& line = {});

    // Shows `text` under the body (empty hides it) and grows the dialog to fit it.
    void showError(const QString& text);
    void clearError();
    bool isSaving() const;

  protected:
    // Called by the save button and Enter, not while a save runs.
    virtual void save() = 0;

    // Runs `call` off the interface thread with the save button busy; then `saved(result)` and
    // accept(), or the error under the body with the input kept. `saved` may be left out.
    template <class Call, class Saved>
    void submit(Call call, Saved saved) {
        beginSave();
        using R = std::invoke_result_t<Call>;
        auto failed = [this](const QString& error) { endSave(error); };
        if constexpr (std::is_void_v<R>) {
            runAsync(
                this, std::move(call),
                [this, saved = std::move(saved)]() mutable {
                    saved();
                    endSave({});
                    accept();
                },
                failed);
        } else {
            runAsync(
                this, std::move(call),
                [this, saved = std::move(saved)](R result) mutable {
                    saved(std::move(result));
                    endSave({});
                    accept();
                },
                failed);
        }
    }
    template <class Call>
    void submit(Call call) {
        using R = std::invoke_result_t<Call>;
        if constexpr (std::is_void_v<R>) {
            submit(std::move(call), [] {});
        } else {
            submit(std::move(call), [](const R&) {});
        }
    }

  private:
    void beginSave();
    void endSave(const QString& error);
    void trySave();
    void growToFit();

    QVBoxLayout* outer_;
    QWidget* bodyWidget_;
    QVBoxLayout* body_;
    ErrorText* error_;
    QPushButton* cancel_;
    BusyButton* save_;
    int bodyWidth_ = kDefaultBodyWidth;
};

}  // namespace tavro::ui
