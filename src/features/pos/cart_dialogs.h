#pragma once

#include "core/database/app_database.h"
#include "features/pos/cart.h"
#include "ui/form_dialog.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;

namespace tavro::pos {

// "تعديل <name>": quantity, unit price, line discount and note. Without the right to discount
// the price and the discount are shown but cannot be changed. "حفظ" does nothing while the
// quantity is 0 or less or the price below 0; otherwise edited() holds the new line.
class LineEditorDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    LineEditorDialog(const CartLine& line, bool mayDiscount, QWidget* parent = nullptr);

    const std::optional<CartLine>& edited() const { return edited_; }

  protected:
    void save() override;

  private:
    CartLine line_;
    bool mayDiscount_;
    QLineEdit* quantity_;
    QLineEdit* price_;
    QLineEdit* discount_;
    QLineEdit* note_;
    std::optional<CartLine> edited_;
};

// "تعليق السلة": the cart's name or number, prefilled; label() is the text as typed.
class SuspendDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    SuspendDialog(const QString& defaultLabel, QWidget* parent = nullptr);
    QString label() const;

  protected:
    void save() override { accept(); }

  private:
    QLineEdit* label_;
};

// "السلال المعلقة": the parked carts, newest first, each with its label and the time it was
// parked; a tap on one picks it and closes the list.
class SuspendedCartsDialog : public QDialog {
    Q_OBJECT
  public:
    // The time an entry's cart was parked, as its second line shows it.
    static constexpr int kParkedAtRole = Qt::UserRole + 1;

    SuspendedCartsDialog(const std::vector<LocalSuspendedSale>& carts, QWidget* parent = nullptr);

    const std::optional<LocalSuspendedSale>& picked() const { return picked_; }
    QListWidget* list() const { return list_; }

  private:
    std::vector<LocalSuspendedSale> carts_;
    QListWidget* list_ = nullptr;
    std::optional<LocalSuspendedSale> picked_;
};

}  // namespace tavro::pos
