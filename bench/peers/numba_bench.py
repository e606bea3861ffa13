"""The benchmark workloads as numba-compiled loops and, for the sweep, numpy over
all columns at once. Prints ns per step; scripts/bench --peers divides by the
native figures of the same run."""
import sys
import time

import numpy as np
from numba import njit


def best(f, *args):
    f(*args)  # compile and warm up
    t = 1e30
    for _ in range(3):
        t0 = time.perf_counter()
        f(*args)
        t = min(t, time.perf_counter() - t0)
    return t


@njit(cache=False)
def sweep(columns, transient, recorded):
    rec = np.empty(recorded)
    s = 0.0
    for c in range(columns):
        k = ((4.0 - 2.8) / columns) * c + 2.8
        x = 0.1
        for _ in range(transient):
            x = x * (1 + k * (1 - x))
        for i in range(recorded):
            x = x * (1 + k * (1 - x))
            rec[i] = x
        s += rec[recorded - 1]
    return s


@np.errstate(over="ignore", invalid="ignore")
def sweep_numpy(columns, transient, recorded):
    k = ((4.0 - 2.8) / columns) * np.arange(columns) + 2.8
    x = np.full(columns, 0.1)
    rec = np.empty((recorded, columns))
    for _ in range(transient):
        x = x * (1 + k * (1 - x))
    for i in range(recorded):
        x = x * (1 + k * (1 - x))
        rec[i] = x
    return rec[-1].sum()


@njit(cache=False)
def henon(n):
    x, y = 0.1, 0.1
    for _ in range(n):
        x, y = y + 1 - 1.4 * (x * x), x * 0.3
    return x


@njit(cache=False)
def clifford(n):
    x, y = 0.1, 0.1
    for _ in range(n):
        x, y = np.sin(-1.4 * y) + 1.0 * np.cos(-1.4 * x), np.sin(1.6 * x) + 0.7 * np.cos(1.6 * y)
    return x


@njit(cache=False)
def rossler(n):
    x, y, z = 1.0, 1.0, 1.0
    for _ in range(n):
        x, y, z = x + 0.01 * (-y - z), y + 0.01 * (x + 0.2 * y), z + 0.01 * (0.2 + z * (x - 5.7))
    return x


def main():
    steps = 1000 * 1100
    n = 10_000_000
    rows = [
        ("logistic sweep", "numba", best(sweep, 1000, 100, 1000) * 1e9 / steps),
        ("logistic sweep", "numpy", best(sweep_numpy, 1000, 100, 1000) * 1e9 / steps),
        ("Henon", "numba", best(henon, n) * 1e9 / n),
        ("Clifford", "numba", best(clifford, n) * 1e9 / n),
        ("Rossler", "numba", best(rossler, n) * 1e9 / n),
    ]
    for workload, peer, ns in rows:
        print(f"{workload}\t{peer}\t{ns:.2f}")


if __name__ == "__main__":
    sys.exit(main())
