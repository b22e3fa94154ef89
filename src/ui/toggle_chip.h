#pragma once

#include <QPushButton>

namespace tavro::ui {

// A filter that is on or off, shown as a chip with a check mark while on ("إخفاء الأرصدة
// الصفرية"). Use the toggled signal:
//
//     auto* chip = new ToggleChip(QStringLiteral("حسابات الحركة فقط"),
//     QStringLiteral("postingOnly"), bar); connect(chip, &ToggleChip::toggled, this,
//     &Page::setPostingOnly);
class ToggleChip : public QPushButton {
    Q_OBJECT
  public:
    ToggleChip(const QString& text, const QString& name, QWidget* parent = nullptr);

  private:
    void showState(bool on);
};

}  // namespace tavro::ui
