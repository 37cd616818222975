#!/usr/bin/python3
"""Scores scaled pictures against reference pictures of the same size.

    quality.py NAME OUTPUT_DIR REFERENCE_DIR

OUTPUT_DIR holds one program's JPEG outputs, decoded with djpeg; REFERENCE_DIR
holds one PPM or PGM per output, named after the output file with ".ppm" added
(quality.sh makes them). Prints one line:

    NAME pictures N psnr P ssim S bytes B

P is the mean over the pictures of the PSNR over R, G and B; S the mean SSIM of
the luma (BT.601 weights, 11 x 11 Gaussian window of sigma 1.5, K1 0.01,
K2 0.03, over the window positions inside the picture); B the outputs' total
size in bytes. An output without a reference of its exact size ends the run.
"""

import os
import subprocess
import sys

import numpy as np


def read_pnm(data):
    """The pixels of a binary PPM or PGM as an H x W x 3 array of float64."""
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1  # the one whitespace byte after the maximum value
    kind, width, height, maximum = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
    if kind not in (b"P5", b"P6") or maximum != 255:
        raise ValueError("not an 8-bit binary PPM or PGM")
    channels = 3 if kind == b"P6" else 1
    pixels = np.frombuffer(data, dtype=np.uint8, count=width * height * channels, offset=at)
    pixels = pixels.reshape(height, width, channels).astype(np.float64)
    return np.repeat(pixels, 3, axis=2) if channels == 1 else pixels


def decode_jpeg(path):
    return read_pnm(subprocess.run(["djpeg", path], check=True, capture_output=True).stdout)


def psnr(a, b):
    mse = np.mean((a - b) ** 2)
    return 99.0 if mse == 0 else 10.0 * np.log10(255.0 ** 2 / mse)


def gaussian_taps(size=11, sigma=1.5):
    x = np.arange(size) - (size - 1) / 2.0
    taps = np.exp(-(x * x) / (2 * sigma * sigma))
    return taps / taps.sum()


def filtered(plane, taps):
    """The plane filtered by taps along both axes, window positions inside only."""
    n = len(taps)
    rows = sum(w * plane[:, k:plane.shape[1] - n + 1 + k] for k, w in enumerate(taps))
    return sum(w * rows[k:rows.shape[0] - n + 1 + k, :] for k, w in enumerate(taps))


def luma(rgb):
    return rgb[:, :, 0] * 0.299 + rgb[:, :, 1] * 0.587 + rgb[:, :, 2] * 0.114


def ssim(a, b):
    x, y = luma(a), luma(b)
    taps = gaussian_taps()
    if min(x.shape) < len(taps):
        raise ValueError("picture smaller than the SSIM window")
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mx, my = filtered(x, taps), filtered(y, taps)
    sxx = filtered(x * x, taps) - mx * mx
    syy = filtered(y * y, taps) - my * my
    sxy = filtered(x * y, taps) - mx * my
    index = ((2 * mx * my + c1) * (2 * sxy + c2)) / ((mx * mx + my * my + c1) * (sxx + syy + c2))
    return float(index.mean())


def score(name, output_dir, reference_dir):
    scores = []
    total_bytes = 0
    for file in sorted(os.listdir(output_dir)):
        path = os.path.join(output_dir, file)
        reference_path = os.path.join(reference_dir, file + ".ppm")
        output = decode_jpeg(path)
        with open(reference_path, "rb") as f:
            reference = read_pnm(f.read())
        if output.shape != reference.shape:
            sys.exit("%s: %s is %dx%d, its reference %dx%d" % (name, file, output.shape[1], output.shape[0],
                                                             reference.shape[1], reference.shape[0]))
        scores.append((psnr(output, reference), ssim(output, reference)))
        total_bytes += os.path.getsize(path)
    if not scores:
        sys.exit("%s: no outputs in %s" % (name, output_dir))
    mean_psnr = sum(s[0] for s in scores) / len(scores)
    mean_ssim = sum(s[1] for s in scores) / len(scores)
    print("%s pictures %d psnr %.2f ssim %.4f bytes %d" % (name, len(scores), mean_psnr, mean_ssim, total_bytes))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    score(*sys.argv[1:])


if __name__ == "__main__":
    main()
