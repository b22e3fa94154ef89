/*
 * Drives the party dialog the way a user would: a test opens it for a new or stored party, types
 * into fields found by object name, presses save, and then compares the stored row with what was
 * typed. saveAndWait gives an empty string when the save went through and the shown error text
 * when it was refused, so its result decides which checks follow. The cases cover new parties,
 * edits that must not lose values the form does not show, missing fields, and refusals over rights
 * or a code in use.
 */
#include "features/parties/party_editor.h"

#include "core/auth/permissions.h"
#include "parties_fixture.h"
#include "ui/switch_button.h"

namespace tavro::test {
namespace {

using parties::PartyEditor;

class PartyEditorTest : public PartiesTest {
  protected:
    // Without a party the dialog creates one; with a party it edits that one. The kind names the
    // page the dialog is opened from, which may differ from the party's own kind, as for a party
    // stored as "both".
    PartyEditor* editor(const QString& kind, std::optional<LocalParty> party = std::nullopt) {
        return open(new PartyEditor(kind, repo->parties(), std::move(party)));
    }
};

TEST_F(PartyEditorTest, ANewCustomerIsSavedAsTypedWithTheCommaLimit) {
    auto* dialog = editor(QStringLiteral("customer"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("إضافة عميل"));
    EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("creditField"))->text(),
              QStringLiteral("0.00"));
    // The blanks around the code are deliberate: the row must hold "C-77", so the code has to be
    // trimmed before it is written.
    typeInto(dialog, QStringLiteral("codeField"), QStringLiteral(" C-77 "));
    typeInto(dialog, QStringLiteral("nameField"), QStringLiteral("سامي الخطيب"));
    typeInto(dialog, QStringLiteral("phoneField"), QStringLiteral("0599123456"));
    typeInto(dialog, QStringLiteral("addressField"), QStringLiteral("رام الله"));
    // A comma is accepted as the decimal sign, and one decimal digit means tenths: "1500,5" is
    // 1500.50, stored as 150050 minor units.
    typeInto(dialog, QStringLiteral("creditField"), QStringLiteral("1500,5"));
    typeNotes(dialog, QStringLiteral("notesField"), QStringLiteral("زبون دائم"));
    child<ui::SwitchButton>(dialog, QStringLiteral("activeSwitch"))->setChecked(false);
    ASSERT_EQ(saveAndWait(dialog), QString());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    const LocalParty saved = parties().back();
    EXPECT_EQ(saved.kind, QStringLiteral("customer"));
    EXPECT_EQ(saved.code, QStringLiteral("C-77"));
    EXPECT_EQ(saved.name, QStringLiteral("سامي الخطيب"));
    EXPECT_EQ(saved.phone, QStringLiteral("0599123456"));
    EXPECT_EQ(saved.address, QStringLiteral("رام الله"));
    // The contact name was left untouched, so the row must hold no value at all, which is not the
    // same as an empty string.
    EXPECT_EQ(saved.contactName, std::nullopt);
    EXPECT_EQ(saved.notes, QStringLiteral("زبون دائم"));
    EXPECT_EQ(saved.creditLimitMinor, 150050);
    EXPECT_FALSE(saved.isActive);
}

TEST_F(PartyEditorTest, EmptyRequiredFieldsAreMarkedOnlyOnSaveAndNothingIsWritten) {
    const auto before = parties().size();
    auto* dialog = editor(QStringLiteral("supplier"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("إضافة مورد"));
    auto* codeMissing = child<ui::ErrorText>(dialog, QStringLiteral("codeFieldRequired"));
    auto* nameMissing = child<ui::ErrorText>(dialog, QStringLiteral("nameFieldRequired"));
    EXPECT_FALSE(codeMissing->isVisible());
    // One field is filled properly and the other holds blanks only. That shows the two marks work
    // independently, and that a name made of blanks counts as empty.
    typeInto(dialog, QStringLiteral("codeField"), QStringLiteral("S-1"));
    typeInto(dialog, QStringLiteral("nameField"), QStringLiteral("   "));
    // The button is clicked directly because no save may begin here. The checks follow at once,
    // without waiting for a result, so the marks must be set within the click itself.
    dialog->saveButton()->click();
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_FALSE(codeMissing->isVisible());
    EXPECT_TRUE(nameMissing->isVisible());
    EXPECT_EQ(nameMissing->text(), QStringLiteral("مطلوب"));
    EXPECT_EQ(parties().size(), before);
    // Neither the limit nor the switch belongs to the supplier form.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("creditField")), nullptr);
    EXPECT_EQ(dialog->findChild<ui::SwitchButton*>(QStringLiteral("activeSwitch")), nullptr);
}

TEST_F(PartyEditorTest, EditingASupplierKeepsItsLimitAndFlag) {
    const QString id = insertParty(QStringLiteral("supplier"));
    // The supplier form has no input for these two columns, so they are set by SQL. A save that
    // filled them with 0 and true, instead of carrying over the loaded values, would fail the
    // checks below.
    db->customStatement(
        QStringLiteral("UPDATE parties SET credit_limit_minor = 90000, is_active = 0 WHERE id = ?"),
        {id});
    auto* dialog = editor(QStringLiteral("supplier"), party(id));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("تعديل البيانات"));
    typeInto(dialog, QStringLiteral("nameField"), QStringLiteral("مورد الحبوب"));
    ASSERT_EQ(saveAndWait(dialog), QString());
    const LocalParty saved = party(id);
    EXPECT_EQ(saved.name, QStringLiteral("مورد الحبوب"));
    EXPECT_EQ(saved.creditLimitMinor, 90000);
    EXPECT_FALSE(saved.isActive);
    EXPECT_EQ(saved.kind, QStringLiteral("supplier"));
}

// A party that is both customer and supplier stays both, from either page.
TEST_F(PartyEditorTest, APartyOfBothKindsStaysBothFromEitherPage) {
    // The page kind is handed to the dialog on each round, so a save that wrote it into the row
    // would turn "both" into "customer" or "supplier".
    for (const QString& page : {QStringLiteral("customer"), QStringLiteral("supplier")}) {
        SCOPED_TRACE(page.toStdString());
        const QString id = insertParty(QStringLiteral("both"));
        auto* dialog = editor(page, party(id));
        // The phone ends in the last three characters of the party's id, which ties the expected
        // number to the row made in this round.
        typeInto(dialog, QStringLiteral("phoneField"), QStringLiteral("0591") + id.right(3));
        ASSERT_EQ(saveAndWait(dialog), QString());
        EXPECT_EQ(party(id).kind, QStringLiteral("both"));
        EXPECT_EQ(party(id).phone, QStringLiteral("0591") + id.right(3));
    }
}

TEST_F(PartyEditorTest, BothKindsNeedBothRightsAndTheRefusalKeepsTheDialogOpen) {
    const QString id = insertParty(QStringLiteral("both"));
    // The party is inserted before the rights are narrowed. Opening it from the customer page with
    // the customer right is still not enough, because the stored kind also covers suppliers.
    signInWith({Permission::CustomersManage});
    auto* dialog = editor(QStringLiteral("customer"), party(id));
    typeInto(dialog, QStringLiteral("nameField"), QStringLiteral("اسم جديد"));
    EXPECT_EQ(saveAndWait(dialog), QStringLiteral("لا تملك صلاحية تنفيذ هذه العملية."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_EQ(child<QLineEdit>(dialog, QStringLiteral("nameField"))->text(),
              QStringLiteral("اسم جديد"));
    // The typed name stays in the field for another try while the stored row keeps its old one, so
    // a refusal costs the user no input and changes no data.
    EXPECT_NE(party(id).name, QStringLiteral("اسم جديد"));
}

TEST_F(PartyEditorTest, ATakenCodeIsRefusedWithTheServiceText) {
    const QString taken = insertParty();
    auto* dialog = editor(QStringLiteral("customer"));
    typeInto(dialog, QStringLiteral("codeField"), party(taken).code);
    typeInto(dialog, QStringLiteral("nameField"), QStringLiteral("عميل آخر"));
    // The limit is unreadable on purpose. The first save must still complain about the code alone,
    // which shows that bad limit text does not block a save by itself.
    typeInto(dialog, QStringLiteral("creditField"), QStringLiteral("abc"));
    EXPECT_EQ(saveAndWait(dialog), QStringLiteral("Bad state: رمز العميل مستخدم مسبقًا."));
    // The unreadable limit counts as 0 once the code is free.
    typeInto(dialog, QStringLiteral("codeField"), QStringLiteral("NEW-1"));
    // The same dialog is saved a second time, so the earlier refusal must have left it usable. The
    // new row is then expected last in parties().
    ASSERT_EQ(saveAndWait(dialog), QString());
    EXPECT_EQ(parties().back().creditLimitMinor, 0);
}

}  // namespace
}  // namespace tavro::test
