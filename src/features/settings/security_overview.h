#pragma once

#include "core/async.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace tavro {
class OperationsRepository;
}

namespace tavro::ui {

class DatabaseJobGate;

// The row of indicators near the top of the settings page: the database's integrity, the last
// backup, the number of backups and the protection policy with its refresh button. Loads once
// when built and again on each refresh; a refresh keeps the shown values until it ends.
class SecurityOverview : public QWidget {
    Q_OBJECT
  public:
    SecurityOverview(OperationsRepository& operations, DatabaseJobGate& gate,
                     QWidget* parent = nullptr);

    // "dd/MM/yyyy  HH:mm" (two blanks) in local time.
    static QString date(int64_t micros);

    void reload();
    // The value texts of the first three cards, for tests.
    QString integrityText() const;
    QString lastBackupText() const;
    QString backupCountText() const;

  private:
    struct Indicator {
        QLabel* disc;
        QLabel* value;
    };
    Indicator addIndicator(char16_t glyph, const QString& title, const QString& name);
    void setIndicator(const Indicator& indicator, const QString& value, const QColor& color);
    void showMissing();

    OperationsRepository& operations_;
    DatabaseJobGate& gate_;
    LatestRequest load_;
    Indicator integrity_;
    Indicator lastBackup_;
    Indicator count_;
};

}  // namespace tavro::ui
