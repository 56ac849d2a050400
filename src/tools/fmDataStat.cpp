/*
 * Implements the statistics window: a text grid model that serves computed tables to the window's
 * table views, and a dialog whose pages are Common, Distances, Correlations, PCA, Histograms,
 * Objects and t-test. Each handler runs through RunCommand and most begin with DropStaleResults.
 * That call compares the current data set with the one the results were computed for (owner_ plus
 * ownerDigest_) and clears them when either differs. Histogram and class counts are kept per table
 * (histTable_) and the field boxes per table (fieldsTable_). Each chart view keeps one bar series
 * and two axes, built in the constructor. A right-click on a hovered bar opens a menu whose action
 * adds that bar's records to the map selection.
 */
#include "tools/fmDataStat.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QValueAxis>
#include <filesystem>

#include "controls/espinedit.h"
#include "controls/etreeview.h"
#include "core/analysis/histograms.h"
#include "core/export/statsheet.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/grids/grids.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/pca.h"
#include "core/numerics/random.h"
#include "core/scene/vismap.h"
#include "ui_fmDataStat.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/placement.h"
#include "workspace/qtcolor.h"
#include "workspace/selectionstyle.h"
#include "workspace/xlappl.h"

namespace tessavo {

// ---- the grid model ----

void TTextGridModel::Set(int rows, int cols, TextOf text, int fixedRows, int fixedCols, ColorOf color,
                         BackOf back) {
  // The begin/end reset pair makes every attached view re-read all rows, columns and roles.
  // Clearing texts_ means a model filled by a generator never falls back on texts from an earlier
  // fill. Negative sizes count as 0.
  beginResetModel();
  texts_.clear();
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  text_ = std::move(text);
  fixedRows_ = fixedRows;
  fixedCols_ = fixedCols;
  color_ = std::move(color);
  back_ = std::move(back);
  endResetModel();
}

// The column count is that of the longest row. For example, rows of 2 and 4 cells give 4 columns,
// and Text returns an empty string for the 2 missing cells of the short row.
void TTextGridModel::SetTexts(TArray2S texts, int fixedRows, int fixedCols, ColorOf color, BackOf back) {
  int cols = 0;
  for (const TArray1S& row : texts) cols = std::max(cols, static_cast<int>(row.size()));
  const int rows = static_cast<int>(texts.size());
  Set(rows, cols, {}, fixedRows, fixedCols, std::move(color), std::move(back));
  texts_ = std::move(texts);
}

void TTextGridModel::Clear() { Set(0, 0, {}, 0, 0); }

// Cells outside the grid are empty. A generator set by Set takes precedence over stored texts.
std::string TTextGridModel::Text(int row, int col) const {
  if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return {};
  if (text_) return text_(row, col);
  const std::size_t r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(col);
  return r < texts_.size() && c < texts_[r].size() ? texts_[r][c] : std::string();
}

QVariant TTextGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int r = index.row(), c = index.column();
  // Cells in the first fixedRows_ rows or fixedCols_ columns act as headers. They get the
  // palette's button background unless back_ gives them a colour.
  const bool fixed = r < fixedRows_ || c < fixedCols_;
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(Text(r, c));
    case Qt::ForegroundRole:
      if (color_) {
        const std::int32_t color = color_(r, c);
        // kGridOwnColor leaves the text in the view's default colour.
        if (color != kGridOwnColor) return ToQColor(static_cast<TColor>(color));
      }
      return {};
    case Qt::BackgroundRole:
      if (back_) {
        const std::int32_t color = back_(r, c);
        // A negative background means "no colour of its own", so fixed cells still fall through to
        // the header background.
        if (color >= 0) return ToQColor(static_cast<TColor>(color));
      }
      if (fixed) return QGuiApplication::palette().button();
      return {};
    default:
      return {};
  }
}

// ---- the window ----

namespace {

// The values are compared with PageControl's current index. ToExelClick also maps the first four
// pages onto Grid1..Grid4 in this order.
enum Page { pgCommon, pgDistances, pgCorrelations, pgPca, pgHistograms, pgObjects, pgTTest };

// Both headers are hidden because the models carry their own header rows and columns. The row
// height follows the font, plus 6 pixels.
void PrepareGrid(QTableView* view, TTextGridModel* model) {
  view->setModel(model);
  view->horizontalHeader()->hide();
  view->verticalHeader()->hide();
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view->horizontalHeader()->setDefaultSectionSize(64);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(QFontMetrics(view->font()).height() + 6);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
}

// The signal blocker keeps the refill from firing the box's change signals. The kept index stays
// when it is in range. Otherwise the first entry is chosen, or none in an empty box. For example,
// keep = -1 on a 5-field table selects entry 0.
void FillFieldBox(QComboBox* box, const TEDataSet* table, int keep) {
  const QSignalBlocker quiet(box);
  box->clear();
  if (table != nullptr)
    for (const std::string& name : table->FieldNames) box->addItem(QString::fromStdString(name));
  box->setCurrentIndex(keep >= 0 && keep < box->count() ? keep : (box->count() > 0 ? 0 : -1));
}

// Columns at least `least` wide and wide enough for their texts.
void FitColumns(QTableView* view, int from, int least) {
  // For example, with least = 90 a column whose content needs 50 pixels gets 90, and one needing
  // 120 gets 124.
  view->resizeColumnsToContents();
  for (int c = from; c < view->model()->columnCount(); ++c)
    view->setColumnWidth(c, std::max(least, view->columnWidth(c) + 4));
}

// CheckValue brings the typed value into the spin edit's range before rounding, so a half-typed
// entry still gives a usable count.
int SpinValue(const TESpinEdit* e) { return static_cast<int>(RoundToInt(e->CheckValue(e->Value()))); }

bool MapHasNodes(const TMap* map) { return map != nullptr && map->Grid != nullptr && map->Grid->NodeCount() > 0; }

}  // namespace

