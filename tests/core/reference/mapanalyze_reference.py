#!/usr/bin/python3
"""Reference values of tests/core/analysis/mapanalyze_test.cpp.

Map values under a window point: barycentric coordinates of the point in each
triangle's window corners (numpy's linear solver), the data-space point at the
same coordinates. Moves: the turns of the nodes about the mean in the planes of
two principal axes and the shift along them, written out with numpy.
"""
import numpy as np

np.set_printoptions(precision=17)

# --- map values ---
win = np.array([[10, 10], [110, 20], [20, 120], [130, 140]], float)
nodes = np.array([[0.5, -1.2, 2.0], [1.7, 0.3, -0.4], [-0.8, 2.2, 1.1], [2.5, 1.9, 0.6]])
tris = [(0, 1, 2), (1, 3, 2), (0, 3, 2)]
for cx, cy in [(40, 40), (100, 100), (60, 70), (200, 200), (10, 10), (125, 50)]:
    pts = []
    for a, b, c in tris:
        m = np.column_stack([win[b] - win[a], win[c] - win[a]])
        u, v = np.linalg.solve(m, np.array([cx, cy], float) - win[a])
        if u >= -1e-12 and v >= -1e-12 and u + v <= 1 + 1e-12:
            pts.append(nodes[a] + u * (nodes[b] - nodes[a]) + v * (nodes[c] - nodes[a]))
    print((cx, cy), [[repr(float(x)) for x in p] for p in pts])

# --- moves ---
def moved(nodes, mean, comps, rx, ry, rz, sx, sy, sz):
    out = []
    ang = lambda pos: pos / 50 * 2 * 3.1415926
    planes = [(0, 1, ang(rz)), (1, 2, ang(rx)), (0, 2, ang(ry))]
    shift = np.zeros(nodes.shape[1])
    for i, s in enumerate([sx, sy, sz]):
        if i < len(comps):
            shift += comps[i] * (s / 50)
    for p in nodes:
        change = np.zeros_like(p)
        for a, b, t in planes:
            if a >= len(comps) or b >= len(comps):
                continue
            ea, eb = comps[a], comps[b]
            na, nb = np.linalg.norm(ea), np.linalg.norm(eb)
            d = p - mean
            x, y = d @ ea / na, d @ eb / nb
            rest = p - (mean + ea * x / na + eb * y / nb)
            x2, y2 = x * np.cos(t) - y * np.sin(t), x * np.sin(t) + y * np.cos(t)
            change += (mean + ea * x2 / na + eb * y2 / nb + rest) - p
        out.append(p + shift + change)
    return np.array(out)

mean = np.array([1.0, 0.5, 0.8])
comps = np.array([[2.0, 0.0, 0.0], [0.0, 0.6, 0.8], [0.0, -1.6, 1.2]])
for bars in [(10, 5, 25, 10, -20, 30), (0, 0, 25, 0, 0, 0), (0, 0, 50, 0, 0, 0), (7, 0, 0, 0, 0, 0)]:
    print("3 axes", bars, [[repr(float(x)) for x in r] for r in moved(nodes, mean, comps, *bars)])
print("2 axes", [[repr(float(x)) for x in r] for r in moved(nodes, mean, comps[:2], 10, 5, 25, 10, -20, 30)])
