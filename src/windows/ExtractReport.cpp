/*
 * Counts the results of one extraction and words them for the status line and the error box. Add
 * sorts each result into written, skipped or failed and passes failures on to AddFailure, which
 * the main window also calls directly for an exception.
 */
#include "windows/ExtractReport.h"

#include "windows/CoreMessages.h"

#include <QCoreApplication>

namespace tessaly {
namespace {

// The texts of this file, found by lupdate under this context.
class ExtractSummary {
    Q_DECLARE_TR_FUNCTIONS(ExtractSummary)
};

} // namespace

void ExtractReport::Add(const ExtractResult& result, const QString& entry) {
    switch (result.outcome) {
    case ExtractOutcome::Written:
        ++written_;
        // Damaged entries stay among the written ones: three written with one cut short read "書込3
        // 破損1".
        if (result.damage != EntryDamage::None) {
            ++damaged_;
        }
        return;
    case ExtractOutcome::Skipped:
    case ExtractOutcome::Cancelled:
    case ExtractOutcome::IsTheArchive:
    case ExtractOutcome::WrittenEarlier:
        ++skipped_;
        return;
    case ExtractOutcome::Refused:
    case ExtractOutcome::NotDecodable:
    case ExtractOutcome::NoFolder:
    case ExtractOutcome::NoEntry:
        AddFailure(OutcomeReason(result.outcome, entry));
        return;
    }
}

void ExtractReport::AddFailure(const QString& reason) {
    if (failed_++ == 0) {
        first_failure_ = reason;
    }
}

QString ExtractReport::StatusText(bool stopped) const {
    QString text =
        (stopped ? ExtractSummary::tr("展開中止 書込%1") : ExtractSummary::tr("展開終了 書込%1"))
            .arg(written_);
    if (skipped_ > 0) {
        text += ExtractSummary::tr(" 省略%1").arg(skipped_);
    }
    if (damaged_ > 0) {
        text += ExtractSummary::tr(" 破損%1").arg(damaged_);
    }
    if (failed_ > 0) {
        text += ExtractSummary::tr(" 失敗%1").arg(failed_);
    }
    return text;
}

QString ExtractReport::FailureText() const {
    // The reason goes in last, so a "%1" inside a file name is not taken for a marker.
    return ExtractSummary::tr("%1 個のファイルを展開できませんでした。\n最初の失敗: %2")
        .arg(failed_)
        .arg(first_failure_);
}

} // namespace tessaly
