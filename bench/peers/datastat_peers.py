#!/usr/bin/env python3
"""Reference timings of other tools for bench/analysis/datastat_bench.cpp.

Not part of the program: run by hand where Debian's python3-numpy and
python3-scipy are installed, next to the benchmark, on data of the same
shape: the distances of 10^4 records x 20 fields (scipy's pdist, Euclidean
and city-block) and the correlations of 10^6 records x 20 fields
(numpy's corrcoef).
"""
import time

import numpy as np
from scipy.spatial.distance import pdist

rng = np.random.default_rng(5)


def data(records, fields):
    common = rng.random((records, 1)) * 2 - 1
    return 0.5 * common + rng.random((records, fields)) * 2 - 1


def best(fn, repeat=5):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


small = data(10000, 20)
print(f"scipy pdist euclidean 10^4 x 20   {best(lambda: pdist(small, 'euclidean')) * 1000:.1f} ms")
print(f"scipy pdist cityblock 10^4 x 20   {best(lambda: pdist(small, 'cityblock')) * 1000:.1f} ms")
large = data(1000000, 20)
print(f"numpy corrcoef 10^6 x 20          {best(lambda: np.corrcoef(large, rowvar=False)) * 1000:.1f} ms")
