#!/usr/bin/env python3
"""Reference values for tests/core/analysis/timeseries_test.cpp.

Run with Debian's python3 and python3-numpy; paste the printed literals into
the test.

The series: 30 records of 4 fields,
    x[r][j] = sin(0.37 (r + 1) (j + 1)) + 0.5 cos(0.11 r r + j) (j + 1) / 4,
weights 1 + (r mod 3). Windows of 8 records from record 1 ("to" 30): 21
windows. For each window, with numpy alone:
- the plain covariance C (divided by the window's record count) and its
  trace D, the mean squared distance of the rows from their mean;
- the components: eigenvectors of the weighted covariance (the plain one
  without weights), ordered by the size of their eigenvalue;
- component k explains b_k' C b_k (the variance of the records' positions
  along it, counted without weights); the shares add these up over D.
Effective dimension at quality 0.9 = the first count whose share reaches it;
explained share of 2 first components.
"""
import math
import numpy as np

R, N, W = 30, 4, 8
x = np.array([[math.sin(0.37 * (r + 1) * (j + 1)) + 0.5 * math.cos(0.11 * r * r + j) * (j + 1) / 4
               for j in range(N)] for r in range(R)])
w = np.array([1.0 + (r % 3) for r in range(R)])


def shares(rows, weights):
    c = np.cov(rows, rowvar=False, bias=True)
    d = np.trace(c)
    if weights is None:
        cw = c
    else:
        cw = np.cov(rows, rowvar=False, aweights=weights, bias=True)
    vals, vecs = np.linalg.eigh(cw)
    order = np.argsort(-np.abs(vals), kind="stable")
    out, s = [], 0.0
    for k in order:
        b = vecs[:, k]
        s += max(b @ c @ b, 0.0) / d
        out.append(s)
    return out


def dimension(sh, q):
    for k, v in enumerate(sh):
        if v >= q:
            return k + 1
    return len(sh)


S, F = 1, 30
for weighted in (False, True):
    dims, parts, xs = [], [], []
    k = 0
    while S + W + k < F:
        first = S - 1 + k
        rows = x[first:first + W]
        sh = shares(rows, w[first:first + W] if weighted else None)
        dims.append(dimension(sh, 0.9))
        parts.append(sh[1])
        xs.append(S + W + k - W // 2)
        k += 1
    tag = "weighted" if weighted else "plain"
    print(f"// {tag}: x", xs)
    print(f"// {tag} dimensions at 0.9:", "{" + ", ".join(str(v) for v in dims) + "}")
    print(f"// {tag} shares of 2:", "{" + ", ".join(repr(float(v)) for v in parts) + "}")
