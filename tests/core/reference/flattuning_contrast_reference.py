#!/usr/bin/python3
"""Values pinned by flattuning_test.cpp (a window of a 2 x 4 grid) and
fastica_test.cpp (contrast values G of both kinds), computed independently
of the program."""
import math

# Flat tuning, node (-1, -1) of a 2 x 4 grid: hx = 1/2, hy = 1/4, weight
# hx*hy - s^2 with s the squared distance; records 0 and 1 lie in its window.
node = (-1.0, -1.0)
records = [(-0.55, -0.8), (-0.9, -0.95)]
w = []
for r in records:
    s = (r[0] - node[0]) ** 2 + (r[1] - node[1]) ** 2
    w.append(0.5 * 0.25 - s * s)
W = sum(w)
print("flat tuning node (-1, -1):",
      repr(sum(wi * r[0] for wi, r in zip(w, records)) / W),
      repr(sum(wi * r[1] for wi, r in zip(w, records)) / W))

# Contrast G: kind 0 ln cosh u, kind 1 -exp(-u^2/2).
for u in (1.0, -2.0, 0.5):
    print("u", u, "kind 0", repr(math.log(math.cosh(u))), "kind 1", repr(-math.exp(-u * u / 2)))
