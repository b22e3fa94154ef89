// Customer payments: one target or spread over everything owed, the journal by method, the
// untouched drawer, the allocations and cheques, the payloads in their two key orders, the refusals
// and the reversal.
#include "payments_fixture.h"

#include <functional>

namespace tavro::test {
namespace {

using test::PrintTo;
using Lines = std::vector<JournalLineInput>;

// --- one target: the method and target table -------------------------------------------------

enum class Target { Invoice, Debt, Advance };

struct PaymentCase {
    const char* name;
    const char* method;
    Target target;
    bool shiftOpen;
    QString account;  // debited
};

class PaymentMethodTest : public PaymentsTest, public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(PaymentMethodTest, PostsTheMethodsAccountAllocatesAndQueuesInOrder) {
    const auto& c = GetParam();
    signInAdmin();
    const QString customer = this->customer();
    const QString invoice = creditSale(customer, 5000);
    const QString debtId = debt(customer, 3000);
    if (c.shiftOpen) openShift(1000);
    const size_t outboxBefore = outbox().size();
    const int64_t balanceBefore = balanceOf(customer);

    CustomerPaymentInput input = c.target == Target::Invoice ? toInvoice(customer, invoice, 2000)
                                 : c.target == Target::Debt  ? toDebt(customer, debtId, 2000)
                                                             : toInvoice(customer, invoice, 2000);
    if (c.target == Target::Advance) {
        input.documentId = std::nullopt;
        input.unallocated = true;
    }
    input.paymentMethod = u(c.method);
    input.notes = u("  دفعة نيسان ");
    input.reference = u("   ");
    if (input.paymentMethod == payment_method::kCheck) input = byCheque(input);
    const QString id = payments().recordCustomerPayment(input);

    const auto p = paymentRow(id);
    const QDateTime now = nowUtc();
    EXPECT_EQ(p,
              (LocalCustomerPayment{
                  .id = id,
                  .organizationId = kOrganizationId,
                  .partyId = customer,
                  .documentId = c.target == Target::Invoice ? std::optional(invoice) : std::nullopt,
                  .paymentNumber = p.paymentNumber,
                  .amountMinor = 2000,
                  .paymentMethod = u(c.method),
                  .notes = u("دفعة نيسان"),
                  .reference = std::nullopt,
                  .status = status::kPosted,
                  .reversedPaymentId = std::nullopt,
                  .paymentDate = now,
                  .version = 0,
                  .syncStatus = status::kPending,
                  .createdAt = now,
                  .updatedAt = now}));
    EXPECT_TRUE(p.paymentNumber.startsWith(u("RCP-17100585302500")));

    EXPECT_EQ(postedLines(entity_type::kCustomerPayment, id, u("دفعة من عميل"), customer),
              (Lines{{c.account, 2000, 0}, {chart::kReceivables, 0, 2000}}));

    const auto allocations = allocationsOf(id);
    if (c.target == Target::Advance) {
        EXPECT_TRUE(allocations.empty());
    } else {
        ASSERT_EQ(allocations.size(), 1u);
        EXPECT_EQ(allocations[0].documentId,
                  c.target == Target::Invoice ? std::optional(invoice) : std::nullopt);
        EXPECT_EQ(allocations[0].debtId,
                  c.target == Target::Debt ? std::optional(debtId) : std::nullopt);
        EXPECT_EQ(allocations[0].amountMinor, 2000);
        EXPECT_EQ(allocations[0].createdAt, now);
    }
    EXPECT_EQ(paidOf(invoice), c.target == Target::Invoice ? 2000 : 0);
    EXPECT_EQ(balanceOf(customer), balanceBefore - 2000);

    const auto checks = cheques();
    EXPECT_EQ(checks.size(), input.paymentMethod == payment_method::kCheck ? 1u : 0u);

