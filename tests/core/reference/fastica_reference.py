#!/usr/bin/python3
"""Reference values for tests/core/analysis/fastica_test.cpp.

Run with Debian's python3 (python3-numpy and python3-sklearn installed);
paste the printed literals into the test. The records come from the same
integer generator as the test; they are whitened with numpy (eigenvectors of
the covariance, largest first, each with a non-negative first entry), and the
independent directions are found by scikit-learn's FastICA on those whitened
records: deflation, no whitening of its own, the given start vectors. Its
stopping rule | |w1 . w| - 1 | < tol is ours times the kept dimension, so tol
is our Tolerance times N.
"""
import warnings

import numpy as np
from sklearn.decomposition import FastICA

N_RECORDS, FIELDS, KEPT, FOUND = 300, 4, 4, 3
TOLERANCE = 1e-12


def records():
    """Four sources of different shapes, mixed; only +, -, * and / on
    numbers that doubles hold exactly, so C++ gets the same values."""
    state = 12345
    def uniform():
        nonlocal state
        state = (state * 1103515245 + 12345) % 2147483648
        return state / 2147483648.0
    mix = [[1.0, 0.5, -0.25, 0.75], [0.25, -1.0, 0.5, 0.5], [-0.5, 0.25, 1.0, 0.125], [0.75, 0.5, 0.25, -1.5]]
    rows = []
    for _ in range(N_RECORDS):
        u = [uniform() for _ in range(7)]
        s = [u[0] - 0.5,
             (u[1] - 0.5) * (u[1] - 0.5) * (u[1] - 0.5) * 8.0,
             (-1.0 if u[2] < 0.5 else 1.0) + 0.25 * (u[3] - 0.5),
             u[4] * u[5] * 2.0 - 0.5]
        rows.append([sum(mix[i][j] * s[j] for j in range(4)) for i in range(FIELDS)])
    return np.array(rows)


def start_vectors():
    raw = np.array([[0.3, -0.8, 0.5, 0.1], [0.9, 0.1, -0.4, 0.2], [-0.2, 0.6, 0.7, -0.3], [0.5, 0.5, 0.5, 0.5]])
    return raw / np.sqrt((raw ** 2).sum(axis=1))[:, None]


def lit(v):
    return "{" + ", ".join(repr(float(x)) for x in v) + "}"


def lit2(m):
    return "{" + ",\n ".join(lit(r) for r in m) + "}"


X = records()
n = X.shape[0]
mean = X.mean(axis=0)
Xc = X - mean
cov = Xc.T @ Xc / n
vals, vecs = np.linalg.eigh(cov)
order = np.argsort(vals)[::-1]
comps = vecs[:, order].T[:KEPT]
for c in comps:
    assert abs(c[0]) > 0.05, ("sign of a component not well defined", comps)
    if c[0] < 0:
        c *= -1
Y = Xc @ comps.T
Y -= Y.mean(axis=0)
ss = (Y ** 2).sum(axis=0)
Y /= np.sqrt(ss / n)
basis = comps * np.sqrt(ss / n)[:, None]

print("eigenvalues", lit(vals[order]))
print("principal components", lit2(comps))
print("first whitened records", lit2(Y[:3]))
print("last whitened record", lit(Y[-1]))
W0 = start_vectors()
print("start vectors", lit2(W0))
for fun, kind in (("logcosh", 0), ("exp", 1)):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ica = FastICA(algorithm="deflation", whiten=False, fun=fun, w_init=W0, max_iter=200,
                      tol=TOLERANCE * KEPT)
        ica.fit(Y)
    W = ica.components_[:FOUND]
    print("kind", kind, "iterations (largest)", ica.n_iter_)
    print("kind", kind, "vectors", lit2(W))
    print("kind", kind, "directions", lit2(W @ basis))
