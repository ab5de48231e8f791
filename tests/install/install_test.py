#!/usr/bin/env python3
"""The installed program: installs the build with `cmake --install --prefix /usr` into a
temporary DESTDIR once, then checks what landed there with the desktop's own tools
(desktop-file-validate, xmllint, update-mime-database and Qt's MIME database, man, bash,
ffprobe) and runs the installed programs against the installed plug-ins.

Without --window-probe (a build without the window program) the window's files are not
installed, and only the command-line side is checked."""
import argparse
import configparser
import hashlib
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

ARGS = None
PREFIX = "/usr"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
# The MIME types of the two archive kinds and the extension of each.
MIME_TYPES = {"application/x-tessaly-ald": "ald", "application/x-tessaly-dat": "dat"}
MIME_NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=90, **kwargs)


def output_of(result):
    return f"exit {result.returncode}\nstdout:\n{result.stdout}\nstderr:\n{result.stderr}"


def sha256_file(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def decoded_rgba(path, size=None):
    """The picture's pixels as ffmpeg decodes them: R, G, B, A bytes, rows top-down."""
    scale = ["-width", str(size), "-height", str(size)] if size else []
    result = subprocess.run(["ffmpeg", "-v", "error", *scale, "-i", path, "-f", "rawvideo",
                             "-pix_fmt", "rgba", "-"], capture_output=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"ffmpeg cannot decode {path}: {result.stderr.decode()}")
    return result.stdout


def cli_interface(cli):
    """The subcommands of tessaly-cli and, per subcommand, its options (each name, as in "-o"
    and "--output") with the values an option takes when its help lists them, from --help."""
    top = run([cli, "--help"])
    assert top.returncode == 0, output_of(top)
    commands = re.findall(r"^  ([a-z]+)\s", top.stdout.split("Subcommands:", 1)[1], re.M)
    interface = {}
    for command in commands:
        result = run([cli, command, "--help"])
        assert result.returncode == 0, output_of(result)
        options = {}
        for line in result.stdout.split("Options:", 1)[1].splitlines():
            found = re.match(r"^  (-\S+)(?:\s+[A-Z]+:\{([^}]*)\})?", line)
            if found:
                choices = set(found.group(2).split(",")) if found.group(2) else None
                for name in found.group(1).split(","):
                    options[name] = choices
        interface[command] = options
    return interface


def cli_program_options(cli):
    """The options of tessaly-cli itself (before any subcommand), from --help."""
    top = run([cli, "--help"])
    assert top.returncode == 0, output_of(top)
    section = top.stdout.split("Options:", 1)[1].split("Subcommands:", 1)[0]
    options = set()
    for found in re.finditer(r"^  (-\S+)", section, re.M):
        options.update(found.group(1).split(","))
    return options


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="tessaly-install-")
        stage = os.path.realpath(os.path.join(cls.work.name, "stage"))
        result = run([ARGS.cmake, "--install", ARGS.build, "--prefix", PREFIX],
                     env=dict(os.environ, DESTDIR=stage))
        if result.returncode != 0:
            raise AssertionError("cmake --install failed\n" + output_of(result))
        cls.root = stage + PREFIX
        cls.gui = ARGS.window_probe is not None
        cls.cli = cls.path("bin/tessaly-cli")
        cls.plugin_folder = cls.path("lib/tessaly/plugins")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    @classmethod
    def path(cls, relative):
        return os.path.join(cls.root, relative)

    def scratch(self, name):
        folder = os.path.join(self.work.name, name)
        os.makedirs(folder)
        return folder

    def need_window(self):
        if not self.gui:
            self.skipTest("this build has no window program")

    def plugins_moved_away(self):
        """While it lives, the installed plug-in folder is elsewhere."""
        test = self

        class Away:
            def __enter__(self):
                os.rename(test.plugin_folder, test.plugin_folder + ".away")

            def __exit__(self, *exc):
                os.rename(test.plugin_folder + ".away", test.plugin_folder)

        return Away()

    # -- the layout --------------------------------------------------------------------------

    def test_every_file_lands_in_its_place(self):
        programs = ["bin/tessaly-cli"] + (["bin/tessaly"] if self.gui else [])
        files = [f"lib/tessaly/plugins/{p}.spi" for p in ARGS.plugins] + [
            "share/man/man1/tessaly-cli.1",
            "share/bash-completion/completions/tessaly-cli",
            "share/doc/tessaly/LICENSE",
        ]
        if self.gui:
            files += ["share/applications/tessaly.desktop", "share/mime/packages/tessaly.xml",
                      "share/man/man1/tessaly.1", "share/icons/hicolor/scalable/apps/tessaly.svg"]
            files += [f"share/icons/hicolor/{s}x{s}/apps/tessaly.png" for s in ICON_SIZES]
        for relative in programs + files:
            with self.subTest(relative):
                self.assertTrue(os.path.isfile(self.path(relative)), relative)
        for relative in programs:
            with self.subTest(relative):
                self.assertTrue(os.access(self.path(relative), os.X_OK), relative)
        # Nothing else among the programs and libraries: no test program, build tool or test
        # plug-in, and no plug-in beside the programs.
        self.assertEqual(sorted(os.listdir(self.path("bin"))),
                         sorted(os.path.basename(p) for p in programs))
        self.assertEqual(sorted(os.listdir(self.path("lib"))), ["tessaly"])
        self.assertEqual(sorted(os.listdir(self.path("lib/tessaly"))), ["plugins"])
        self.assertEqual(sorted(os.listdir(self.plugin_folder)),
                         sorted(f"{p}.spi" for p in ARGS.plugins))
        with open(os.path.join(ARGS.source, "LICENSE"), "rb") as source, \
                open(self.path("share/doc/tessaly/LICENSE"), "rb") as installed:
            self.assertEqual(installed.read(), source.read())

    # -- the desktop entry, icons and MIME types ---------------------------------------------

    def test_desktop_entry_is_valid_and_opens_both_archive_kinds(self):
        self.need_window()
        entry_file = self.path("share/applications/tessaly.desktop")
        result = run(["desktop-file-validate", entry_file])
        self.assertEqual(result.returncode, 0, output_of(result))
        self.assertEqual(result.stdout + result.stderr, "", "desktop-file-validate complained")

        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str
        parser.read(entry_file, encoding="utf-8")
        entry = parser["Desktop Entry"]
        for key, want in [("Type", "Application"), ("Name", "Tessaly"),
                          ("Exec", "tessaly %f"), ("Icon", "tessaly"), ("Terminal", "false")]:
            with self.subTest(key):
                self.assertEqual(entry.get(key), want)
        self.assertEqual(set(filter(None, entry["MimeType"].split(";"))), set(MIME_TYPES))
        self.assertLessEqual({"Utility", "Archiving"}, set(entry["Categories"].split(";")))
        for key in ("GenericName", "Comment"):
            with self.subTest(key):
                self.assertTrue(entry.get(key, "").strip(), f"{key} is missing")
                self.assertTrue(entry[key].isascii(), f"{key} is not the English text")
        # What the entry starts and shows is installed.
        self.assertTrue(os.access(self.path("bin/" + entry["Exec"].split()[0]), os.X_OK))
        self.assertTrue(os.path.isfile(
            self.path(f"share/icons/hicolor/48x48/apps/{entry['Icon']}.png")))

    def test_each_icon_is_a_png_of_its_size_and_the_svg_renders(self):
        self.need_window()
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.path(f"share/icons/hicolor/{size}x{size}/apps/tessaly.png")
                with open(icon, "rb") as f:
                    head = f.read(33)
                self.assertEqual(head[:8], PNG_SIGNATURE)
                self.assertEqual(head[12:16], b"IHDR")
                self.assertEqual(struct.unpack(">II", head[16:24]), (size, size))
                probe = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=codec_name,width,height", "-of", "json", icon])
                self.assertEqual(probe.returncode, 0, output_of(probe))
                stream = json.loads(probe.stdout)["streams"][0]
                self.assertEqual((stream["codec_name"], stream["width"], stream["height"]),
                                 ("png", size, size))
                self.assertEqual(len(decoded_rgba(icon)), size * size * 4)
        svg = self.path("share/icons/hicolor/scalable/apps/tessaly.svg")
        lint = run(["xmllint", "--noout", svg])
        self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))
        root = ET.parse(svg).getroot()
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertTrue(root.get("viewBox"))
        rgba = decoded_rgba(svg, 48)
        self.assertEqual(len(rgba), 48 * 48 * 4)
        self.assertTrue(any(rgba[3::4]), "the scalable icon renders as nothing")

    def test_mime_types_are_valid_and_match_names_in_any_case(self):
        self.need_window()
        package = self.path("share/mime/packages/tessaly.xml")
        lint = run(["xmllint", "--noout", package])
        self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""))

        types = {t.get("type"): t for t in ET.parse(package).getroot().iter(MIME_NS + "mime-type")}
        self.assertEqual(set(types), set(MIME_TYPES))
        for name, extension in MIME_TYPES.items():
            with self.subTest(name):
                globs = types[name].findall(MIME_NS + "glob")
                patterns = [g.get("pattern") for g in globs]
                # The lower-case pattern is the one every version matches in any case.
                self.assertIn(f"*.{extension}", patterns)
                self.assertEqual({p.lower() for p in patterns}, {f"*.{extension}"})
                self.assertEqual([g.get("case-sensitive", "false") for g in globs],
                                 ["false"] * len(globs))
                self.assertIsNotNone(types[name].find(MIME_NS + "comment"))

        # A database of the system's types and ours, built by the desktop's own tool.
        share = self.scratch("mime-share")
        os.makedirs(os.path.join(share, "mime", "packages"))
        shutil.copy(package, os.path.join(share, "mime", "packages"))
        system_types = "/usr/share/mime/packages/freedesktop.org.xml"
        if os.path.isfile(system_types):
            shutil.copy(system_types, os.path.join(share, "mime", "packages"))
        env = dict(os.environ, XDG_DATA_DIRS=share, XDG_DATA_HOME=self.scratch("mime-home"))
        update = run(["update-mime-database", os.path.join(share, "mime")], env=env)
        self.assertEqual((update.returncode, update.stdout + update.stderr), (0, ""))
        with open(os.path.join(share, "mime", "globs2"), encoding="utf-8") as f:
            globs2 = [line.rstrip("\n").split(":") for line in f if not line.startswith("#")]
        for name, extension in MIME_TYPES.items():
            with self.subTest(globs2=name):
                flags = [fields[3:] for fields in globs2
                         if fields[1] == name and fields[2] == f"*.{extension}"]
                self.assertTrue(flags, f"no *.{extension} glob for {name}")
                self.assertFalse(any("cs" in ",".join(f).split(",") for f in flags))

        cases = [
            ("A.ALD", "application/x-tessaly-ald"),
            ("a.ald", "application/x-tessaly-ald"),
            ("Game.Ald", "application/x-tessaly-ald"),
            ("ACG.DAT", "application/x-tessaly-dat"),
            ("acg.dat", "application/x-tessaly-dat"),
            ("Disk.Dat", "application/x-tessaly-dat"),
            ("a.aldx", None),
            ("a.ald.txt", None),
        ]
        result = run([ARGS.mime_probe] + [name for name, _ in cases], env=env)
        self.assertEqual(result.returncode, 0, output_of(result))
        found = dict(line.split("\t") for line in result.stdout.splitlines())
        for name, want in cases:
            with self.subTest(file=name):
                if want is None:
                    self.assertNotIn(found[name], MIME_TYPES)
                else:
                    self.assertEqual(found[name], want)

    # -- manual pages and completion ---------------------------------------------------------

    def test_manual_pages_render_without_warnings_and_cover_the_commands(self):
        pages = ["tessaly-cli"] + (["tessaly"] if self.gui else [])
        for page in pages:
            with self.subTest(page):
                source_file = self.path(f"share/man/man1/{page}.1")
                result = run(["man", "-l", "--warnings", source_file],
                             env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat",
                                      PAGER="cat"))
                self.assertEqual(result.returncode, 0, output_of(result))
                self.assertEqual(result.stderr, "", "man warned")
                self.assertTrue(result.stdout.startswith(f"{page.upper()}(1)"), result.stdout[:200])
                for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"):
                    self.assertIn(f"\n{heading}\n", result.stdout)
                self.assertIn(f"Tessaly {ARGS.version}", result.stdout)
        # Every subcommand and option of the installed CLI is described.
        with open(self.path("share/man/man1/tessaly-cli.1"), encoding="utf-8") as f:
            text = f.read().replace("\\-", "-")
        for command, options in cli_interface(self.cli).items():
            with self.subTest(command=command):
                self.assertIn(f'.SS "{command} ', text)
                for option in options:
                    if option not in ("-h", "--help"):
                        self.assertIn(option, text)

    def complete(self, words, cwd=None):
        """What bash completes for the last of `words` after sourcing the installed script,
        called as bash calls it."""
        driver = r'''
source "$1" || exit 3
shift
spec=$(complete -p tessaly-cli) || exit 4
function=${spec#*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
"$function" tessaly-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''
        script = self.path("share/bash-completion/completions/tessaly-cli")
        result = run(["bash", "--norc", "--noprofile", "-c", driver, "bash", script, *words],
                     cwd=cwd)
        self.assertEqual(result.returncode, 0, output_of(result))
        self.assertEqual(result.stderr, "")
        return set(filter(None, result.stdout.split("\n")))

    def test_completion_offers_subcommands_options_values_and_files(self):
        folder = self.scratch("completion")
        os.mkdir(os.path.join(folder, "out"))
        for name in ("GAME.ALD", "cg.dat", "notes.txt"):
            open(os.path.join(folder, name), "w").close()
        archives = {"out", "GAME.ALD", "cg.dat"}
        every_file = archives | {"notes.txt"}
        cases = [
            (["ex"], {"extract"}),
            (["c"], {"cat", "check", "convert"}),
            (["list", "--"], {"--json", "--set", "--kind", "--help"}),
            (["extract", "GAME.ALD", "--t"], {"--text-encoding"}),
            (["extract", "--text-encoding", ""], {"sjis", "utf-8"}),
            (["text", "GAME.ALD", "1", "--encoding", "s"], {"sjis"}),
            (["convert", "--to", "pms"], {"pms", "pms16", "pms-legacy"}),
            (["convert", "--to", "=", "v"], {"vsp"}),
            (["convert", "--bank", ""], set()),
            (["extract", "-o", ""], {"out"}),
            (["extract", "--plugin-dir", "o"], {"out"}),
            (["list", ""], archives),
            (["extract", "-o", "out", ""], archives),
            (["extract", "--output", "=", "out", ""], archives),
            # More archives may follow the first (the volumes of a set).
            (["extract", "GAME.ALD", ""], archives),
            (["check", ""], archives),
            (["check", "GAME.ALD", "--no-plugins", ""], archives),
            (["cat", "GAME.ALD", "1", ""], set()),
            (["convert", ""], every_file),
            (["info", "--json", "n"], {"notes.txt"}),
            (["pack", "--volume", "2", ""], archives),
            (["pack", "NEW.ALD", ""], every_file),
            (["ver"], {"version"}),
            (["--v"], {"--version"}),
            (["version", ""], set()),
            (["cat", "--kind", ""], {"ald", "cg", "disk"}),
            (["cat", "--kind", "ald", ""], every_file),
            (["text", "--kind", "=", "cg", ""], every_file),
            (["check", "--kind", "disk", "GAME.ALD", ""], every_file),
        ]
        for words, want in cases:
            with self.subTest(" ".join(words)):
                self.assertEqual(self.complete(["tessaly-cli", *words], cwd=folder), want)

    def test_completion_knows_every_subcommand_option_and_value_of_the_cli(self):
        interface = cli_interface(self.cli)
        self.assertEqual(self.complete(["tessaly-cli", ""]),
                         set(interface) | cli_program_options(self.cli))
        for command, options in interface.items():
            with self.subTest(command):
                self.assertEqual(self.complete(["tessaly-cli", command, "-"]), set(options))
            for option, choices in options.items():
                if choices is not None:
                    with self.subTest(command=command, option=option):
                        self.assertEqual(self.complete(["tessaly-cli", command, option, ""]),
                                         choices)

    # -- the installed programs at work ------------------------------------------------------

    def test_cli_tells_the_project_version(self):
        for args in (["--version"], ["version"]):
            with self.subTest(args[0]):
                result = run([self.cli, *args])
                self.assertEqual(result.returncode, 0, output_of(result))
                self.assertEqual(result.stdout, f"tessaly-cli {ARGS.version}\n")

    def fixture_entries(self, archive):
        with open(os.path.join(ARGS.fixtures, "MANIFEST.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        return next(a for a in manifest["archives"] if a["path"] == archive)["entries"]

    def test_cli_converts_vsp_and_qnt_pictures_through_the_installed_plugins(self):
        self.assertFalse([n for n in os.listdir(self.path("bin")) if n.endswith(".spi")])
        for archive_name, kind in (("FIXCG.DAT", "vsp"), ("FIXQA.ALD", "qnt")):
            with self.subTest(archive_name):
                archive = os.path.join(ARGS.fixtures, "archives", archive_name)
                entries = self.fixture_entries("archives/" + archive_name)
                self.assertIn(kind, [e["type"] for e in entries])

                out = os.path.join(self.scratch("extract-" + kind), "out")
                result = run([self.cli, "extract", archive, "-o", out])
                self.assertEqual(result.returncode, 0, output_of(result))
                self.assertEqual(sorted(os.listdir(out)),
                                 sorted(e["name"][:-4] + ".BMP" for e in entries))
                for entry in entries:
                    with self.subTest(entry["name"]):
                        picture = os.path.join(out, entry["name"][:-4] + ".BMP")
                        self.assertEqual(hashlib.sha256(decoded_rgba(picture)).hexdigest(),
                                         entry["image"]["rgba_sha256"])

                # Without the installed plug-in folder, the same entries stay as they are.
                out = os.path.join(self.scratch("extract-" + kind + "-without-plugins"), "out")
                with self.plugins_moved_away():
                    result = run([self.cli, "extract", archive, "-o", out])
                self.assertEqual(result.returncode, 0, output_of(result))
                self.assertEqual(sorted(os.listdir(out)), sorted(e["name"] for e in entries))
                for entry in entries:
                    with self.subTest(unchanged=entry["name"]):
                        self.assertEqual(sha256_file(os.path.join(out, entry["name"])),
                                         entry["sha256"])

    def window_environment(self, name):
        home = self.scratch(name)
        config = os.path.join(home, "config")
        runtime = os.path.join(home, "runtime")
        os.mkdir(config)
        os.mkdir(runtime, 0o700)
        return runtime, dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
                             XDG_RUNTIME_DIR=runtime)

    def test_window_finds_the_installed_plugins(self):
        self.need_window()
        probe = self.path("bin/tessaly-probe")
        shutil.copy2(ARGS.window_probe, probe)
        try:
            def start(name, language="ja"):
                _, env = self.window_environment(name)
                env = dict(env, LANGUAGE=language, LC_MESSAGES="C")
                result = run([probe], env=env)
                self.assertEqual(result.returncode, 0, output_of(result))
                return dict(line.split("=", 1) for line in result.stdout.splitlines())

            seen = start("window")
            seen_in_english = start("window-in-english", "en")
            with self.plugins_moved_away():
                seen_without = start("window-without-plugins")
        finally:
            os.remove(probe)
        self.assertEqual(seen["main_window_seen"], "1")
        self.assertEqual(seen["program_dir"], self.path("bin") + "/")
        self.assertEqual(seen["vsp_plugin"], os.path.join(self.plugin_folder, "ifvsp.spi"))
        self.assertEqual(seen["pms_plugin"], os.path.join(self.plugin_folder, "ifpms.spi"))
        self.assertEqual(seen["qnt_plugin"], os.path.join(self.plugin_folder, "ifqnt.spi"))
        self.assertEqual((seen["vsp_box_enabled"], seen["vsp_box_checked"]), ("1", "1"))
        self.assertEqual(seen["exit_code"], "0")
        # The translations come built in: the installed program needs no file for its English.
        self.assertEqual(seen["extract_caption"], "展 開")
        self.assertEqual(seen_in_english["extract_caption"], "Extract")
        self.assertEqual((seen_without["vsp_plugin"], seen_without["pms_plugin"],
                          seen_without["qnt_plugin"]), ("", "", ""))
        self.assertEqual(seen_without["vsp_box_enabled"], "0")

    def test_installed_window_program_runs_until_told_to_end(self):
        self.need_window()
        runtime, env = self.window_environment("window-program")
        lock = os.path.join(runtime, "Tessaly.lock")
        program = subprocess.Popen([self.path("bin/tessaly")], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        try:
            deadline = time.monotonic() + 30
            while not os.path.exists(lock) and program.poll() is None:
                self.assertLess(time.monotonic(), deadline, "the program made no lock")
                time.sleep(0.05)
            time.sleep(1)
            self.assertIsNone(program.poll(), "the program ended by itself")
            with open(lock, encoding="utf-8") as f:
                self.assertEqual(f.readline().strip(), str(program.pid))
            program.send_signal(signal.SIGTERM)
            _, errors = program.communicate(timeout=30)
        finally:
            if program.poll() is None:
                program.kill()
                program.communicate()
        self.assertEqual(program.returncode, -signal.SIGTERM, errors)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder to install")
    parser.add_argument("--source", required=True, help="the source folder")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--version", required=True, help="the project version")
    parser.add_argument("--fixtures", required=True, help="tests/data/fixtures")
    parser.add_argument("--plugins", nargs="+", required=True, help="the plug-ins' names")
    parser.add_argument("--window-probe", help="the window program with a look inside")
    parser.add_argument("--mime-probe", help="prints Qt's MIME type for file names")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