    std::vector<QString> expected{entity_type::kJournalEntry};
    const auto movements = cashMovements();
    // Whatever the method and the shift, the drawer is left alone.
    EXPECT_TRUE(movements.empty());
    expected.push_back(entity_type::kCustomerPayment);
    expected.push_back(entity_type::kAuditLog);
    EXPECT_EQ(lastOutboxTypes(expected.size()), expected);
    EXPECT_EQ(outbox().size(), outboxBefore + expected.size());

    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, u("receive_payment"));
    EXPECT_EQ(audit.entityType, entity_type::kParty);
    EXPECT_EQ(audit.entityId, customer);
    EXPECT_EQ(audit.description, u("تسجيل ") + p.paymentNumber + u(" بقيمة 2000"));
    expectBalancesMatchTheAccount();
}

INSTANTIATE_TEST_SUITE_P(
    Methods, PaymentMethodTest,
    ::testing::Values(
        PaymentCase{"CashToInvoiceInAnOpenShift", "cash", Target::Invoice, true, chart::kCashBox},
        PaymentCase{"CashToInvoiceWithoutAShift", "cash", Target::Invoice, false, chart::kCashBox},
        PaymentCase{"CashToDebtInAnOpenShift", "cash", Target::Debt, true, chart::kCashBox},
        PaymentCase{"CashAdvanceInAnOpenShift", "cash", Target::Advance, true, chart::kCashBox},
        PaymentCase{"CardToInvoice", "card", Target::Invoice, true, chart::kCardClearing},
        PaymentCase{"CardToDebt", "card", Target::Debt, false, chart::kCardClearing},
        PaymentCase{"ChequeToInvoice", "check", Target::Invoice, true,
                    chart::kChequesForCollection},
        PaymentCase{"ChequeAdvance", "check", Target::Advance, false, chart::kChequesForCollection},
        PaymentCase{"TransferToDebt", "bank_transfer", Target::Debt, true, chart::kBank},
        PaymentCase{"TransferAdvance", "bank_transfer", Target::Advance, false, chart::kBank}),
    byName);

// --- golden payloads ---------------------------------------------------------------------------

TEST_F(PaymentsTest, AChequeToAnInvoiceCarriesTheAllocationAndThePendingCheque) {
    signInAdmin();
    const QString customer = this->customer();
    const QString invoice = creditSale(customer, 5000);
    auto input = byCheque(toInvoice(customer, invoice, 5000));
    input.reference = u(" CHQ-7 ");
    const QString id = payments().recordCustomerPayment(input);

    const auto p = paymentRow(id);
    EXPECT_EQ(p.reference, u("CHQ-7"));
    EXPECT_FALSE(p.notes);
    const auto allocation = allocationsOf(id).at(0);
    const auto cheque = cheques().at(0);
    EXPECT_EQ(cheque, (LocalReceivedCheck{.id = cheque.id,
                                          .paymentId = id,
                                          .checkNumber = u("100234"),
                                          .bankName = u("بنك فلسطين"),
                                          .dueDate = QDateTime::fromSecsSinceEpoch(1711951200),
                                          .status = status::kPending,
                                          .collectedAt = std::nullopt,
                                          .returnFeeMinor = 0,
                                          .notes = std::nullopt,
                                          .createdAt = nowUtc(),
                                          .updatedAt = nowUtc()}));
    EXPECT_EQ(paidOf(invoice), 5000);

    const auto row = queued(entity_type::kCustomerPayment, id);
    EXPECT_EQ(row.baseVersion, 0);
    EXPECT_EQ(row.action, u("upsert"));
    const QString allocationJson =
        u("{\"id\":\"%1\",\"document_id\":\"%2\",\"debt_id\":null,\"amount_minor\":5000}")
            .arg(allocation.id, invoice);
    EXPECT_EQ(row.payloadJson,
              u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                "\"party_id\":\"%1\",\"document_id\":\"%2\",\"payment_number\":\"%3\","
                "\"amount_minor\":5000,\"payment_method\":\"check\",\"notes\":null,"
                "\"payment_date\":\"2024-03-10T08:15:30.250Z\",\"reference\":\"CHQ-7\","
                "\"status\":\"posted\",\"reversed_payment_id\":null,\"allocation\":%4,"
                "\"allocations\":[%4],\"check\":{\"id\":\"%5\",\"check_number\":\"100234\","
                "\"bank_name\":\"بنك فلسطين\",\"due_date\":\"2024-04-01T06:00:00.000Z\","
                "\"status\":\"pending\"},\"updated_at\":\"2024-03-10T08:15:30.250Z\"}")
                  .arg(customer, invoice, p.paymentNumber, allocationJson, cheque.id));
    expectBalancesMatchTheAccount();
}

