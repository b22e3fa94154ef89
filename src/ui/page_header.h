#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tavro::ui {

// A page's title row: the title at the reading start, its actions at the other end.
class PageHeader : public QWidget {
    Q_OBJECT
  public:
    explicit PageHeader(const QString& title, QWidget* parent = nullptr);

    // Adds an action after the ones already added.
    void addAction(QWidget* action);
    QString title() const;

  private:
    QLabel* title_;
    QHBoxLayout* actions_;
};

}  // namespace tavro::ui
