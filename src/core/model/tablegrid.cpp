#include "core/model/tablegrid.h"

#include <algorithm>
#include <numeric>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "core/numerics/parallel.h"

namespace tessavo {

std::string_view GridTrim(std::string_view s) { return TrimText(s); }

// ---- marks ----

void ApplyMarkStyle(TArray1I& mark, const TMarkStyle& style) {
  if (mark.size() < static_cast<std::size_t>(TPointMark::kSize)) {
    const TArray1I defaults = TPointMark::Default();
    for (std::size_t e = mark.size(); e < defaults.size(); ++e) mark.push_back(defaults[e]);
  }
  mark[TPointMark::Marked] = 1;
  mark[TPointMark::FillColor] = style.FillColor;
  if (!style.KeepShape) {
    mark[TPointMark::Shape] = style.Shape;
    mark[TPointMark::Size] = static_cast<std::int32_t>(RoundToInt(style.Size));
  }
  mark[TPointMark::BorderColor] = style.BorderColor;
  mark[TPointMark::FillOn] = style.FillNot ? 0 : 1;
  mark[TPointMark::BorderOn] = style.BorderNot ? 0 : 1;
  mark[TPointMark::TimeSeries] = style.TimeSeries ? 1 : 0;
}

void ToggleRowMark(TEDataSet& table, int row, const TMarkStyle& style) {
  if (row < 0 || static_cast<std::size_t>(row) >= table.Marks.size()) return;
  TArray1I& mark = table.Marks[static_cast<std::size_t>(row)];
  if (mark.empty() || mark[TPointMark::Marked] == 0)
    ApplyMarkStyle(mark, style);
  else
    mark[TPointMark::Marked] = 0;
}

bool TableAlive(const TProject* project, const TEDataSet* table) {
  if (project == nullptr || table == nullptr) return false;
  for (const auto& s : project->Scripts)
    for (const auto& t : s->Tables)
      if (t.get() == table) return true;
  return false;
}

bool DataSetAlive(const TProject* project, const TData* data) {
  if (project == nullptr || data == nullptr) return false;
  for (const auto& s : project->Scripts)
    for (const auto& d : s->DataSets)
      if (d.get() == data) return true;
  return false;
}

// ---- records and selection of the table rows ----

namespace {

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  return h;
}

std::uint64_t Digest(const TArray1I& a) {
  // Blocks summed side by side, then combined in order: cheap for 10^6 rows.
  std::uint64_t h = a.size();
  std::uint64_t lanes[4] = {1, 2, 3, 4};
  std::size_t i = 0;
  for (; i + 4 <= a.size(); i += 4)
    for (int l = 0; l < 4; ++l)
      lanes[l] = lanes[l] * 0x100000001B3ULL + static_cast<std::uint32_t>(a[i + static_cast<std::size_t>(l)]);
  for (; i < a.size(); ++i) lanes[0] = lanes[0] * 0x100000001B3ULL + static_cast<std::uint32_t>(a[i]);
  for (std::uint64_t l : lanes) h = Mix(h, l);
  return h;
}

std::uint64_t DigestOf(const TData& d) {
  std::uint64_t h = Digest(d.RecordRows);
  h = Mix(h, Digest(d.SelRecords));
  h = Mix(h, Digest(d.SelColors));
  return Mix(h, static_cast<std::uint64_t>(d.RecordCount));
}

}  // namespace

void TRecordLookup::Refresh(const TData* data) {
  if (data == nullptr) {
    data_ = nullptr;
    recordOfRow_.clear();
    selOfRecord_.clear();
    colors_.clear();
    return;
  }
  const std::uint64_t digest = DigestOf(*data);
  if (data == data_ && data->Serial == serial_ && digest == digest_) return;
  data_ = data;
  serial_ = data->Serial;
  digest_ = digest;

  int maxRow = -1;
  for (std::int32_t r : data->RecordRows) maxRow = std::max(maxRow, r);
  recordOfRow_.assign(static_cast<std::size_t>(maxRow + 1), -1);
  for (std::size_t i = 0; i < data->RecordRows.size(); ++i)
    if (data->RecordRows[i] >= 0) recordOfRow_[static_cast<std::size_t>(data->RecordRows[i])] = static_cast<std::int32_t>(i);

  selOfRecord_.assign(data->RecordRows.size(), -1);
  for (std::size_t i = 0; i < data->SelRecords.size(); ++i) {
    const std::int32_t r = data->SelRecords[i];
    if (r >= 0 && static_cast<std::size_t>(r) < selOfRecord_.size()) selOfRecord_[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(i);
  }
  colors_ = data->SelColors;
}

int TRecordLookup::RecordOfRow(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= recordOfRow_.size()) return -1;
  return recordOfRow_[static_cast<std::size_t>(row)];
}

