// Test records made by a formula (the reference scripts in tests/core/reference
// use the same one): three values in [-1, 1) per record number, exact in
// double, so large data sets need no fixture file.
#pragma once

struct FormulaRecord {
  double u, v, z;
};

inline FormulaRecord MakeFormulaRecord(long long r) {
  return {((r * 7919) % 2003) / 1001.5 - 1.0, ((r * 104729 + 17) % 1999) / 999.5 - 1.0,
          ((r * 1299709 + 5) % 997) / 498.5 - 1.0};
}
