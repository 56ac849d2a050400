#!/usr/bin/env python3
"""Reference values for the clusterings of records with gaps
(tests/core/analysis/clustering_test.cpp, ClusteringWithGapsTest).

Plain python3, independent of the program: Lloyd's k-means from given
centres and single linkage cut at a number of clusters, where a distance
runs over the components present in both vectors and a centre's component
is the mean of the members' present values (missing when none has one).
Paste the printed literals into the test. None marks a gap.
"""
import random

random.seed(57)
GROUPS = [(0.0, 0.0, 0.0), (4.0, 4.0, 0.0), (0.0, 4.0, 4.0)]
X = []
for g in GROUPS:
    for _ in range(5):
        X.append([round(c + random.gauss(0, 0.5), 2) for c in g])
# Gaps in every field and in every group; record 7 has two.
for r, c in ((0, 1), (3, 2), (6, 0), (7, 1), (7, 2), (11, 0), (13, 1)):
    X[r][c] = None


def sqdist(a, b, city=False):
    s = 0.0
    for x, y in zip(a, b):
        if x is None or y is None:
            continue
        s += abs(x - y) if city else (x - y) * (x - y)
    return s


def centre(members):
    out = []
    for j in range(3):
        s, n = 0.0, 0
        for m in members:
            if X[m][j] is not None:
                s += X[m][j]
                n += 1
        out.append(s / n if n else None)
    return out


def spread(members, city=False):
    c = centre(members)
    return sum(sqdist(c, X[m], city) for m in members) / len(members)


def kmeans(init, city=False):
    cs = [list(c) for c in init]
    passes = 0
    while True:
        passes += 1
        members = [[] for _ in cs]
        for r, x in enumerate(X):
            best, at = float("inf"), -1
            for k, c in enumerate(cs):
                d = sqdist(c, x, city)
                if d < best or at < 0:
                    best = min(best, d)
                    at = k
            members[at].append(r)
        new = [centre(m) for m in members]
        shift = sum(sqdist(n, o, city) for n, o in zip(new, cs)) / len(cs)
        cs = new
        if shift < 1e-5:
            return members, cs, passes


def single_linkage(count, city=False):
    clusters = [[i] for i in range(len(X))]
    while True:
        best, pair = float("inf"), None
        for i in range(len(clusters)):
            for j in range(i):
                if not clusters[i] or not clusters[j]:
                    continue
                d = min(sqdist(X[a], X[b], city) for a in clusters[i] for b in clusters[j])
                if d < best:
                    best, pair = d, (i, j)
        i, j = pair
        clusters[i] += clusters[j]
        clusters[j] = []
        if sum(1 for c in clusters if c) <= count:
            return [c for c in clusters if c]


def lit(v):
    return "{" + ", ".join("m" if x is None else repr(float(x)) for x in v) + "}"


print("data", "{" + ",\n".join(lit(r) for r in X) + "}")
init = [X[1], X[8], X[12]]
for city in (False, True):
    members, cs, passes = kmeans(init, city)
    print("kmeans metric", int(city), "passes", passes)
    print(" members", members)
    print(" centres", "{" + ", ".join(lit(c) for c in cs) + "}")
    print(" spreads", lit([spread(m, city) for m in members]))
    h = single_linkage(3, city)
    print("linkage metric", int(city), "members", h)
    print(" centres", "{" + ", ".join(lit(centre(m)) for m in h) + "}")