std::optional<std::int32_t> TRecordLookup::SelectionColorOfRow(int row) const {
  const int rec = RecordOfRow(row);
  if (rec < 0 || static_cast<std::size_t>(rec) >= selOfRecord_.size()) return std::nullopt;
  const std::int32_t pos = selOfRecord_[static_cast<std::size_t>(rec)];
  if (pos < 0 || static_cast<std::size_t>(pos) >= colors_.size()) return std::nullopt;
  return colors_[static_cast<std::size_t>(pos)];
}

// ---- the grid ----

void TTableGrid::Fill(const TEDataSet* table, const TData* data) {
  table_ = table;
  order_.clear();
  addedNames_.clear();
  added_.clear();
  fields_ = 0;
  if (table == nullptr) return;
  const std::size_t rows = static_cast<std::size_t>(std::max(table->RowCount, 0));
  fields_ = std::max(table->FieldCount, 0);
  order_.resize(rows);
  std::iota(order_.begin(), order_.end(), 0);
  if (data == nullptr || data->AddedNames.empty()) return;

  addedNames_ = data->AddedNames;
  TRecordLookup lookup;
  lookup.Refresh(data);
  const std::size_t k = addedNames_.size();
  added_.reserve(rows);
  added_.ReserveCells(rows * k);
  for (std::size_t r = 0; r < rows; ++r) {
    added_.BeginRow();
    const int rec = lookup.RecordOfRow(static_cast<int>(r));
    for (std::size_t c = 0; c < k; ++c) {
      std::string_view text;
      if (rec >= 0 && c < data->AddedValues.size() && static_cast<std::size_t>(rec) < data->AddedValues[c].size())
        text = data->AddedValues[c][static_cast<std::size_t>(rec)];
      added_.AppendCell(text);
    }
  }
}

std::string_view TTableGrid::HeaderText(int col) const {
  if (col <= 0 || table_ == nullptr) return {};
  if (col <= fields_) {
    const std::size_t f = static_cast<std::size_t>(col - 1);
    return f < table_->FieldNames.size() ? std::string_view(table_->FieldNames[f]) : std::string_view();
  }
  const std::size_t k = static_cast<std::size_t>(col - 1 - fields_);
  return k < addedNames_.size() ? std::string_view(addedNames_[k]) : std::string_view();
}

std::string_view TTableGrid::AddedText(int tableRow, int k) const {
  if (tableRow < 0 || static_cast<std::size_t>(tableRow) >= added_.size()) return {};
  return added_.Cell(static_cast<std::size_t>(tableRow), static_cast<std::size_t>(k));
}

std::string TTableGrid::Text(int row, int col) const {
  if (row <= 0) return std::string(HeaderText(col));
  if (row >= RowCount() || col < 0 || col >= ColCount()) return {};
  const int t = TableRow(row);
  if (col == 0) return std::to_string(t + 1);
  if (col > fields_) return std::string(AddedText(t, col - 1 - fields_));
  if (table_ == nullptr || static_cast<std::size_t>(t) >= table_->Cells.size()) return {};
  return std::string(GridTrim(table_->Cells.Cell(static_cast<std::size_t>(t), static_cast<std::size_t>(col - 1))));
}

void TTableGrid::MoveRow(int from, int to) {
  const int n = static_cast<int>(order_.size());
  if (from < 1 || to < 1 || from > n || to > n || from == to) return;
  auto b = order_.begin();
  if (from < to)
    std::rotate(b + (from - 1), b + from, b + to);
  else
    std::rotate(b + (to - 1), b + (from - 1), b + from);
}

