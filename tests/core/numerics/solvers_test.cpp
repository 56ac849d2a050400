#include "core/numerics/solvers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/numerics/parallel.h"
#include "core/numerics/vectors.h"
#include "../formula_data.h"

// Reference values come from tests/core/reference/solvers_reference.py.

namespace tessavo {
namespace {

TEST(GaussSeidel, DiagonalSystemTakesTwoSweepsExactStartOne) {
  const TArray2D a = {{2, 0, 0}, {0, 4, 0}, {0, 0, -5}};
  const TArray1D b = {1, 2, 10};
  TArray1D x = {7, 7, 7};
  GaussSeidelResult r = GaussSeidel(3, a, b, 1e-12, x);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.sweeps, 2);
  EXPECT_EQ(x, (TArray1D{0.5, 0.5, -2}));
  r = GaussSeidel(3, a, b, 1e-12, x);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.sweeps, 1);
}

TEST(GaussSeidel, DominantSystemMatchesDirectSolution) {
  const TArray2D a = {{10, -1, 2, 0}, {-1, 11, -1, 3}, {2, -1, 10, -1}, {0, 3, -1, 8}};
  const TArray1D b = {6, 25, -11, 15};
  const TArray1D expected = {1.0, 2.0, -1.0, 1.0};
  TArray1D x(4, 0.0);
  const GaussSeidelResult r = GaussSeidel(4, a, b, 1e-13, x);
  EXPECT_TRUE(r.converged);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i], expected[i], 1e-12);
  // One sweep by hand from zeros, with the newest values.
  TArray1D y(4, 0.0);
  GaussSeidel(4, a, b, 1e300, y);
  const double y0 = 6.0 / 10;
  const double y1 = 25.0 / 11 - (-1.0 / 11) * y0;
  const double y2 = -11.0 / 10 - (2.0 / 10) * y0 - (-1.0 / 10) * y1;
  const double y3 = 15.0 / 8 - (3.0 / 8) * y1 - (-1.0 / 8) * y2;
  EXPECT_EQ(y, (TArray1D{y0, y1, y2, y3}));
}

TEST(GaussSeidel, GuardsEndEveryRun) {
  // A zero diagonal leaves that unknown as it was; the others are solved.
  TArray1D x = {5, 0};
  GaussSeidelResult r = GaussSeidel(2, {{0, 1}, {0, 2}}, {3, 4}, 1e-12, x);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(x, (TArray1D{5, 2}));

  // Diverging sweeps stop at the first non-finite value; x is given back.
  x = {0.5, 0.25};
  r = GaussSeidel(2, {{1, 2}, {2, 1}}, {3, 3}, 1e-9, x);
  EXPECT_FALSE(r.converged);
  EXPECT_LT(r.sweeps, 1000);
  EXPECT_EQ(x, (TArray1D{0.5, 0.25}));

  // Bounded oscillation runs into the sweep cap.
  x = {1, 1};
  r = GaussSeidel(2, {{1, 1}, {-1, 1}}, {0, 0}, 1e-9, x, 50);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.sweeps, 50);
  EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]));

  // Short inputs count as zeros; n = 0 is solved at once.
  x = {};
  r = GaussSeidel(2, {{2}}, {4}, 1e-12, x);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(x, (TArray1D{2, 0}));
  EXPECT_TRUE(GaussSeidel(0, {}, {}, 0, x).converged);
}

TSparseMatrix SparseFromDense(const TArray2D& a) {
  TSparseBuilder b(static_cast<int>(a.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a.size(); ++j)
      if (a[i][j] != 0 || i == j) b.Add(static_cast<int>(i), static_cast<int>(j), a[i][j]);
  return b.Build();
}

// The prepared sparse solver takes the dense solver's steps bit for bit,
// guards included, and stops between sweeps when asked.
TEST(GaussSeidel, SparseSystemsFollowTheDenseSolver) {
  const TArray2D systems[] = {
      {{4, -1, 0, 0.3}, {-1, 4, -1, 0}, {0, -1, 4, -1}, {0.3, 0, -1, 4}},  // dominant
      {{0, 1, 0}, {1, 3, 1}, {0, 1, 2}},                                  // a zero diagonal
      {{1, 2}, {2, 1}},                                                   // diverges
      {{1, 1}, {-1, 1}},                                                  // oscillates
  };
  for (const TArray2D& a : systems) {
    const TGaussSeidelSystem s = PrepareGaussSeidel(SparseFromDense(a));
    const TArray1D b(a.size(), 1.5);
    TArray1D xd(a.size(), 0.25), xs = xd;
    const GaussSeidelResult rd = GaussSeidel(static_cast<int>(a.size()), a, b, 1e-12, xd, 200);
    const GaussSeidelResult rs = GaussSeidel(s, b, 1e-12, xs, 200);
    EXPECT_EQ(xs, xd);
    EXPECT_EQ(rs.sweeps, rd.sweeps);
    EXPECT_EQ(rs.converged, rd.converged);
  }
  const TSparseMatrix m = SparseFromDense(systems[0]);
  const std::atomic<std::uint8_t> stop{1};
  TArray1D x(4, 0.25);
  const GaussSeidelResult r = GaussSeidel(PrepareGaussSeidel(m), TArray1D(4, 1.0), 1e-12, x, 200, &stop);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.sweeps, 0);
  EXPECT_EQ(x, TArray1D(4, 0.25));
}

