/*
 * Builds and reads square compressed-row matrices in which every row stores its diagonal entry.
 * TSparseBuilder records (row, column, value) additions, and Build turns them into RowStart_,
 * Cols_, Vals_ and Diag_ in one pass per row: it buckets the additions by row, puts a zero
 * diagonal entry first in each row, sorts each row by column and sums repeated columns. Combine
 * merges two matrices row by row over the union of their patterns. At and ToDense read the four
 * arrays back.
 */
#include "core/numerics/sparse.h"

#include <algorithm>
#include <stdexcept>

namespace tessavo {

// Each row holds one entry, column r with value 0. For n = 3 this gives RowStart_ {0,1,2,3}, Cols_
// {0,1,2} and Diag_ {0,1,2}.
TSparseMatrix::TSparseMatrix(int n) {
  if (n < 0) throw std::invalid_argument("negative matrix size");
  const auto un = static_cast<std::size_t>(n);
  RowStart_.resize(un + 1);
  Cols_.resize(un);
  Vals_.assign(un, 0.0);
  Diag_.resize(un);
  for (std::size_t r = 0; r < un; ++r) {
    RowStart_[r] = r;
    Cols_[r] = static_cast<std::int32_t>(r);
    Diag_[r] = r;
  }
  RowStart_[un] = un;
}

double TSparseMatrix::At(int r, int c) const {
  const auto cols = RowCols(r);
  // The binary search depends on each row's columns being strictly ascending. lower_bound finds
  // the first stored column not below c, and the check after it turns "not found" into 0.
  const auto it = std::lower_bound(cols.begin(), cols.end(), c);
  if (it == cols.end() || *it != c) return 0.0;
  return Vals_[RowStart(r) + static_cast<std::size_t>(it - cols.begin())];
}

TArray2D TSparseMatrix::ToDense() const {
  const int n = Size();
  TArray2D d(static_cast<std::size_t>(n), TArray1D(static_cast<std::size_t>(n), 0.0));
  for (int r = 0; r < n; ++r)
    for (std::size_t k = RowStart(r); k < RowStart(r + 1); ++k)
      d[static_cast<std::size_t>(r)][static_cast<std::size_t>(Cols_[k])] = Vals_[k];
  return d;
}

TSparseMatrix TSparseMatrix::Combine(double a, const TSparseMatrix& A, double b, const TSparseMatrix& B) {
  if (A.Size() != B.Size()) throw std::invalid_argument("matrix sizes differ");
  const int n = A.Size();
  TSparseMatrix m;
  m.RowStart_.assign(static_cast<std::size_t>(n) + 1, 0);
  m.Diag_.resize(static_cast<std::size_t>(n));
  // The larger pattern is only a lower bound on the size of the union, so the vectors may still
  // grow.
  m.Cols_.reserve(std::max(A.NonZeros(), B.NonZeros()));
  m.Vals_.reserve(m.Cols_.capacity());
  for (int r = 0; r < n; ++r) {
    std::size_t i = A.RowStart(r), ie = A.RowStart(r + 1);
    std::size_t j = B.RowStart(r), je = B.RowStart(r + 1);
    while (i < ie || j < je) {
      // INT32_MAX stands in for an exhausted row. Stored columns are below n, so the sentinel
      // never wins std::min while the other row still has entries, and the loop ends before both
      // sides are exhausted.
      const std::int32_t ca = i < ie ? A.Cols_[i] : INT32_MAX;
      const std::int32_t cb = j < je ? B.Cols_[j] : INT32_MAX;
      const std::int32_t c = std::min(ca, cb);
      // Only a side whose column equals c advances, and both advance when they share it. With A's
      // row {0:2, 2:1}, B's row {1:3}, a = 1 and b = 2, the result row is {0:2, 1:6, 2:1}.
      const double va = ca == c ? A.Vals_[i++] : 0.0;
      const double vb = cb == c ? B.Vals_[j++] : 0.0;
      // Diag_ is set only if the union holds column r. Inputs whose rows all store their diagonal
      // guarantee this.
      if (c == r) m.Diag_[static_cast<std::size_t>(r)] = m.Cols_.size();
      m.Cols_.push_back(c);
      m.Vals_.push_back(a * va + b * vb);
    }
    m.RowStart_[static_cast<std::size_t>(r) + 1] = m.Cols_.size();
  }
  return m;
}

TSparseBuilder::TSparseBuilder(int n) : N_(n) {
  if (n < 0) throw std::invalid_argument("negative matrix size");
}

void TSparseBuilder::Reserve(std::size_t additions) {
  Rows_.reserve(additions);
  Cols_.reserve(additions);
  Vals_.reserve(additions);
}

void TSparseBuilder::Add(int row, int col, double value) {
  if (row < 0 || row >= N_ || col < 0 || col >= N_) throw std::out_of_range("sparse matrix index out of range");
  Rows_.push_back(row);
  Cols_.push_back(col);
  Vals_.push_back(value);
}

TSparseMatrix TSparseBuilder::Build() const {
  const auto n = static_cast<std::size_t>(N_);
  // Bucket the additions by row, each row's diagonal slot first, keeping the
  // order of addition inside a row.
  std::vector<std::size_t> start(n + 1, 0);
  // Reserves one slot per row for its diagonal, before any addition is counted.
  for (std::size_t r = 0; r < n; ++r) start[r + 1] = 1;
  for (const std::int32_t r : Rows_) ++start[static_cast<std::size_t>(r) + 1];
  // The prefix sum turns counts into offsets. For n = 2 with additions to rows {1,0,1}, start goes
  // {0,1,1}, then {0,2,3}, then {0,2,5}.
  for (std::size_t r = 0; r < n; ++r) start[r + 1] += start[r];
  struct Entry {
    std::int32_t col;
    double val;
  };
  std::vector<Entry> raw(start[n]);
  // These are per-row write cursors, starting at each row's offset.
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  // The zero diagonal goes first, so its 0.0 starts the sum for (r, r). Every row then holds
  // column r even when nothing was added there.
  for (std::size_t r = 0; r < n; ++r) raw[fill[r]++] = {static_cast<std::int32_t>(r), 0.0};
  for (std::size_t k = 0; k < Rows_.size(); ++k) raw[fill[static_cast<std::size_t>(Rows_[k])]++] = {Cols_[k], Vals_[k]};

  TSparseMatrix m;
  m.RowStart_.assign(n + 1, 0);
  m.Diag_.resize(n);
  m.Cols_.reserve(raw.size());
  m.Vals_.reserve(raw.size());
  for (std::size_t r = 0; r < n; ++r) {
    const auto first = raw.begin() + static_cast<std::ptrdiff_t>(start[r]);
    const auto last = raw.begin() + static_cast<std::ptrdiff_t>(start[r + 1]);
    // A stable sort keeps additions to the same column in the order they were made. The loop below
    // then sums them from 0.0 in that order, which gives the bit-for-bit match with dense updates.
    std::stable_sort(first, last, [](const Entry& x, const Entry& y) { return x.col < y.col; });
    for (auto it = first; it != last;) {
      const std::int32_t c = it->col;
      double sum = 0.0;
      for (; it != last && it->col == c; ++it) sum += it->val;
      if (static_cast<std::size_t>(c) == r) m.Diag_[r] = m.Cols_.size();
      m.Cols_.push_back(c);
      m.Vals_.push_back(sum);
    }
    m.RowStart_[r + 1] = m.Cols_.size();
  }
  // raw counted repeated additions separately, so the reserved capacity may exceed the merged
  // pattern.
  m.Cols_.shrink_to_fit();
  m.Vals_.shrink_to_fit();
  return m;
}

}  // namespace tessavo