TEST_F(PaymentsTest, AnAdvanceHasNoAllocationAndLowersTheBalanceBelowZero) {
    signInAdmin();
    const QString customer = this->customer();
    auto input = toInvoice(customer, QString(), 700, "card");
    input.documentId = std::nullopt;
    input.unallocated = true;
    const QString id = payments().recordCustomerPayment(input);

    EXPECT_TRUE(allocationsOf(id).empty());
    EXPECT_EQ(balanceOf(customer), -700);
    EXPECT_EQ(queued(entity_type::kCustomerPayment, id).payloadJson,
              u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                "\"party_id\":\"%1\",\"document_id\":null,\"payment_number\":\"%2\","
                "\"amount_minor\":700,\"payment_method\":\"card\",\"notes\":null,"
                "\"payment_date\":\"2024-03-10T08:15:30.250Z\",\"reference\":null,"
                "\"status\":\"posted\",\"reversed_payment_id\":null,\"allocation\":null,"
                "\"allocations\":[],\"check\":null,\"updated_at\":\"2024-03-10T08:15:30.250Z\"}")
                  .arg(customer, paymentRow(id).paymentNumber));
    expectBalancesMatchTheAccount();
}

TEST_F(PaymentsTest, APaymentEqualToTheRemainingPaysTheInvoiceInFull) {
    signInAdmin();
    const QString customer = this->customer();
    const QString invoice =
        sale({item(product({.trackInventory = false}), 1000, 5000)}, 1500, customer, {}, u("cash"));
    payments().recordCustomerPayment(toInvoice(customer, invoice, 3500, "card"));
    EXPECT_EQ(paidOf(invoice), 5000);
    EXPECT_EQ(balanceOf(customer), 0);
    EXPECT_TRUE(repo->customers().outstandingCustomerInvoices(customer).empty());
    expectBalancesMatchTheAccount();
}

// --- one target: refusals ----------------------------------------------------------------------

// Rows a refused payment could wrongly touch: the customer's invoices of every kind, another
// customer's, a purchase of a party that is both, and debts.
class PaymentRefusalTest : public PaymentsTest {
  public:
    using PaymentsTest::byCheque;
    void signInAsViewer() {
        auth->logout();
        signInWith({Permission::CustomersView});
    }

  protected:
    void SetUp() override {
        PaymentsTest::SetUp();
        checkBooksAtEnd = false;  // its invoices are archived and unposted by hand
        signInAdmin();
        customerId = customer();
        otherId = customer();
        bothId = insertParty(u("both"));
        invoiceId = creditSale(customerId, 5000);
        otherInvoiceId = creditSale(otherId, 5000);
        paidInvoiceId = sale({item(product({.trackInventory = false}), 1000, 900)}, 900, customerId,
                             {}, u("cash"));
        archivedId = creditSale(customerId, 800);
        draftId = creditSale(customerId, 800);
        db->customStatement(u("UPDATE documents SET deleted_at = ? WHERE id = ?"),
                            {nowUtc().toSecsSinceEpoch(), archivedId});
        db->customStatement(u("UPDATE documents SET status = 'draft' WHERE id = ?"), {draftId});
        returnId = insertDocument(QString(document_type::kSaleReturn), 400, 0, 0, customerId).id;
        purchaseId = insertDocument(QString(document_type::kPurchase), 400, 0, 0, bothId).id;
        debtId = debt(customerId, 3000);
        otherDebtId = debt(otherId, 3000);
    }

  public:
    QString customerId, otherId, bothId, invoiceId, otherInvoiceId, paidInvoiceId, archivedId,
        draftId, returnId, purchaseId, debtId, otherDebtId;
};

struct Refusal {
    const char* name;
    std::function<void(PaymentRefusalTest&, CustomerPaymentInput&)> shape;
    const char* message;
    enum Kind { Input, State, Denied, Database } kind = State;
};

class PaymentRefusalCaseTest : public PaymentRefusalTest,
                               public ::testing::WithParamInterface<Refusal> {};

TEST_P(PaymentRefusalCaseTest, RefusesWithItsFirstErrorAndWritesNothing) {
    const auto& c = GetParam();
    CustomerPaymentInput input = toInvoice(customerId, invoiceId, 1000);
    c.shape(*this, input);
    const QString before = snapshot();
    try {
        payments().recordCustomerPayment(input);
        ADD_FAILURE() << "no error";
    } catch (const AuthorizationException& e) {
        EXPECT_EQ(c.kind, Refusal::Denied);
        EXPECT_EQ(e.message(), u("لا تملك صلاحية تنفيذ هذه العملية."));
    } catch (const InvalidArgument& e) {
        EXPECT_EQ(c.kind, Refusal::Input);
        EXPECT_EQ(e.message(), u(c.message));
    } catch (const StateError& e) {
        EXPECT_EQ(c.kind, Refusal::State);
        EXPECT_EQ(e.message(), u(c.message));
    } catch (const Error&) {
        EXPECT_EQ(c.kind, Refusal::Database);
    }
    EXPECT_EQ(snapshot(), before);
}