// The K systems of b, side by side in x (unknown i of system k at i * K + k),
// solved together equal each solved alone, bit for bit, with the same sweeps
// and outcome.
void ExpectManyAsSeparate(const TGaussSeidelSystem& s, const TArray1D& b, const TArray1D& x, std::size_t n,
                          std::size_t K, double tol, int cap, const std::string& where) {
  TArray1D many = x;
  const std::vector<GaussSeidelResult> rs = GaussSeidelMany(s, b, static_cast<int>(K), tol, many, cap);
  ASSERT_EQ(rs.size(), K);
  for (std::size_t k = 0; k < K; ++k) {
    TArray1D bk(n), xk(n);
    for (std::size_t i = 0; i < n; ++i) {
      bk[i] = b[i * K + k];
      xk[i] = x[i * K + k];
    }
    const GaussSeidelResult r = GaussSeidel(s, bk, tol, xk, cap);
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(many[i * K + k]), std::bit_cast<std::uint64_t>(xk[i]))
          << where << " system " << k << " unknown " << i;
    EXPECT_EQ(rs[k].sweeps, r.sweeps) << where << " system " << k;
    EXPECT_EQ(rs[k].converged, r.converged) << where << " system " << k;
  }
}

// Several right-hand sides side by side follow the one-system solver bit for
// bit, each ending on its own sweep, whatever the grouping over threads.
TEST(GaussSeidel, ManyRightHandSidesFollowSeparateSolves) {
  const TArray2D systems[] = {
      {{4, -1, 0, 0.3}, {-1, 4, -1, 0}, {0, -1, 4, -1}, {0.3, 0, -1, 4}},  // dominant
      {{0, 1, 0}, {1, 3, 1}, {0, 1, 2}},                                  // a zero diagonal
      {{1, 2}, {2, 1}},                                                   // diverges
      {{1, 1}, {-1, 1}},                                                  // oscillates
      {{2, -1, 0, 0, 0}, {-1, 2, -1, 0, 0}, {0, -1, 2, -1, 0}, {0, 0, -1, 2, -1}, {0, 0, 0, -1, 2}},
  };
  for (const unsigned threads : {1u, 2u, 0u})
    for (const TArray2D& a : systems)
      for (const int count : {1, 3, 4, 9, 70}) {
        SetHardwareThreads(threads);
        const std::size_t n = a.size(), K = static_cast<std::size_t>(count);
        const TGaussSeidelSystem s = PrepareGaussSeidel(SparseFromDense(a));
        TArray1D b(n * K), x(n * K);
        for (std::size_t i = 0; i < n; ++i)
          for (std::size_t k = 0; k < K; ++k) {
            b[i * K + k] = 1.5 - 0.37 * static_cast<double>(k) + 0.1 * static_cast<double>(i);
            x[i * K + k] = k % 5 == 4 && i == 0 ? MissingValue() : 0.25 * static_cast<double>(k % 3);
          }
        ASSERT_NO_FATAL_FAILURE(ExpectManyAsSeparate(
            s, b, x, n, K, 1e-11 * (1 + count % 2), 150,
            "threads " + std::to_string(threads) + " size " + std::to_string(n) + " count " + std::to_string(count)));
      }
  SetHardwareThreads(0);
}

