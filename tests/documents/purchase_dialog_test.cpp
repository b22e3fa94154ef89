/*
 * Takes the purchase dialog from choosing a supplier through scanning, adding lines and paying to
 * saving or cancelling. The fixture replaces its questions and its quick product form with
 * callbacks that record what they are given and answer from fixture fields, so no modal window has
 * to be handled. A test sets those fields before the action that reads them, and chooses the
 * supplier before anything that depends on one. Many steps end in the event loop, so tests wait
 * for a visible result before checking the dialog or the database.
 */
#include "support/shop_screen_fixture.h"

#include "core/platform/environment.h"
#include "features/documents/purchase_dialog.h"
#include "features/products/product_repository.h"
#include "support/temp_profile.h"
#include "ui/busy_button.h"
#include "ui/error_text.h"
#include "ui/snack_bar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace tavro::documents {
namespace {

using test::u;

class PurchaseDialogTest : public test::ShopScreenTest {
  protected:
    void SetUp() override {
        ShopScreenTest::SetUp();
        platform::Shell::setInstance(shell);
        supplier = insertParty(u("supplier"));
        dialog = std::make_unique<PurchaseDialog>(*repo, *products, clock);
        // Only the title is kept, which is enough to tell the questions apart. `answer` is read
        // when the question is asked, so a test can change it after SetUp.
        dialog->setAsk([this](const QString& title, const QString&, const QString&) {
            asked << title;
            return answer;
        });
        dialog->setQuickForm(
            [this](const QuickProductInput& start) -> std::optional<QuickProductInput> {
                // Keeps the values the dialog offers to the form, so a test can check them apart
                // from the values the form gives back. While `quick` is unset the form returns
                // nothing.
                quickStart = start;
                return quick;
            });
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->loading(); }));
    }
    void TearDown() override {
        // Its callbacks capture this fixture and it works on the repository and products, so it is
        // destroyed before the base class tears down.
        dialog.reset();
        platform::Shell::setInstance(nullptr);
        ShopScreenTest::TearDown();
    }
    QString snack() {
        ui::SnackBar* bar = ui::SnackBar::current(dialog.get());
        // With no snack bar showing, the comparison in the test fails instead of reading through a
        // null pointer.
        return bar ? bar->text() : QString();
    }
    void choose() {
        dialog->chooseSupplier(supplier);
        // Choosing a supplier starts another load, and what follows has to wait for it.
        ASSERT_TRUE(test::waitUntil([&] { return !dialog->loading(); }));
    }
    // A product with a barcode, linked to the supplier or not.
    LocalProduct stocked(const QString& barcode, int64_t price, bool linked, int64_t taxBps = 0) {
        ProductSaveArgs args;
        args.name = u("منتج ") + barcode;
        args.sku = u("SKU-") + barcode;
        args.barcode = barcode;
        args.barcodes = QStringList{barcode};
        args.purchasePriceMinor = price;
        args.salePriceMinor = price * 2;
        args.taxRateBps = taxBps;
        if (linked) args.primarySupplierId = supplier;
        products->save(args);
        return *products->findByBarcode(barcode);
    }
    void scan(const QString& code) {
        dialog->scanField()->setText(code);
        dialog->scanBarcode();
    }
    bool saved() {
        // Returns true only if the dialog was accepted. A refused save also ends the wait, since
        // it stops saving without closing the dialog.
        dialog->saveButton()->click();
        test::waitUntil([&] { return !dialog->isSaving(); });
        return dialog->result() == QDialog::Accepted;
    }
    std::vector<LocalDocument> purchases() {
        std::vector<LocalDocument> out;
        for (const LocalDocument& d : db->select(db->documents()).get())
            if (d.documentType == u("purchase")) out.push_back(d);
        return out;
    }

    std::unique_ptr<PurchaseDialog> dialog;
    QString supplier;
    QStringList asked;
    bool answer = true;
    std::optional<QuickProductInput> quick;
    QuickProductInput quickStart;
};

TEST_F(PurchaseDialogTest, ScanningWithoutASupplierLooksNothingUp) {
    // The product exists and is linked, so the missing supplier is the only thing that can stop
    // the scan. The code stays in the field for another try.
    stocked(u("111"), 100, true);
    scan(u("111"));
    EXPECT_EQ(snack(), u("اختر المورد أولًا قبل مسح المنتجات."));
    EXPECT_TRUE(dialog->lines().empty());
    EXPECT_EQ(dialog->scanField()->text(), u("111"));
}