using Input = CustomerPaymentInput;
using Fix = PaymentRefusalTest;
const char* const kNotHis = "الفاتورة لا تخص هذا العميل.";
const char* const kChooseOne = "اختر فاتورة أو دينًا واحدًا لتخصيص الدفعة.";
const char* const kChequeDetails = "رقم الشيك والبنك وتاريخ الاستحقاق مطلوبة.";
const char* const kBadAmount = "قيمة الدفعة غير صحيحة.";

INSTANTIATE_TEST_SUITE_P(
    Cases, PaymentRefusalCaseTest,
    ::testing::Values(
        Refusal{"WithoutPermission",
                [](Fix& f, Input& in) {
                    f.signInAsViewer();
                    in.amountMinor = 0;
                },
                "", Refusal::Denied},
        Refusal{"AmountZero", [](Fix&, Input& in) { in.amountMinor = 0; },
                "قيمة الدفعة يجب أن تكون أكبر من صفر.", Refusal::Input},
        Refusal{"AmountBelowZero", [](Fix&, Input& in) { in.amountMinor = -5; },
                "قيمة الدفعة يجب أن تكون أكبر من صفر.", Refusal::Input},
        // An unknown word would post to the cash box with no money in the drawer.
        Refusal{"UnknownMethod", [](Fix&, Input& in) { in.paymentMethod = u("wire"); },
                kBadAmount, Refusal::Input},
        Refusal{"MethodInCapitals", [](Fix&, Input& in) { in.paymentMethod = u("Cash"); },
                kBadAmount, Refusal::Input},
        Refusal{"NoMethod", [](Fix&, Input& in) { in.paymentMethod = QString(); }, kBadAmount,
                Refusal::Input},
        Refusal{"ExpenseBankWord", [](Fix&, Input& in) { in.paymentMethod = u("bank"); },
                kBadAmount, Refusal::Input},
        Refusal{"NoTarget", [](Fix&, Input& in) { in.documentId = std::nullopt; }, kChooseOne},
        Refusal{"InvoiceAndDebt", [](Fix& f, Input& in) { in.debtId = f.debtId; }, kChooseOne},
        Refusal{"AdvanceWithAnInvoice", [](Fix&, Input& in) { in.unallocated = true; },
                "الدفعة المقدمة لا ترتبط بفاتورة أو دين."},
        Refusal{"AdvanceWithADebt",
                [](Fix& f, Input& in) {
                    in.documentId = std::nullopt;
                    in.debtId = f.debtId;
                    in.unallocated = true;
                },
                "الدفعة المقدمة لا ترتبط بفاتورة أو دين."},
        Refusal{"ChequeWithoutNumber",
                [](Fix& f, Input& in) {
                    in = f.byCheque(in);
                    in.checkNumber = u("  ");
                },
                kChequeDetails},
        Refusal{"ChequeWithoutBank",
                [](Fix& f, Input& in) {
                    in = f.byCheque(in);
                    in.bankName = std::nullopt;
                },
                kChequeDetails},
        Refusal{"ChequeWithoutDueDate",
                [](Fix& f, Input& in) {
                    in = f.byCheque(in);
                    in.checkDueDate = std::nullopt;
                },
                kChequeDetails},
        Refusal{"InvoiceMissing", [](Fix&, Input& in) { in.documentId = u("doc-none"); },
                kNotHis},
        Refusal{"InvoiceOfAnotherCustomer",
                [](Fix& f, Input& in) { in.documentId = f.otherInvoiceId; }, kNotHis},
        Refusal{"ASaleReturn", [](Fix& f, Input& in) { in.documentId = f.returnId; }, kNotHis},
        Refusal{"APurchaseOfAPartyThatIsBoth",
                [](Fix& f, Input& in) {
                    in.partyId = f.bothId;
                    in.documentId = f.purchaseId;
                },
                kNotHis},
        Refusal{"AnArchivedSale", [](Fix& f, Input& in) { in.documentId = f.archivedId; },
                kNotHis},
        Refusal{"ASaleNotPosted", [](Fix& f, Input& in) { in.documentId = f.draftId; },
                kNotHis},
        Refusal{"APaidSale", [](Fix& f, Input& in) { in.documentId = f.paidInvoiceId; },
                kNotHis},
        Refusal{"AboveTheInvoicesRemaining", [](Fix&, Input& in) { in.amountMinor = 5001; },
                "الدفعة أكبر من رصيد الفاتورة."},
        Refusal{"DebtMissing",
                [](Fix&, Input& in) {
                    in.documentId = std::nullopt;
                    in.debtId = u("debt-none");
                },
                "الدين لا يخص هذا العميل."},
        Refusal{"DebtOfAnotherCustomer",
                [](Fix& f, Input& in) {
                    in.documentId = std::nullopt;
                    in.debtId = f.otherDebtId;
                },
                "الدين لا يخص هذا العميل."},
        Refusal{"AboveTheDebtsOutstanding",
                [](Fix& f, Input& in) {
                    in.documentId = std::nullopt;
                    in.debtId = f.debtId;
                    in.amountMinor = 3001;
                },
                "الدفعة أكبر من رصيد الدين."},
        // The foreign key refuses it at the insert; the transaction takes everything back.
        Refusal{"AdvanceOfNoParty",
                [](Fix&, Input& in) {
                    in.documentId = std::nullopt;
                    in.unallocated = true;
                    in.partyId = u("party-none");
                },
                "", Refusal::Database}),
    byName);