// The sweep order takes the rows by their depth: on the 4 x 4 grid of the
// five-point stencil the depth of node (r, c) is r + c, so the rows go
// anti-diagonal by anti-diagonal, in index order within one.
TEST(GaussSeidel, SweepOrderGoesByDepth) {
  struct Case {
    const char* name;
    TArray2D a;
    std::vector<std::int32_t> order;
  };
  TArray2D grid(16, TArray1D(16, 0.0));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const auto i = static_cast<std::size_t>(4 * r + c);
      grid[i][i] = 4;
      if (c > 0) grid[i][i - 1] = grid[i - 1][i] = -1;
      if (r > 0) grid[i][i - 4] = grid[i - 4][i] = -1;
    }
  // Only row 3 reads row 0 (forward), only row 0 reads row 2 (backward); row
  // 1 has a zero diagonal and never waits nor is waited for.
  const TArray2D oneSided = {{2, 1, 1, 0}, {1, 0, 0, 1}, {0, 0, 3, 0}, {1, 1, 0, 5}};
  // Row 2 reads row 4, which reads nobody: row 4 still waits for row 2.
  const TArray2D backward = {{2, 0, 0, 0, 0}, {1, 3, 0, 0, 0}, {0, 1, 4, 0, 1}, {0, 0, 0, 5, 0}, {0, 0, 0, 0, 6}};
  const Case cases[] = {
      {"grid", grid, {0, 1, 4, 2, 5, 8, 3, 6, 9, 12, 7, 10, 13, 11, 14, 15}},
      {"one-sided", oneSided, {0, 2, 3}},
      {"backward", backward, {0, 3, 1, 2, 4}},
      {"diagonal", {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}, {0, 1, 2}},
      {"chain", {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    const TGaussSeidelSystem s = PrepareGaussSeidel(SparseFromDense(c.a));
    EXPECT_EQ(s.Order, c.order) << c.name;
    ASSERT_EQ(s.OrderStart.size(), s.Order.size() + 1) << c.name;
    // Every row keeps its nonzero off-diagonal ratios in column order,
    // padded to a multiple of four with zeros on the unknown past the last.
    const auto past = static_cast<std::int32_t>(c.a.size());
    for (std::size_t t = 0; t < s.Order.size(); ++t) {
      const auto i = static_cast<std::size_t>(s.Order[t]);
      std::vector<std::int32_t> cols;
      TArray1D ratios;
      for (std::size_t j = 0; j < c.a.size(); ++j)
        if (j != i && c.a[i][j] != 0) {
          cols.push_back(static_cast<std::int32_t>(j));
          ratios.push_back(c.a[i][j] / c.a[i][i]);
        }
      while (cols.size() % 4 != 0) {
        cols.push_back(past);
        ratios.push_back(0.0);
      }
      EXPECT_EQ(std::vector<std::int32_t>(s.Cols.begin() + static_cast<std::ptrdiff_t>(s.OrderStart[t]),
                                          s.Cols.begin() + static_cast<std::ptrdiff_t>(s.OrderStart[t + 1])),
                cols)
          << c.name << " row " << i;
      EXPECT_EQ(TArray1D(s.Ratios.begin() + static_cast<std::ptrdiff_t>(s.OrderStart[t]),
                         s.Ratios.begin() + static_cast<std::ptrdiff_t>(s.OrderStart[t + 1])),
                ratios)
          << c.name << " row " << i;
    }
  }
}

// The padding entries of a row leave a -0 as it is, alone and side by side.
TEST(GaussSeidel, PaddingKeepsNegativeZero) {
  const TArray2D a = {{2, 1}, {0, 1}};
  const TGaussSeidelSystem s = PrepareGaussSeidel(SparseFromDense(a));
  TArray1D x = {0.0, 0.0};
  const GaussSeidelResult r = GaussSeidel(s, {-0.0, 0.0}, 0.0, x);
  EXPECT_TRUE(r.converged);
  EXPECT_TRUE(std::signbit(x[0]));
  EXPECT_EQ(x[0], 0.0);
  TArray1D many = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  GaussSeidelMany(s, {-0.0, 0.0, -0.0, 0.0, 0.0, 0.0}, 3, 0.0, many);
  EXPECT_TRUE(std::signbit(many[0]));
  EXPECT_FALSE(std::signbit(many[1]));
  EXPECT_TRUE(std::signbit(many[2]));
}

// Irregular sparse systems (patterns that are not symmetric, zero diagonals,
// zeros stored in the pattern, dominant or not): the sweep order updates a row
// before every later row it reads or that reads it, the prepared solver
// follows the dense one bit for bit, and side-by-side systems of any count
// (padded to the vector width, ending on different sweeps) follow separate
// solves.
TEST(GaussSeidel, IrregularSystemsFollowTheDenseSolver) {
  std::mt19937 gen(20261213);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int systems = 0, compared = 0;
  for (const int n : {1, 2, 5, 17, 40, 96})
    for (const double density : {0.05, 0.2, 0.6})
      for (const bool dominant : {true, false}) {
        ++systems;
        const auto un = static_cast<std::size_t>(n);
        TArray2D a(un, TArray1D(un, 0.0));
        TSparseBuilder builder(n);
        for (std::size_t i = 0; i < un; ++i) {
          double rowSum = 0;
          for (std::size_t j = 0; j < un; ++j) {
            if (j == i || u(gen) >= density) continue;
            // Now and then a zero kept in the pattern.
            const double v = u(gen) < 0.1 ? 0.0 : u(gen) * 2 - 1;
            a[i][j] = v;
            rowSum += std::abs(v);
            builder.Add(static_cast<int>(i), static_cast<int>(j), v);
          }
          const double diag = u(gen) < 0.08 ? 0.0 : (dominant ? rowSum + 0.5 + u(gen) : 0.3 + u(gen));
          a[i][i] = diag;
          builder.Add(static_cast<int>(i), static_cast<int>(i), diag);
        }
        const TGaussSeidelSystem s = PrepareGaussSeidel(builder.Build());
        // The order: the rows with a diagonal, each before every later
        // neighbour it has in either direction.
        std::vector<int> position(un, -1);
        for (std::size_t t = 0; t < s.Order.size(); ++t)
          position[static_cast<std::size_t>(s.Order[t])] = static_cast<int>(t);
        for (std::size_t i = 0; i < un; ++i) {
          EXPECT_EQ(position[i] >= 0, a[i][i] != 0.0) << "row " << i;
          for (std::size_t j = i + 1; j < un; ++j) {
            if (a[i][i] != 0.0 && a[j][j] != 0.0 && (a[i][j] != 0.0 || a[j][i] != 0.0)) {
              EXPECT_LT(position[i], position[j]) << "n " << n << " rows " << i << " " << j;
            }
          }
        }

        const int cap = 120;
        const double tol = 1e-10;
        TArray1D b(un), start(un);
        for (std::size_t i = 0; i < un; ++i) {
          b[i] = u(gen) * 4 - 2;
          start[i] = u(gen) - 0.5;
        }
        TArray1D xd = start, xs = start;
        const GaussSeidelResult rd = GaussSeidel(n, a, b, tol, xd, cap);
        const GaussSeidelResult rs = GaussSeidel(s, b, tol, xs, cap);
        for (std::size_t i = 0; i < un; ++i)
          ASSERT_EQ(std::bit_cast<std::uint64_t>(xs[i]), std::bit_cast<std::uint64_t>(xd[i]))
              << "n " << n << " density " << density << " unknown " << i;
        EXPECT_EQ(rs.sweeps, rd.sweeps);
        EXPECT_EQ(rs.converged, rd.converged);

        for (const int count : {2, 5, 8, 11, 17}) {
          const auto K = static_cast<std::size_t>(count);
          // Right-hand sides of different sizes end on different sweeps.
          TArray1D bm(un * K), xm(un * K);
          for (std::size_t i = 0; i < un; ++i)
            for (std::size_t k = 0; k < K; ++k) {
              bm[i * K + k] = b[i] * std::ldexp(1.0, static_cast<int>(k % 7) * 3 - 9);
              xm[i * K + k] = k % 4 == 1 ? 0.0 : start[i];
            }
          TArray1D many = xm;
          const std::vector<GaussSeidelResult> rm = GaussSeidelMany(s, bm, count, tol, many, cap);
          for (std::size_t k = 0; k < K; ++k) {
            TArray1D bk(un), xk(un);
            for (std::size_t i = 0; i < un; ++i) {
              bk[i] = bm[i * K + k];
              xk[i] = xm[i * K + k];
            }
            const GaussSeidelResult r = GaussSeidel(s, bk, tol, xk, cap);
            for (std::size_t i = 0; i < un; ++i)
              ASSERT_EQ(std::bit_cast<std::uint64_t>(many[i * K + k]), std::bit_cast<std::uint64_t>(xk[i]))
                  << "n " << n << " count " << count << " system " << k << " unknown " << i;
            EXPECT_EQ(rm[k].sweeps, r.sweeps);
            EXPECT_EQ(rm[k].converged, r.converged);
            ++compared;
          }
        }
      }
  EXPECT_EQ(systems, 36);
  EXPECT_EQ(compared, 36 * (2 + 5 + 8 + 11 + 17));
}

// The system of a side x side map grid as the fit builds it: stretching
// along the grid lines, bending over three nodes in a line, and a share on
// the diagonal (some nodes without one; every node `diagonal` when that is
// above 0). With an isolated node its unknown has no diagonal at all.
TGaussSeidelSystem GridSystem(int side, bool isolatedNode, std::mt19937& gen, double diagonal = 0.0) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const int n = side * side;
  TSparseBuilder builder(n);
  const auto at = [&](int r, int c) { return r * side + c; };
  const auto skip = [&](int i) { return isolatedNode && i == 0; };
  const auto edge = [&](int a, int b, double w) {
    if (skip(a) || skip(b)) return;
    builder.Add(a, a, w);
    builder.Add(b, b, w);
    builder.Add(a, b, -w);
    builder.Add(b, a, -w);
  };
  const auto rib = [&](int a, int m, int b, double w) {
    if (skip(a) || skip(m) || skip(b)) return;
    const int idx[3] = {a, m, b};
    const double coef[3] = {1, -2, 1};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) builder.Add(idx[i], idx[j], w * coef[i] * coef[j]);
  };
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      if (c + 1 < side) edge(at(r, c), at(r, c + 1), 0.01);
      if (r + 1 < side) edge(at(r, c), at(r + 1, c), 0.01);
      if (c + 2 < side) rib(at(r, c), at(r, c + 1), at(r, c + 2), 0.01);
      if (r + 2 < side) rib(at(r, c), at(r + 1, c), at(r + 2, c), 0.01);
      const int i = at(r, c);
      if (skip(i)) continue;
      if (diagonal > 0.0)
        builder.Add(i, i, diagonal);
      else if (u(gen) < 0.7)
        builder.Add(i, i, u(gen) * 0.002);
    }
  return PrepareGaussSeidel(builder.Build());
}