// Builds the seven grid models and the two charts, and wires each button, box and menu action to
// its handler through RunCommand.
TfmDataStat::TfmDataStat(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmDataStat>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  Ui::fmDataStat& f = *ui_;
  grid1_ = new TTextGridModel(this);
  grid2_ = new TTextGridModel(this);
  grid3_ = new TTextGridModel(this);
  grid4_ = new TTextGridModel(this);
  grid5_ = new TTextGridModel(this);
  verGrid_ = new TTextGridModel(this);
  tableGrid_ = new TTextGridModel(this);
  PrepareGrid(f.Grid1, grid1_);
  PrepareGrid(f.Grid2, grid2_);
  PrepareGrid(f.Grid3, grid3_);
  PrepareGrid(f.Grid4, grid4_);
  PrepareGrid(f.Grid5, grid5_);
  PrepareGrid(f.VerGrid, verGrid_);
  PrepareGrid(f.TableGrid, tableGrid_);
  f.TableGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  f.TableGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  QFont small = f.TableGrid->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  f.TableGrid->setFont(small);
  f.VerGrid->horizontalHeader()->setDefaultSectionSize(96);

  // The bar width of 1.0 makes neighbouring bars touch. DrawBars finds this series and both axes
  // by position, so each chart must keep exactly this one series and one axis per side. The
  // viewport's event filter is what turns a press on a hovered bar into a menu.
  for (QChartView* view : {f.Chart1, f.Chart2}) {
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(2, 2, 2, 2));
    view->setChart(chart);
    view->setRenderHint(QPainter::Antialiasing, false);
    view->viewport()->installEventFilter(this);
    view->setMinimumHeight(150);
    auto* series = new QBarSeries();
    series->setBarWidth(1.0);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis();
    QFont labels = x->labelsFont();
    labels.setPointSizeF(labels.pointSizeF() * 0.8);
    x->setLabelsFont(labels);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis();
    y->setLabelFormat("%g");
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
  }
  f.vObjects->setStretch(0, 2);
  f.vObjects->setStretch(1, 3);
  chart1_ = f.Chart1->chart();
  // The value marks above the histogram bars sit at scene positions, so they are placed again
  // whenever the plot area moves or resizes.
  connect(chart1_, &QChart::plotAreaChanged, this, [this] { PlaceMarks(); });
  chart2_ = f.Chart2->chart();
  chart1_->setObjectName("Chart1");
  chart2_->setObjectName("Chart2");

  popup1_ = new QMenu(this);
  popup1_->setObjectName("PopupMenu1");
  QAction* n1 = popup1_->addAction(QStringLiteral("Select on map"));
  n1->setObjectName("N1");
  popup2_ = new QMenu(this);
  popup2_->setObjectName("PopupMenu2");
  QAction* n2 = popup2_->addAction(QStringLiteral("Select on map"));
  n2->setObjectName("N2");

  f.sbDistForObj->setVisible(false);
  f.btHelp->setToolTip(QStringLiteral("No help for this window"));

  // The handler pointer is captured by value, so each connection calls its own member function
  // inside RunCommand.
  auto bind = [this](auto* sender, auto signal, void (TfmDataStat::*handler)()) {
    connect(sender, signal, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  bind(f.btCalculate, &QPushButton::clicked, &TfmDataStat::CalculateClick);
  bind(f.sbDistForObj, &QPushButton::clicked, &TfmDataStat::sbDistForObjClick);
  bind(f.btToExel, &QPushButton::clicked, &TfmDataStat::ToExelClick);
  bind(f.btWndState, &QPushButton::clicked, &TfmDataStat::WndState);
  connect(f.btClose, &QPushButton::clicked, this, &QDialog::close);
  bind(f.Button2, &QPushButton::clicked, &TfmDataStat::Button2Click);
  bind(f.Button1, &QPushButton::clicked, &TfmDataStat::Button1Click);
  bind(f.PageControl, &QTabWidget::currentChanged, &TfmDataStat::PageControlChange);
  bind(f.seInt, &TESpinEdit::textChanged, &TfmDataStat::seIntChange);
  bind(f.seNumDist, &TESpinEdit::textChanged, &TfmDataStat::seIntChange);
  bind(f.cbUnif, &QCheckBox::clicked, &TfmDataStat::seIntChange);
  bind(f.cbXS, &QCheckBox::clicked, &TfmDataStat::seIntChange);
  bind(f.cbFields, &QComboBox::activated, &TfmDataStat::cbFieldsClick);
  bind(f.cbFieldMark, &QComboBox::activated, &TfmDataStat::cbFieldMarkChange);
  bind(n1, &QAction::triggered, &TfmDataStat::N1Click);
  bind(n2, &QAction::triggered, &TfmDataStat::N2Click);
  connect(f.TableGrid, &QTableView::clicked, this,
          [this](const QModelIndex& index) { RunCommand([&] { TableGridClick(index.row()); }); });
  // Results of another data set never stay on screen.
  if (auto* main = qobject_cast<TfrmMainWnd*>(parent))
    connect(main->Form().tvObjects, &TETreeView::changed, this, [this] {
      // Only while shown. A hidden window catches up in FormShow, which calls DropStaleResults
      // itself.
      if (isVisible()) RunCommand([this] { DropStaleResults(); });
    });
}

TfmDataStat::~TfmDataStat() = default;

TTextGridModel* TfmDataStat::ModelOf(QTableView* view) const { return static_cast<TTextGridModel*>(view->model()); }

// ---- showing, closing, the command bar ----

void TfmDataStat::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // placed_ lets the window be centred once; later shows keep where the user put it.
  CentreOnFirstShow(this, placed_);
  RunCommand([this] { FormShow(); });
}

