#pragma once

#include <QString>

namespace tavro::ui {

// `text` with each left-to-right run inside a right-to-left line (a path, a code, a Latin name
// with its digits and slashes) between U+2068 and U+2069, so the run keeps its own order and
// its slashes their places when the line is laid out right to left. A text without Arabic
// letters is returned as it is. For labels and painted texts that mix both directions:
//
//     label->setText(isolateLeftToRightRuns(row.description));
QString isolateLeftToRightRuns(const QString& text);

}  // namespace tavro::ui