// A few right-hand sides on a grid's system go through the sweeps together
// with the rows split over the threads in chunks; every system still takes
// exactly its own sweeps: values bit for bit, sweep counts and outcomes as
// one system alone, also when systems end in the middle of a run of sweeps,
// on the cap, at once on a value that is not finite, or never.
TEST(GaussSeidel, RowsSplitOverThreadsFollowSeparateSolves) {
  std::mt19937 gen(57);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int chunkedRuns = 0;
  for (const bool isolated : {false, true}) {
    const int side = 64;
    const TGaussSeidelSystem s = GridSystem(side, isolated, gen);
    const std::size_t n = static_cast<std::size_t>(side * side);
    struct Case {
      int count, cap;
      double tol;
    };
    for (const Case& c : {Case{1, 300, 1e-7}, Case{3, 300, 1e-9}, Case{20, 400, 1e-8}, Case{31, 37, 1e-8},
                          Case{7, 45, -1.0}, Case{20, 60, 0.0}})
      for (const unsigned threads : {2u, 3u, 4u, 6u}) {
        SetHardwareThreads(threads);
        const auto K = static_cast<std::size_t>(c.count);
        TArray1D b(n * K), x(n * K);
        for (std::size_t i = 0; i < n; ++i)
          for (std::size_t k = 0; k < K; ++k) {
            // Sizes far apart: the systems settle on different sweeps.
            b[i * K + k] = (u(gen) + 0.5 * std::sin(0.1 * static_cast<double>(i))) *
                           std::ldexp(1.0, static_cast<int>(k % 7) * 3 - 12);
            x[i * K + k] = k % 3 == 0 ? 0.0 : u(gen);
          }
        if (K >= 3) {
          b[5 * K + 1] = std::numeric_limits<double>::infinity();  // ends at once, keeping its start
          if (isolated) x[0 * K + 2] = MissingValue();             // a fixed unknown, still a number
        }
        // Fewer than eight systems a thread go through the sweeps together.
        const bool chunked = c.count < 8 * static_cast<int>(threads);
        ASSERT_EQ(detail::SweepChunks(s, c.count) > 0, chunked) << "threads " << threads;
        chunkedRuns += chunked;
        ASSERT_NO_FATAL_FAILURE(ExpectManyAsSeparate(
            s, b, x, n, K, c.tol, c.cap, "threads " + std::to_string(threads) + " count " + std::to_string(c.count)));
      }
  }
  SetHardwareThreads(1);
  EXPECT_EQ(detail::SweepChunks(GridSystem(64, false, gen), 20), 0u);  // one thread: nothing to split over
  SetHardwareThreads(4);
  EXPECT_EQ(detail::SweepChunks(GridSystem(64, false, gen), 32), 0u);  // enough systems for every core
  EXPECT_EQ(detail::SweepChunks(GridSystem(25, false, gen), 20), 0u);  // too few rows for four threads
  EXPECT_EQ(detail::SweepChunks(GridSystem(50, false, gen), 20), 16u);  // 2500 unknowns, four chunks a thread
  SetHardwareThreads(0);
  EXPECT_EQ(chunkedRuns, 2 * (6 * 4 - 4));
}

