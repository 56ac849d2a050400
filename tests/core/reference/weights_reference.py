#!/usr/bin/env python3
"""Reference values for tests/core/analysis/weights_test.cpp.

Run with Debian's python3 and python3-numpy; paste the printed literals into
the test.

Radial weights of six records of three fields, field 2 missing in record 4:
the mean of all records is missing in field 2 (a gap in any record makes
the field's sum missing), so R_r is the Euclidean distance from the mean of
fields 0 and 1 over those two fields alone; weights R^A and exp(R A).
"""
import numpy as np

x = np.array([[0.5, -1.0, 2.0],
              [1.5, 0.25, -0.5],
              [-2.0, 0.75, 1.0],
              [0.0, 0.0, 0.0],
              [3.0, -2.5, np.nan],
              [-1.0, 1.5, 0.5]])
present = x[:, :2]
m = present.mean(axis=0)
R = np.sqrt(((present - m) ** 2).sum(axis=1))
for a in (2.0, -1.5, 0.5):
    print(f"// R^{a}:", "{" + ", ".join(repr(float(v)) for v in R ** a) + "}")
for a in (0.3, -1.0):
    print(f"// Exp(R*{a}):", "{" + ", ".join(repr(float(v)) for v in np.exp(R * a)) + "}")
