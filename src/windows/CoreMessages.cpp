#include "windows/CoreMessages.h"

#include "base/Error.h"
#include "text/Cp932.h"
#include "widgets/RawPaths.h"

#include <QCoreApplication>

namespace tessaly {
namespace {

// The texts of this file, found by lupdate under this context.
class CoreMessages {
    Q_DECLARE_TR_FUNCTIONS(CoreMessages)
};

} // namespace

QString OutcomeReason(ExtractOutcome outcome, const QString& entry) {
    switch (outcome) {
    case ExtractOutcome::Written:
    case ExtractOutcome::Skipped:
    case ExtractOutcome::Cancelled:
    case ExtractOutcome::IsTheArchive:
    case ExtractOutcome::WrittenEarlier:
        break;
    case ExtractOutcome::Refused:
        return CoreMessages::tr("%1: 展開先フォルダの外を指す名前か、空の名前です").arg(entry);
    case ExtractOutcome::NotDecodable:
        return CoreMessages::tr("%1: 画像を変換できません").arg(entry);
    case ExtractOutcome::NoFolder:
        return CoreMessages::tr("%1: 展開先フォルダがありません").arg(entry);
    case ExtractOutcome::NoEntry:
        return CoreMessages::tr("%1: 書庫にありません").arg(entry);
    }
    return {};
}

QString DamageText(EntryDamage damage) {
    switch (damage) {
    case EntryDamage::None:
        break;
    case EntryDamage::PictureCutShort:
        return CoreMessages::tr("画像データが途中で終わっています（残りは黒）");
    case EntryDamage::DataCutShort:
        return CoreMessages::tr("データが書庫の終わりで切れています（残りは 0）");
    case EntryDamage::HeaderCutShort:
        return CoreMessages::tr("ヘッダーが書庫の終わりで切れています");
    }
    return {};
}

QString PictureDamageNote(const TUnAld& archive, DecodeStatus status) {
    EntryDamage damage = archive.ArchiveDamage(archive.Current());
    if (damage == EntryDamage::None && status == DecodeStatus::Damaged) {
        damage = EntryDamage::PictureCutShort;
    }
    return DamageText(damage);
}

QString ErrorText(const Error& error) {
    QString text;
    if (!error.File().empty()) {
        text = PathText(RawPathOf(error.File())) + QStringLiteral("\n");
    }
    if (!error.Entry().empty()) {
        text += QString::fromStdString(error.Entry()) + QStringLiteral(": ");
    }
    return text + QString::fromStdString(error.Reason());
}

} // namespace tessaly