// --- spreading -----------------------------------------------------------------------------------

class SpreadTest : public PaymentsTest {
  protected:
    void SetUp() override {
        PaymentsTest::SetUp();
        signInAdmin();
        customerId = customer();
        older = creditSale(customerId, 4000);
        clock->advanceSeconds(86400);
        newer = creditSale(customerId, 6000);
        clock->advanceSeconds(86400);
        debtId = debt(customerId, 2500);
        clock->advanceSeconds(3600);
    }
    QString spread(int64_t amountMinor, const char* method = "cash") {
        return payments().recordCustomerPaymentAuto({.amountMinor = amountMinor,
                                                     .notes = u(" توزيع "),
                                                     .partyId = customerId,
                                                     .paymentMethod = u(method),
                                                     .reference = u("")});
    }

    QString customerId, older, newer, debtId;
};

TEST_F(SpreadTest, PaysTheOlderInvoiceInFullThenPartOfTheNewerAndLeavesTheDebt) {
    const size_t outboxBefore = outbox().size();
    const QString id = spread(7000, "card");

    EXPECT_EQ(paidOf(older), 4000);
    EXPECT_EQ(paidOf(newer), 3000);
    EXPECT_EQ(repo->customers().debtOutstanding(debtId), 2500);
    const auto allocations = allocationsOf(id);
    ASSERT_EQ(allocations.size(), 2u);
    EXPECT_FALSE(paymentRow(id).documentId);
    EXPECT_EQ(paymentRow(id).notes, u("توزيع"));
    EXPECT_EQ(postedLines(entity_type::kCustomerPayment, id, u("دفعة موزعة تلقائيًا"), customerId),
              (Lines{{chart::kCardClearing, 7000, 0}, {chart::kReceivables, 0, 7000}}));

    EXPECT_EQ(outboxTypesSince(outboxBefore),
              (std::vector<QString>{entity_type::kJournalEntry, entity_type::kCustomerPayment,
                                    entity_type::kAuditLog}));
    const auto audit = auditRows().back();
    EXPECT_EQ(audit.action, u("create"));
    EXPECT_EQ(audit.entityType, entity_type::kCustomerPayment);
    EXPECT_EQ(audit.entityId, id);
    EXPECT_EQ(audit.description, u("دفعة موزعة على 2 مستحق"));

    auto allocationJson = [&](const LocalPaymentAllocation& a) {
        return u("{\"id\":\"%1\",\"document_id\":\"%2\",\"debt_id\":null,\"amount_minor\":%3}")
            .arg(a.id, *a.documentId)
            .arg(a.amountMinor);
    };
    EXPECT_EQ(allocations[0].documentId, older);
    EXPECT_EQ(allocations[1].documentId, newer);
    EXPECT_EQ(queued(entity_type::kCustomerPayment, id).payloadJson,
              u("{\"organization_id\":\"11111111-1111-4111-8111-111111111111\","
                "\"party_id\":\"%1\",\"document_id\":null,\"payment_number\":\"%2\","
                "\"amount_minor\":7000,\"payment_method\":\"card\",\"notes\":\"توزيع\","
                "\"reference\":null,\"status\":\"posted\",\"reversed_payment_id\":null,"
                "\"payment_date\":\"2024-03-12T09:15:30.250Z\",\"allocation\":%3,"
                "\"allocations\":[%3,%4],\"check\":null,"
                "\"updated_at\":\"2024-03-12T09:15:30.250Z\"}")
                  .arg(customerId, paymentRow(id).paymentNumber, allocationJson(allocations[0]),
                       allocationJson(allocations[1])));
    expectBalancesMatchTheAccount();
}