// A system that diverges on the first sweep leaves while the sweeps of the
// others run on in the chunks, and the systems left are packed narrower (five
// side by side take eight places, four take four). Every system still
// follows its own solve bit for bit, also when a later system ends within a
// round and the round runs again from its copy.
TEST(GaussSeidel, RowsSplitOverThreadsFollowSeparateSolvesAfterADivergedSystemLeaves) {
  std::mt19937 gen(62);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int side = 64;
  const TGaussSeidelSystem s = GridSystem(side, false, gen, 0.03);
  const std::size_t n = static_cast<std::size_t>(side * side), K = 5;
  TArray1D b(n * K), x(n * K, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t k = 0; k < K; ++k)
      b[i * K + k] = (u(gen) + 0.5 * std::sin(0.1 * static_cast<double>(i))) *
                     std::ldexp(1.0, static_cast<int>(k) * 2 - 6);
  b[0] = std::numeric_limits<double>::infinity();  // system 0 diverges on its first sweep
  for (const unsigned threads : {2u, 3u, 4u}) {
    SetHardwareThreads(threads);
    ASSERT_GT(detail::SweepChunks(s, static_cast<int>(K)), 0u) << "threads " << threads;
    // Which chunk is how far on when the round ends depends on the threads'
    // timing: the runs are repeated.
    constexpr int kRuns = 8;
    for (int run = 0; run < kRuns; ++run)
      ASSERT_NO_FATAL_FAILURE(ExpectManyAsSeparate(s, b, x, n, K, 1e-9, 1000,
                                                   "threads " + std::to_string(threads) + " run " + std::to_string(run)));
  }
  SetHardwareThreads(0);
}

