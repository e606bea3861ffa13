"""The search's screen of quadratic2d candidates as a numba user writes it: the
same candidates (seed 1, the codes' SplitMix64 draws), the polynomial and its
Jacobian in line, one tangent vector, the bound, transient, steps and cover grid
of the program's screen. Prints microseconds a candidate on one thread and the
verdicts (hit/diverges/settles/small); lyapunov_bench --screen prints the same
for the program and a hand-written C++ loop."""
import sys
import time

import numpy as np
from numba import njit

MASK = (1 << 64) - 1


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return z ^ (z >> 31)


def coefficients(seed, k, n=12):
    state = mix(mix((seed + 0x9E3779B97F4A7C15) & MASK) ^ ((k * 0xD1B54A32D192ED03 + 1) & MASK))
    out = []
    for _ in range(n):
        state = (state + 0x9E3779B97F4A7C15) & MASK
        r = mix(state) >> 32
        out.append(((r * 25) >> 32) - 12)
    return np.array(out, dtype=np.float64) / 10.0


@njit(cache=False)
def screen(c, transient, steps, min_lyapunov):
    x = 0.05
    y = 0.05
    for _ in range(transient):
        x, y = (c[0] + c[1] * x + c[2] * y + c[3] * x * x + c[4] * x * y + c[5] * y * y,
                c[6] + c[7] * x + c[8] * y + c[9] * x * x + c[10] * x * y + c[11] * y * y)
        if not (abs(x) <= 1e6 and abs(y) <= 1e6):
            return 0
    px = np.empty(steps)
    py = np.empty(steps)
    qx, qy, total = 1.0, 0.0, 0.0
    for k in range(steps):
        a = c[1] + 2 * c[3] * x + c[4] * y
        b = c[2] + c[4] * x + 2 * c[5] * y
        d = c[7] + 2 * c[9] * x + c[10] * y
        e = c[8] + c[10] * x + 2 * c[11] * y
        nqx, nqy = a * qx + b * qy, d * qx + e * qy
        norm = np.sqrt(nqx * nqx + nqy * nqy)
        if not (norm > 0 and np.isfinite(norm)):
            return 1 if norm == 0 else 0
        total += np.log(norm)
        qx, qy = nqx / norm, nqy / norm
        x, y = (c[0] + c[1] * x + c[2] * y + c[3] * x * x + c[4] * x * y + c[5] * y * y,
                c[6] + c[7] * x + c[8] * y + c[9] * x * x + c[10] * x * y + c[11] * y * y)
        if not (abs(x) <= 1e6 and abs(y) <= 1e6):
            return 0
        px[k] = x
        py[k] = y
    if not (total / steps >= min_lyapunov):
        return 1
    lx, hx, ly, hy = px.min(), px.max(), py.min(), py.max()
    grid = np.zeros(32 * 32, dtype=np.uint8)
    hit = 0
    for k in range(steps):
        gx = min(31, int((px[k] - lx) / (hx - lx) * 32))
        gy = min(31, int((py[k] - ly) / (hy - ly) * 32))
        if grid[gy * 32 + gx] == 0:
            hit += 1
            grid[gy * 32 + gx] = 1
    return 3 if hit >= 0.04 * 32 * 32 else 2


@njit(cache=False)
def screen_all(cs, transient, steps, min_lyapunov):
    tally = np.zeros(4, dtype=np.int64)
    for i in range(cs.shape[0]):
        tally[screen(cs[i], transient, steps, min_lyapunov)] += 1
    return tally


def main():
    n = 20000
    cs = np.stack([coefficients(1, k) for k in range(n)])
    screen_all(cs[:10], 1000, 2000, 0.005)  # compile
    best = 1e30
    for _ in range(3):
        t0 = time.process_time()
        tally = screen_all(cs, 1000, 2000, 0.005)
        best = min(best, time.process_time() - t0)
    print(f"numba screen quadratic2d, {n} candidates: {best * 1e6 / n:.2f} us/candidate "
          f"({tally[3]}/{tally[0]}/{tally[1]}/{tally[2]})")


if __name__ == "__main__":
    sys.exit(main())
