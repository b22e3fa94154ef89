#pragma once

#include <QLineEdit>
#include <QTimer>

namespace tavro::ui {

// The search box of a list: a search icon at the reading start, the hint, a clear button.
// searchChanged carries the trimmed text, at once or `delayMs` after the last key:
//
//     auto* search = new SearchField(QStringLiteral("ابحث بالاسم أو الرمز..."), this);
//     connect(search, &SearchField::searchChanged, this, &Page::setQuery);
class SearchField : public QLineEdit {
    Q_OBJECT
  public:
    explicit SearchField(const QString& hint, QWidget* parent = nullptr);

    // 0 (the default) emits on every change.
    void setDelay(int delayMs);
    QString query() const { return text().trimmed(); }

  Q_SIGNALS:
    void searchChanged(const QString& query);

  private:
    void emitQuery();

    QTimer timer_;
    QString last_;
};

}  // namespace tavro::ui