TEST_F(SpreadTest, AnAmountEqualToEverythingDuePaysEveryInvoiceAndDebtInCashLeavingTheDrawer) {
    openShift(0);
    const QString id = spread(12500);
    EXPECT_EQ(paidOf(older), 4000);
    EXPECT_EQ(paidOf(newer), 6000);
    EXPECT_EQ(repo->customers().debtOutstanding(debtId), 0);
    const auto allocations = allocationsOf(id);
    ASSERT_EQ(allocations.size(), 3u);
    EXPECT_EQ(allocations[2].debtId, debtId);
    EXPECT_EQ(allocations[2].amountMinor, 2500);
    EXPECT_EQ(balanceOf(customerId), 0);
    EXPECT_EQ(db->select(db->cashShifts()).getSingle().expectedCashMinor, 0);
    EXPECT_TRUE(cashMovements().empty());
    EXPECT_EQ(lastOutboxTypes(3),
              (std::vector<QString>{entity_type::kJournalEntry, entity_type::kCustomerPayment,
                                    entity_type::kAuditLog}));
    EXPECT_EQ(auditRows().back().description, u("دفعة موزعة على 3 مستحق"));
    expectBalancesMatchTheAccount();
}

TEST_F(SpreadTest, ADebtPartlyPaidBeforeIsSpreadOnlyOverWhatIsLeftOfIt) {
    payments().recordCustomerPayment(toDebt(customerId, debtId, 1000, "card"));
    const QString id = spread(11500);
    EXPECT_EQ(allocationsOf(id).back().amountMinor, 1500);
    EXPECT_EQ(repo->customers().debtOutstanding(debtId), 0);
    EXPECT_EQ(balanceOf(customerId), 0);
    expectBalancesMatchTheAccount();
}

struct SpreadRefusal {
    const char* name;
    int64_t amountMinor;
    const char* method;
    const char* message;
    bool input;
    bool granted = true;
};

class SpreadRefusalTest : public SpreadTest, public ::testing::WithParamInterface<SpreadRefusal> {};

TEST_P(SpreadRefusalTest, RefusesAndWritesNothing) {
    const auto& c = GetParam();
    if (!c.granted) {
        auth->logout();
        signInWith({Permission::CustomersView});
    }
    const QString before = snapshot();
    try {
        spread(c.amountMinor, c.method);
        ADD_FAILURE() << "no error";
    } catch (const AuthorizationException&) {
        EXPECT_FALSE(c.granted);
    } catch (const InvalidArgument& e) {
        EXPECT_TRUE(c.input);
        EXPECT_EQ(e.message(), u(c.message));
    } catch (const StateError& e) {
        EXPECT_FALSE(c.input);
        EXPECT_EQ(e.message(), u(c.message));
    }
    EXPECT_EQ(snapshot(), before);
}

const char* const kAboveDue = "الدفعة أكبر من إجمالي المستحق؛ سجل الفرق كدفعة مقدمة منفصلة.";

INSTANTIATE_TEST_SUITE_P(
    Cases, SpreadRefusalTest,
    ::testing::Values(SpreadRefusal{"WithoutPermission", 0, "wire", "", false, false},
                      SpreadRefusal{"AmountZero", 0, "cash", "قيمة الدفعة غير صحيحة.", true},
                      SpreadRefusal{"UnknownMethod", 100, "wire", "قيمة الدفعة غير صحيحة.", true},
                      SpreadRefusal{"Cheque", 100, "check",
                                    "وزّع الشيك على مستحق واحد، أو سجله كدفعة مقدمة ثم خصصه لاحقًا.",
                                    false},
                      SpreadRefusal{"OneAboveEverythingDue", 12501, "cash", kAboveDue, false}),
    byName);