void TfmDataStat::FormShow() {
  // Dropping the spreadsheet link makes the next export open a fresh one.
  xl_.reset();
  DropStaleResults();
  Ui::fmDataStat& f = *ui_;
  // Without a Common result the grid is filled again with the field list of whatever data set is
  // current now.
  if (!hasCommon_) ListFields();
  CommonWidths();
  f.cbDistType->setCurrentIndex(0);
  f.cbSecondDistType->setCurrentIndex(0);
  PageControlChange();
}

void TfmDataStat::ShowCaption() {
  // The time of the last components run belongs to its page and data set.
  const bool timed = !timing_.isEmpty() && ui_->PageControl->currentIndex() == pgPca;
  setWindowTitle(timed ? timing_ : QStringLiteral("Calc Statistics"));
}

void TfmDataStat::closeEvent(QCloseEvent* event) {
  // Closing clears the spreadsheet link and the PCA timing, and unchecks the main window's
  // statistics button so the button shows the window as closed.
  xl_.reset();
  timing_.clear();
  ShowCaption();
  // The lists of "Objects" keep only their headers.
  tableGrid_->SetTexts({{"\u2116", "Mark"}}, 1, 0);
  verGrid_->SetTexts({{"Probabl.", "Prob.val.", "Prob.class.", "Prob.class.val."}}, 1, 0);
  if (frmMainWnd != nullptr) frmMainWnd->Form().tbbTableStatistic->setChecked(false);
  QDialog::closeEvent(event);
}

void TfmDataStat::WndState() {
  if (isMaximized()) {
    showNormal();
    ui_->btWndState->setText(QStringLiteral("Maximize"));
  } else {
    showMaximized();
    ui_->btWndState->setText(QStringLiteral("Normal size"));
  }
}

void TfmDataStat::PageControlChange() {
  DropStaleResults();
  Ui::fmDataStat& f = *ui_;
  const int page = f.PageControl->currentIndex();
  // The per-object distance button only makes sense on the Distances page with a data set to read
  // object colours from.
  f.sbDistForObj->setVisible(page == pgDistances && CurDataset != nullptr);
  ShowCaption();
  if (page == pgHistograms) TabSheet5Show();
  if (page == pgObjects) TabSheet6Show();
  if (page == pgTTest) TabSheet7Show();
}

// Histograms and Objects compute from their own controls, so Calculate does nothing on those
// pages.
void TfmDataStat::CalculateClick() {
  DropStaleResults();
  switch (ui_->PageControl->currentIndex()) {
    case pgCommon: CalcCommon(); break;
    case pgDistances: CalcDist(); break;
    case pgCorrelations: CalcCorr(); break;
    case pgPca: CalcMGK(); break;
    case pgTTest: CalcTTest(); break;
    default: break;
  }
}

void TfmDataStat::ToExelClick() {
  DropStaleResults();
  Ui::fmDataStat& f = *ui_;
  const int page = f.PageControl->currentIndex();
  QTableView* grids[] = {f.Grid1, f.Grid2, f.Grid3, f.Grid4};
  // Pages after Histograms export nothing. Histograms exports only when a histogram has been drawn
  // (bars_ has centres). The spreadsheet object is made once and reused until the next show or
  // close.
  if (page > pgHistograms || (page == pgHistograms && bars_.Centres.empty())) return;
  if (!xl_) xl_ = std::make_unique<TXLApplication>();
  if (page == pgHistograms) {
    BarsToSheet(bars_, xl_->Sheet());
  } else {
    const TTextGridModel* m = ModelOf(grids[page]);
    GridToSheet(m->rowCount(), m->columnCount(), [m](int r, int c) { return m->Text(r, c); }, xl_->Sheet());
  }
  xl_->Show();
}

