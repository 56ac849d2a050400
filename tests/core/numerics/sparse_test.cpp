/*
 * Checks that the sparse matrix built from a list of additions matches a dense matrix built from
 * the same list, entry by entry and in its storage pattern. Both helpers read the one table
 * kAdditions, so the dense copy is the reference for At, ToDense, the diagonal and Combine. The
 * remaining tests cover the all-zero constructor, editing values in place and the exceptions for
 * bad sizes and indices.
 */
#include "core/numerics/sparse.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessavo {
namespace {

struct Addition {
  int r, c;
  double v;
};

// Repeats on purpose: (0.1 + 0.2) + 0.3 differs from 0.1 + (0.2 + 0.3), so the
// order of summation shows.
const Addition kAdditions[] = {
    {2, 0, 0.1}, {0, 3, -1.5}, {2, 0, 0.2}, {3, 3, 1e-17}, {3, 3, 1.0}, {2, 0, 0.3},
    {0, 1, 7.0}, {3, 1, 2.0},  {0, 3, 1.5}, {1, 1, -4.0},  {3, 0, 0.0}, {3, 3, -1.0},
};

TArray2D DenseOf(int n) {
  TArray2D d(n, TArray1D(n, 0.0));
  // Adds in table order, so each repeated cell gets the same rounding as the builder must give.
  for (const auto& a : kAdditions) d[a.r][a.c] += a.v;
  return d;
}

TSparseMatrix SparseOf(int n) {
  TSparseBuilder b(n);
  for (const auto& a : kAdditions) b.Add(a.r, a.c, a.v);
  return b.Build();
}

TEST(SparseMatrix, BuildsRowsInColumnOrderAndSumsInOrderOfAddition) {
  const int n = 5;
  const TSparseMatrix m = SparseOf(n);
  const TArray2D dense = DenseOf(n);
  ASSERT_EQ(m.Size(), n);
  EXPECT_EQ(m.ToDense(), dense);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) EXPECT_EQ(m.At(r, c), dense[r][c]) << r << "," << c;
  EXPECT_EQ(m.At(2, 0), (0.1 + 0.2) + 0.3);
  EXPECT_NE(m.At(2, 0), 0.1 + (0.2 + 0.3));
  // 1e-17 is lost when added to 1.0, so the sum is zero only if the additions are applied in table
  // order.
  EXPECT_EQ(m.At(3, 3), (1e-17 + 1.0) - 1.0);  // 0, not 1e-17

  // Pattern: every row ascending with its diagonal; one entry per column;
  // explicit zeros from additions stay in the pattern.
  std::size_t total = 0;
  for (int r = 0; r < n; ++r) {
    const auto cols = m.RowCols(r);
    const auto vals = m.RowValues(r);
    ASSERT_EQ(cols.size(), vals.size());
    for (std::size_t k = 1; k < cols.size(); ++k) EXPECT_LT(cols[k - 1], cols[k]);
    // The diagonal is stored even where no addition touched it, as in rows 2 and 4.
    EXPECT_EQ(m.ColIndex()[m.DiagonalPos(r)], r);
    EXPECT_EQ(m.Diagonal(r), dense[r][r]);
    total += cols.size();
  }
  // Row 0 keeps column 3 although -1.5 + 1.5 is zero, and row 3 keeps the 0.0 at column 0, so both
  // count here.
  EXPECT_EQ(total, m.NonZeros());
  // rows: 0 {0,1,3}, 1 {1}, 2 {0,2}, 3 {0,1,3}, 4 {4}
  EXPECT_EQ(m.NonZeros(), 10u);
  // Prefix sums of the row sizes 3, 1, 2, 3, 1.
  EXPECT_EQ(m.RowStarts(), (std::vector<std::size_t>{0, 3, 4, 6, 9, 10}));
}

TEST(SparseMatrix, ZeroMatrixAndValueEditing) {
  TSparseMatrix z(3);
  EXPECT_EQ(z.Size(), 3);
  // The zero matrix still stores its three diagonal entries.
  EXPECT_EQ(z.NonZeros(), 3u);
  EXPECT_EQ(z.ToDense(), TArray2D(3, TArray1D(3, 0.0)));
  // Values is writable, and DiagonalPos gives the slot to change.
  z.Values()[z.DiagonalPos(1)] += 2.5;
  EXPECT_EQ(z.At(1, 1), 2.5);
  EXPECT_EQ(z.At(1, 2), 0.0);

  const TSparseMatrix empty;
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_TRUE(empty.ToDense().empty());
  EXPECT_EQ(TSparseBuilder(0).Build().Size(), 0);
}

TEST(SparseMatrix, CombineEqualsDenseLinearCombination) {
  const int n = 5;
  TSparseBuilder b(n);
  b.Add(4, 2, 3.0);
  b.Add(0, 1, -0.5);
  b.Add(2, 2, 1.25);
  const TSparseMatrix B = b.Build();
  const TSparseMatrix A = SparseOf(n);
  const double a = 0.01, c = 0.37;
  const TSparseMatrix m = TSparseMatrix::Combine(a, A, c, B);
  const TArray2D da = A.ToDense(), db = B.ToDense();
  for (int r = 0; r < n; ++r) {
    for (int col = 0; col < n; ++col) EXPECT_EQ(m.At(r, col), a * da[r][col] + c * db[r][col]);
    EXPECT_EQ(m.ColIndex()[m.DiagonalPos(r)], r);
    const auto cols = m.RowCols(r);
    for (std::size_t k = 1; k < cols.size(); ++k) EXPECT_LT(cols[k - 1], cols[k]);
  }
  // B adds (4,2), (0,1) and (2,2), but (0,1) and the diagonal (2,2) are already in A's 10 entries,
  // so only (4,2) is new.
  EXPECT_EQ(m.NonZeros(), 11u);  // union of both patterns
  // A size of 5 against 4 is rejected.
  EXPECT_THROW(TSparseMatrix::Combine(1, A, 1, TSparseMatrix(4)), std::invalid_argument);
}

TEST(SparseMatrix, RejectsBadIndicesAndSizes) {
  TSparseBuilder b(3);
  EXPECT_THROW(b.Add(3, 0, 1.0), std::out_of_range);
  EXPECT_THROW(b.Add(0, -1, 1.0), std::out_of_range);
  EXPECT_THROW(TSparseBuilder(-1), std::invalid_argument);
  EXPECT_THROW(TSparseMatrix(-2), std::invalid_argument);
}

}  // namespace
}  // namespace tessavo
