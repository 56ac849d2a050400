#!/usr/bin/env python3
"""Reference values for tests/core/clustering_test.cpp and histograms_test.cpp.

Run with /usr/bin/python3 (numpy, scipy and scikit-learn needed); paste the
printed literals into the tests. Inputs are rounded to a few decimals so that
the C++ literals are the same doubles.
"""
import numpy as np
from scipy.cluster.hierarchy import linkage, fcluster
from scipy.spatial.distance import pdist
from scipy.sparse.csgraph import minimum_spanning_tree
from scipy.spatial.distance import squareform
from sklearn.cluster import KMeans

rng = np.random.default_rng(20261212)


def lit(v):
    return "{" + ", ".join(repr(float(x)) for x in v) + "}"


def ilit(v):
    return "{" + ", ".join(str(int(x)) for x in v) + "}"


def mat(m):
    return "{" + ", ".join(lit(r) for r in m) + "}"


# ---- single linkage ----
X = np.round(rng.normal(size=(30, 3)) * 2.0, 2)
X[10:20] += 6.0
X[20:] -= 5.0
X = np.round(X, 2)
print("// linkage data")
print(mat(X) + ";")
for metric, name in ((0, "sqeuclidean"), (1, "cityblock")):
    d = pdist(X, name)
    Z = linkage(d, method="single")
    heights = Z[:, 2]
    assert len(set(np.round(heights, 9))) == len(heights), "distinct merge heights"
    assert (d[d > 0].min() > 1e-6)
    mst = minimum_spanning_tree(squareform(d)).tocoo()
    edges = sorted((min(a, b), max(a, b)) for a, b in zip(mst.row, mst.col))
    print(f"// metric {metric}: merge heights (ascending)")
    print(lit(heights) + ";")
    print(f"// metric {metric}: MST edges (low, high)")
    print("{" + ", ".join("{%d, %d}" % e for e in edges) + "};")
    for k in (2, 3, 5):
        labels = fcluster(Z, t=k, criterion="maxclust")
        print(f"// metric {metric}: maxclust {k} labels")
        print(ilit(labels) + ";")

# ---- k-means (Lloyd from given centres) ----
centres = np.array([[0.0, 0.0], [3.0, 1.0], [0.5, 4.0]])
P = np.vstack([c + np.round(rng.normal(size=(20, 2)), 3) for c in centres])
P = np.round(P, 3)
init = np.array([[0.1, 0.2], [0.3, 0.4], [0.2, 0.6]])
km = KMeans(n_clusters=3, init=init, n_init=1, algorithm="lloyd", tol=0.0, max_iter=300).fit(P)
print("// k-means data")
print(mat(P) + ";")
print("// k-means init")
print(mat(init) + ";")
print("// k-means centres")
print(mat(km.cluster_centers_) + ";")
print("// k-means labels, iterations", km.n_iter_)
print(ilit(km.labels_) + ";")

# ---- histograms ----
a = np.round(rng.uniform(-3.0, 5.0, size=40), 3)
b = rng.integers(0, 25, size=40).astype(float)
cls = rng.integers(0, 3, size=40)
print("// field a")
print(lit(a) + ";")
print("// field b")
print(lit(b) + ";")
print("// row classes")
print(ilit(cls) + ";")
for name, v in (("a", a), ("b", b)):
    nb = 7
    lo, hi = v.min(), v.max()
    width = (hi - lo) / nb
    q = (v - lo) / width
    ours = np.minimum(np.floor(q).astype(int), nb - 1)
    counts, edges = np.histogram(v, bins=nb, range=(lo, hi))
    assert (np.bincount(ours, minlength=nb) == counts).all(), "bin rule agrees with numpy"
    print(f"// {name}: 7-bin counts")
    print(lit(counts) + ";")
    per = [np.histogram(v[cls == c], bins=nb, range=(lo, hi))[0] for c in range(3)]
    print(f"// {name}: per class counts [bin][class]")
    print(mat(np.array(per).T) + ";")

# distances from record 4 over fields (a, b), 6 bins per class
V = np.vstack([a, b]).T
dist = np.sqrt(((V - V[4]) ** 2).sum(axis=1))
lo, hi = dist.min(), dist.max()
per = [np.histogram(dist[cls == c], bins=6, range=(lo, hi))[0] for c in range(3)]
q = (dist - lo) / ((hi - lo) / 6)
assert (np.minimum(np.floor(q).astype(int), 5) == np.digitize(dist, np.linspace(lo, hi, 7)[1:-1])).all()
print("// distance range", repr(float(lo)), repr(float(hi)))
print("// distance per class counts [bin][class]")
print(mat(np.array(per).T) + ";")

# ---- correlation ----
print("// corrcoef(a, b)", repr(float(np.corrcoef(a, b)[0, 1])))
