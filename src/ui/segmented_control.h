#pragma once

#include <QFrame>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;

namespace tavro::ui {

// A row of joined choices of which exactly one is selected, in the chip colours.
class SegmentedControl : public QFrame {
    Q_OBJECT
  public:
    SegmentedControl(const QStringList& labels, int selected, QWidget* parent = nullptr);

    int selected() const;
    void setSelected(int index);
    // The button of one segment, for an icon or a tooltip.
    QAbstractButton* segment(int index) const;

  Q_SIGNALS:
    // Only when the user picks a segment that was not selected.
    void chosen(int index);

  private:
    QButtonGroup* group_;
    int selected_ = -1;
};

}  // namespace tavro::ui
