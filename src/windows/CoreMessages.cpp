/*
 * Turns extraction outcomes, entry damage, core errors and errno values into translated sentences
 * for the windows. ErrorText puts the file and the entry in front of what ErrorKindText picks for
 * the kind, and ErrorKindText fills in SystemErrorText where the error carries a system code.
 * ExceptionText sits above them: it unwraps an exception pointer and sends core errors down that
 * path. UseCoreErrorTexts hands it to the error guard, so guarded slots show the same wording.
 */
#include "windows/CoreMessages.h"

#include "base/Error.h"
#include "text/Cp932.h"
#include "widgets/ErrorGuard.h"
#include "widgets/RawPaths.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

namespace tessaly {
namespace {

// The texts of this file, found by lupdate under this context.
class CoreMessages {
    Q_DECLARE_TR_FUNCTIONS(CoreMessages)
};

} // namespace

// The outcomes split here as they do in ExtractReport::Add: the four that return a text are the
// ones it counts as failures. A new outcome has to be placed in both switches.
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

// The archive's own finding goes before the decoder's. An entry cut off by the archive's end keeps
// that text even when the decoder also reports Damaged; the decoder's status decides only when the
// archive found nothing.
QString PictureDamageNote(const TUnAld& archive, DecodeStatus status) {
    EntryDamage damage = archive.ArchiveDamage(archive.Current());
    if (damage == EntryDamage::None && status == DecodeStatus::Damaged) {
        damage = EntryDamage::PictureCutShort;
    }
    return DamageText(damage);
}

QString SystemErrorText(int error) {
    switch (error) {
    case ENOENT:
        return CoreMessages::tr("ファイルまたはフォルダがありません");
    case EACCES:
        return CoreMessages::tr("アクセスが拒否されました");
    case EPERM:
        return CoreMessages::tr("操作が許可されていません");
    case ENOSPC:
        return CoreMessages::tr("ディスクの空き容量が足りません");
    case EDQUOT:
        return CoreMessages::tr("ディスクの使用量の制限を超えました");
    case EROFS:
        return CoreMessages::tr("読み取り専用のファイルシステムです");
    case EEXIST:
        return CoreMessages::tr("すでに存在します");
    case EISDIR:
        return CoreMessages::tr("フォルダです");
    case ENOTDIR:
        return CoreMessages::tr("パスの途中がフォルダではありません");
    case EIO:
        return CoreMessages::tr("入出力エラーが発生しました");
    // EMFILE is the limit of this process and ENFILE that of the whole system; both get the same
    // text.
    case EMFILE:
    case ENFILE:
        return CoreMessages::tr("開いているファイルが多すぎます");
    case ENAMETOOLONG:
        return CoreMessages::tr("名前が長すぎます");
    case ELOOP:
        return CoreMessages::tr("シンボリックリンクの階層が深すぎます");
    case EBUSY:
    case ETXTBSY:
        return CoreMessages::tr("使用中です");
    case EFBIG:
        return CoreMessages::tr("ファイルが大きすぎます");
    case ENOMEM:
        return CoreMessages::tr("メモリが足りません");
    default:
        break;
    }
    // strerror answers in the C locale's encoding, so its bytes are read as local 8-bit text and
    // not as UTF-8.
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

// An entry as the core labels it, "entry 3 (A.PMS)" or "entry 3", in the window's language;
// another label as it is.
QString EntryLabelText(const std::string& label) {
    // Group 1 is the number and group 2 the name. The greedy name runs to the last parenthesis, so
    // "entry 3 (A(1).PMS)" yields "A(1).PMS", and the dot option lets a name with a line break
    // match too.
    static const QRegularExpression kLabel(QStringLiteral("^entry (\\d+)(?: \\((.*)\\))?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromStdString(label);
    const QRegularExpressionMatch match = kLabel.match(text);
    if (!match.hasMatch()) {
        return text;
    }
    // The length is 0 both when the parentheses are missing and when they are empty, so either
    // label shows the number alone.
    if (match.capturedLength(2) == 0) {
        return CoreMessages::tr("%1 番目のファイル").arg(match.captured(1));
    }
    // Both values go in with one arg call, so a name that itself contains "%2" is not filled in a
    // second time.
    return CoreMessages::tr("%1 番目のファイル (%2)").arg(match.captured(1), match.captured(2));
}

} // namespace

QString ErrorKindText(const Error& error) {
    // A text with the system's reason where there is one, else the text alone.
    const auto with_system = [&error](const QString& with, const QString& without) {
        return error.SystemError() != 0 ? with.arg(SystemErrorText(error.SystemError())) : without;
    };
    switch (error.Kind()) {
    // This kind has no text of its own and falls through to the error's reason below the switch.
    case ErrorKind::Other:
        break;
    case ErrorKind::CannotOpen:
        return with_system(CoreMessages::tr("開けません: %1"),
                           CoreMessages::tr("開けません: 通常のファイルではありません"));
    case ErrorKind::CannotRead:
        return with_system(CoreMessages::tr("読み込めません: %1"),
                           CoreMessages::tr("読み込めません: 読み込み中にファイルが変わりました"));
    case ErrorKind::CannotWrite:
        return with_system(CoreMessages::tr("書き込めません: %1"),
                           CoreMessages::tr("書き込めません"));
    case ErrorKind::OutputExists:
        return CoreMessages::tr("ファイルがすでに存在するため、置き換えません");
    case ErrorKind::UnsafeName:
        return CoreMessages::tr("展開先フォルダの外を指す名前か、空の名前です");
    case ErrorKind::NotAnArchive:
        return CoreMessages::tr("対応形式の書庫ではありません");
    case ErrorKind::ArchiveDamaged:
        return CoreMessages::tr("書庫が壊れています");
    case ErrorKind::NotAPicture:
        return CoreMessages::tr("対応形式の画像ではありません");
    case ErrorKind::PictureDamaged:
        return CoreMessages::tr("画像データが壊れているか、途中で終わっています");
    case ErrorKind::PictureUnsupported:
        return CoreMessages::tr("対応していない種類の画像です");
    case ErrorKind::PictureTooLarge:
        return CoreMessages::tr("画像が大きすぎます（%1 × %2 ピクセル）")
            .arg(error.FirstNumber())
            .arg(error.SecondNumber());
    case ErrorKind::CannotConvert:
        return CoreMessages::tr("画像をこの形式に変換できません");
    case ErrorKind::TooManyColours:
        // The first number is the colour limit and the second the frame, with 0 meaning that no
        // frame is named. arg fills the lowest marker first, so 256 and 3 give frame 3 and 256
        // colours although %2 stands first in the sentence.
        if (error.SecondNumber() != 0) {
            return CoreMessages::tr("フレーム %2 の色数が、この形式に入る %1 色を超えています")
                .arg(error.FirstNumber())
                .arg(error.SecondNumber());
        }
        return CoreMessages::tr("色数が、この形式に入る %1 色を超えています")
            .arg(error.FirstNumber());
    case ErrorKind::OutputTooLarge:
        return CoreMessages::tr("ファイル形式の上限を超えるため書き込めません");
    case ErrorKind::FramesDoNotFit:
        return CoreMessages::tr(
            "保存できるフレームがないか、フレームの大きさや色数が揃っていません");
    case ErrorKind::PlugInFailed:
        return CoreMessages::tr("プラグインが正しく動作しませんでした");
    case ErrorKind::ManifestInvalid:
        return CoreMessages::tr("展開記録が正しくありません");
    }
    return QString::fromStdString(error.Reason());
}

// An empty file or entry drops out together with its separator. With both set, "entry 3 (A.PMS)"
// makes the second line start with "3 番目のファイル (A.PMS): ".
QString ErrorText(const Error& error) {
    QString text;
    if (!error.File().empty()) {
        text = PathText(RawPathOf(error.File())) + QStringLiteral("\n");
    }
    if (!error.Entry().empty()) {
        text += EntryLabelText(error.Entry()) + QStringLiteral(": ");
    }
    return text + ErrorKindText(error);
}

// The pointer must not be null, since std::rethrow_exception requires an exception to throw. The
// Error clause stands first so that a core error keeps its file and entry even if it is a
// std::exception as well.
QString ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Error& failure) {
        return ErrorText(failure);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    // The lookup uses the ErrorGuard context instead of this file's, so context and source text
    // must both match the entry there or the translation is not found.
    return QCoreApplication::translate("tessaly::ErrorGuard", "予期しないエラーが発生しました。");
}

void UseCoreErrorTexts() {
    SetExceptionText(&ExceptionText);
}

} // namespace tessaly
