# Every source of the program, by floor. A new file is added to the list of its floor;
# scripts/check-floors reads these lists to know what each file may include.

# The core floor: database, auth, sync, platform, text. Qt Core, Gui and Network only.
set(TAVRO_CORE_SOURCES
  src/core/accounting/chart.h
  src/core/async.cpp
  src/core/auth/auth_service.cpp
  src/core/auth/password_hasher.cpp
  src/core/auth/permissions.cpp
  src/core/clock.cpp
  src/core/database/app_database.cpp
  src/core/database/connection.cpp
  src/core/database/database.cpp
  src/core/database/expression.cpp
  src/core/database/sql_value.cpp
  src/core/database/table_info.cpp
  src/core/database/watch.cpp
  src/core/domain/cash_movement_types.h
  src/core/domain/catalog_words.h
  src/core/domain/document_types.h
  src/core/domain/entity_types.h
  src/core/domain/party_kinds.h
  src/core/domain/payment_methods.h
  src/core/domain/register.h
  src/core/domain/seeded_ids.h
  src/core/domain/statuses.h
  src/core/domain/stock_movement_types.h
  src/core/errors.h
  src/core/json/payload.cpp
  src/core/platform/app_log.cpp
  src/core/platform/environment.cpp
  src/core/platform/installation_settings.cpp
  src/core/platform/instance_lock.cpp
  src/core/platform/shell.cpp
  src/core/platform/windows_commands.cpp
  src/core/sync/applier_support.h
  src/core/sync/appliers.h
  src/core/sync/document_appliers.cpp
  src/core/sync/json_keys.cpp
  src/core/sync/key_map.h
  src/core/sync/master_data_appliers.cpp
  src/core/sync/outbox.cpp
  src/core/sync/pull.cpp
  src/core/sync/push.cpp
  src/core/sync/receivables_appliers.cpp
  src/core/sync/sync_api.cpp
  src/core/sync/sync_engine.cpp
  src/core/sync/sync_names.h
  src/core/text/date_time_text.cpp
  src/core/text/iso_time.cpp
  src/core/text/money_text.cpp
  src/core/text/rounding.cpp
  src/core/uuid.cpp
)

# The services of the features (repositories and business areas): no Qt Widgets.
set(TAVRO_SERVICE_SOURCES
  src/features/operations/audit_log.cpp
  src/features/operations/backup_service.cpp
  src/features/operations/business_numbers.h
  src/features/operations/card_settlement_service.cpp
  src/features/operations/cash_book.cpp
  src/features/operations/cash_shifts.cpp
  src/features/operations/customer_history.cpp
  src/features/operations/customer_reads.cpp
  src/features/operations/dashboard_figures.cpp
  src/features/operations/document_payload.cpp
  src/features/operations/document_queries.cpp
  src/features/operations/documents.cpp
  src/features/operations/expenses.cpp
  src/features/operations/figure_reads.cpp
  src/features/operations/journal_poster.cpp
  src/features/operations/journal_service.cpp
  src/features/operations/operations_repository.cpp
  src/features/operations/parties.cpp
  src/features/operations/posting_rules.cpp
  src/features/operations/report_figures.cpp
  src/features/operations/returns.cpp
  src/features/operations/settings_service.cpp
  src/features/operations/sql_reads.h
  src/features/operations/stock.cpp
  src/features/operations/supplier_reads.cpp
  src/features/operations/sync_repair_service.cpp
  src/features/operations/write_scope.cpp
  src/features/products/product_repository.cpp
  src/features/products/product_repository_images.cpp
  src/features/products/product_repository_outbox.cpp
  src/features/products/product_repository_reads.cpp
)

# The application style and the shared widgets.
set(TAVRO_UI_SOURCES
  src/ui/busy_button.cpp
  src/ui/card.cpp
  src/ui/directed_label.cpp
  src/ui/error_text.cpp
  src/ui/form_field.cpp
  src/ui/icon_button.cpp
  src/ui/icon_button_delegate.cpp
  src/ui/icons.cpp
  src/ui/page_header.cpp
  src/ui/progress_ring.cpp
  src/ui/snack_bar.cpp
  src/ui/stat_card.cpp
  src/ui/switch_button.cpp
  src/ui/tavro_ui.qrc
  src/ui/theme.cpp
)

# The screens of the features.
set(TAVRO_SCREEN_SOURCES
  src/features/auth/login_page.cpp
  src/features/auth/users_page.cpp
  src/features/auth/users_table_model.cpp
  src/features/operations/purchase_file_pickers.h
  src/features/products/product_file_pickers.h
)

# The top floor: start-up, the application window and its modules.
set(TAVRO_APP_SOURCES
  src/app/app_runtime.cpp
  src/app/app_window.cpp
  src/app/main_frame.cpp
  src/app/modules.cpp
  src/app/server_chip.cpp
)
