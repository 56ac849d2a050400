#!/usr/bin/env python3
"""Reference values for tests/core/pca_test.cpp.

Run with Debian's python3 and python3-numpy; paste the printed literals into
the test.

1. Complete data: the components must be numpy's eigenvectors of the
   (weighted) covariance, ordered by eigenvalue, first entry made
   non-negative.
2. Data with gaps and weights: a plain loop-by-loop transcription of the
   alternating least-squares method with deflation, started from numpy's
   eigenvectors of the covariance of the records without gaps (a random
   start when there are fewer than two), and driven by the same 32-bit
   linear congruential generator as the program (seed * 134775813 + 1,
   Random(n) = (seed * n) >> 32), so the random draws agree.
3. Joint coordinates on three components: numpy.linalg.solve of the Gram
   system.
"""
import math
import random
import numpy as np

MISSING = float("nan")


def miss(x):
    return isinstance(x, float) and math.isnan(x)


def lit(v):
    return "{" + ", ".join("M" if miss(x) else repr(float(x)) for x in v) + "}"


def lit2(m):
    return "{" + ",\n ".join(lit(r) for r in m) + "}"


# ---- 1. complete data against numpy ----------------------------------------
rng = random.Random(20261212)
scales = [8.0, 4.0, 2.0, 1.0]
Q, _ = np.linalg.qr(np.array([[rng.uniform(-1, 1) for _ in range(4)] for _ in range(4)]))
data = []
for r in range(40):
    z = [rng.gauss(0, 1) * s for s in scales]
    x = Q @ np.array(z) + np.array([3.0, -1.0, 0.5, 10.0])
    data.append([round(float(v), 6) for v in x])
weights = [round(rng.uniform(0.2, 3.0), 3) for _ in range(40)]
X = np.array(data)
W = np.array(weights)


def eig(cov):
    vals, vecs = np.linalg.eigh(cov)
    order = np.argsort(vals)[::-1]
    out = []
    for k in order:
        v = vecs[:, k]
        if v[0] < 0:
            v = -v
        out.append(v)
    return vals[order], out


vals, vecs = eig(np.cov(X, rowvar=False, bias=True))
wvals, wvecs = eig(np.cov(X, rowvar=False, aweights=W, bias=True))
print("// eigenvalues", list(vals), "weighted", list(wvals))
print("complete data", lit2(data))
print("weights", lit(weights))
print("unweighted components", lit2(vecs))
print("weighted components", lit2(wvecs))
print("unweighted mean", lit(X.mean(axis=0)))
print("weighted mean", lit((W[:, None] * X).sum(axis=0) * (1.0 / W.sum())))


# ---- 2. transcription with gaps --------------------------------------------
class Gen:
    def __init__(self, seed):
        self.seed = seed

    def random(self, n):
        self.seed = (self.seed * 134775813 + 1) & 0xFFFFFFFF
        return (self.seed * n) >> 32


def random_unit(gen, n):
    while True:
        v = [(gen.random(1000) - 500) / 500.0 for _ in range(n)]
        s = sqrnorm(v)
        if s != 0.0:
            break
    norm = math.sqrt(s)
    return [x / norm for x in v]


def sqrnorm(v):
    s = 0.0
    for x in v:
        if not miss(x):
            s += x * x
    return s


def diffdot(x, a, b):
    s = 0.0
    for j in range(len(x)):
        if not (miss(x[j]) or miss(a[j]) or miss(b[j])):
            s += (x[j] - a[j]) * b[j]
    return s


def component_step(R, b, a, w):
    n = len(b)
    nb = sqrnorm(b)
    t = [diffdot(row, a, b) / nb for row in R]
    stt = st = sw = 0.0
    for r in range(len(R)):
        stt += w[r] * t[r] * t[r]
        st += w[r] * t[r]
        sw += w[r]
    d = stt * sw - st * st
    if d == 0.0:
        return b, a
    nb2, na2 = [0.0] * n, [0.0] * n
    for j in range(n):
        sxt = sx = 0.0
        for r in range(len(R)):
            x = R[r][j]
            if miss(x):
                continue
            sxt += w[r] * x * t[r]
            sx += w[r] * x
        nb2[j] = (sxt * sw - sx * st) / d
        na2[j] = (stt * sx - st * sxt) / d
    return nb2, na2


