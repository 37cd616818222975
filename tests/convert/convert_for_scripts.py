#!/usr/bin/env python3
"""skalvo convert driven as a script drives it: --json read with Python's json
module, --files-from with line breaks and NULs, --keep-dates, the byte summary
and the other files a folder holds. usage: convert_for_scripts.py SKALVO"""
import base64
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

SKALVO = None


def write_bmp(path, width, height):
    """A 24-bit BMP of a smooth gradient."""
    row = bytearray()
    for y in range(height):
        line = bytearray()
        for x in range(width):
            line += bytes(((x * 255) // max(1, width - 1), (y * 255) // max(1, height - 1), 128))
        line += b"\0" * ((4 - len(line) % 4) % 4)
        row += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(row), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(row), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bytes(row))


def run(args, stdin=None, cwd=None):
    result = subprocess.run([SKALVO, "convert"] + args, input=stdin, capture_output=True, cwd=cwd, timeout=120)
    return result.returncode, result.stdout, result.stderr


class ConvertForScripts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = os.fsencode(self.dir.name)
        self.pics = os.path.join(self.root, b"pics")
        os.mkdir(self.pics)
        write_bmp(os.path.join(self.pics, b"a.bmp"), 64, 48)
        write_bmp(os.path.join(self.pics, b"small.bmp"), 16, 12)
        write_bmp(os.path.join(self.pics, b"caf\xe9.bmp"), 40, 30)  # a Latin-1 name: not UTF-8
        with open(os.path.join(self.pics, b"broken.jpg"), "wb") as f:
            f.write(b"no picture")
        with open(os.path.join(self.pics, b"notes.txt"), "wb") as f:
            f.write(b"left alone")
        self.out = os.path.join(self.root, b"out")

    def tearDown(self):
        self.dir.cleanup()

    def json_lines(self, stdout):
        lines = stdout.decode("utf-8").splitlines()
        self.assertTrue(lines)
        return [json.loads(line) for line in lines]

    def test_json_for_every_outcome(self):
        status, stdout, stderr = run(["-w", "32", "--into", self.out, "--skip-smaller", "--json", self.pics])
        self.assertEqual(status, 1)  # broken.jpg fails
        objects = self.json_lines(stdout)
        summary = objects[-1]
        self.assertTrue(summary["summary"])
        self.assertEqual((summary["converted"], summary["failed"], summary["skipped"]), (2, 1, 1))
        self.assertEqual(summary["other_files"], 1)
        pictures = {os.path.basename(base64.b64decode(o["source_base64"]) if "source_base64" in o
                                     else os.fsencode(o["source"])): o for o in objects[:-1]}
        a = pictures[b"a.bmp"]
        self.assertEqual(a["outcome"], "converted")
        self.assertEqual((a["width_in"], a["height_in"], a["width_out"], a["height_out"]), (64, 48, 32, 24))
        self.assertEqual(a["bytes_in"], os.path.getsize(os.path.join(self.pics, b"a.bmp")))
        self.assertEqual(a["bytes_out"], os.path.getsize(os.path.join(self.out, b"a.bmp")))
        self.assertEqual(a["quality"], 70)
        self.assertGreaterEqual(a["milliseconds"], 0)
        self.assertEqual(summary["bytes_out"], a["bytes_out"] + pictures[b"caf\xe9.bmp"]["bytes_out"])
        # The name that is not UTF-8: shown escaped, given whole in base64.
        cafe = pictures[b"caf\xe9.bmp"]
        self.assertIn("\\xE9", cafe["source"])
        self.assertTrue(os.path.exists(base64.b64decode(cafe["destination_base64"])))
        self.assertEqual(pictures[b"small.bmp"]["outcome"], "skipped")
        self.assertEqual(pictures[b"broken.jpg"]["outcome"], "failed")
        self.assertIn("cannot be read", pictures[b"broken.jpg"]["reason"])
        # No progress line; the failure is on standard error too.
        self.assertNotIn(b"\r", stderr)
        self.assertIn(b"broken.jpg: ", stderr)

    def test_json_dry_run(self):
        status, stdout, _ = run(["-w", "32", "--into", self.out, "-n", "--json", self.pics,
                                 os.path.join(self.root, b"gone.jpg")])
        self.assertEqual(status, 1)
        objects = self.json_lines(stdout)
        outcomes = sorted(o["outcome"] for o in objects[:-1])
        self.assertEqual(outcomes, ["left alone", "would convert", "would convert", "would convert", "would fail",
                                    "would fail"])
        self.assertTrue(objects[-1]["dry_run"])
        self.assertNotIn("bytes_out", objects[-1])
        self.assertFalse(os.path.exists(self.out))

    def test_files_from(self):
        a = os.path.join(self.pics, b"a.bmp")
        cafe = os.path.join(self.pics, b"caf\xe9.bmp")
        gone = os.path.join(self.pics, b"gone.bmp")
        for separator, extra in ((b"\n", []), (b"\0", ["-0"])):
            with self.subTest(separator=separator):
                listing = separator.join([a, b"", gone, cafe, a]) + separator
                status, stdout, stderr = run(["-w", "32", "--into", self.out, "--files-from", "-"] + extra,
                                             stdin=listing)
                self.assertEqual(status, 1, stderr)
                last = stdout.decode().splitlines()[-1]
                # The empty entry is passed over, the missing path is one line, a picture given twice is converted once.
                self.assertTrue(last.startswith("2 converted, 1 failed, 0 skipped"), last)
                self.assertIn(gone + b": there is no such file or folder", stderr)
                self.assertTrue(os.path.exists(os.path.join(self.out, b"caf\xe9.bmp")))
        # A list in a file, and a list that cannot be read.
        listing = os.path.join(self.root, b"list")
        with open(listing, "wb") as f:
            f.write(self.pics + b"\n")
        status, stdout, _ = run(["-w", "32", "--into", self.out, "--files-from", listing, "-n"])
        self.assertIn("dry run: 3 would be converted, 1 would fail, 0 skipped", stdout.decode())
        status, _, stderr = run(["-w", "32", "--into", self.out, "--files-from", self.pics])
        self.assertEqual(status, 1)
        self.assertIn(b"cannot be read", stderr)

    def test_keep_dates_and_summary(self):
        a = os.path.join(self.pics, b"a.bmp")
        os.utime(a, ns=(978307200_123456789, 978307200_123456789))  # 2001-01-01, to the nanosecond
        status, stdout, _ = run(["-w", "32", "--into", self.out, "--keep-dates", "-n", a])
        self.assertIn("dated as the picture", stdout.decode())
        status, stdout, _ = run(["-w", "32", "--into", self.out, "--keep-dates", a])
        self.assertEqual(status, 0)
        self.assertEqual(os.stat(os.path.join(self.out, b"a.bmp")).st_mtime_ns, 978307200_123456789)
        self.assertIn("\u2192", stdout.decode())
        status, stdout, _ = run(["-w", "32", "--into", os.path.join(self.root, b"plain"), a])
        self.assertNotEqual(os.stat(os.path.join(self.root, b"plain", b"a.bmp")).st_mtime_ns, 978307200_123456789)

    def test_other_files_and_max_bytes_lines(self):
        status, stdout, _ = run(["-w", "32", "--into", self.out, "-n", self.pics])
        text = stdout.decode()
        self.assertIn("notes.txt: left alone (not a picture Skalvo reads)", text)
        self.assertTrue(text.splitlines()[-1].endswith(", 1 other file left alone"), text)
        status, stdout, _ = run(["-w", "32", "--into", self.out, "--max-bytes", "1K", "-n",
                                 os.path.join(self.pics, b"a.bmp")])
        self.assertIn("or smaller, at most 1.0 KB", stdout.decode())
        status, stdout, _ = run(["-w", "64", "--into", self.out, "--max-bytes", "1200",
                                 os.path.join(self.pics, b"a.bmp")])
        self.assertEqual(status, 0)
        line = stdout.decode().splitlines()[0]
        self.assertIn("quality", line)
        self.assertLessEqual(os.path.getsize(os.path.join(self.out, b"a.bmp")), 1200)


if __name__ == "__main__":
    SKALVO = sys.argv.pop(1)
    unittest.main()
