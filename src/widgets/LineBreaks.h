#pragma once

#include <QString>

namespace tessaly {

// Texts of messages and hints break lines with the two bytes LF CR (in that order), and hints
// sometimes with a lone CR. Each of those, and a CR LF, becomes one '\n' here.
QString NormalizeLineBreaks(const QString& text);

} // namespace tessaly
