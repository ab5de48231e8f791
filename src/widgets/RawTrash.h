#pragma once

#include <QByteArray>

namespace tessaly {

// Moves the file or folder at the raw path (RawPaths.h) into the user's trash, as the desktop's
// trash keeps it: the item under files/ of $XDG_DATA_HOME/Trash (~/.local/share/Trash when that
// is unset) by a name of its own bytes, and an info/NAME.trashinfo file that records where it
// came from (the path's bytes, percent-encoded) and when. A name already in the trash gets
// ".2", ".3", ... True when it was moved; an item on another file system than the trash stays
// where it is (false).
bool MoveRawPathToTrash(const QByteArray& path);

} // namespace tessaly