void TfmDataStat::Button1Click() {
  if (auto* main = qobject_cast<TfrmMainWnd*>(parentWidget())) main->ShowTimeSerAnalysis();
}

// ---- results and the data set they belong to ----

void TfmDataStat::ClearResults() {
  // Clears every result tied to owner_, with the charts and labels showing them, then lists the
  // current data set's fields again in the Common grid.
  hasCommon_ = false;
  common_ = TCommonStat();
  distances_ = TPairDistances();
  distanceRecords_ = 0;
  distanceRows_.clear();
  correlations_.clear();
  distBars_ = TBarChart();
  distRecord_ = -1;
  clickSeries_ = clickBar_ = -1;
  for (TTextGridModel* m : {grid1_, grid2_, grid3_, grid4_, verGrid_}) m->Clear();
  ui_->Label6->clear();
  ui_->lbCorrRecords->clear();
  ui_->lbComponents->clear();
  timing_.clear();
  ShowCaption();
  DrawBars(chart2_, TBarChart(), false, chart2_->title(), false);
  ListFields();
}

void TfmDataStat::ListFields() {
  // Remembers which data set and which field names were listed, so DropStaleResults can tell when
  // the list no longer matches, for example after a field is renamed.
  listed_.Set(CurDataset);
  listedNames_ = CurDataset != nullptr ? CurDataset->FieldNames : TArray1S();
  if (CurDataset != nullptr)
    grid1_->SetTexts(CommonGridTexts(*CurDataset, nullptr), 2, 2);
  else
    grid1_->Clear();
  CommonWidths();
}

void TfmDataStat::CommonWidths() {
  Ui::fmDataStat& f = *ui_;
  // Column 0 is a narrow marker column. Before any result the other columns get a fixed 90 pixels;
  // after one they grow to fit their numbers.
  f.Grid1->setColumnWidth(0, 20);
  // Results keep their columns wide enough for their texts.
  if (hasCommon_) FitColumns(f.Grid1, 1, 90);
  else
    for (int c = 1; c < kCommonColumns; ++c) f.Grid1->setColumnWidth(c, 90);
}

void TfmDataStat::DropStaleResults() {
  GetCurrentObjects();
  // Results stay only for the same data set object with the same statistics digest. For example,
  // the same data set after a record was added has another digest, so every result is dropped.
  const bool same = CurDataset != nullptr && owner_.Is(CurDataset) && StatisticsDigest(*CurDataset) == ownerDigest_;
  if (!same && owner_.Object != nullptr) {
    owner_.Set(nullptr);
    ClearResults();
  }
  // Before any result, "Common" lists the current data set's fields.
  if (!hasCommon_ && (!listed_.Is(CurDataset) || (CurDataset != nullptr && CurDataset->FieldNames != listedNames_)))
    ListFields();
  // Histogram and class counts belong to the current table rather than the data set. Another table
  // clears them, along with the histogram chart, its marks and both Objects grids.
  if (!histTable_.Is(CurTable)) {
    histTable_.Set(nullptr);
    ranges_.clear();
    counts_.clear();
    classRanges_.clear();
    classCounts_.clear();
    classList_.clear();
    bars_ = TBarChart();
    barsField_ = -1;
    DrawBars(chart1_, TBarChart(), false, QString(), true);
    tableGrid_->Clear();
    verGrid_->Clear();
  }
  // The field boxes list the fields of the current table only.
  if (!fieldsTable_.Is(CurTable)) {
    fieldsTable_.Set(CurTable);
    FillFieldBox(ui_->cbFields, CurTable, -1);
    FillFieldBox(ui_->cbFieldMark, CurTable, -1);
    FillFieldBox(ui_->cbFieldAgain, CurTable, -1);
    // Refilling the boxes resets their choices, so an open Histograms or Objects page redraws for
    // the new table.
    const int page = ui_->PageControl->currentIndex();
    if (page == pgHistograms) TabSheet5Show();
    if (page == pgObjects) TabSheet6Show();
  }
}

void TfmDataStat::FollowCurrentObjects() {
  if (isVisible()) DropStaleResults();
}

void TfmDataStat::Own() {
  // Called after each result is computed: it ties all results kept so far to the current data set
  // and its present digest.
  if (CurDataset == nullptr) return;
  owner_.Set(CurDataset);
  ownerDigest_ = StatisticsDigest(*CurDataset);
}

// ---- "Common" ----

