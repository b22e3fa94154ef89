#pragma once

#include <QFrame>

namespace tavro::ui {

// The rounded, lightly raised surface that groups a screen's content.
class Card : public QFrame {
    Q_OBJECT
  public:
    explicit Card(QWidget* parent = nullptr);
};

// A thin horizontal line in the divider colour.
class Divider : public QFrame {
    Q_OBJECT
  public:
    explicit Divider(QWidget* parent = nullptr);
};

}  // namespace tavro::ui
