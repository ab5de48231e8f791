#!/usr/bin/env python3
"""Fails when a translation file leaves a text untranslated.

    check_translations.py FILE.ts [NAME]

Every message of FILE.ts that is still in use must carry a finished, non-empty translation (each
plural form too); in a file of a language other than Japanese the translation holds no Japanese
script either (a source text copied over). A message marked type="unfinished", or one whose
translation is empty or still Japanese, is named on stderr with its context and source text, and
the exit code is 1. Messages whose texts
left the sources (type "vanished" or "obsolete") are not looked at. NAME, when given, is the
name the report uses for the file (the committed file that a fresh copy was made from)."""
import re
import sys
import xml.etree.ElementTree as ElementTree

RETIRED = {"vanished", "obsolete"}
# CJK symbols and punctuation, kana, kanji, and the full- and half-width forms.
JAPANESE = re.compile("[\u3000-\u30ff\u3400-\u9fff\uff00-\uffef]")


def text_of(element):
    """An element's whole text; lupdate writes control characters (a CR) as <byte value="xd"/>."""
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            value = child.get("value", "0")
            parts.append(chr(int(value[1:], 16) if value.startswith("x") else int(value)))
        else:
            parts.append(text_of(child))
        parts.append(child.tail or "")
    return "".join(parts)


def problems(path):
    """(context, source, reason) for every message that lacks its translation."""
    found = []
    root = ElementTree.parse(path).getroot()
    japanese_target = root.get("language", "").lower().startswith("ja")
    for context in root.iter("context"):
        context_name = context.findtext("name", default="")
        for message in context.iter("message"):
            source = text_of(message.find("source"))
            translation = message.find("translation")
            if translation is None:
                found.append((context_name, source, "has no translation"))
                continue
            kind = translation.get("type", "")
            if kind in RETIRED:
                continue
            forms = translation.findall("numerusform")
            texts = [text_of(form) for form in forms] if forms else [text_of(translation)]
            if kind == "unfinished":
                found.append((context_name, source, "is unfinished"))
            elif any(not text.strip() for text in texts):
                found.append((context_name, source, "is empty"))
            elif not japanese_target and any(JAPANESE.search(text) for text in texts):
                found.append((context_name, source, "is still Japanese"))
    return found


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path = argv[1]
    name = argv[2] if len(argv) == 3 else path
    try:
        found = problems(path)
    except (OSError, ElementTree.ParseError) as error:
        print(f"{name}: cannot read the translations: {error}", file=sys.stderr)
        return 1
    for context, source, reason in found:
        # Line breaks shown escaped keep one text on one line.
        shown = source.replace("\r", "\\r").replace("\n", "\\n")
        print(f'{name}: {context}: the translation of "{shown}" {reason}', file=sys.stderr)
    if found:
        print(f"{name}: {len(found)} text(s) without a translation; refresh the file with "
              "scripts/update_translations.sh and translate them", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
