#pragma once

#include "archive/ArchiveReader.h"
#include "picture/DecodeStatus.h"

#include <QString>

namespace tessaly {

class Error;

// What the core reports, in the window's language: the one place where its kinds of outcome,
// damage and error become texts of the interface.

// Why an entry named `entry` (as shown) was not written; empty for the outcomes that wrote it
// or skipped it by the user's answer.
QString OutcomeReason(ExtractOutcome outcome, const QString& entry);

// What is wrong with an entry that was written or shown all the same; empty for None.
QString DamageText(EntryDamage damage);

// The status line's note for a picture shown from the current entry: its damage, if any, as the
// decoder and the archive's end tell it; empty when the picture is whole.
QString PictureDamageNote(const TUnAld& archive, DecodeStatus status);

// A core error for a message box: the file and the entry from the error's fields, then its
// reason.
QString ErrorText(const Error& error);

} // namespace tessaly