void TfmDataStat::CalcCommon() {
  if (CurDataset == nullptr) return;
  const TData& d = *CurDataset;
  // The field count is passed along so each column of Values is treated as one field.
  common_ = CommonStatistics(d.Values, static_cast<int>(d.FieldNames.size()));
  hasCommon_ = true;
  Own();
  grid1_->SetTexts(CommonGridTexts(d, &common_), 2, 2);
  CommonWidths();
}

// ---- "Distances" ----

void TfmDataStat::CalcDist() {
  if (CurDataset == nullptr) return;
  const TDistanceType type = DistanceTypeOf(ui_->cbDistType->currentText().toStdString());
  // For n records, the grid has n + 1 rows and columns: row 0 and column 0 are headers. For
  // example, 3 records give a 4 x 4 grid. Its cells are made on demand by the generator, which
  // reads distances_ through this, so no text table of n² cells is built.
  distances_ = PairDistances(CurDataset->Values, type);
  distanceRecords_ = CurDataset->Values.size();
  distanceRows_ = CurDataset->RecordRows;
  Own();
  const std::size_t n = distanceRecords_;
  grid2_->Set(static_cast<int>(n) + 1, static_cast<int>(n) + 1,
              [this, n](int r, int c) { return DistanceCellText(distances_, distanceRows_, n, r, c); }, 1, 1);
  // Columns are as wide as a text of the shape "-00.000000" plus 8 pixels.
  ui_->Grid2->horizontalHeader()->setDefaultSectionSize(
      QFontMetrics(ui_->Grid2->font()).horizontalAdvance(QStringLiteral("-00.000000")) + 8);
}

void TfmDataStat::sbDistForObjClick() {
  if (CurDataset == nullptr) return;
  const TDistanceType type = DistanceTypeOf(ui_->cbDistType->currentText().toStdString());
  std::vector<std::int32_t> colors;
  // One colour per object, in the order of CurDataset->Objects, which the header cells use below.
  for (const auto& o : CurDataset->Objects) colors.push_back(static_cast<std::int32_t>(o->Color));
  Own();
  // Header cells naming an object are written in its colour on the
  // headers' own background, where dark colours stay readable.
  grid2_->SetTexts(ObjectDistanceTexts(*CurDataset, type), 1, 1, [colors](int r, int c) -> std::int32_t {
    // Header row cell (0, c) names object c - 1 and header column cell (r, 0) names object r - 1.
    // For example, (0, 3) is object 2. The corner and every inner cell get k = -1 and keep the
    // default colour.
    const int k = r == 0 ? c - 1 : (c == 0 ? r - 1 : -1);
    return k >= 0 && static_cast<std::size_t>(k) < colors.size() ? colors[static_cast<std::size_t>(k)] : kGridOwnColor;
  });
}

void TfmDataStat::Button2Click() {
  if (CurDataset == nullptr) return;
  const TDistanceType first = DistanceTypeOf(ui_->cbDistType->currentText().toStdString());
  const TDistanceType second = DistanceTypeOf(ui_->cbSecondDistType->currentText().toStdString());
  // Both boxes must name a distance type that DistanceTypeOf recognises; dtNone stops the command
  // with this message.
  if (first == dtNone || second == dtNone) throw TessavoError("Choose \"Euclidean\" or \"L1\" as distance type.");
  // "dist" goes to the current directory: the folder of the last file the
  // user chose (every file dialog makes it current).
  const double r = WriteDistanceComparison(CurDataset->Values, first, second, std::string());
  ui_->Label6->setText(QString::fromStdString(ComparisonText(r)));
}

// ---- "Correlations" ----

void TfmDataStat::CalcCorr() {
  if (CurDataset == nullptr) return;
  const TData& d = *CurDataset;
  std::size_t used = 0;
  // used receives how many records entered the coefficients; the label compares it with the record
  // count.
  correlations_ = FieldCorrelations(d.Values, static_cast<int>(d.FieldNames.size()), &used);
  Own();
  ui_->lbCorrRecords->setText(QString::fromStdString(CorrelationRecordsText(used, d.Values.size())));
  grid3_->SetTexts(CorrelationGridTexts(d.FieldNames, correlations_), 1, 1, [this](int r, int c) {
    const std::size_t i = static_cast<std::size_t>(r - 1), j = static_cast<std::size_t>(c - 1);
    // Only cells above the diagonal (c > r) are tinted. Cell (1, 2), for example, shows
    // correlations_[0][1]. The diagonal, the lower half, headers and missing values keep the
    // default colour.
    if (r < 1 || c <= r || i >= correlations_.size() || j >= correlations_[i].size() || IsMissing(correlations_[i][j]))
      return kGridOwnColor;
    return CorrelationColor(correlations_[i][j]);
  });
  // Every coefficient and field name whole: the columns fit their texts.
  FitColumns(ui_->Grid3, 1, 64);
  int widest = 0;
  const QFontMetrics fm(ui_->Grid3->font());
  for (const std::string& name : d.FieldNames)
    widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(name)));
  // The name column is as wide as the longest field name plus 13 pixels of padding.
  ui_->Grid3->setColumnWidth(0, widest + 5 + 8);
}

