#!/usr/bin/python3
"""Reference values for tests/core/solvers_test.cpp.

Run with python3 (numpy needed; Debian's /usr/bin/python3 with python3-numpy); paste the printed literals into the test.
Least squares comes from numpy.linalg.lstsq, the linear system from
numpy.linalg.solve; the linear rule is a plain, loop-by-loop transcription of
the batch perceptron with the best-rule bookkeeping.
"""
import math
import numpy as np

def lit(v):
    return "{" + ", ".join(repr(float(x)) for x in v) + "}"

# The linear rule: a loop-by-loop transcription (linrules_reference.py uses it too).
def train(data, labels, iterations):
    R, F = len(data), len(data[0])
    k1 = sum(1 for l in labels if l > 0)
    k0 = R - k1
    step = (R - 1) / 10
    m1 = [0.0] * F
    m0 = [0.0] * F
    for j in range(F):
        for r in range(R):
            if labels[r] > 0:
                m1[j] += data[r][j]
            else:
                m0[j] += data[r][j]
        m1[j] /= k1
        m0[j] /= k0
    sq = lambda v: sum(x * x for x in v)
    w = [-(sq(m1) - sq(m0)) / 2] + [m1[j] - m0[j] for j in range(F)]

    def evaluate(w):
        tp = tn = fp = fn = 0
        margin = 0.0
        for r in range(R):
            s = 0.0 + 1.0 * w[0]
            for j in range(F):
                s += data[r][j] * w[j + 1]
            if s > 0:
                if labels[r] > 0:
                    tp += 1; margin += s
                else:
                    fp += 1
            elif s < 0:
                if labels[r] == 0:
                    tn += 1; margin -= s
                else:
                    fn += 1
        return tp, tn, fp, fn, margin

    best = [0.0] * (F + 1)
    best_score, best_margin = -1.0, -1.0
    for _ in range(iterations):
        c = [0.0] * (F + 1)
        for r in range(R):
            sign = 1.0 if labels[r] > 0 else -1.0
            z = [sign] + [sign * x for x in data[r]]
            d = 0.0
            for j in range(F + 1):
                d += z[j] * w[j]
            if d < 0:
                for j in range(F + 1):
                    c[j] = c[j] + z[j]
        if sq(c) < 1e-8:
            best = list(w)
            break
        w = [w[j] + step * c[j] for j in range(F + 1)]
        tp, tn, fp, fn, margin = evaluate(w)
        score = tp / k1 + tn / k0
        if score > best_score or (abs(score - best_score) < 1e-8 and margin > best_margin):
            best, best_score, best_margin = list(w), score, margin
    n = math.sqrt(sq(best))
    best = [x / n for x in best]
    return best, evaluate(best)


def main():
    # A diagonally dominant system.
    A = np.array([[10.0, -1.0, 2.0, 0.0], [-1.0, 11.0, -1.0, 3.0], [2.0, -1.0, 10.0, -1.0], [0.0, 3.0, -1.0, 8.0]])
    b = np.array([6.0, 25.0, -11.0, 15.0])
    print("system solution", lit(np.linalg.solve(A, b)))

    # Regression: three fields, 12 records, fixed pseudo-noise.
    X = [[math.sin(r * 1.3) * 4, (r % 5) - 2.0, math.cos(r * 0.7) + r * 0.1] for r in range(12)]
    y = [1.5 * a - 0.75 * b2 + 2.0 * c + 0.4 + 0.05 * math.sin(r * 2.9) for r, (a, b2, c) in enumerate(X)]
    Xa = np.hstack([np.array(X), np.ones((12, 1))])
    coef = np.linalg.lstsq(Xa, np.array(y), rcond=None)[0]
    print("regression X", "{" + ", ".join(lit(r) for r in X) + "}")
    print("regression y", lit(y))
    print("regression coef", lit(coef))

    data = [[math.sin(r * 0.9) * 2 + (1.0 if r % 3 == 0 else 0.0), math.cos(r * 1.7) + 0.1 * r] for r in range(30)]
    labels = [1 if (d[0] + 0.5 * d[1] + 0.3 * math.sin(r * 5.1)) > 0.6 else 0 for r, d in enumerate(data)]
    w, (tp, tn, fp, fn, margin) = train(data, labels, 25)
    print("rule data", "{" + ", ".join(lit(r) for r in data) + "}")
    print("rule labels", "{" + ", ".join(str(l) for l in labels) + "}")
    print("rule w", lit(w), "tp tn fp fn", tp, tn, fp, fn, "margin", repr(margin))

    # Many rows (the parallel paths), data made by a formula.
    big, big_labels = [], []
    for r in range(40000):
        u = ((r * 7919) % 2003) / 1001.5 - 1.0
        v = ((r * 104729 + 17) % 1999) / 999.5 - 1.0
        z = ((r * 1299709 + 5) % 997) / 498.5 - 1.0
        big.append([u, v])
        big_labels.append(1 if u + 0.5 * v + 0.3 * z > 0.1 else 0)
    w, (tp, tn, fp, fn, margin) = train(big, big_labels, 12)
    print("big rule w", lit(w), "tp tn fp fn", tp, tn, fp, fn, "margin", repr(margin))
    Xb = np.hstack([np.array(big), np.ones((40000, 1))])
    yb = np.array([2.0 * a - b3 + 0.25 * ((r * 13) % 7) for r, (a, b3) in enumerate(big)])
    print("big regression", lit(np.linalg.lstsq(Xb, yb, rcond=None)[0]))


if __name__ == "__main__":
    main()
