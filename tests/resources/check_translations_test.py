#!/usr/bin/env python3
"""resources/translations/check_translations.py passes a finished translation file and fails,
naming the text, on any message left unfinished or empty; run after lupdate over the sources, as
the build runs it, it also fails on a text that the committed file does not know yet.

    check_translations_test.py CHECK_SCRIPT LUPDATE"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None
LUPDATE = None

HEAD = '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n' \
       '<TS version="2.1" language="en" sourcelanguage="ja">\n'


def ts_file(*contexts):
    """A translation file: contexts of (name, [message XML, ...])."""
    body = "".join(f"<context>\n    <name>{name}</name>\n{''.join(messages)}</context>\n"
                   for name, messages in contexts)
    return HEAD + body + "</TS>\n"


def message(source, translation):
    return f"    <message>\n        <source>{source}</source>\n        {translation}\n    </message>\n"


DONE = message("展開終了", "<translation>Extraction finished</translation>")


class CheckTranslationsTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory(prefix="tessaly-ts-")

    def tearDown(self):
        self.work.cleanup()

    def check(self, text, name="tessaly_en.ts"):
        path = os.path.join(self.work.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return subprocess.run([sys.executable, CHECK, path], capture_output=True, text=True,
                              timeout=60)

    def test_cases(self):
        # name, file text, passes, texts the report must name
        cases = [
            ("finished", ts_file(("tessaly::TMainForm", [DONE])), True, []),
            ("numerus finished", ts_file(("tessaly::TMainForm", [
                '    <message numerus="yes">\n        <source>%n個</source>\n        <translation>'
                '<numerusform>%n file</numerusform><numerusform>%n files</numerusform>'
                '</translation>\n    </message>\n'])), True, []),
            ("a CR in the source", ts_file(("tessaly::TMainForm", [
                message('%1\n<byte value="xd"/>は存在しません', "<translation>%1\ndoes not exist."
                        "</translation>")])), True, []),
            ("texts that left the sources", ts_file(("tessaly::TMainForm", [
                DONE, message("古い", '<translation type="vanished"></translation>'),
                message("旧い", '<translation type="obsolete">Old</translation>')])), True, []),
            ("unfinished", ts_file(("tessaly::TMainForm", [
                DONE, message("展 開", '<translation type="unfinished"></translation>')])),
             False, ["tessaly::TMainForm", '"展 開"', "unfinished"]),
            ("unfinished though filled in", ts_file(("tessaly::TViewerForm", [
                message("終 了", '<translation type="unfinished">Close</translation>')])),
             False, ["tessaly::TViewerForm", '"終 了"']),
            ("empty", ts_file(("tessaly::TMainForm", [message("表 示", "<translation></translation>")])),
             False, ['"表 示"', "empty"]),
            ("blank", ts_file(("tessaly::TMainForm", [message("表 示", "<translation>  </translation>")])),
             False, ['"表 示"', "empty"]),
            ("no translation element", ts_file(("tessaly::TMainForm", [
                "    <message>\n        <source>変 更</source>\n    </message>\n"])),
             False, ['"変 更"']),
            ("one plural form empty", ts_file(("tessaly::TMainForm", [
                '    <message numerus="yes">\n        <source>%n個</source>\n        <translation>'
                '<numerusform>%n file</numerusform><numerusform></numerusform>'
                '</translation>\n    </message>\n'])), False, ['"%n個"', "empty"]),
            ("CR named in the report", ts_file(("tessaly::TMainForm", [
                message('一行目\n<byte value="xd"/>二行目', '<translation type="unfinished"/>')])),
             False, ['"一行目\\n\\r二行目"']),
            ("second context", ts_file(("tessaly::TMainForm", [DONE]), ("tessaly::TAboutBox", [
                message("部品...", '<translation type="unfinished"></translation>')])),
             False, ["tessaly::TAboutBox", '"部品..."']),
            ("still Japanese", ts_file(("tessaly::TMainForm", [
                message("展 開", "<translation>展開 (Extract)</translation>")])),
             False, ['"展 開"', "still Japanese"]),
            ("a half-width kana plural form", ts_file(("tessaly::TMainForm", [
                '    <message numerus="yes">\n        <source>%nﾌｧｲﾙ</source>\n        <translation>'
                '<numerusform>%n file</numerusform><numerusform>%n ﾌｧｲﾙ</numerusform>'
                '</translation>\n    </message>\n'])), False, ['"%nﾌｧｲﾙ"', "still Japanese"]),
            ("no XML", "not a translation file", False, ["cannot read"]),
        ]
        for name, text, passes, named in cases:
            with self.subTest(name):
                result = self.check(text)
                self.assertEqual(result.returncode == 0, passes, result.stderr)
                for part in named:
                    self.assertIn(part, result.stderr)
                if passes:
                    self.assertEqual(result.stderr, "")

    def test_a_japanese_file_may_hold_japanese(self):
        text = ts_file(("tessaly::TMainForm", [message("Extract", "<translation>展 開</translation>")]))
        result = self.check(text.replace('language="en"', 'language="ja_JP"'), "tessaly_ja.ts")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_new_text_in_the_sources_fails_after_lupdate(self):
        """The build's way: a fresh copy brought up to date with the sources, then checked."""
        sources = os.path.join(self.work.name, "src")
        os.mkdir(sources)
        with open(os.path.join(sources, "Form.cpp"), "w", encoding="utf-8") as f:
            f.write('#include <QCoreApplication>\n'
                    'QString A() { return QCoreApplication::translate("Form", "展開終了"); }\n'
                    'QString B() { return QCoreApplication::translate("Form", "新しい文"); }\n')
        ts = os.path.join(self.work.name, "tessaly_en.ts")
        with open(ts, "w", encoding="utf-8") as f:
            f.write(ts_file(("Form", [DONE])))
        update = subprocess.run([LUPDATE, "-silent", "-locations", "none", "-no-obsolete",
                                 "-source-language", "ja", sources, "-ts", ts],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(update.returncode, 0, update.stderr)
        result = subprocess.run([sys.executable, CHECK, ts], capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('"新しい文"', result.stderr)
        self.assertNotIn('"展開終了"', result.stderr)


if __name__ == "__main__":
    CHECK, LUPDATE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