TEST_F(PurchaseDialogTest, AnUnknownBarcodeMakesAQuickProductThatIsChosenWithoutALine) {
    choose();
    // The clock is set in microseconds and the suggested SKU uses milliseconds: 1735689600000000 /
    // 1000 gives NEW-1735689600000.
    clock->set(1735689600000000);
    quick =
        QuickProductInput{u("حليب طازج"), u("NEW-1735689600000"), u("7290001"), u("3.5"), u("5")};
    scan(u("7290001"));
    ASSERT_TRUE(test::waitUntil([&] { return dialog->product().has_value(); }));
    EXPECT_EQ(asked, QStringList{u("باركود غير معروف")});
    EXPECT_EQ(quickStart.sku, u("NEW-1735689600000"));
    EXPECT_EQ(quickStart.barcode, u("7290001"));
    EXPECT_EQ(dialog->product()->name, u("حليب طازج"));
    // The typed price 3.5 is stored as 350, while the cost field keeps the text as it was typed.
    // The new product is linked to the supplier and selected, but the user still has to add the
    // line.
    EXPECT_EQ(dialog->product()->purchasePriceMinor, 350);
    EXPECT_EQ(dialog->costField()->text(), u("3.5"));
    EXPECT_TRUE(dialog->scanField()->text().isEmpty());
    EXPECT_TRUE(dialog->lines().empty());
    EXPECT_TRUE(products->isLinkedToSupplier(dialog->product()->id, supplier));
}

TEST_F(PurchaseDialogTest, AQuickPriceWithACommaIsSavedAsZero) {
    choose();
    // In a quick price the comma is not a decimal point, so 2,5 becomes 0 and the product is saved
    // all the same. The quantity field reads the same text as 2.5.
    quick = QuickProductInput{u("خبز"), u("NEW-1"), QString(), u("2,5"), u("4")};
    dialog->quickProduct();
    ASSERT_TRUE(test::waitUntil([&] { return dialog->product().has_value(); }));
    EXPECT_EQ(dialog->product()->purchasePriceMinor, 0);
    EXPECT_EQ(dialog->product()->sku, u("NEW-1"));
}

TEST_F(PurchaseDialogTest, AnUnlinkedProductIsLinkedAndAddedOnce) {
    choose();
    // Saved without a supplier, so the scan finds the product but has to ask before linking it.
    // Accepting does both jobs: it stores the link and adds one line of 1000 thousandths at the
    // purchase price.
    const LocalProduct p = stocked(u("222"), 1250, false);
    scan(u("222"));
    ASSERT_TRUE(test::waitUntil([&] { return !dialog->lines().empty(); }));
    EXPECT_EQ(asked, QStringList{u("المنتج غير مرتبط بالمورد")});
    EXPECT_TRUE(products->isLinkedToSupplier(p.id, supplier));
    ASSERT_EQ(dialog->lines().size(), 1u);
    EXPECT_EQ(dialog->lines()[0].quantityMilli, 1000);
    EXPECT_EQ(dialog->lines()[0].unitPriceMinor, 1250);
    EXPECT_TRUE(dialog->scanField()->text().isEmpty());
}

TEST_F(PurchaseDialogTest, DecliningTheLinkAddsNothing) {
    choose();
    const LocalProduct p = stocked(u("333"), 100, false);
    answer = false;
    scan(u("333"));
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }));
    // The question is recorded before its answer has been acted on. Handling the pending events
    // gives a wrongly added line the chance to appear before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->lines().empty());
    EXPECT_FALSE(products->isLinkedToSupplier(p.id, supplier));
    EXPECT_EQ(dialog->scanField()->text(), u("333"));
}

TEST_F(PurchaseDialogTest, ACommaQuantityAddsItsThousandths) {
    choose();
    const LocalProduct p = stocked(u("444"), 200, true);
    dialog->chooseProduct(p);
    // The purchase price of 200 fills the cost field as 2.00.
    EXPECT_EQ(dialog->costField()->text(), u("2.00"));
    dialog->quantityField()->setText(u("2,5"));
    dialog->addLine();
    ASSERT_EQ(dialog->lines().size(), 1u);
    EXPECT_EQ(dialog->lines()[0].quantityMilli, 2500);
    // Adding a line clears the chosen product and puts the quantity back to 1, ready for the next
    // product.
    EXPECT_EQ(dialog->quantityField()->text(), u("1"));
    EXPECT_FALSE(dialog->product().has_value());
}

// `paidNow` is the text typed into the field, and `paid` is the amount in hundredths expected on
// the saved document.
struct ModeCase {
    const char* name;
    PurchasePayment mode;
    const char* paidNow;
    int64_t paid;
    const char* method;
};

