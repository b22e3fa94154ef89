#pragma once

#include "core/database/app_database.h"
#include "ui/form_dialog.h"

#include <QString>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace tavro {

class PartyService;

namespace ui {
class ErrorText;
class SwitchButton;
}  // namespace ui

namespace parties {

// The kind a party is saved with from the page of `pageKind`: a party that is both customer and
// supplier stays both, whichever page edits it; any other takes the page's kind.
QString savedPartyKind(const QString& pageKind, const std::optional<LocalParty>& party);

// Adds or edits a customer or a supplier (`kind` is the page's, "customer" or "supplier").
// The customer form has the credit limit, the notes and the active switch; the supplier form
// has the notes only and keeps the stored limit and flag. Saves through
// PartyService::saveParty and accepts on success.
//
//     PartyEditor editor(QStringLiteral("customer"), operations.parties(), std::nullopt, this);
//     if (editor.exec() == QDialog::Accepted) sync.syncNow();
class PartyEditor : public ui::FormDialog {
    Q_OBJECT
  public:
    PartyEditor(const QString& kind, PartyService& parties, std::optional<LocalParty> party,
                QWidget* parent = nullptr);

  protected:
    void save() override;

  private:
    // Shows "مطلوب" under each empty required field; true when none is empty.
    bool checkRequired();

    QString kind_;
    PartyService& parties_;
    std::optional<LocalParty> party_;
    QLineEdit* code_;
    QLineEdit* name_;
    ui::ErrorText* codeRequired_;
    ui::ErrorText* nameRequired_;
    QLineEdit* phone_;
    QLineEdit* contact_;
    QLineEdit* address_;
    QLineEdit* tax_;
    QLineEdit* credit_ = nullptr;
    QPlainTextEdit* notes_;
    ui::SwitchButton* active_ = nullptr;
};

}  // namespace parties
}  // namespace tavro
