#!/usr/bin/python3
"""Reference counts for tests/core/analysis/linrules_test.cpp.

Run with Debian's /usr/bin/python3 (python3-numpy). The two-class learner is
the loop-by-loop transcription of the batch perceptron in solvers_reference.py;
the cascade feeds each rule's output (reduced to +1 / -1 with the discrete
answer) to the next rule as its last input. Records with a gap in one of a
rule's own fields are left out of its training; in evaluation a missing term
is skipped.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from solvers_reference import train  # noqa: E402

MISSING = None


class Rule:
    def __init__(self, fields, previous, discrete):
        self.fields, self.previous, self.discrete = fields, previous, discrete
        self.w = None

    def evaluate(self, x):
        s = self.w[0]
        for i, f in enumerate(self.fields):
            if x[f] is not MISSING:
                s += self.w[i + 1] * x[f]
        if self.previous is not None:
            s += self.w[-1] * self.previous.evaluate(x)
        if self.discrete:
            s = 1.0 if s > 0 else -1.0
        return s


def add_rule(rules, fields, records, targets, iterations, discrete):
    prev = rules[-1] if rules else None
    rule = Rule(fields, prev, False)  # the flag is set after training
    rows, labels = [], []
    for x, t in zip(records, targets):
        if any(x[f] is MISSING for f in fields):
            continue
        row = [x[f] for f in fields]
        if prev is not None:
            row.append(prev.evaluate(x))
        rows.append(row)
        labels.append(1 if t >= 1 else 0)
    rule.w, counts = train(rows, labels, iterations)
    rule.discrete = discrete
    rules.append(rule)
    return counts


def test(rule, records, targets):
    tp = tn = fp = fn = 0
    for x, t in zip(records, targets):
        s = rule.evaluate(x)
        if s > 0:
            if t >= 1:
                tp += 1
            else:
                fp += 1
        else:
            if t == 0:
                tn += 1
            else:
                fn += 1
    return tp, tn, fp, fn


def lit(v):
    return "{" + ", ".join(repr(float(x)) for x in v) + "}"


# The class lies in a band of Height with other records on both sides; Weight
# is a weak second field.
HEIGHT = [-0.95, -0.8, -0.72, -0.6, -0.45, -0.3, -0.22, -0.1, 0.0, 0.12, 0.2,
          0.3, 0.36, 0.42, 0.5, 0.55, 0.61, 0.68,
          0.8, 0.88, 0.95, 1.0]
WEIGHT = [0.1, -0.3, 0.25, 0.4, -0.15, 0.05, -0.5, 0.3, 0.2, -0.25, 0.15,
          0.35, -0.1, 0.45, 0.0, 0.2, -0.35, 0.1,
          -0.2, 0.3, -0.05, 0.25]
TARGETS = [0] * 11 + [1] * 7 + [0] * 4
RECORDS = [[h, w] for h, w in zip(HEIGHT, WEIGHT)]

# Two records with gaps: one of the class without Height, one outside the
# class without Weight.
GAP_RECORDS = RECORDS + [[MISSING, 0.2], [0.9, MISSING]]
GAP_TARGETS = TARGETS + [1, 0]

if __name__ == "__main__":
    rules = []
    c1 = add_rule(rules, [0], RECORDS, TARGETS, 100, 1)
    c2 = add_rule(rules, [0], RECORDS, TARGETS, 100, 1)
    print("cascade, discrete answer")
    print("  rule 1 weights", lit(rules[0].w), "training tp tn fp fn margin", c1)
    print("  rule 1 test", test(rules[0], RECORDS, TARGETS))
    print("  rule 2 weights", lit(rules[1].w), "training", c2)
    print("  rule 2 test", test(rules[1], RECORDS, TARGETS))

    both = []
    c = add_rule(both, [0, 1], RECORDS, TARGETS, 100, 0)
    print("one rule on both fields", lit(both[0].w), "training", c, "test", test(both[0], RECORDS, TARGETS))

    gap = []
    g1 = add_rule(gap, [0, 1], GAP_RECORDS, GAP_TARGETS, 100, 1)
    g2 = add_rule(gap, [0], GAP_RECORDS, GAP_TARGETS, 100, 1)
    print("gaps: rule 1 on both fields", lit(gap[0].w), "training", g1, "test", test(gap[0], GAP_RECORDS, GAP_TARGETS))
    print("gaps: rule 2 on Height", lit(gap[1].w), "training", g2, "test", test(gap[1], GAP_RECORDS, GAP_TARGETS))