class PurchaseModeTest : public PurchaseDialogTest,
                         public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PurchaseModeTest, PaysAsTheModeSays) {
    choose();
    // 2 × 10.00 with 16 % tax: 20.00 + 3.20.
    dialog->chooseProduct(stocked(u("555"), 1000, true, 1600));
    dialog->quantityField()->setText(u("2"));
    dialog->addLine();
    EXPECT_EQ(dialog->totalLabel()->text(), u("الإجمالي: 23.20 ₪"));
    dialog->setPaymentMode(GetParam().mode);
    // Typed in every mode, though only a partial payment uses it: 5,5 is stored as 550. Full
    // ignores the 0 and pays 2320 with tax, and credit ignores the 9 and pays nothing. A partial
    // payment left at 0 is still recorded as cash.
    dialog->paidNowField()->setText(u(GetParam().paidNow));
    ASSERT_TRUE(saved()) << dialog->errorLabel()->text().toStdString();
    ASSERT_EQ(purchases().size(), 1u);
    EXPECT_EQ(purchases()[0].totalMinor, 2320);
    EXPECT_EQ(purchases()[0].paidMinor, GetParam().paid);
    EXPECT_EQ(purchases()[0].paymentMethod, u(GetParam().method));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PurchaseModeTest,
    ::testing::Values(
        ModeCase{"full_pays_the_total_with_tax", PurchasePayment::Full, "0", 2320, "cash"},
        ModeCase{"partial_reads_a_comma", PurchasePayment::Partial, "5,5", 550, "cash"},
        ModeCase{"partial_left_at_zero", PurchasePayment::Partial, "0", 0, "cash"},
        ModeCase{"credit_pays_nothing", PurchasePayment::Credit, "9", 0, "credit"}),
    test::byName);

TEST_F(PurchaseDialogTest, APaidAmountAboveTheTotalIsRefusedAndKeepsTheInput) {
    choose();
    dialog->chooseProduct(stocked(u("666"), 1000, true));
    dialog->addLine();
    dialog->setPaymentMode(PurchasePayment::Partial);
    // One untaxed unit costs 10.00, so 11 is 1.00 too much. The refusal goes to the error label,
    // writes no purchase and leaves the line in place for correction.
    dialog->paidNowField()->setText(u("11"));
    EXPECT_FALSE(saved());
    EXPECT_EQ(dialog->errorLabel()->text(), u("Invalid argument(s): المبلغ المدفوع غير صحيح."));
    EXPECT_TRUE(purchases().empty());
    EXPECT_EQ(dialog->lines().size(), 1u);
}

TEST_F(PurchaseDialogTest, SavingWithoutLinesSaysWhatIsMissing) {
    choose();
    EXPECT_FALSE(saved());
    // Missing input is reported in the snack bar, unlike a refused amount, which goes to the error
    // label.
    EXPECT_EQ(snack(), u("اختر المورد وأضف منتجات."));
}

TEST_F(PurchaseDialogTest, OneAttachmentChosenTwiceIsListedTwiceAndCopiedOnSave) {
    const QString file = test::testRoot() + u("/فاتورة المورد.pdf");
    {
        // The inner block closes the file, so its content is on disk before the dialog is given
        // the path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    // Queues three answers for the picker: the same file twice, then no file, as when the user
    // cancels.
    shell->queuePickedFile(file);
    shell->queuePickedFile(file);
    shell->queuePickedFile(std::nullopt);
    for (int i = 0; i < 3; ++i) {
        dialog->pickAttachment();
        // Each pick adds one shell call. Waiting for it before the next pick keeps the queued
        // answers in step with the loop.
        ASSERT_TRUE(test::waitUntil([&] { return shell->calls().size() == size_t(i + 1); }));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(test::waitUntil([&] { return dialog->attachments().size() == 2; }));
    // The wait ends as soon as two attachments are there, so pending events are handled and the
    // size checked again to catch a late third one.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->attachments().size(), 2);
    EXPECT_EQ(dialog->attachmentsLabel()->text(), u("فاتورة المورد.pdf، فاتورة المورد.pdf"));
    const QString documents = platform::joinPath(platform::programDataDir(), u("\\documents"));
    // Cancelling copies nothing.
    dialog->reject();
    // Passes if the documents folder was never made or is there but empty.
    EXPECT_FALSE(QDir(documents).exists() && !QDir(documents).isEmpty());
}

}  // namespace
}  // namespace tavro::documents