TEST_F(PaymentsTest, SpreadingOverACustomerWhoOwesNothingIsRefused) {
    signInAdmin();
    const QString customer = this->customer();
    try {
        payments().recordCustomerPaymentAuto({.amountMinor = 1,
                                              .notes = QString(),
                                              .partyId = customer,
                                              .paymentMethod = u("cash"),
                                              .reference = QString()});
        ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), u(kAboveDue));
    }
    EXPECT_TRUE(db->select(db->customerPayments()).get().empty());
}

// --- reversal ------------------------------------------------------------------------------------

TEST_F(SpreadTest, AReversalGivesBackWhatThePaymentPaidAndPostsTheMirror) {
    const QString id = spread(12500, "bank_transfer");
    clock->advanceSeconds(60);
    const size_t outboxBefore = outbox().size();
    payments().reverseCustomerPayment(id, u("  خطأ في الإدخال "));

    EXPECT_EQ(paidOf(older), 0);
    EXPECT_EQ(paidOf(newer), 0);
    EXPECT_EQ(balanceOf(customerId), 12500);
    const auto p = paymentRow(id);
    EXPECT_EQ(p.status, status::kReversed);
    EXPECT_EQ(p.notes, u("توزيع\nعكس: خطأ في الإدخال"));
    EXPECT_EQ(p.updatedAt, nowUtc());
    EXPECT_EQ(p.version, 0);
    EXPECT_EQ(allocationsOf(id).size(), 3u);  // kept as they were
    const QString description = u("عكس ") + p.paymentNumber + u(": خطأ في الإدخال");
    EXPECT_EQ(postedLines(entity_type::kCustomerPaymentReversal, id, description, customerId),
              (Lines{{chart::kReceivables, 12500, 0}, {chart::kBank, 0, 12500}}));
    EXPECT_EQ(outboxTypesSince(outboxBefore),
              (std::vector<QString>{entity_type::kJournalEntry, entity_type::kAuditLog,
                                    entity_type::kAuditLog, entity_type::kCustomerPaymentStatus}));
    const auto audits = auditRows();
    const auto& reverse = audits[audits.size() - 2];
    EXPECT_EQ(reverse.action, u("reverse"));
    EXPECT_EQ(reverse.entityType, entity_type::kCustomerPayment);
    EXPECT_EQ(reverse.entityId, id);
    EXPECT_EQ(reverse.description, u("خطأ في الإدخال"));
    EXPECT_EQ(audits.back().action, u("reverse_payment"));
    EXPECT_EQ(audits.back().entityType, entity_type::kParty);
    EXPECT_EQ(audits.back().entityId, customerId);
    EXPECT_EQ(audits.back().description, description);
    const auto event = queued(entity_type::kCustomerPaymentStatus, id);
    EXPECT_EQ(event.baseVersion, 0);
    EXPECT_EQ(event.payloadJson, u("{\"status\":\"reversed\",\"reason\":\"خطأ في الإدخال\"}"));
    // What was paid is owed again and offered again.
    EXPECT_EQ(repo->customers().outstandingCustomerInvoices(customerId).size(), 2u);
    expectBalancesMatchTheAccount();
}

TEST_F(SpreadTest, AReversalNeverTakesAnInvoiceBelowNothingAndBeginsBareNotesWithTheReason) {
    auto input = toInvoice(customerId, newer, 2500, "card");
    const QString id = payments().recordCustomerPayment(input);
    // Another device gave back part of it meanwhile.
    db->customStatement(u("UPDATE documents SET paid_minor = 1000 WHERE id = ?"), {newer});
    db->customStatement(u("UPDATE customer_payments SET version = 4 WHERE id = ?"), {id});
    payments().reverseCustomerPayment(id, u("مكرر"));
    EXPECT_EQ(paidOf(newer), 0);
    EXPECT_EQ(paymentRow(id).notes, u("عكس: مكرر"));
    EXPECT_EQ(paymentRow(id).version, 4);
    EXPECT_EQ(queued(entity_type::kCustomerPaymentStatus, id).baseVersion, 4);
}