namespace {

// A sequence of positions with O(log n) split and join (an implicit treap
// with fixed-seed priorities, so results never depend on a random source).
class TSequence {
public:
  explicit TSequence(std::size_t capacity) { nodes_.reserve(capacity); }
  int Size(int t) const { return t < 0 ? 0 : nodes_[static_cast<std::size_t>(t)].size; }
  int Make(std::int32_t value) {
    seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
    nodes_.push_back({value, static_cast<std::uint32_t>(seed_ >> 33), 1, -1, -1});
    return static_cast<int>(nodes_.size() - 1);
  }
  int Join(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (N(a).priority > N(b).priority) {
      N(a).right = Join(N(a).right, b);
      return Update(a);
    }
    N(b).left = Join(a, N(b).left);
    return Update(b);
  }
  // The first k elements of t and the rest.
  void Split(int t, int k, int& a, int& b) {
    if (t < 0) {
      a = b = -1;
      return;
    }
    if (Size(N(t).left) >= k) {
      Split(N(t).left, k, a, N(t).left);
      b = Update(t);
    } else {
      Split(N(t).right, k - Size(N(t).left) - 1, N(t).right, b);
      a = Update(t);
    }
  }
  // Moves the last c elements to the front.
  int RotateRight(int t, std::int64_t c) {
    const int n = Size(t);
    if (n == 0) return t;
    const int k = static_cast<int>(c % n);
    if (k == 0) return t;
    int a, b;
    Split(t, n - k, a, b);
    return Join(b, a);
  }
  void Append(int t, std::vector<std::int32_t>& out) const {
    // In order, without recursion.
    std::vector<int> stack;
    while (t >= 0 || !stack.empty()) {
      while (t >= 0) {
        stack.push_back(t);
        t = nodes_[static_cast<std::size_t>(t)].left;
      }
      t = stack.back();
      stack.pop_back();
      out.push_back(nodes_[static_cast<std::size_t>(t)].value);
      t = nodes_[static_cast<std::size_t>(t)].right;
    }
  }

private:
  struct Node {
    std::int32_t value;
    std::uint32_t priority;
    int size, left, right;
  };
  Node& N(int t) { return nodes_[static_cast<std::size_t>(t)]; }
  int Update(int t) {
    N(t).size = 1 + Size(N(t).left) + Size(N(t).right);
    return t;
  }
  std::vector<Node> nodes_;
  std::uint64_t seed_ = 0x2545F4914F6CDD1DULL;
};

// The order the bubble sort of the sort commands gives. It compares
// neighbours from the bottom up, pass after pass, exchanging the lower of
// two entries upwards when its key is greater (ascending) or not greater
// (descending).
//
// Ascending exchanges only strictly greater keys: a stable sort with the
// greatest key first. Descending also exchanges equal keys, so their final
// order follows from the passes: the entries of one key end up in an order
// that depends only on where the entries of smaller keys lie between them
// (greater keys are passed over by everything). With the entries of one key
// cut into blocks by the m smaller entries (block j: those with j smaller
// entries before them), the passes that lift the m smaller entries up each
// turn the run of equal entries behind the last smaller one by one place
// (its last entry to its front) and then join it to the block before; the
// passes after them reverse what is left. Worked out with a sequence that
// splits and joins in O(log n), the whole is O(n log n) instead of O(n^2).
template <class Key>
std::vector<std::int32_t> SortedOrder(const std::vector<std::int32_t>& order, const std::vector<Key>& keys,
                                      bool ascending) {
  const std::size_t n = order.size();
  std::vector<std::size_t> idx(n);
  std::iota(idx.begin(), idx.end(), std::size_t{0});
  std::vector<std::int32_t> out;
  out.reserve(n);
  if (ascending) {
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return keys[b] < keys[a]; });
    for (std::size_t i : idx) out.push_back(order[i]);
    return out;
  }
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  // Groups of equal keys, smallest first; rank of each position.
  std::vector<std::size_t> groupStart;
  std::vector<std::int32_t> rank(n);
  for (std::size_t p = 0; p < n; ++p) {
    if (p == 0 || keys[idx[p - 1]] < keys[idx[p]]) groupStart.push_back(p);
    rank[idx[p]] = static_cast<std::int32_t>(groupStart.size() - 1);
  }
  const std::size_t groups = groupStart.size();
  // Entries of smaller keys before each position (a Fenwick tree over ranks).
  std::vector<std::int64_t> fenwick(groups + 1, 0), smaller(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t s = 0;
    for (std::size_t r = static_cast<std::size_t>(rank[i]); r > 0; r -= r & (~r + 1)) s += fenwick[r];
    smaller[i] = s;
    for (std::size_t r = static_cast<std::size_t>(rank[i]) + 1; r <= groups; r += r & (~r + 1)) ++fenwick[r];
  }
  TSequence seq(n);
  std::vector<std::int32_t> group;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t b = groupStart[g], e = g + 1 < groups ? groupStart[g + 1] : n;
    std::int64_t prev = static_cast<std::int64_t>(b);  // the number of smaller entries
    int t = -1;
    for (std::size_t k = e; k > b;) {
      const std::int64_t j = smaller[idx[k - 1]];
      std::size_t first = k;
      while (first > b && smaller[idx[first - 1]] == j) --first;
      t = seq.RotateRight(t, prev - j);
      int block = -1;
      for (std::size_t q = first; q < k; ++q) block = seq.Join(block, seq.Make(static_cast<std::int32_t>(idx[q])));
      t = seq.Join(block, t);
      prev = j;
      k = first;
    }
    t = seq.RotateRight(t, prev);
    group.clear();
    seq.Append(t, group);
    for (auto it = group.rbegin(); it != group.rend(); ++it) out.push_back(order[static_cast<std::size_t>(*it)]);
  }
  return out;
}

}  // namespace