TEST(LinearRegression, MatchesLeastSquares) {
  TArray1D coef;
  EXPECT_TRUE(LinearRegression({{0}, {1}, {2}, {5}, {-3}}, {3, 5, 7, 13, -3}, coef, 1e-12).converged);
  ASSERT_EQ(coef.size(), 2u);
  EXPECT_NEAR(coef[0], 2, 1e-9);
  EXPECT_NEAR(coef[1], 3, 1e-9);

  const TArray2D x = {{0.0, -2.0, 1.0}, {3.854232741668772, -1.0, 0.8648421872844885},
                      {2.0620054872858566, 0.0, 0.369967142900241}, {-2.7510646367358964, 1.0, -0.20484610459985708},
                      {-3.5338186228806125, 2.0, -0.542222340668658}, {0.8604799523512621, -2.0, -0.43645668729079634},
                      {3.99417338149842, -1.0, 0.10973917865929989}, {1.2763934493974085, 0.0, 0.8865123694225749},
                      {-3.311305876342615, 1.0, 1.5755658785102495}, {-3.0479343356761284, 2.0, 1.8998586363834151},
                      {1.6806681473065637, -2.0, 1.7539022543433047}, {3.9470878570984533, -1.0, 1.2533738620378654}};
  const TArray1D y = {3.9, 8.672995953532835, 4.2097124077585795, -4.853140702799449, -7.52631404540667,
                      2.3645513067215345, 7.311105460542699, 4.137253233233058, -2.21258755325315,
                      -1.8310175807104585, 7.895625035435807, 9.60064893354116};
  const TArray1D expected = {1.4996509134815623, -0.751455828060013, 2.0002346816997703, 0.4006141856760299};
  EXPECT_TRUE(LinearRegression(x, y, coef, 1e-14).converged);
  ASSERT_EQ(coef.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(coef[i], expected[i], 1e-9) << i;

  // No records: nothing to fit, all zeros.
  EXPECT_TRUE(LinearRegression({}, {}, coef, 1e-5).converged);
  EXPECT_EQ(coef, TArray1D{0});
  // A missing value poisons the normal equations: reported, no NaN left.
  EXPECT_FALSE(LinearRegression({{1}, {MissingValue()}, {3}}, {1, 2, 3}, coef, 1e-5).converged);
  EXPECT_EQ(coef, (TArray1D{0, 0}));
}

struct Rule {
  TArray1D w;
  int tp = -1, tn = -1, fp = -1, fn = -1;
  double margin = -1;
};

Rule Train(const TArray2D& data, const TArray1I& labels, int iterations, double step = 1) {
  Rule r;
  TrainLinearRule(data, labels, r.w, r.tp, r.tn, r.fp, r.fn, iterations, step, r.margin);
  return r;
}

TEST(GaussSeidel, NothingMovingByMoreThanTheToleranceHoldsAtEquality) {
  // A 1x1 system 2x = 2 from 0 with tolerance 0: the first sweep moves x to
  // 1, the second moves it by exactly 0 and ends the run.
  TArray1D x{0.0};
  GaussSeidelResult r = GaussSeidel(1, {{2}}, {2}, 0.0, x);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.sweeps, 2);
  EXPECT_EQ(x[0], 1.0);
  TArray1D y{0.0};
  r = GaussSeidel(PrepareGaussSeidel(SparseFromDense({{2}})), {2}, 0.0, y);
  EXPECT_TRUE(r.converged);
  EXPECT_EQ(r.sweeps, 2);
  EXPECT_EQ(y[0], 1.0);
  TArray1D z{0.0, 0.0};
  const std::vector<GaussSeidelResult> many = GaussSeidelMany(PrepareGaussSeidel(SparseFromDense({{2}})), {2, 4}, 2, 0.0, z);
  for (const GaussSeidelResult& m : many) {
    EXPECT_TRUE(m.converged);
    EXPECT_EQ(m.sweeps, 2);
  }
  EXPECT_EQ(z, (TArray1D{1.0, 2.0}));
}

