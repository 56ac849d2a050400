#!/usr/bin/env python3
"""Reference node positions for tests/core/map_test.cpp.

Run with python3; paste the printed literals into the test. Each grid type is
placed from the basis B1, B2, B3 and the mean m below, then its centroid is
moved onto m. Node numbering: rectangular and hexagonal C*(R*k + i) + j,
spherical C*i + j with the poles last, torus C*i + j, circle 0 for the centre
and C*i + j + 1 on the rings.
"""
import math

PI = 3.1415926
TWO_PI = 6.2831852
B1 = (0.6, 0.8, 0.0)
B2 = (-0.8, 0.6, 0.0)
B3 = (0.0, 0.0, 1.0)
M = (0.5, -1.0, 2.0)


def comb(f1, f2, f3):
    return [M[c] + f1 * B1[c] + f2 * B2[c] + f3 * B3[c] for c in range(3)]


def centre(nodes):
    n = len(nodes)
    cen = [sum(y[c] for y in nodes) / n for c in range(3)]
    return [[y[c] - cen[c] + M[c] for c in range(3)] for y in nodes]


def rect(R, C, D, size, hexagonal=False):
    a = 2 / ((R - 1) * size) if R > 1 else 0.0
    b = 2 / ((C - 1) * size) if C > 1 else 0.0
    d = 2 / ((D - 1) * size) if D > 1 else 0.0
    nodes = [None] * (R * C * D)
    for k in range(D):
        for i in range(R):
            for j in range(C):
                row = i - 0.5 if hexagonal and j % 2 == 1 else i
                nodes[C * (R * k + i) + j] = comb(row * a, j * b, k * d)
    return centre(nodes)


def sphere(R, C, size):
    s = 1 / size
    nodes = [None] * (R * C + 2)
    for i in range(R):
        for j in range(C):
            phi = TWO_PI * i / R
            th = PI * (j + 1) / (C + 1)
            nodes[C * i + j] = comb(s * math.cos(th), s * math.sin(th) * math.cos(phi), s * math.sin(th) * math.sin(phi))
    nodes[R * C] = comb(s, 0, 0)
    nodes[R * C + 1] = comb(-s, 0, 0)
    return centre(nodes)


def torus(R, C, size):
    s = 1 / size
    nodes = [None] * (R * C)
    for i in range(R):
        for j in range(C):
            be = TWO_PI * i / R
            al = TWO_PI * j / C
            ring = s * (1 + 0.2 * math.sin(al))
            nodes[C * i + j] = comb(ring * math.cos(be), ring * math.sin(be), 0.2 * s * math.cos(al))
    return centre(nodes)


def circle(R, C, size):
    s = 1 / size
    nodes = [None] * (R * C + 1)
    nodes[0] = comb(0, 0, s)
    for i in range(R):
        for j in range(C):
            phi = TWO_PI * j / C
            th = PI * (i + 1) / (2 * (R + 1))
            nodes[C * i + j + 1] = comb(s * math.sin(th) * math.cos(phi), s * math.sin(th) * math.sin(phi), s * math.cos(th))
    return centre(nodes)


def show(name, nodes, picks):
    print(name, len(nodes))
    for p in picks:
        print("  {%d, {%r, %r, %r}}," % (p, *nodes[p]))


show("rect 10x10", rect(10, 10, 1, 1.0), [0, 9, 45, 90, 99])
show("hex 3x4 size 2", rect(3, 4, 1, 2.0, True), [0, 1, 5, 11])
show("rect 3x2x3 size 1", rect(3, 2, 3, 1.0), [0, 7, 17])
show("sphere 4x3 size 0.5", sphere(4, 3, 0.5), [0, 5, 12, 13])
show("torus 4x4 size 2", torus(4, 4, 2.0), [0, 6, 15])
show("circle 2x4 size 1", circle(2, 4, 1.0), [0, 1, 6])