def rel(before, after):
    num = sqrnorm([p - q for p, q in zip(before, after)])
    den = sqrnorm(after)
    return num / den if den > 0 else num


def first_component(R, b, a, w, acc):
    b0, a0 = list(b), list(a)
    db = da = 1e100
    steps = 0
    while db + da > acc:
        b, a = component_step(R, b, a, w)
        db, da = rel(b0, b), rel(a0, a)
        b0, a0 = list(b), list(a)
        steps += 1
        if steps > 100:
            db = da = 0.0
    norm = math.sqrt(sqrnorm(b))
    b = [x / norm for x in b]
    if b[0] < 0:
        b = [-x for x in b]
    return b, a


def complete_record_components(data, w):
    """numpy's eigenvectors of the weighted covariance of the records without
    gaps (the starting directions of the iteration), or None."""
    keep = [r for r in range(len(data)) if not any(miss(x) for x in data[r])]
    if len(keep) < 2:
        return None
    X = np.array([data[r] for r in keep])
    return eig(np.cov(X, rowvar=False, aweights=np.array([w[r] for r in keep]), bias=True))[1]


def principal_components(data, count, weights, gen, acc, exact_start=True):
    n = len(data[0])
    w = weights if len(weights) == len(data) and sum(weights) != 0 else [1.0] * len(data)
    R = [list(row) for row in data]
    comps = []
    offset = [0.0] * n
    starts = complete_record_components(data, w) if exact_start else None
    for i in range(n):
        if i < count:
            b = random_unit(gen, n)  # drawn in any case
            if starts is not None:
                b = [float(x) for x in starts[i]]
            b, offset = first_component(R, b, offset, w, acc)
        else:
            b = [1.0 if j == i else 0.0 for j in range(n)]
        comps.append(b)
        if i < count:
            nb = sqrnorm(b)
            for r in range(len(R)):
                t = diffdot(data[r], offset, b) / nb
                R[r] = [MISSING if (miss(R[r][j]) or miss(offset[j]) or miss(b[j]))
                        else R[r][j] - (offset[j] + b[j] * t) for j in range(n)]
    mean = [0.0] * n
    total = 0.0
    for r in range(len(data)):
        for j in range(n):
            x = data[r][j]
            mean[j] = MISSING if (miss(x) or miss(mean[j])) else mean[j] + x * w[r]
        total += w[r]
    mean = [x if miss(x) else x * (1.0 / total) for x in mean]
    return comps, mean


def fit_and_explain(rows, weights, more, gen, acc):
    n = len(rows[0])
    R = len(rows)
    mean = []
    for j in range(n):
        vals = [row[j] for row in rows if not miss(row[j])]
        mean.append(sum_in_order(vals) / len(vals))
    total = 0.0
    for row in rows:
        s = 0.0
        for j in range(n):
            if not miss(row[j]):
                s += (row[j] - mean[j]) ** 2
        total += s
    total /= R
    w = weights if len(weights) == R and sum(weights) != 0 else [1.0] * R
    rows = [list(r) for r in rows]
    share, k = 0.0, 0
    while k < n and more(share, k):
        b = random_unit(gen, n)
        a = random_unit(gen, n)
        b, a = first_component(rows, b, a, w, acc)
        k += 1
        norm = math.sqrt(sqrnorm(b))
        b = [x / norm for x in b]
        nb = sqrnorm(b)
        t = [diffdot(row, a, b) / nb for row in rows]
        rows = [[MISSING if miss(row[j]) else row[j] - (a[j] + b[j] * t[r]) for j in range(n)]
                for r, row in enumerate(rows)]
        mt = sum_in_order(t) / R
        var = 0.0
        for v in t:
            var += (v - mt) * (v - mt)
        share += (var / R) / total
    return k, share, rows


def sum_in_order(v):
    s = 0.0
    for x in v:
        s += x
    return s


