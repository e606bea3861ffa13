"""The Clifford render of scripts/bench as numba does it end to end: 10^8 points
of one orbit mapped to a 1600x1200 picture (the view's mapping: trunc(size *
((v - lo) / (hi - lo)))), written as an 8-bit RGB PNG (zlib, filter None). The
whole process is timed by the caller, against `tarvol-cli render` of the same
view."""
import struct
import sys
import zlib

import numpy as np
from numba import njit

W, H = 1600, 1200


@njit(cache=False)
def orbit(n, pic):
    x, y = 0.1, 0.1
    lo, span = -2.5, 5.0
    for _ in range(n):
        x, y = np.sin(-1.4 * y) + 1.0 * np.cos(-1.4 * x), np.sin(1.6 * x) + 0.7 * np.cos(1.6 * y)
        k = W * ((x - lo) / span)
        r = H * ((y - lo) / span)
        if k > -1.0 and k < W and r > -1.0 and r < H:
            pic[int(r), int(k)] = 1


def png(path, pic):
    rgb = np.full((H, W, 3), 255, np.uint8)
    rgb[pic == 1] = (0, 0, 0)
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(H))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000_000
    pic = np.zeros((H, W), np.uint8)
    orbit(n, pic)
    png(sys.argv[2] if len(sys.argv) > 2 else "/dev/null", pic)


if __name__ == "__main__":
    main()
