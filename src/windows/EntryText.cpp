/*
 * Turns the current entry's code-page-932 name and scenario lines into Qt text for the windows.
 */
#include "windows/EntryText.h"

#include "archive/ArchiveReader.h"
#include "base/ScopeGuard.h"
#include "text/Cp932.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <string>
#include <vector>

namespace tessaly {

QString EntryNameText(const TUnAld& archive) {
    return QString::fromStdString(Cp932ToUtf8(archive.EntryName()));
}

void ShowScenarioText(const TUnAld& archive, QPlainTextEdit& memo) {
    // Declared before the guard, so the lines still exist when the guard's destructor converts
    // them, on a normal return or during an exception.
    std::vector<std::string> lines;
    memo.clear();
    // The memo shows what was read, also when reading fails.
    const ScopeGuard show([&memo, &lines] {
        QStringList text;
        for (const std::string& line : lines)
            text << QString::fromStdString(Cp932ToUtf8(line));
        memo.setPlainText(text.join(u'\n'));
        memo.show();
    });
    archive.LoadScenarioText(lines);
}

} // namespace tessaly
