// Square sparse matrices in compressed-row form.
//
// Row r holds its entries at positions RowStart(r) .. RowStart(r + 1) - 1 of
// ColIndex() and Values(), in ascending column order, one entry per column.
// Every row stores its diagonal entry (possibly 0), so an iterative solver
// reaches it through DiagonalPos(r) without a search. Matrices are built by
// TSparseBuilder from (row, column, value) additions; entries outside the
// pattern are zero.
//
// A matrix is a plain value: copying copies the arrays. Concurrent reads are
// safe; nothing in here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/comtypes.h"

namespace tessavo {

class TSparseMatrix {
public:
  TSparseMatrix() = default;
  // The n x n zero matrix (only the diagonal entries are stored).
  explicit TSparseMatrix(int n);

  int Size() const { return static_cast<int>(RowStart_.empty() ? 0 : RowStart_.size() - 1); }
  std::size_t NonZeros() const { return Cols_.size(); }

  std::size_t RowStart(int r) const { return RowStart_[static_cast<std::size_t>(r)]; }
  const std::vector<std::size_t>& RowStarts() const { return RowStart_; }
  const std::vector<std::int32_t>& ColIndex() const { return Cols_; }
  const std::vector<double>& Values() const { return Vals_; }
  // The values may be rewritten in place; the pattern stays.
  std::vector<double>& Values() { return Vals_; }

  std::span<const std::int32_t> RowCols(int r) const {
    return {Cols_.data() + RowStart(r), RowStart(r + 1) - RowStart(r)};
  }
  std::span<const double> RowValues(int r) const {
    return {Vals_.data() + RowStart(r), RowStart(r + 1) - RowStart(r)};
  }

  // Position of entry (r, r) in ColIndex() and Values().
  std::size_t DiagonalPos(int r) const { return Diag_[static_cast<std::size_t>(r)]; }
  double Diagonal(int r) const { return Vals_[DiagonalPos(r)]; }

  // Entry (r, c); 0 outside the pattern. Binary search in row r.
  double At(int r, int c) const;

  // The full n x n matrix, for checks and small outputs.
  TArray2D ToDense() const;

  // a·A + b·B entry by entry over the union of both patterns. Throws
  // std::invalid_argument when the sizes differ.
  static TSparseMatrix Combine(double a, const TSparseMatrix& A, double b, const TSparseMatrix& B);

private:
  friend class TSparseBuilder;
  std::vector<std::size_t> RowStart_;  // Size() + 1 entries
  std::vector<std::int32_t> Cols_;
  std::vector<double> Vals_;
  std::vector<std::size_t> Diag_;  // Size() entries
};

// Collects additions to an n x n matrix and compresses them. Additions to the
// same entry are summed in the order they were made, starting from 0, so the
// result equals, bit for bit, a dense matrix of zeros updated by the same
// statements in the same order.
class TSparseBuilder {
public:
  // Throws std::invalid_argument for a negative n.
  explicit TSparseBuilder(int n);
  void Reserve(std::size_t additions);
  // Throws std::out_of_range for an index outside 0..n-1.
  void Add(int row, int col, double value);
  TSparseMatrix Build() const;

private:
  int N_ = 0;
  std::vector<std::int32_t> Rows_, Cols_;
  std::vector<double> Vals_;
};

}  // namespace tessavo
