#pragma once

#include "archive/ArchiveReader.h"

#include <QString>

namespace tessaly {

// What one extraction of the main window did, entry by entry, told at its end.
class ExtractReport {
public:
    // The result of one entry, shown as `entry`.
    void Add(const ExtractResult& result, const QString& entry);
    // An entry that could not be extracted, for the reason given.
    void AddFailure(const QString& reason);

    int Written() const { return written_; }
    int Skipped() const { return skipped_; }
    int Damaged() const { return damaged_; }
    int Failed() const { return failed_; }
    const QString& FirstFailure() const { return first_failure_; }

    // The status line at the end: "展開終了" (or "展開中止" when stopped) and the number written,
    // then those skipped, damaged and failed where there are any.
    QString StatusText(bool stopped) const;
    // The message box's text when something failed: how many, and the first one's reason.
    QString FailureText() const;

private:
    int written_ = 0;
    int skipped_ = 0;
    int damaged_ = 0;
    int failed_ = 0;
    QString first_failure_;
};

} // namespace tessaly
