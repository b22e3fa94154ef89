#pragma once

#include "features/operations/stock/cash_shift_service.h"
#include "ui/form_dialog.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace tavro::back_office {

// "فتح وردية جديدة": the cashier's name and the opening cash.
class OpenShiftDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    explicit OpenShiftDialog(CashShiftService& cash, QWidget* parent = nullptr);

  protected:
    void save() override;

  private:
    CashShiftService& cash_;
    QLineEdit* cashier_;
    QLineEdit* opening_;
};

// "إغلاق ومطابقة الوردية": the counted cash and the notes.
class CloseShiftDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    explicit CloseShiftDialog(CashShiftService& cash, QWidget* parent = nullptr);

  protected:
    void save() override;

  private:
    CashShiftService& cash_;
    QLineEdit* counted_;
    QPlainTextEdit* notes_;
};

// "حركة صندوق يدوية": a deposit or a withdrawal with its reason.
class CashMovementDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    explicit CashMovementDialog(CashShiftService& cash, QWidget* parent = nullptr);

  protected:
    void save() override;

  private:
    CashShiftService& cash_;
    QComboBox* kind_;
    QLineEdit* amount_;
    QPlainTextEdit* reason_;
};

// "تقرير الوردية — POS01": seven figures and the movements, read when it opens.
class ShiftReportDialog : public QDialog {
    Q_OBJECT
  public:
    ShiftReportDialog(CashShiftService& cash, const CashShiftSummary& summary,
                      QWidget* parent = nullptr);
};

}  // namespace tavro::back_office
