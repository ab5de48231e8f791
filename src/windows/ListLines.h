#pragma once

// The lines of the main window's two lists. Both are aligned with spaces for the fixed-pitch
// font, in which a full-width character takes two columns.

#include <QString>
#include <cstdint>
#include <string>

namespace tessaly {

// Columns that the text takes in the fixed-pitch font: a character's code-page-932 byte count
// where it has a code-page-932 form, else 2 for an East Asian wide or full-width character and
// 1 for any other.
int DisplayWidth(const QString& text);

// A line of the archive file list: the name right-aligned in 13 columns (a longer name is not
// cut), then the size right-aligned in 13 with thousands separators.
QString FileViewLine(const QString& file_name, std::int64_t size);

// A line of the inner-file list, in code-page-932 bytes: a name of at most 16 columns padded to
// 16, one space and the size right-aligned in 9 with thousands separators; a longer name alone.
std::string InnerListLine(const std::string& cp932_name, std::int64_t size);

} // namespace tessaly