// ---- "PCA" ----

void TfmDataStat::CalcMGK() {
  if (CurDataset == nullptr) return;
  // The random generator is seeded before the component computation. CalcCommon runs first because
  // ComponentShares needs the spread it stores in common_.
  Randomize();
  CalcCommon();
  const TData& d = *CurDataset;
  const TComponentShares s = ComponentShares(d.Values, d.Weights, common_.Spread, kAskComponentCount);
  timing_ = QStringLiteral("Calculation took") + QString::number(RoundToInt(s.Milliseconds));
  ShowCaption();
  ui_->lbComponents->setText(QString::fromStdString(ComponentCountText(s, static_cast<int>(d.FieldNames.size()))));
  const int fields = static_cast<int>(d.FieldNames.size());
  const TArray1I rank = s.Rank;
  // The grid has 3 header rows and 3 header columns. Only column 3 of field rows is tinted: grid
  // row r is field r - 3, coloured by that field's rank among all fields.
  grid4_->SetTexts(ComponentGridTexts(d.FieldNames, s), 3, 3, [rank, fields](int r, int c) {
    const std::size_t f = static_cast<std::size_t>(r - 3);
    if (c != 3 || r < 3 || f >= rank.size()) return kGridOwnColor;
    return LoadingColor(rank[f], fields);
  });
  ui_->Grid4->setColumnWidth(0, 20);
  ui_->Grid4->setColumnWidth(1, 20);
  FitColumns(ui_->Grid4, 2, 70);
}

void TfmDataStat::CalcTTest() {
  // The page lists the fields only; it shows no result.
}

// ---- "Histograms" ----

void TfmDataStat::RefreshHistograms() {
  if (CurTable == nullptr) return;
  // Fills both the plain histograms and the per-class ones with the same bin count from seInt. It
  // then marks them as belonging to CurTable, so DropStaleResults keeps them while this table
  // stays current.
  const int bins = SpinValue(ui_->seInt);
  Histograms(*CurTable, ranges_, counts_, bins);
  ClassHistograms(*CurTable, classRanges_, classCounts_, classList_, bins);
  histTable_.Set(CurTable);
}

void TfmDataStat::TabSheet5Show() {
  // Keeps the chosen field when the box still has that index.
  FillFieldBox(ui_->cbFields, CurTable, ui_->cbFields->currentIndex());
  seIntChange();
}

// Bound to the bin count, the distance bar count, "Uniform" and the X-labels box: any of these
// recomputes the histograms and redraws the chart.
void TfmDataStat::seIntChange() {
  DropStaleResults();
  if (CurTable == nullptr) return;
  RefreshHistograms();
  cbFieldsClick();
  // The distance diagram follows its bar count.
  if (ui_->PageControl->currentIndex() == pgObjects) {
    const QModelIndex current = ui_->TableGrid->currentIndex();
    if (current.isValid()) TableGridClick(current.row());
  }
}

void TfmDataStat::cbFieldsClick() {
  if (CurTable == nullptr) return;
  const int field = ui_->cbFields->currentIndex();
  const int bins = SpinValue(ui_->seInt);
  const bool unified = ui_->cbUnif->isChecked();
  TBarChart bars = FieldBars(*CurTable, field, bins, unified);
  // bars_ and the recorded parameters change only together with the drawing, so N1Click picks
  // records with the same field, bins and "Uniform" setting that the chart shows.
  if (!bars.Numeric) return;  // the chart stays as it was
  bars_ = std::move(bars);
  barsField_ = field;
  barsBins_ = bins;
  barsUnified_ = unified;
  DrawBars(chart1_, bars_, ui_->cbXS->isChecked(), QString(), true);
}