TEST_F(SpreadTest, AReversalRefusesABlankReasonASecondTimeAndAnUnknownPayment) {
    const QString id = payments().recordCustomerPayment(toDebt(customerId, debtId, 500, "card"));
    payments().reverseCustomerPayment(id, u("سبب"));
    const QString before = snapshot();

    const auto refusal = [&](const QString& paymentId, const QString& reason) -> QString {
        try {
            payments().reverseCustomerPayment(paymentId, reason);
        } catch (const Error& e) {
            return e.text();
        }
        return u("no error");
    };
    EXPECT_EQ(refusal(id, u(" \n ")), u("Invalid argument(s): سبب العكس مطلوب."));
    EXPECT_EQ(refusal(id, u("مرة ثانية")), u("Bad state: الدفعة معكوسة أو ملغاة سابقًا."));
    EXPECT_NE(refusal(u("payment-none"), u("سبب")), u("no error"));
    EXPECT_EQ(snapshot(), before);
    expectBalancesMatchTheAccount();
}

TEST_F(SpreadTest, AReversalIsRefusedWithoutThePermission) {
    const QString id = spread(100);
    auth->logout();
    signInWith({Permission::CustomersView});
    const QString before = snapshot();
    EXPECT_THROW(payments().reverseCustomerPayment(id, u("سبب")), AuthorizationException);
    EXPECT_EQ(snapshot(), before);
}

// Each reads what is left inside its own transaction, so of two payments of the whole rest
// typed at once exactly one is taken.
TEST_F(SpreadTest, TwoPaymentsOfTheSameRestAtOnceTakeItOnce) {
    for (int round = 0; round < 10; ++round) {
        const QString invoice = creditSale(customerId, 1000);
        const int taken = bothAtOnce(
            [&] { payments().recordCustomerPayment(toInvoice(customerId, invoice, 1000, "card")); },
            [&] {
                payments().recordCustomerPayment(toInvoice(customerId, invoice, 1000, "card"));
            });
        EXPECT_EQ(taken, 1) << "round " << round;
        EXPECT_EQ(paidOf(invoice), 1000);
    }
    expectBalancesMatchTheAccount();
}

// --- what another device makes of the payloads ------------------------------------------------

// The payloads pulled into a second shop file that holds the same customer and invoices give
// the same payment, allocations, cheque and paid amounts, and a reversal gives them back there
// too.
class PaymentRoundTripTest : public SpreadTest {
  protected:
    void SetUp() override {
        SpreadTest::SetUp();
        other = std::make_unique<OtherDevice>(*this);
    }
    void TearDown() override {
        other.reset();
        SpreadTest::TearDown();
    }
    std::unique_ptr<OtherDevice> other;
};

TEST_F(PaymentRoundTripTest, BothPayloadsAndTheReversalReadBackTheSame) {
    other->copyReferences();
    AppDatabase* second = other->db.get();
    const QString cheque =
        payments().recordCustomerPayment(byCheque(toInvoice(customerId, older, 1500)));
    const QString spreadId = spread(9000);
    other->pull(u("customer_payment"));

    auto paymentOf = [](AppDatabase& database, const QString& id) {
        const auto& table = database.customerPayments();
        auto row = database.select(table).where(table.id.equals(id)).getSingle();
        row.syncStatus = QString();
        row.version = 0;
        return row;
    };
    for (const QString& id : {cheque, spreadId})
        EXPECT_EQ(paymentOf(*second, id), paymentOf(*db, id));
    EXPECT_EQ(rowsOf(*second, second->paymentAllocations()), rowsOf(*db, db->paymentAllocations()));
    const auto theirs = second->select(second->receivedChecks()).getSingle();
    const auto ours = cheques().at(0);
    EXPECT_EQ(theirs.checkNumber, ours.checkNumber);
    EXPECT_EQ(theirs.bankName, ours.bankName);
    EXPECT_EQ(theirs.dueDate, ours.dueDate);
    EXPECT_EQ(theirs.status, ours.status);
    auto paidThere = [&](const QString& id) {
        const auto& documents = second->documents();
        return second->select(documents).where(documents.id.equals(id)).getSingle().paidMinor;
    };
    EXPECT_EQ(paidThere(older), paidOf(older));
    EXPECT_EQ(paidThere(newer), paidOf(newer));

    payments().reverseCustomerPayment(spreadId, u("سبب"));
    other->pull(u("customer_payment_status"));
    EXPECT_EQ(paymentOf(*second, spreadId).status, status::kReversed);
    EXPECT_EQ(paidThere(older), paidOf(older));
    EXPECT_EQ(paidThere(newer), paidOf(newer));
}

}  // namespace
}  // namespace tavro::test
