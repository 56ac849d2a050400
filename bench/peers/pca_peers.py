#!/usr/bin/env python3
"""Reference timings of other tools for bench/numerics/pca_bench.cpp.

Not part of the program: run by hand where Debian's python3-numpy and
python3-sklearn are installed, next to the benchmark, on data of the same
shape (10^5 records x 50 fields on four latent directions plus noise,
10 components).
"""
import time

import numpy as np
from sklearn.decomposition import PCA

rng = np.random.default_rng(11)
records, fields, count = 100000, 50, 10
f = (rng.random((records, 4)) - 0.5) * 8.0 / np.arange(1, 5)
j = np.arange(1, fields + 1)
load = np.sin(0.7 * np.outer(np.arange(1, 5), j))
X = f @ load + rng.random((records, fields)) - 0.5
w = 0.5 + rng.random(records)


def best(fn, repeat=7):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), out


t, pca = best(lambda: PCA(n_components=count).fit(X))
print(f"scikit-learn PCA (auto solver) {t * 1000:.1f} ms")
t, pca_full = best(lambda: PCA(n_components=count, svd_solver="full").fit(X))
print(f"scikit-learn PCA (full SVD)    {t * 1000:.1f} ms")


def cov_eigh(weights=None):
    c = np.cov(X, rowvar=False, aweights=weights, bias=True)
    vals, vecs = np.linalg.eigh(c)
    return vecs[:, ::-1][:, :count].T


t, exact = best(cov_eigh)
print(f"numpy cov + eigh               {t * 1000:.1f} ms")
t, _ = best(lambda: cov_eigh(w))
print(f"numpy weighted cov + eigh      {t * 1000:.1f} ms")


def max_angle(a, b):
    worst = 0.0
    for u, v in zip(a, b):
        u = u / np.linalg.norm(u)
        v = v / np.linalg.norm(v)
        if u @ v < 0:
            v = -v
        worst = max(worst, 2 * np.arcsin(min(1.0, np.linalg.norm(u - v) / 2)))
    return worst


print(f"scikit-learn (auto) angle to cov+eigh: {max_angle(pca.components_, exact):.3g} rad")
print(f"scikit-learn (full) angle to cov+eigh: {max_angle(pca_full.components_, exact):.3g} rad")