void TfmDataStat::DrawBars(QChart* chart, const TBarChart& bars, bool labels, const QString& title, bool histogram) {
  chart->setTitle(title);
  // Index 0 is the histogram chart and 1 the distance diagram. The hover state is reset because
  // the old bar sets are deleted by clear().
  const int which = histogram ? 0 : 1;
  hoverSeries_[which] = hoverBar_[which] = -1;
  // Each chart keeps its one bar series and its two axes; a drawing
  // replaces the bar sets and the categories.
  auto* series = qobject_cast<QBarSeries*>(chart->series().value(0));
  auto* x = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
  auto* y = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).value(0));
  if (series == nullptr || x == nullptr || y == nullptr) return;
  series->clear();
  double top = 0;
  for (std::size_t s = 0; s < bars.Heights.size(); ++s) {
    auto* set = new QBarSet(QString::number(s));
    set->setColor(ToQColor(static_cast<TColor>(bars.Colors[s])));
    set->setBorderColor(Qt::black);
    for (double h : bars.Heights[s]) {
      set->append(h);
      top = std::max(top, h);
    }
    const int index = static_cast<int>(s);
    // Bars report hovering, not clicks. The hovered series and bar are kept so the event filter
    // knows which bar a later press hit.
    connect(set, &QBarSet::hovered, this, [this, which, index](bool on, int bar) {
      hoverSeries_[which] = on ? index : -1;
      hoverBar_[which] = on ? bar : -1;
    });
    series->append(set);
  }
  QStringList categories;
  for (std::size_t b = 0; b < bars.Centres.size(); ++b) {
    QString text = QString::fromStdString(BarLabel(bars.Centres[b]));
    while (categories.contains(text)) text += QLatin1Char(' ');
    categories << text;
  }
  x->setCategories(categories);
  // The axis always tells where the bars stand; "Show Y values" adds a mark
  // above each bar with its x value.
  x->setLabelsVisible(true);
  // A chart whose bars are all zero still gets a range from 0 to 1.
  y->setRange(0, std::max(1.0, top));
  y->applyNiceNumbers();
  // Value marks exist only on the histogram chart. The diagram returns here and keeps no marks.
  if (!histogram) return;
  for (QGraphicsSimpleTextItem* mark : marks_) delete mark;
  marks_.clear();
  markTops_.clear();
  if (!labels) return;
  for (std::size_t b = 0; b < bars.Centres.size(); ++b) {
    double high = 0;
    // A mark stands above the tallest of the bar sets at position b.
    for (const TArray1D& h : bars.Heights)
      if (b < h.size()) high = std::max(high, h[b]);
    auto* mark = new QGraphicsSimpleTextItem(QString::fromStdString(BarLabel(bars.Centres[b])), chart);
    QFont font = mark->font();
    font.setPointSizeF(font.pointSizeF() * 0.8);
    mark->setFont(font);
    mark->setZValue(10);
    marks_.push_back(mark);
    markTops_.push_back(high);
  }
  PlaceMarks();
}

void TfmDataStat::PlaceMarks() {
  auto* series = qobject_cast<QBarSeries*>(chart1_->series().value(0));
  if (series == nullptr) return;
  for (std::size_t b = 0; b < marks_.size(); ++b) {
    // Category b is centred at x = b on the bar series, so the mark is centred above the top of
    // its tallest bar, 1 pixel clear of it.
    const QPointF top = chart1_->mapToPosition(QPointF(static_cast<double>(b), markTops_[b]), series);
    const QRectF box = marks_[b]->boundingRect();
    marks_[b]->setPos(top.x() - box.width() / 2, top.y() - box.height() - 1);
  }
}

QStringList TfmDataStat::HistogramMarks() const {
  QStringList texts;
  for (const QGraphicsSimpleTextItem* mark : marks_)
    if (mark->isVisible()) texts << mark->text();
  return texts;
}

bool TfmDataStat::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* e = static_cast<QMouseEvent*>(event);
    for (int which = 0; which < 2; ++which) {
      QChartView* view = which == 0 ? ui_->Chart1 : ui_->Chart2;
      // A press counts only on this chart's viewport and only while a bar is hovered. The hovered
      // indices were set by the bar sets' hovered signals.
      if (watched != view->viewport() || hoverBar_[which] < 0) continue;
      RunCommand([&] {
        if (which == 0) {
          HistogramBarClick(hoverSeries_[0], hoverBar_[0], e->button());
        } else {
          DiagramBarClick(hoverSeries_[1], hoverBar_[1], e->button());
        }
      });
    }
  }
  // The press is passed on, so the chart view still handles it as usual.
  return QDialog::eventFilter(watched, event);
}

void TfmDataStat::HistogramBarClick(int series, int bar, Qt::MouseButton button) {
  // Only the right button opens the bar menu. The clicked series and bar are kept for its action.
  if (button != Qt::RightButton) return;
  clickSeries_ = series;
  clickBar_ = bar;
  popup1_->popup(QCursor::pos());
}

void TfmDataStat::DiagramBarClick(int series, int bar, Qt::MouseButton button) {
  if (button != Qt::RightButton) return;
  clickSeries_ = series;
  clickBar_ = bar;
  popup2_->popup(QCursor::pos());
}

void TfmDataStat::SelectOnMap(const TArray1I& records) {
  const TPickStyle pick = CurrentPickStyle();
  // The records are added to the current selection in the current pick colour and size. The table
  // window is refreshed, and the map is redrawn when it has grid nodes.
  CurDataset->SelectRecords(records, pick.Color, pick.Size, smAdd);
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
  if (MapHasNodes(CurMap)) {
    CurMap->UpdatePoints();
    if (CurMap->VisMap) CurMap->VisMap->Render();
  }
}

void TfmDataStat::N1Click() {
  DropStaleResults();
  // Record rows come from CurTable and are mapped through the data set's RecordRows, so selecting
  // needs the data set to belong to the current table.
  if (CurDataset == nullptr || CurTable == nullptr || CurDataset->Table != CurTable) return;
  // Ignores a click whose series or bar does not belong to the chart drawn now.
  if (clickSeries_ < 0 || static_cast<std::size_t>(clickSeries_) >= bars_.Colors.size() || clickBar_ < 0 ||
      clickBar_ >= bars_.Bins)
    return;
  SelectOnMap(FieldBarRecords(*CurTable, CurDataset->RecordRows, barsField_, barsBins_, barsUnified_,
                              bars_.Colors[static_cast<std::size_t>(clickSeries_)], clickBar_));
}

