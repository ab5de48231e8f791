#include "settings/Settings.h"

#include "archive/ArchiveReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QString>
#include <filesystem>
#include <system_error>

namespace tessaly {

std::unique_ptr<TUnAld> Archive;
std::string ProgramDir;
TRegSetUpInfo SetUpInfo;
TRegPluginInfo PluginInfo;

namespace {

QSettings ProgramSettings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ondrik"),
                     QStringLiteral("Tessaly"));
}

std::string ToStdString(const QString& text) {
    return text.toUtf8().toStdString();
}

// A stored value as text. An unquoted value with commas in it (a hand-edited file) reads as
// a list in INI files: it is joined again, since a folder name may hold commas.
QString ValueText(QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(u',');
    }
    return value.toString();
}

std::int32_t ReadInteger(QSettings& settings, const QString& key, std::int32_t fallback) {
    bool ok = false;
    const int value = ValueText(settings, key).toInt(&ok, 10);
    return ok ? value : fallback;
}

// Folder settings hold the folder's own bytes, which need not be UTF-8 (a name copied from an
// old disc). The text key keeps a readable form, the one an older program reads and writes; the
// bytes go percent-encoded into a key of their own beside it, and count only while the text key
// still holds the text they were stored with (an older program may have written another folder
// there since).
QString RawKey(const QString& key) {
    return key + QStringLiteral("Bytes");
}

QString TextOfBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes);
}

bool IsUtf8(const std::string& bytes) {
    return TextOfBytes(bytes).toUtf8().toStdString() == bytes;
}

std::string ReadFolder(QSettings& settings, const QString& key, const QString& fallback) {
    const QString text = ValueText(settings, key);
    const QByteArray encoded = ValueText(settings, RawKey(key)).toLatin1();
    if (!text.isEmpty() && !encoded.isEmpty()) {
        const std::string bytes = QByteArray::fromPercentEncoding(encoded).toStdString();
        if (TextOfBytes(bytes) == text) {
            return bytes;
        }
    }
    return ToStdString(text.isEmpty() ? fallback : text);
}

void WriteFolder(QSettings& settings, const QString& key, const std::string& bytes) {
    settings.setValue(key, TextOfBytes(bytes));
    if (IsUtf8(bytes)) {
        settings.remove(RawKey(key));
    } else {
        settings.setValue(
            RawKey(key), QString::fromLatin1(QByteArray::fromStdString(bytes).toPercentEncoding()));
    }
}

bool IsExistingDirectory(const std::string& path) {
    std::error_code error;
    // The bytes as they are: the file system's names need not be UTF-8.
    return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), error);
}

bool IsExistingFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), error);
}

// Where an installed program's plug-ins live, relative to the program's folder: the install
// puts the programs into bin/ and the plug-ins into lib/tessaly/plugins/.
constexpr char kInstalledPluginFolder[] = "../lib/tessaly/plugins/";

// The first place where the plug-in file exists, or empty.
std::string FindPlugin(const std::string& susie_folder, const char* name) {
    // An unset ProgramDir would make these names relative to the working folder: not a
    // place to load code from.
    if (!ProgramDir.empty()) {
        const std::string beside_program = ProgramDir + name;
        if (IsExistingFile(beside_program)) {
            return beside_program;
        }
        const std::string installed =
            std::filesystem::u8path(ProgramDir + kInstalledPluginFolder + name)
                .lexically_normal()
                .string();
        if (IsExistingFile(installed)) {
            return installed;
        }
    }
    // Joined by hand: with no Susie folder this is "/name", never a name relative to the
    // working folder.
    const std::string in_susie_folder = susie_folder + "/" + name;
    if (IsExistingFile(in_susie_folder)) {
        return in_susie_folder;
    }
    return {};
}

} // namespace

std::string ProgramFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return ToStdString(folder);
}

void LoadSetUpInfo(TRegSetUpInfo& info) {
    QSettings settings = ProgramSettings();
    settings.beginGroup(QStringLiteral("Setup"));
    info.InputFolder = ReadFolder(settings, QStringLiteral("InputFolder"), QString());
    info.OutputFolder = ReadFolder(settings, QStringLiteral("OutputFolder"), QDir::homePath());
}

void SaveSetUpInfo(const TRegSetUpInfo& info) {
    QSettings settings = ProgramSettings();
    settings.beginGroup(QStringLiteral("Setup"));
    if (IsExistingDirectory(info.InputFolder)) {
        WriteFolder(settings, QStringLiteral("InputFolder"), info.InputFolder);
    }
    if (IsExistingDirectory(info.OutputFolder)) {
        WriteFolder(settings, QStringLiteral("OutputFolder"), info.OutputFolder);
    }
    settings.endGroup();
    settings.sync();
}

std::string LoadLanguageSetting() {
    QSettings settings = ProgramSettings();
    settings.beginGroup(QStringLiteral("Setup"));
    return ToStdString(ValueText(settings, QStringLiteral("Language")).trimmed().toLower());
}

void LoadAnimationInfo(TRegAnimationInfo& info) {
    const TRegAnimationInfo defaults;
    QSettings settings = ProgramSettings();
    settings.beginGroup(QStringLiteral("Animation"));
    info.Width = ReadInteger(settings, QStringLiteral("Width"), defaults.Width);
    info.Height = ReadInteger(settings, QStringLiteral("Height"), defaults.Height);
    info.FrameRate = ReadInteger(settings, QStringLiteral("FrameRate"), defaults.FrameRate);
}

void SaveAnimationInfo(const TRegAnimationInfo& info) {
    QSettings settings = ProgramSettings();
    settings.beginGroup(QStringLiteral("Animation"));
    settings.setValue(QStringLiteral("Width"), QString::number(info.Width));
    settings.setValue(QStringLiteral("Height"), QString::number(info.Height));
    settings.setValue(QStringLiteral("FrameRate"), QString::number(info.FrameRate));
    settings.endGroup();
    settings.sync();
}

void LoadPluginInfo(TRegPluginInfo& info) {
    QSettings susie(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brannock"),
                    QStringLiteral("Susie"));
    susie.beginGroup(QStringLiteral("Plug-in"));
    const std::string susie_folder = ToStdString(ValueText(susie, QStringLiteral("Path")));
    info.PmsPlugin = FindPlugin(susie_folder, kPmsPluginName);
    info.VspPlugin = FindPlugin(susie_folder, kVspPluginName);
    info.QntPlugin = FindPlugin(susie_folder, kQntPluginName);
}

} // namespace tessaly