TEST(TrainLinearRule, EqualSensitivityPlusSpecificityGoesToTheLargerMargin) {
  // Two iterations score the same sensitivity plus specificity; the rule kept
  // is the one with the larger margin.
  const Rule r = Train({{1, 1}, {2, 3}, {4, 3}, {3, 0}, {2, 2}}, {0, 1, 0, 1, 0}, 10);
  EXPECT_EQ(r.tp, 0);
  EXPECT_EQ(r.tn, 3);
  EXPECT_EQ(r.fp, 0);
  EXPECT_EQ(r.fn, 2);
}

TEST(TrainLinearRule, MatchesTheReferenceOnOverlappingClasses) {
  const TArray2D data = {
      {1.0, 1.0}, {1.5666538192549668, -0.02884449429552463}, {1.9476952617563903, -0.7667981925794611},
      {1.8547597604676596, 0.6779777427129803}, {-0.8850408865897049, 1.2693974903498253},
      {-1.955060235330194, -0.10201190268482363}, {-0.5455289751119743, -0.11426565202720018},
      {0.033627800968699426, 1.4860702961410395}, {1.5873357276983062, 1.311703992453149},
      {2.939779621690173, -0.017930780414292524}, {0.8242369704835132, 0.724836661948403},
      {-0.9150717875506427, 2.088837342694146}, {-0.9618724601329831, 1.2203508433316832},
      {-1.5239671678380642, 0.30591846907073794}, {0.06724609444227339, 1.6358130209505228},
      {2.607568853103242, 2.433315112063922}, {1.9313155530985548, 1.123681951784985},
      {0.7934811462612241, 0.8894268040282675}, {0.05515602720306767, 2.4851938352639844},
      {-1.9681300101632868, 2.5340062895737354}, {-1.501974493543352, 1.1514297252153947},
      {1.1008453756136296, 1.6846609262839367}, {1.6273474750142107, 3.1555985806128395},
      {1.922305449004233, 2.4690918419788934}, {1.7625009833098804, 1.400828313648622},
      {-0.974349024921019, 2.5883836993058056}, {-1.9738311162412987, 3.5763961802693314},
      {-0.4795571701557868, 2.3600097565364284}, {0.13441614505094984, 1.9112155616996236},
      {1.6466660014761632, 3.469020206444659}};
  const TArray1I labels = {1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1};
  const Rule r = Train(data, labels, 25);
  const TArray1D expected = {-0.0026926919728548606, 0.9866887460247054, 0.16259787169004972};
  ASSERT_EQ(r.w.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.w[i], expected[i], 1e-12) << i;
  EXPECT_EQ(r.tp, 18);
  EXPECT_EQ(r.tn, 10);
  EXPECT_EQ(r.fp, 1);
  EXPECT_EQ(r.fn, 1);
  EXPECT_NEAR(r.margin, 39.38318950708756, 1e-10);
  EXPECT_NEAR(SqrNorm(r.w), 1.0, 1e-14);
  // The step argument has no effect.
  EXPECT_EQ(Train(data, labels, 25, 100).w, r.w);
}

