#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavro::ui {
class ErrorText;
class ProgressRing;
}  // namespace tavro::ui

namespace tavro::app {

// The page of a start-up under way: every step with what is done, the one under way with a
// spinning ring and its seconds, and a bar of the steps done. A failure that lets the start-up
// go on (the start-up backup) stays on the page until the user goes on.
class StartupView : public QWidget {
    Q_OBJECT
  public:
    explicit StartupView(QStringList steps, QWidget* parent = nullptr);

    // The step at `index` begins; those before it are done.
    void stepStarted(int index);
    void showWarning(const QString& text);
    // The start-up failed and cannot go on: the error and a button that closes the window.
    void showFailure(const QString& text);
    // Every step is done: `continued` follows at once, or after the user's button when a
    // warning is shown.
    void finish();

    int currentStep() const { return current_; }
    bool hasWarning() const;

  Q_SIGNALS:
    void continued();

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    void showSteps();

    QStringList steps_;
    int current_ = -1;
    int seconds_ = 0;
    int secondsTimer_ = 0;
    std::vector<QLabel*> marks_;
    std::vector<QLabel*> texts_;
    std::vector<ui::ProgressRing*> rings_;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    ui::ErrorText* warning_ = nullptr;
    QPushButton* continue_ = nullptr;
};

}  // namespace tavro::app
