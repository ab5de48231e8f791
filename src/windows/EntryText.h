#pragma once

#include <QString>

class QPlainTextEdit;

namespace tessaly {

class TUnAld;

// The current entry's name as the windows show it.
QString EntryNameText(const TUnAld& archive);

// Fills the memo with the current entry's scenario text, one line a line, and shows it. What was
// decoded before an error is shown too; the error then passes on.
void ShowScenarioText(const TUnAld& archive, QPlainTextEdit& memo);

} // namespace tessaly
