#!/usr/bin/env python3
"""The program icons in resources/icons/ are what resources/make_icon.py draws today, and each
PNG size looks like the scalable icon as librsvg (through ffmpeg) renders it at that size.

    make_icon_test.py RESOURCES_FOLDER"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

RESOURCES = None
SIZES = (16, 32, 48, 64, 128, 256)


def decoded_rgba(path, size=None):
    """The picture's pixels as ffmpeg decodes them: R, G, B, A bytes, rows top-down."""
    scale = ["-width", str(size), "-height", str(size)] if size else []
    result = subprocess.run(["ffmpeg", "-v", "error", *scale, "-i", path, "-f", "rawvideo",
                             "-pix_fmt", "rgba", "-"], capture_output=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"ffmpeg cannot decode {path}: {result.stderr.decode()}")
    return result.stdout


def premultiplied(rgba, k):
    alpha = rgba[k + 3]
    return [rgba[k + c] * alpha / 255 for c in range(3)] + [alpha]


class MakeIconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.committed = os.path.join(RESOURCES, "icons")
        cls.work = tempfile.TemporaryDirectory(prefix="tessaly-icons-")
        cls.drawn = cls.work.name
        subprocess.run([sys.executable, os.path.join(RESOURCES, "make_icon.py"), cls.drawn],
                       check=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_committed_icons_are_what_the_drawing_gives(self):
        names = ["tessaly.svg"] + [f"tessaly-{size}.png" for size in SIZES]
        self.assertEqual(sorted(os.listdir(self.drawn)), sorted(names))
        self.assertEqual(sorted(os.listdir(self.committed)), sorted(names),
                         "resources/icons/ holds other files than make_icon.py draws")
        with open(os.path.join(self.drawn, "tessaly.svg"), encoding="utf-8") as drawn, \
                open(os.path.join(self.committed, "tessaly.svg"), encoding="utf-8") as committed:
            self.assertEqual(committed.read(), drawn.read(),
                             "tessaly.svg is stale: run resources/make_icon.py")
        for size in SIZES:
            with self.subTest(size=size):
                committed = os.path.join(self.committed, f"tessaly-{size}.png")
                with open(committed, "rb") as f:
                    head = f.read(24)
                self.assertEqual(struct.unpack(">II", head[16:24]), (size, size))
                self.assertEqual(decoded_rgba(committed),
                                 decoded_rgba(os.path.join(self.drawn, f"tessaly-{size}.png")),
                                 f"tessaly-{size}.png is stale: run resources/make_icon.py")

    def test_every_size_looks_like_the_scalable_icon(self):
        svg = os.path.join(self.committed, "tessaly.svg")
        for size in SIZES:
            with self.subTest(size=size):
                rendered = decoded_rgba(svg, size)
                drawn = decoded_rgba(os.path.join(self.committed, f"tessaly-{size}.png"))
                self.assertEqual(len(rendered), len(drawn))
                # Edges are smoothed a little differently; shapes out of place differ widely.
                differences = [
                    max(abs(a - b) for a, b in zip(premultiplied(rendered, k),
                                                   premultiplied(drawn, k)))
                    for k in range(0, len(drawn), 4)]
                mean = sum(differences) / len(differences)
                far = sum(d > 64 for d in differences) / len(differences)
                self.assertLess(mean, 5, f"mean difference {mean:.2f}")
                self.assertLess(far, 0.02, f"{far:.1%} of the pixels differ widely")
                self.assertTrue(any(drawn[3::4]), "the icon is empty")


if __name__ == "__main__":
    RESOURCES = sys.argv.pop(1)
    unittest.main(verbosity=2)
