#!/usr/bin/env bash
# Refreshes the translation files in resources/translations/ from the sources: every text of the
# Qt folders (tr(), QCoreApplication::translate, QT_TRANSLATE_NOOP and the .ui forms) gets an
# entry, new ones marked unfinished for a translator, texts that left the sources dropped.
# Translations already made are kept. The build fails until every entry is translated.
#
#     scripts/update_translations.sh        (or: cmake --build build --target update_translations)
#
# LUPDATE names the lupdate program when it is not Qt 6's in /usr/lib/qt6/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
for ts in resources/translations/tessaly_*.ts; do
  "$lupdate" -silent -locations none -no-obsolete -source-language ja -I src \
    src/widgets src/settings src/sound src/windows src/app -ts "$ts"
done