// ---- "Objects" ----

void TfmDataStat::TabSheet6Show() {
  Ui::fmDataStat& f = *ui_;
  // The mark field box starts at the table's first field.
  FillFieldBox(f.cbFieldMark, CurTable, 0);
  chart2_->setTitle(QStringLiteral("Distance diagramm"));
  verGrid_->SetTexts({{"Probabl.", "Prob.val.", "Prob.class.", "Prob.class.val."}, {"", "", "", ""}}, 1, 0);
  cbFieldMarkChange();
  if (CurTable != nullptr) RefreshHistograms();
}

void TfmDataStat::cbFieldMarkChange() {
  const TEDataSet* table = CurTable;
  if (table == nullptr) {
    tableGrid_->Clear();
    return;
  }
  const int field = ui_->cbFieldMark->currentIndex();
  const int rows = static_cast<int>(table->Cells.size());
  // The fill colour of grid row r's mark, -1 for the header and a row
  // without one.
  auto fill = [table](int r) -> std::int32_t {
    // Grid row r shows table row r - 1. Rows without marks, or with marks too short to hold a fill
    // colour, get -1.
    const std::size_t row = static_cast<std::size_t>(r - 1);
    if (r < 1 || row >= table->Marks.size() || table->Marks[row].size() <= TPointMark::FillColor) return -1;
    return table->Marks[row][TPointMark::FillColor];
  };
  tableGrid_->Set(
      rows + 1, 2,
      [table, field](int r, int c) -> std::string {
        if (r == 0) return c == 0 ? "\u2116" : "Mark";
        // Column 0 numbers rows from 1. Column 1 shows the chosen field's cell, or nothing when no
        // field is chosen.
        if (c == 0) return FormatInt(r);
        return field >= 0 ? std::string(table->Cells.Cell(static_cast<std::size_t>(r - 1),
                                                          static_cast<std::size_t>(field)))
                          : std::string();
      },
      1, 0,
      // The number in black or white, whichever reads on the row's fill
      // colour (the default fill is dark blue).
      [fill](int r, int c) -> std::int32_t {
        const std::int32_t ground = c == 0 ? fill(r) : -1;
        if (ground < 0) return kGridOwnColor;
        return static_cast<std::int32_t>(ReadableTextColor(static_cast<TColor>(ground)));
      },
      [fill](int r, int c) -> std::int32_t { return c == 0 ? fill(r) : -1; });
  ui_->TableGrid->setColumnWidth(0, 20 + 16);
  ui_->TableGrid->setColumnWidth(1, 196);
}

void TfmDataStat::TableGridClick(int row) {
  DropStaleResults();
  if (CurTable == nullptr || CurDataset == nullptr || row < 1) return;
  // The rarity figures need this table's histograms, which may not have been computed since the
  // table became current.
  if (!histTable_.Is(CurTable)) RefreshHistograms();
  const int tableRow = row - 1;
  verGrid_->SetTexts(RecordRarityTexts(*CurTable, CurDataset->FieldNames, tableRow, ranges_, counts_, classRanges_,
                                       classCounts_, classList_),
                     1, 0);
  // The rarity grid is shown for any table. The distance diagram needs the current data set to be
  // built on this table.
  if (CurDataset->Table != CurTable) return;
  int record = -1;
  // Linear search for the record read from this table row. A row that no record comes from gives
  // no diagram.
  for (std::size_t r = 0; r < CurDataset->RecordRows.size(); ++r)
    if (CurDataset->RecordRows[r] == tableRow) {
      record = static_cast<int>(r);
      break;
    }
  if (record < 0) return;
  distBars_ = DistanceBars(*CurTable, CurDataset->Values, CurDataset->RecordRows, record, SpinValue(ui_->seNumDist));
  distRecord_ = record;
  // The diagram is tied to the data set through Own, so it is dropped together with the other
  // results.
  Own();
  DrawBars(chart2_, distBars_, true, QStringLiteral("Distance diagramm"), false);
}

void TfmDataStat::N2Click() {
  DropStaleResults();
  // Needs a diagram drawn for the current data set and a clicked bar. The records are those whose
  // distance to distRecord_ falls into that bar.
  if (CurDataset == nullptr || distRecord_ < 0 || clickBar_ < 0) return;
  SelectOnMap(DistanceBarRecords(CurDataset->Values, distRecord_, distBars_, clickBar_));
}

// ---- "t-test" ----

void TfmDataStat::TabSheet7Show() {
  // Keeps the chosen field when the box still has that index, and refreshes the counts for the
  // current table.
  FillFieldBox(ui_->cbFieldAgain, CurTable, ui_->cbFieldAgain->currentIndex());
  if (CurTable != nullptr) RefreshHistograms();
}

}  // namespace tessavo
