# Reference values of tests/core/analysis/datastat_test.cpp: statistics of a
# small table with gaps and three classes, computed with numpy and scipy.
# Run: python3 datastat_reference.py
import numpy as np
from scipy.spatial.distance import pdist

nan = np.nan
X = np.array([
    [0.12, 1.50, -0.70, 2.0],
    [0.85, 0.20, 1.10, 3.5],
    [-1.30, nan, 0.40, 1.0],
    [2.20, -0.60, 0.90, 4.5],
    [0.47, 1.10, -1.20, 2.5],
    [nan, 0.75, 0.05, 3.0],
    [1.60, -1.40, 1.80, 5.0],
    [-0.25, 0.95, -0.35, 1.5],
    [0.90, 0.30, 0.65, 4.0],
    [-0.80, 1.85, nan, 0.5],
    [1.15, nan, 0.20, 3.25],
    [0.33, -0.15, 1.45, 2.75],
])
classes = [0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2]
R, D = X.shape
present = ~np.isnan(X)

def lit(v):
    return repr(float(v))

print("// Common")
for j in range(D):
    v = X[present[:, j], j]
    m = v.mean()
    print("field", j, "n", len(v), "min", lit(v.min()), "max", lit(v.max()), "mean", lit(m), "sd", lit(v.std()),
          "within", int((abs(v - m) < v.std()).sum()))
means = np.array([X[present[:, j], j].mean() for j in range(D)])
sq = np.array([np.nansum((X[r] - means) ** 2) for r in range(R)])
spread = np.sqrt(sq.mean())
print("spread", lit(spread), "within", int((sq < spread ** 2).sum()), "central", int(sq.argmin()))

print("// Euclidean and L1 distances, pair order")
eu, l1 = [], []
for i in range(R):
    for j in range(i + 1, R):
        m = present[i] & present[j]
        sub = np.vstack([X[i, m], X[j, m]])
        eu.append(pdist(sub, "euclidean")[0])
        l1.append(pdist(sub, "cityblock")[0])
print("eu", "{" + ", ".join(lit(v) for v in eu) + "}")
print("l1", "{" + ", ".join(lit(v) for v in l1) + "}")
print("corr(eu,l1)", lit(np.corrcoef(eu, l1)[0, 1]))

print("// Correlations over the complete records (a gap in any field leaves the record out)")
complete = present.all(axis=1)
print("complete records", int(complete.sum()), "of", R)
C = np.corrcoef(X[complete].T)
for i in range(D):
    for j in range(i + 1, D):
        print(i, j, lit(C[i, j]))

print("// Histograms, 4 bins, per field and per class")
for j in range(D):
    v = X[present[:, j], j]
    c = np.array(classes)[present[:, j]]
    counts, _ = np.histogram(v, bins=4, range=(v.min(), v.max()))
    per = [np.histogram(v[c == k], bins=4, range=(v.min(), v.max()))[0].tolist() for k in range(3)]
    print(j, counts.tolist(), per)

print("// Complete rows: PCA shares by eigh")
C = X[present.all(axis=1)]
Cc = C - C.mean(axis=0)
cov = Cc.T @ Cc / len(C)
w, V = np.linalg.eigh(cov)
order = np.argsort(w)[::-1]
w = w[order]
V = V[:, order]
V = V * np.sign(V[0])
print("rows", np.where(present.all(axis=1))[0].tolist())
print("shares", [lit(x) for x in w / w.sum()])
print("first", [lit(x) for x in V[:, 0]])
print("second", [lit(x) for x in V[:, 1]])
