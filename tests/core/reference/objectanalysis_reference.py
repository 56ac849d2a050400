#!/usr/bin/python3
"""Reference values for tests/core/analysis/objectanalysis_test.cpp.

Run with python3 (numpy needed); paste the printed literals into the test.
The table of 16 rows has the fields A, B, C and Y, written with six
decimals; the data set uses A, B and C without normalisation. The
regression of Y on A and B comes from numpy.linalg.lstsq; the discriminant
of the class rows on A and C from the loop-by-loop transcription of the
batch perceptron in solvers_reference.py.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from solvers_reference import train  # noqa: E402


def lit(v):
    return "{" + ", ".join(repr(float(x)) for x in v) + "}"


def main():
    rows = []
    for r in range(16):
        a = round(math.sin(1.3 * r) * 2 + 0.1 * r, 6)
        b = float((r * 7) % 5 - 2)
        c = round(math.cos(0.7 * r), 6)
        y = round(1.5 * a - 0.5 * b + 0.2 + 0.05 * math.sin(2.9 * r), 6)
        rows.append((a, b, c, y))
    print("cells", "{" + ", ".join("{\"%.6f\", \"%.6f\", \"%.6f\", \"%.6f\"}" % row for row in rows) + "}")
    labels = [1 if (a + 0.5 * c + 1.5 * math.sin(5.1 * r)) > 0.3 else 0 for r, (a, b, c, y) in enumerate(rows)]
    print("class rows", "{" + ", ".join(str(l) for l in labels) + "}")

    X = np.array([[a, b, 1.0] for a, b, c, y in rows])
    Y = np.array([y for a, b, c, y in rows])
    coef = np.linalg.lstsq(X, Y, rcond=None)[0]
    print("regression (A, B, intercept)", lit(coef))
    err = np.abs(Y - X @ coef)
    print("errors", lit(err))
    print("quality (sd / 5)", repr(float(np.std(Y, ddof=1) / 5)))

    w, (tp, tn, fp, fn, margin) = train([[a, c] for a, b, c, y in rows], labels, 100)
    print("discriminant (bias, A, C)", lit(w), "tp tn fp fn", tp, tn, fp, fn)
    s = [w[0] + w[1] * a + w[2] * c for a, b, c, y in rows]
    print("scores", lit(s))


if __name__ == "__main__":
    main()