void TTableGrid::SortByColumn(int col, bool ascending, const TEDataSet* fieldsOf) {
  if (col < 0 || col >= ColCount()) return;
  bool numeric = false;
  if (fieldsOf != nullptr && col > 0) {
    // The first field of that name.
    int first = -1;
    for (std::size_t i = 0; i < fieldsOf->FieldNames.size(); ++i)
      if (fieldsOf->FieldNames[i] == HeaderText(col)) {
        first = static_cast<int>(i);
        break;
      }
    if (first >= 0 && static_cast<std::size_t>(first) < fieldsOf->FieldTypes.size())
      numeric = IsNumericFieldType(static_cast<int>(fieldsOf->FieldTypes[static_cast<std::size_t>(first)]));
  }
  const std::size_t n = order_.size();
  if (numeric) {
    std::vector<double> keys(n);
    std::vector<std::uint8_t> bad(n, 0);
    ParallelFor(n, [&](std::size_t b, std::size_t e) {
      for (std::size_t k = b; k < e; ++k) {
        const std::string text = Text(static_cast<int>(k) + 1, col);
        const std::string_view key = GridTrim(text);
        if (key.empty()) {
          keys[k] = 1e100;
        } else if (const auto v = ParseDouble(key)) {
          keys[k] = *v;
        } else {
          bad[k] = 1;
        }
      }
    }, 4096);
    for (std::size_t k = 0; k < n; ++k)
      if (bad[k])
        throw TessavoError("\"" + Text(static_cast<int>(k) + 1, col) + "\" in row " + std::to_string(order_[k] + 1) +
                           " is not a valid floating point value");
    order_ = SortedOrder(order_, keys, ascending);
  } else {
    std::vector<std::string> keys(n);
    ParallelFor(n, [&](std::size_t b, std::size_t e) {
      for (std::size_t k = b; k < e; ++k) keys[k] = std::string(GridTrim(Text(static_cast<int>(k) + 1, col)));
    }, 4096);
    order_ = SortedOrder(order_, keys, ascending);
  }
}

void TTableGrid::SortByColor() {
  const std::size_t n = order_.size();
  std::vector<std::int32_t> keys(n, TPointMark::kDefaultColor);
  if (table_ != nullptr)
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t t = static_cast<std::size_t>(order_[k]);
      if (t < table_->Marks.size() && table_->Marks[t].size() > static_cast<std::size_t>(TPointMark::FillColor))
        keys[k] = table_->Marks[t][TPointMark::FillColor];
    }
  order_ = SortedOrder(order_, keys, true);
}

void AppendCsvItem(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.append("\";");
}

std::string TTableGrid::CsvText(const std::vector<int>& cols) const {
  const std::size_t rows = static_cast<std::size_t>(RowCount());
  // Lines built in blocks on all cores, joined in order.
  const std::size_t block = 4096;
  const std::size_t blocks = (rows + block - 1) / block;
  std::vector<std::string> parts(blocks);
  ParallelFor(blocks, [&](std::size_t b, std::size_t e) {
    for (std::size_t p = b; p < e; ++p) {
      std::string& out = parts[p];
      for (std::size_t r = p * block; r < std::min(rows, (p + 1) * block); ++r) {
        for (int c : cols) AppendCsvItem(out, Text(static_cast<int>(r), c));
        out.append("\r\n");
      }
    }
  }, 1);
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size();
  std::string out;
  out.reserve(total);
  for (auto& p : parts) {
    out.append(p);
    std::string().swap(p);
  }
  return out;
}

}  // namespace tessavo
