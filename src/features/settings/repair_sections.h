#pragma once

#include "core/database/app_database.h"

#include <QWidget>

#include <vector>

class QMenu;

namespace tavro {
class OperationsRepository;
}

namespace tavro::ui {

class ActionList;

// "أخطاء المزامنة": the outbox rows the server did not take, live. A failed row is sent again
// from its own button or with "إعادة محاولة الكل"; a conflict is resolved from its menu.
class SyncErrorsSection : public QWidget {
    Q_OBJECT
  public:
    explicit SyncErrorsSection(OperationsRepository& operations, QWidget* parent = nullptr);

    ActionList* list() const { return list_; }

  Q_SIGNALS:
    // An action was refused or failed; the text says why.
    void failed(const QString& text);

  private:
    void showRows(const std::vector<SyncOperation>& rows);
    void act(int row, QPoint anchor);
    void retry(std::optional<QString> operationId);
    void resolve(const QString& operationId, bool keepLocal);

    OperationsRepository& operations_;
    std::vector<SyncOperation> rows_;
    ActionList* list_;
};

// "تسوية دفعات البطاقات": card payments waiting for the bank, live, each with its settlement.
class CardSettlementsSection : public QWidget {
    Q_OBJECT
  public:
    explicit CardSettlementsSection(OperationsRepository& operations, QWidget* parent = nullptr);

    ActionList* list() const { return list_; }

  Q_SIGNALS:
    void failed(const QString& text);

  private:
    void showRows(const std::vector<LocalDocumentPayment>& payments);

    OperationsRepository& operations_;
    std::vector<LocalDocumentPayment> payments_;
    ActionList* list_;
};

}  // namespace tavro::ui