M = MISSING
gap_data = [[2.0, 1.0, -0.5], [1.5, M, 0.25], [-1.0, -0.75, 0.5], [0.5, 0.4, M],
            [3.0, 2.2, -1.0], [-2.0, -1.5, 1.25], [M, 0.1, 0.0], [1.0, 0.6, -0.4],
            [-0.5, -0.2, 0.3], [2.5, 1.9, -0.6], [-1.5, -1.1, 0.9], [0.0, 0.3, 0.1]]
gap_weights = [1.0, 2.0, 0.5, 1.5, 1.0, 1.0, 3.0, 0.25, 1.0, 2.0, 1.0, 0.5]
comps, mean = principal_components(gap_data, 2, gap_weights, Gen(4242), 1e-5)
print("gap data", lit2(gap_data))
print("gap weights", lit(gap_weights))
print("gap components (seed 4242, count 2)", lit2(comps))
print("gap mean", lit(mean))
full, _ = principal_components(gap_data, 2, gap_weights, Gen(4242), 0.0)
print("gap components at full accuracy (101 steps)", lit2(full))
comps, _ = principal_components(gap_data, 2, gap_weights, Gen(4242), 1e-5, exact_start=False)
print("gap components from a random start (seed 4242)", lit2(comps))

k, share, rest = fit_and_explain(gap_data, [], lambda f, k: f < 0.95, Gen(77), 1e-5)
print("components for variance 0.95 (seed 77)", k, repr(share))
print("residual rows", lit2(rest))
k, share, rest = fit_and_explain(gap_data, gap_weights, lambda f, k: k < 1, Gen(78), 1e-5)
print("explained variance K=1 weighted (seed 78)", repr(share))
print("residual rows", lit2(rest))

# ---- 3. joint coordinates ---------------------------------------------------
comps3 = [[0.6, 0.8, 0.0, 0.0], [0.0, 0.6, 0.8, 0.0], [0.5, 0.5, 0.5, 0.5]]
mean3 = [1.0, -1.0, 0.5, 2.0]
point = [2.0, 0.5, M, 3.5]
d = [p - m if not miss(p) else 0.0 for p, m in zip(point, mean3)]
mask = [0.0 if miss(p) else 1.0 for p in point]
C = np.array(comps3) * np.array(mask)
G = C @ C.T
g = C @ np.array(d)
print("joint coordinates", lit(np.linalg.solve(G, g)), "det", np.linalg.det(G))
print("plain coordinates", lit([g[k] / G[k][k] for k in range(3)]))

# ---- 4. many records (the parallel paths), data made by a formula ----------
def big_data(n):
    rows = []
    for r in range(n):
        u = ((r * 7919) % 2003) / 1001.5 - 1.0
        v = ((r * 104729 + 17) % 1999) / 999.5 - 1.0
        z = ((r * 1299709 + 5) % 997) / 498.5 - 1.0
        row = [3.0 * u, 1.5 * u + v, 0.5 * u - 0.8 * v + 0.3 * z]
        for j in range(3):
            if (r * 31 + j * 17) % 101 == 0:
                row[j] = MISSING
        rows.append(row)
    return rows


big = big_data(40000)
big_w = [((r % 7) + 1) * 0.25 for r in range(40000)]
comps, mean = principal_components(big, 2, big_w, Gen(2026), 1e-5)
print("big components (seed 2026, count 2)", lit2(comps))
comps, mean = principal_components(big, 2, big_w, Gen(2026), 1e-5, exact_start=False)
print("big components from a random start (seed 2026, count 2)", lit2(comps))

# ---- 5. many complete records (several blocks of the covariance pass) ------
def big_complete(n):
    rows = []
    for r in range(n):
        u = ((r * 7919) % 2003) / 1001.5 - 1.0
        v = ((r * 104729 + 17) % 1999) / 999.5 - 1.0
        z = ((r * 1299709 + 5) % 997) / 498.5 - 1.0
        rows.append([3.0 * u, 1.5 * u + v, 0.5 * u - 0.8 * v + 0.3 * z, u * v, 2.0 - z])
    return rows


BC = np.array(big_complete(30000))
BW = np.array([((r % 5) + 1) * 0.5 for r in range(30000)])
print("many complete records, weighted components",
      lit2(eig(np.cov(BC, rowvar=False, aweights=BW, bias=True))[1]))
