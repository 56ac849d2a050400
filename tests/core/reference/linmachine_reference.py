#!/usr/bin/python3
"""Reference values for tests/core/analysis/linmachine_test.cpp.

Run with Debian's /usr/bin/python3. A small machine: eight records of the
fields Low, High and Noise (rows 0..3 of the class); Low and High both
separate the class, High with the larger margin. Find the best trains one
trial rule per field with the two-class learner of solvers_reference.py,
scores it by FP/(TP+FP) + FN/(TN+FN) and keeps the lowest error (the larger
margin on a tie within 1e-8). Prints each trial's weights, counts and margin
and the protocol lines.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from solvers_reference import train  # noqa: E402

LOW = [0.5, 0.6, 0.7, 0.8, -0.3, -0.4, -0.5, -0.6]
HIGH = [1.0, 1.5, 1.25, 2.0, -1.0, -1.5, -0.75, -2.25]
NOISE = [0.3, -0.2, 0.1, -0.4, 0.2, -0.1, 0.4, -0.3]
LABELS = [1, 1, 1, 1, 0, 0, 0, 0]
NAMES = ["Low", "High", "Noise"]


def error(tp, tn, fp, fn):
    e = 0.0
    if tp + fp:
        e += fp / (tp + fp)
    if tn + fn:
        e += fn / (tn + fn)
    return e


def score(w, col):
    tp = tn = fp = fn = 0
    for x, t in zip(col, LABELS):
        s = w[0] + w[1] * x
        if s > 0:
            tp, fp = (tp + 1, fp) if t else (tp, fp + 1)
        else:
            fn, tn = (fn + 1, tn) if t else (fn, tn + 1)
    return tp, tn, fp, fn


best_e, best, best_m = 1e10, 0, 0.0
lines = ["Starting find the best..."]
for i, col in enumerate([LOW, HIGH, NOISE]):
    w, (tp, tn, fp, fn, margin) = train([[x] for x in col], LABELS, 100)
    print(NAMES[i], "weights", repr(w), "counts", tp, tn, fp, fn, "margin", repr(margin))
    e = error(tp, tn, fp, fn)
    if e < best_e:
        best_e, best, best_m = e, i, margin
        lines.append("Er=%4.2f %s" % (best_e, NAMES[i]))
    if abs(e - best_e) < 1e-8 and margin > best_m:
        lines.append("Er=%4.2f %s(%4.2f) better than %s(%4.2f)" % (e, NAMES[i], margin, NAMES[best], best_m))
        best_e, best, best_m = e, i, margin
print("\n".join(lines))
w, _ = train([[x] for x in HIGH], LABELS, 100)
print("test of the kept rule", score(w, HIGH))
