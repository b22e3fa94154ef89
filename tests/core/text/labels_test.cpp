/*
 * Checks how stored words become the labels shown on screen, with a separate table for each family
 * of screens. label::text looks a word up in the table it is given and has a fallback for words
 * that are not listed, while label::names tells whether the table lists a word itself. The entries
 * of a table also serve as an ordered list of choices.
 */
#include "core/text/labels.h"

#include "core/domain/audit_actions.h"
#include "core/domain/payment_methods.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tavro::test {
namespace {

TEST(LabelsTest, EachScreenFamilyNamesTheStoredWordsItsOwnWay) {
    struct Case {
        const label::LabelTable& table;
        const char* word;
        const char* text;
    };
    // A label belongs to the table, not to the word: credit reads differently in the general table
    // and on the dashboard, and mixed has a label in two tables but is shown as stored on the
    // dashboard.
    const Case cases[] = {
        {label::paymentMethods(), "credit", "آجل"},
        {label::paymentMethods(), "mixed", "متعدد"},
        {label::dashboardPaymentMethods(), "credit", "دين"},
        {label::reportPaymentMethods(), "mixed", "دفع متعدد"},
        {label::expensePaymentMethods(), "bank", "تحويل بنكي"},
        {label::customerPaymentMethods(), "bank_transfer", "تحويل"},
        // A word the table lacks is shown as stored...
        {label::paymentMethods(), "bank", "bank"},
        {label::dashboardPaymentMethods(), "mixed", "mixed"},
        // ...unless the table gives every other word one label.
        {label::supplierPaymentMethods(), "check", "شيك"},
        {label::supplierPaymentMethods(), "card", "نقدي"},
        {label::supplierPaymentMethods(), "cash", "نقدي"},
        {label::auditActions(), "delete", "أرشفة"},
        {label::auditActions(), "sync_repair", "sync_repair"},
        {label::cashMovementTypes(), "customer_payment", "قبض من عميل"},
        {label::cashMovementTypes(), "sale_return", "sale_return"},
        {label::stockMovementTypes(), "opening_balance", "رصيد افتتاحي"},
        {label::stockMovementTypes(), "sale_issue", "sale_issue"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(label::text(c.table, QString::fromUtf8(c.word)).toStdString(), c.text) << c.word;
    }
    // text gives card a label too, through the common fallback. names tells such words apart from
    // those with an entry of their own.
    EXPECT_TRUE(label::names(label::supplierPaymentMethods(), payment_method::kBank));
    EXPECT_FALSE(label::names(label::supplierPaymentMethods(), payment_method::kCard));
}

TEST(LabelsTest, TheAuditListOffersItsActionsInOrder) {
    QStringList words;
    for (const label::WordLabel& entry : label::auditActions().entries)
        words.append(QString(entry.word));
    // Compares the order as well as the words, so moving an entry in the table fails here.
    EXPECT_EQ(words,
              QStringList({audit_action::kCreate, audit_action::kUpdate, audit_action::kDelete,
                           audit_action::kPrint, audit_action::kOpen, audit_action::kClose,
                           audit_action::kBackup, audit_action::kRestore}));
}

}  // namespace
}  // namespace tavro::test
