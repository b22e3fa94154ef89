/*
 * Builds the whole stack under the settings page for each test and takes it down again in a fixed
 * order. SetUp wipes the profile folders, opens the database, signs the administrator in and
 * starts the fake server, but makes neither engine nor page. A test that wants sync calls
 * makeEngine() first, then openPage(), which hands the page whatever engine exists at that moment.
 * Rows written through the insert helpers go straight to the database, past the repository, and
 * the wait helpers poll the page until it has caught up.
 */
#pragma once

// The settings page over a fresh database in this process's APPDATA, a seeded and signed-in
// administrator, an operations repository whose restore goes to a recording shell and a
// recorded exit, and (when a test asks for it) a sync engine against the fake sync server.

#include "core/async.h"
#include "core/auth/auth_service.h"
#include "core/database/app_database.h"
#include "core/domain/document_types.h"
#include "core/domain/payment_methods.h"
#include "core/domain/statuses.h"
#include "core/platform/installation_settings.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_engine.h"
#include "core/uuid.h"
#include "features/operations/operations_repository.h"
#include "features/operations/system/settings_service.h"
#include "features/settings/action_list.h"
#include "features/settings/settings_page.h"
#include "support/auth_screen_fixture.h"
#include "support/case_names.h"
#include "support/fake_sync_server.h"
#include "support/qt_printers.h"
#include "support/recording_shell.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavro::test {

class SettingsPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        styleApplication();
        // Set before the installation settings are loaded and the administrator is seeded, so that
        // the login below can use the same password.
        qputenv(platform::InstallationSettings::kInitialAdminPasswordVariable,
                kAdminPassword.toUtf8());
        // Both folders are deleted without asking, so the two variables must already point into
        // the test process's own profile. Wiping them here and not in TearDown gives a clean start
        // even after a run that broke off.
        QDir(qEnvironmentVariable("APPDATA")).removeRecursively();
        QDir(qEnvironmentVariable("USERPROFILE")).removeRecursively();
        QDir().mkpath(qEnvironmentVariable("USERPROFILE"));
        uuid = std::make_shared<SequenceUuidGenerator>();
        db = std::make_unique<AppDatabase>(AppDatabase::openConnection());
        db->customSelect(QStringLiteral("SELECT 1"));
        auth = std::make_unique<AuthService>(*db, uuid, Clock::system(),
                                             platform::InstallationSettings::load());
        // The login needs the account that seeding creates, so the order matters.
        auth->ensureSeeded();
        auth->login(QStringLiteral("admin"), kAdminPassword);
        shell = std::make_shared<platform::RecordingShell>();
        // A restore would hand over to another process and exit. Here the shell only records, and
        // the exit code lands in exitCodes, so the test process lives on.
        repo = std::make_unique<OperationsRepository>(
            *db, uuid, *auth, Clock::system(),
            RestoreHandOff{shell, [this](int code) { exitCodes.push_back(code); }});
        server = std::make_unique<FakeSyncServer>();
    }

    void TearDown() override {
        // The page holds plain pointers to the repository and the engine, so it has to go before
        // both.
        host.reset();
        // A push held by a script would keep its pool thread waiting, and waitForDone() below
        // would not return. The check covers a SetUp that ended before the server was made.
        if (server) server->release();
        // The page's calls still on the pool (the status card counts again after every outbox
        // write) end before the engine and the database go; a released server holds none back.
        servicePool().waitForDone();
        // From here on each object goes before the ones it was built on: the engine uses the
        // database, the repository uses the sign-in service, and the database is last.
        engine.reset();
        server.reset();
        repo.reset();
        auth.reset();
        db.reset();
    }

    // An engine against the fake server, off until a test or the page turns it on; timer
    // seconds last 10 ms.
    SyncEngine& makeEngine(SyncApiLimits limits = {}) {
        SyncEngine::Options options;
        // With this scale a 60 second interval ticks every 600 ms and a 15 second one every 150
        // ms.
        options.secondLength = std::chrono::milliseconds(10);
        engine = std::make_unique<SyncEngine>(
            *db,
            std::make_unique<SyncApi>(server->baseUrl(), FakeSyncServer::kDeviceId,
                                      FakeSyncServer::kDeviceToken, limits),
            Clock::system(), options);
        // The interval is a real value even while sync is off, so tests can check that a failed
        // save left it at 60 seconds.
        engine->configure(std::chrono::seconds(60), false, false, true);
        return *engine;
    }

    // The page in a shown window of a typical size.
    ui::SettingsPage& openPage() {
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Without an earlier makeEngine() the engine pointer is null, which is how tests get a
        // page with no sync server. An engine made later does not reach this page.
        page = new ui::SettingsPage(*repo, engine.get(), host.get());
        layout->addWidget(page);
        host->resize(1280, 1600);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return *page;
    }

    // Gives no value when the key was never stored, which is not the same as stored empty text.
    std::optional<QString> setting(const char* key) {
        return repo->settings().getSetting(QString::fromUtf8(key));
    }
    void store(const SettingValues& values) { repo->settings().setSettings(values); }

    // Presses the action of row `row` as the pointer would.
    static void clickAction(ui::ActionList* list, int row) {
        // The action's rectangle is in the viewport's coordinates, so the click has to go to the
        // viewport and not to the view.
        QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {},
                          list->actionRect(row).center());
    }
    // Waits for the exact number of rows, at most five seconds by default, and returns false when
    // it never comes about.
    static bool waitForRows(ui::ActionList* list, size_t count, int timeoutMs = 5000) {
        return waitUntil([&] { return list->rows().size() == count; }, timeoutMs);
    }

    // An outbox row as a push result leaves it; `updatedAt` orders the error list.
    SyncOperation insertOutboxRow(const QString& id, const QString& entityType,
                                  const QString& entityId, const QString& status,
                                  std::optional<QString> lastError = std::nullopt,
                                  int64_t updatedAt = 1710000000) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(updatedAt, Qt::UTC);
        // Base version 3 differs from the 7 that the conflict tests put in their error text, so a
        // test can see which of the two was kept.
        const SyncOperation row{.operationId = id,
                                .organizationId = kOrganizationId,
                                .entityType = entityType,
                                .entityId = entityId,
                                .action = QStringLiteral("upsert"),
                                .baseVersion = 3,
                                .payloadJson = QStringLiteral("{}"),
                                .occurredAt = at,
                                .status = status,
                                .attempts = 1,
                                .retryAfter = std::nullopt,
                                .lastError = lastError,
                                .createdAt = at,
                                .updatedAt = at};
        db->insert(db->syncOutbox(), row);
        return row;
    }
    // A row that has been dropped gives no value, so callers assert on it before reading its
    // fields, or compare it with nullopt.
    std::optional<SyncOperation> outboxRow(const QString& id) {
        const auto& o = db->syncOutbox();
        return db->select(o).where(o.operationId.equals(id)).getSingleOrNull();
    }

    // A posted sale paid by card, its payment waiting for the bank.
    QString pendingCardPayment(int64_t amountMinor, const QDateTime& createdAt) {
        // The counter goes up before use and names the payment too: the first call makes doc-1,
        // POS01-S-1 and pay-1.
        const QString documentId = QStringLiteral("doc-%1").arg(++documents_);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The payment refers to this document by id, so the document goes in first. It is dated
        // now; the caller's time goes to the payment alone, and that is the time the list shows.
        db->insert(db->documents(),
                   LocalDocument{.id = documentId,
                                 .organizationId = kOrganizationId,
                                 .documentType = document_type::kSale,
                                 .documentNumber = QStringLiteral("POS01-S-%1").arg(documents_),
                                 .partyId = std::nullopt,
                                 .supplierReference = std::nullopt,
                                 .documentDate = now,
                                 .dueDate = std::nullopt,
                                 .status = status::kPosted,
                                 .subtotalMinor = amountMinor,
                                 .taxMinor = 0,
                                 .totalMinor = amountMinor,
                                 .paidMinor = amountMinor,
                                 .paymentMethod = payment_method::kCard,
                                 .notes = std::nullopt,
                                 .syncStatus = status::kPending,
                                 .createdAt = now,
                                 .updatedAt = now,
                                 .deletedAt = std::nullopt});
        const QString id = QStringLiteral("pay-%1").arg(documents_);
        db->insert(db->documentPayments(), LocalDocumentPayment{.id = id,
                                                                .documentId = documentId,
                                                                .method = payment_method::kCard,
                                                                .amountMinor = amountMinor,
                                                                .tenderedMinor = amountMinor,
                                                                .reference = std::nullopt,
                                                                .bankName = std::nullopt,
                                                                .dueDate = std::nullopt,
                                                                .status = status::kPending,
                                                                .createdAt = createdAt});
        return id;
    }
    QString snackText() {
        const ui::SnackBar* bar = ui::SnackBar::current(page);
        return bar ? bar->text() : QString();
    }

    // Sign-in and repository share this one generator, so both draw their ids from a single
    // sequence.
    std::shared_ptr<SequenceUuidGenerator> uuid;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<AuthService> auth;
    std::shared_ptr<platform::RecordingShell> shell;
    std::vector<int> exitCodes;
    std::unique_ptr<OperationsRepository> repo;
    std::unique_ptr<FakeSyncServer> server;
    std::unique_ptr<SyncEngine> engine;
    std::unique_ptr<QWidget> host;
    // Owned by host through Qt's parent chain: null before openPage(), and no longer valid once
    // host is reset.
    ui::SettingsPage* page = nullptr;

  private:
    int documents_ = 0;
};

}  // namespace tavro::test
