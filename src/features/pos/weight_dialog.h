#pragma once

#include "ui/form_dialog.h"

#include <cstdint>
#include <optional>

class QLineEdit;

namespace tavro::pos {

// "وزن " and the product's name: one field of kilograms, prefilled "1.000". "إضافة الوزن" or
// Enter closes it only with a weight of at least one thousandth, typed with "." as the point
// (a comma is not read); otherwise it stays open without a message.
class WeightDialog : public ui::FormDialog {
    Q_OBJECT
  public:
    explicit WeightDialog(const QString& productName, QWidget* parent = nullptr);

    // The accepted weight in thousandths.
    std::optional<int64_t> weightMilli() const { return weight_; }
    QLineEdit* field() const { return field_; }

    // The thousandths a typed weight gives, or none when the dialog refuses it.
    static std::optional<int64_t> readWeight(const QString& text);

  protected:
    void save() override;
    void showEvent(QShowEvent* event) override;

  private:
    QLineEdit* field_;
    std::optional<int64_t> weight_;
};

}  // namespace tavro::pos
