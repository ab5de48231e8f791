#pragma once

#include "archive/ArchiveReader.h"
#include "picture/DecodeStatus.h"

#include <QString>
#include <exception>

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

// A core error for a message box, in the window's language: the file on a line of its own and
// the entry, from the error's fields, then what went wrong as its kind tells it (the English
// reason only for a kind of its own, ErrorKind::Other).
QString ErrorText(const Error& error);

// What went wrong, by the error's kind and fields, without the file and the entry.
QString ErrorKindText(const Error& error);

// The system's errno in the window's language for the common ones, the C library's text for
// the others.
QString SystemErrorText(int error);

// A failure for a window: ErrorText for a core error, the message of other exceptions.
QString ExceptionText(const std::exception_ptr& error);

// Makes the error boxes of the windows' guarded slots (widgets/ErrorGuard.h) show core errors
// as ExceptionText does. Each window calls it when it is made.
void UseCoreErrorTexts();

} // namespace tessaly
