#pragma once

// The interface's language.
//
// The interface's source texts are Japanese; the English texts come from the translation built
// into the program as a resource, so nothing is looked for on disk. Qt's own texts (the buttons
// of message boxes and file dialogs) follow the language chosen: Japanese ones from Qt's
// qtbase_ja translation, English ones as Qt has them.

#include <QString>
#include <string>

namespace tessaly {

enum class Language { Japanese, English };

// The environment variables that name the user's language, in the order gettext reads them.
struct LocaleVariables {
    QString language;    // LANGUAGE: a list of languages by preference, separated by ':'
    QString lc_all;      // LC_ALL
    QString lc_messages; // LC_MESSAGES
    QString lang;        // LANG

    static LocaleVariables FromEnvironment();
};

// The language of the user's locale. The first entry of LANGUAGE that names Japanese or English
// decides; failing that, the first of LC_ALL, LC_MESSAGES and LANG that is set: Japanese when it
// names Japanese ("ja", "ja_JP.UTF-8"), English for anything else, "C" and "POSIX" included.
// With nothing set at all the language is English.
Language LanguageFromLocale(const LocaleVariables& locale);

// The language to use: the setting (the "Language" key: "ja" or "en") when it is one of those,
// otherwise the locale's.
Language ChooseLanguage(const std::string& setting, const LocaleVariables& locale);
// The same from the program's settings and the process's environment.
Language ChooseLanguage();

// Makes `language` the language of every text translated from now on (windows made later, and
// the retranslation of those that exist): removes what an earlier call installed and installs
// the language's translations into the running application. False when one of them could not
// be loaded (Qt's Japanese texts are not installed); the texts that do load stay installed.
bool UseLanguage(Language language);

} // namespace tessaly