// Many rows, so that the per-row and per-field loops are split over threads.
TEST(TrainLinearRule, ManyRowsMatchTheReference) {
  TArray2D data;
  TArray1I labels;
  TArray1D y;
  for (long long r = 0; r < 40000; ++r) {
    const auto [u, v, z] = MakeFormulaRecord(r);
    data.push_back({u, v});
    labels.push_back(u + 0.5 * v + 0.3 * z > 0.1 ? 1 : 0);
    y.push_back(2.0 * u - v + 0.25 * static_cast<double>((r * 13) % 7));
  }
  const Rule r = Train(data, labels, 12);
  const TArray1D expected = {-0.08971798356624146, 0.8880437830961125, 0.4509200846371254};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.w[i], expected[i], 1e-12) << i;
  EXPECT_EQ(r.tp, 16427);
  EXPECT_EQ(r.tn, 20567);
  EXPECT_EQ(r.fp, 1490);
  EXPECT_EQ(r.fn, 1516);
  EXPECT_NEAR(r.margin, 19191.15033167954, 1e-7);

  TArray1D coef;
  EXPECT_TRUE(LinearRegression(data, y, coef, 1e-13).converged);
  const TArray1D lsq = {2.000261803418023, -0.9999942817707683, 0.7500001204167794};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(coef[i], lsq[i], 1e-9) << i;
}

TEST(TrainLinearRule, SeparableClassesAndZeroScores) {
  // Start rule is the bisector x = 0; the two rows at (0, 7) score exactly 0
  // and count nowhere; nothing is wrong, so the start rule is returned.
  const Rule r = Train({{2, 0}, {3, 0}, {0, 7}, {-2, 0}, {-3, 0}, {0, 7}}, {1, 1, 1, 0, 0, 0}, 10);
  EXPECT_EQ(r.w, (TArray1D{0, 1, 0}));  // unit length, bias first
  EXPECT_EQ(r.tp, 2);
  EXPECT_EQ(r.tn, 2);
  EXPECT_EQ(r.fp, 0);
  EXPECT_EQ(r.fn, 0);
  EXPECT_EQ(r.margin, 10);

  // Separable, but the bisector of the means puts (2.5, 0) on the wrong side
  // (score -4.4296875 + 2.375 * 2.5 = 1.5):
  // corrections move the rule until none is needed.
  const TArray2D data = {{0, 0}, {0, 1}, {0, -1}, {2.5, 0}, {3, 0}, {3, 1}};
  const TArray1I labels = {0, 0, 0, 0, 1, 1};
  const Rule s = Train(data, labels, 1000);
  EXPECT_EQ(s.fp, 0);
  EXPECT_EQ(s.fn, 0);
  EXPECT_EQ(s.tp, 2);
  EXPECT_EQ(s.tn, 4);
}

TEST(TrainLinearRule, NoRuleGivesZeros) {
  const TArray2D data = {{1, 2}, {-1, 0}, {1, 2}, {-1, 0}};
  struct Case {
    TArray1I labels;
    int iterations;
  };
  const Case cases[] = {
      {{1, 1, 0, 0}, 10},  // equal class means
      {{1, 1, 1, 1}, 10},  // no row of the other class
      {{0, 0, 0, 0}, 10},  // no row of the target class
      {{1, 0, 0, 0}, 0},   // no iterations
  };
  for (const Case& c : cases) {
    const Rule r = Train(data, c.labels, c.iterations);
    EXPECT_EQ(r.w, (TArray1D{0, 0, 0}));
    EXPECT_EQ(r.tp + r.tn + r.fp + r.fn, 0);
    EXPECT_EQ(r.margin, 0);
  }
  EXPECT_EQ(Train({}, {}, 5).w, TArray1D{0});
}

}  // namespace
}  // namespace tessavo
