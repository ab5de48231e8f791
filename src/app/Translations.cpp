/*
 * Picks the interface language and installs its translator. The choice goes from the setting to
 * the locale variables, and UseLanguage then swaps the installed translators for those of the
 * chosen language. The list of installed translators is shared state that lets a later call remove
 * what an earlier one added.
 */
#include "app/Translations.h"

#include "settings/Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTranslator>
#include <memory>

// Kept outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void InitTranslationResources() {
    Q_INIT_RESOURCE(tessaly_translations);
}

namespace tessaly {
namespace {

// Where the build puts the program's own translations among the resources.
const char kTranslationFolder[] = ":/tessaly/translations";

// True when a locale name ("ja", "ja_JP.UTF-8", "en_GB@euro") is of the language `code`.
bool NamesLanguage(const QString& locale_name, const char* code) {
    const QString name = locale_name.trimmed().toLower();
    const QString prefix = QString::fromLatin1(code);
    if (!name.startsWith(prefix)) {
        return false;
    }
    if (name.size() == prefix.size()) {
        return true;
    }
    // The code must be followed by a separator: "ja_JP" names "ja", while a longer code that
    // merely begins with the same letters does not.
    const QChar next = name.at(prefix.size());
    return next == u'_' || next == u'-' || next == u'.' || next == u'@';
}

// Translators installed by UseLanguage, owned by the application object.
QList<QPointer<QTranslator>>& InstalledTranslators() {
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

// Loads before installing, so a failed load leaves the application and the list untouched.
// Ownership passes to the application object, hence the release at the end.
bool Install(const QString& name, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, folder)) {
        return false;
    }
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator.get());
    InstalledTranslators().append(translator.release());
    return true;
}

} // namespace

LocaleVariables LocaleVariables::FromEnvironment() {
    return {qEnvironmentVariable("LANGUAGE"), qEnvironmentVariable("LC_ALL"),
            qEnvironmentVariable("LC_MESSAGES"), qEnvironmentVariable("LANG")};
}

Language LanguageFromLocale(const LocaleVariables& locale) {
    // Entries for other languages are skipped: "fr:en_GB" gives English, and "fr" alone falls
    // through to the variables below.
    for (const QString& entry : locale.language.split(u':', Qt::SkipEmptyParts)) {
        if (NamesLanguage(entry, "ja")) {
            return Language::Japanese;
        }
        if (NamesLanguage(entry, "en")) {
            return Language::English;
        }
    }
    // The first variable that is not blank settles it, so LC_ALL "C" gives English even when LANG
    // is "ja_JP.UTF-8".
    for (const QString* variable : {&locale.lc_all, &locale.lc_messages, &locale.lang}) {
        if (!variable->trimmed().isEmpty()) {
            return NamesLanguage(*variable, "ja") ? Language::Japanese : Language::English;
        }
    }
    return Language::English;
}

Language ChooseLanguage(const std::string& setting, const LocaleVariables& locale) {
    if (setting == "ja") {
        return Language::Japanese;
    }
    if (setting == "en") {
        return Language::English;
    }
    return LanguageFromLocale(locale);
}

Language ChooseLanguage() {
    return ChooseLanguage(LoadLanguageSetting(), LocaleVariables::FromEnvironment());
}

bool UseLanguage(Language language) {
    InitTranslationResources();
    for (const QPointer<QTranslator>& translator : InstalledTranslators()) {
        // The QPointer is null once its translator has been destroyed, for instance together with
        // the application object.
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            translator->deleteLater();
        }
    }
    InstalledTranslators().clear();
    switch (language) {
    case Language::Japanese:
        // The program's texts are Japanese already; only Qt's own need translating.
        return Install(QStringLiteral("qtbase_ja"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    case Language::English:
        return Install(QStringLiteral("tessaly_en"), QString::fromLatin1(kTranslationFolder));
    }
    return false;
}

} // namespace tessaly
