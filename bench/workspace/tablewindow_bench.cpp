// The table window on a table of 10^6 rows x 20 fields: opening it (the
// window, its page and the first painting of the grid), painting the grid
// after a page of scrolling, sorting a numeric column both ways, and the
// two exports' work (the text of "In CSV", the cells and workbook of
// "In Excel"). Runs on Qt's offscreen platform unless another is set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/export/sheetfile.h"
#include "core/io/table.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "workspace/frmTable.h"

using namespace tessavo;

namespace {

constexpr int kFields = 20;

// Project with one script, one table of Rows rows (numbers, integers and
// short texts) and a data set of all rows with every tenth record selected.
TEDataSet& BigTable(int rows) {
  static std::unique_ptr<TProject> project;
  static int made = -1;
  if (made != rows) {
    project = std::make_unique<TProject>();
    Project = project.get();
    Project->AddScript("bench");
    auto t = std::make_unique<TEDataSet>();
    t->Name = "big.tvt";
    t->FieldCount = kFields;
    for (int f = 0; f < kFields; ++f) {
      t->FieldNames.push_back("f" + std::to_string(f));
      t->FieldTypes.push_back(f % 3 == 2 ? ftString : f % 3 == 1 ? ftInteger : ftFloat);
    }
    t->Cells.reserve(static_cast<std::size_t>(rows));
    unsigned x = 12345;
    for (int r = 0; r < rows; ++r) {
      t->Cells.BeginRow();
      for (int f = 0; f < kFields; ++f) {
        x = x * 1103515245u + 12345u;
        const unsigned v = (x >> 8) % 100000;
        if (f % 3 == 0)
          t->Cells.AppendCell(std::to_string(v / 100) + "." + std::to_string(v % 100));
        else if (f % 3 == 1)
          t->Cells.AppendCell(std::to_string(v));
        else
          t->Cells.AppendCell("name" + std::to_string(v % 997));
      }
    }
    t->RowCount = rows;
    t->ColWidths.assign(kFields, 8);
    t->ResetMarks();
    Project->Scripts[0]->AddTable(std::move(t));
    // A data set of every row, a tenth of its records selected.
    TData& d = Project->Scripts[0]->AddData("all");
    d.RecordCount = rows;
    d.RecordRows.resize(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) d.RecordRows[static_cast<std::size_t>(r)] = r;
    for (int r = 0; r < rows; r += 10) {
      d.SelRecords.push_back(r);
      d.SelColors.push_back(0x0000FF);
      d.SelSizes.push_back(5);
    }
    GetCurrentObjects();
    made = rows;
  }
  return *Project->Scripts[0]->Tables[0];
}

// Each round opens a window on the table and renders its grid.
void OpenWindowRounds(benchmark::State& state, TEDataSet& t) {
  for (auto _ : state) {
    auto* w = new TfrmTable();
    w->resize(800, 600);
    w->AddTablePage(&t);
    w->show();
    // Rendered into a picture, so the cells are drawn whether or not the
    // platform shows the window.
    benchmark::DoNotOptimize(w->CurrentGrid()->grab().size());
    state.PauseTiming();
    delete w;
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_OpenWindow(benchmark::State& state) { OpenWindowRounds(state, BigTable(static_cast<int>(state.range(0)))); }

// A transposed data set: few rows, very many fields.
void BM_OpenWideWindow(benchmark::State& state) {
  static std::unique_ptr<TProject> project;
  const int fields = static_cast<int>(state.range(0));
  project = std::make_unique<TProject>();
  TProject* previous = Project;
  Project = project.get();
  Project->AddScript("wide");
  auto t = std::make_unique<TEDataSet>();
  t->Name = "wide.tvt";
  t->FieldCount = fields;
  for (int f = 0; f < fields; ++f) t->FieldNames.push_back("F" + std::to_string(f));
  t->FieldTypes.assign(static_cast<std::size_t>(fields), ftFloat);
  t->ColWidths.assign(static_cast<std::size_t>(fields), 5);
  for (int r = 0; r < 4; ++r) {
    t->Cells.BeginRow();
    for (int f = 0; f < fields; ++f) t->Cells.AppendCell(" 0.1234");
  }
  t->RowCount = 4;
  t->ResetMarks();
  OpenWindowRounds(state, Project->Scripts[0]->AddTable(std::move(t)));
  Project = previous;
}

void BM_ScrollAPage(benchmark::State& state) {
  TEDataSet& t = BigTable(static_cast<int>(state.range(0)));
  auto w = std::make_unique<TfrmTable>();
  w->resize(800, 600);
  w->AddTablePage(&t);
  w->show();
  TMyStringGrid* grid = w->CurrentGrid();
  QScrollBar* bar = grid->verticalScrollBar();
  for (auto _ : state) {
    int next = bar->value() + bar->pageStep();
    if (next > bar->maximum()) next = 0;
    bar->setValue(next);
    benchmark::DoNotOptimize(grid->grab().size());
  }
}

void BM_Sort(benchmark::State& state) {
  TEDataSet& t = BigTable(static_cast<int>(state.range(0)));
  TTableGrid g;
  for (auto _ : state) {
    state.PauseTiming();
    g.Fill(&t, nullptr);
    state.ResumeTiming();
    g.SortByColumn(1, state.range(1) != 0, &t);
    benchmark::DoNotOptimize(g.TableRow(1));
  }
}

void BM_CsvText(benchmark::State& state) {
  TEDataSet& t = BigTable(static_cast<int>(state.range(0)));
  TTableGrid g;
  g.Fill(&t, nullptr);
  std::vector<int> cols;
  for (int c = 0; c <= kFields; ++c) cols.push_back(c);
  for (auto _ : state) benchmark::DoNotOptimize(g.CsvText(cols).size());
}

void BM_Workbook(benchmark::State& state) {
  TEDataSet& t = BigTable(static_cast<int>(state.range(0)));
  TTableGrid g;
  g.Fill(&t, nullptr);
  const std::string path = QDir::tempPath().toStdString() + "/tessavo_tablewindow_bench.xlsx";
  for (auto _ : state) {
    TSheetCells cells;
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < g.ColCount(); ++c) cells.Set(r + 1, c + 1, g.Text(r, c));
    if (state.range(1) != 0) WriteSheetFile(path, cells);
  }
  QFile::remove(QString::fromStdString(path));
}

}  // namespace

BENCHMARK(BM_OpenWindow)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenWideWindow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollAPage)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Sort)->Args({1000000, 1})->Args({1000000, 0})->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CsvText)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Collecting the cells alone (0) and with the workbook written (1).
BENCHMARK(BM_Workbook)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Project = nullptr;
  return 0;
}
