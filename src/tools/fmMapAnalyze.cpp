/*
 * Inspects and moves the current map through four pages. Showing the window runs FormShow, which
 * takes a copy of the map's nodes, finds the value fields of the current data set and rebuilds
 * only the page in view: a dot plot of record values, a line graph of them, or the data values at
 * the mouse point of the map. The six sliders of "Move" rotate and shift the nodes, always
 * starting from the copy taken at showing, so each slider position is absolute. The buttons stop
 * any fit running on the map or its data, change it and redraw it.
 */
#include "tools/fmMapAnalyze.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <algorithm>

#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/pca.h"
#include "core/scene/colorscales.h"
#include "core/scene/vismap.h"
#include "ui_fmMapAnalyze.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/placement.h"
#include "workspace/workerstop.h"

namespace tessavo {

namespace {

constexpr int kDotColumnWidth = 40;
constexpr int kDotRowHeight = 14;
// Cells keep their number under this role; the delegate colours them from it.
constexpr int kDotValueRole = Qt::UserRole + 1;

// Fills every record cell of the dot plot with the colour of its value and
// draws no text; the field names of column 0 are drawn as usual.
class TDotPlotDelegate : public QStyledItemDelegate {
public:
  // The window is the delegate's parent and so owns it.
  explicit TDotPlotDelegate(TfmMapAnalyze* window) : QStyledItemDelegate(window), window_(window) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.column() == 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const QVariant v = index.data(kDotValueRole);
    // Cells with no number (empty text) are left unpainted.
    if (v.isValid()) painter->fillRect(option.rect, window_->DotColor(v.toDouble()));
  }

private:
  TfmMapAnalyze* window_;
};

void Render(TMap& m) {
  if (m.VisMap) m.VisMap->Render();
}

}  // namespace

TfmMapAnalyze::TfmMapAnalyze(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmMapAnalyze>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  Ui::fmMapAnalyze& f = *ui_;
  // The group makes the three colour scheme buttons exclusive.
  auto* schemes = new QButtonGroup(this);
  for (QRadioButton* r : {f.rbGR, f.rbColor, f.rbBW}) schemes->addButton(r);
  f.DotPlotGrid->setItemDelegate(new TDotPlotDelegate(this));
  // A minimum of 1 pixel lets cells shrink to fit many records or fields.
  f.DotPlotGrid->horizontalHeader()->setMinimumSectionSize(1);
  f.DotPlotGrid->verticalHeader()->setMinimumSectionSize(1);
  f.DotPlotGrid->hide();
  f.ValGrid->hide();
  f.ValGrid->horizontalHeader()->setStretchLastSection(true);
  auto* chart = new QChart();
  chart->legend()->hide();
  chart->setBackgroundRoundness(0);
  f.Chart1->setChart(chart);
  f.Chart1->setRenderHint(QPainter::Antialiasing);
  f.Chart1->hide();

  auto bind = [this](auto* sender, auto signal, void (TfmMapAnalyze::*handler)()) { BindCommand(this, sender, signal, handler); };
  // All six sliders call one handler, which reads all six values.
  for (QSlider* bar : {f.tRotBarX, f.tRotbarY, f.tRotBarZ, f.tShiftBarX, f.tShiftBarY, f.tShiftBarZ})
    bind(bar, &QSlider::valueChanged, &TfmMapAnalyze::tRotBarXChange);
  bind(f.Button1, &QPushButton::clicked, &TfmMapAnalyze::Button1Click);
  bind(f.Button2, &QPushButton::clicked, &TfmMapAnalyze::Button2Click);
  bind(f.Button3, &QPushButton::clicked, &TfmMapAnalyze::Button3Click);
  // The look of the dot plot follows its settings at once.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{f.cbMaxInt, f.rbGR, f.rbColor, f.rbBW})
    bind(b, &QAbstractButton::clicked, &TfmMapAnalyze::ShowObjectValues);
  bind(f.cbNormalize, &QCheckBox::clicked, &TfmMapAnalyze::ShowObjectGraph);
  // Switching tabs rebuilds the page now in view.
  bind(f.PageControl1, &QTabWidget::currentChanged, &TfmMapAnalyze::RefreshPage);
}

TfmMapAnalyze::~TfmMapAnalyze() = default;

QColor TfmMapAnalyze::DotColor(double v) const {
  int r = 0, g = 0, b = 0;
  if (ui_->rbGR->isChecked())
    GreenRedColor(r, g, b, v);
  else if (ui_->rbBW->isChecked())
    BlackWhiteColor(r, g, b, v);
  else
    RainbowColor(r, g, b, v);
  // The scale's parts are clamped to 0..255, so a red of 300 becomes 255; with neither green-red
  // nor black-white checked the rainbow scale is used.
  return QColor(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

// ---- showing and closing ----

void TfmMapAnalyze::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnFirstShow(this, placed_);
  RunCommand([this] { FormShow(); });
}

void TfmMapAnalyze::closeEvent(QCloseEvent* event) {
  // Unchecks the main window's button for this window.
  if (frmMainWnd != nullptr) frmMainWnd->Form().tbbMapAnalyze->setChecked(false);
  // The copy and the map are dropped, so the next showing takes them again.
  nodes_.clear();
  map_.Set(nullptr);
  QDialog::closeEvent(event);
}

void TfmMapAnalyze::TakeNodeCopy() {
  Ui::fmMapAnalyze& f = *ui_;
  // Setting the sliders to 0 fires valueChanged; loading_ keeps tRotBarXChange from moving the map
  // meanwhile.
  loading_ = true;
  for (QSlider* bar : {f.tRotBarX, f.tRotbarY, f.tRotBarZ, f.tShiftBarX, f.tShiftBarY, f.tShiftBarZ})
    bar->setValue(0);
  nodes_.clear();
  map_.Set(CurMap);
  // While a worker fits the map: the nodes of its last hand-over, or none
  // yet (the first move takes them once the fit has stopped).
  if (CurMap != nullptr)
    if (const TArray2D* nodes = ReadableNodes(*CurMap)) nodes_ = *nodes;
  loading_ = false;
}

void TfmMapAnalyze::TakeValueFields(bool force) {
  // Without force the fields are kept while the data set object stays the same.
  if (!force && data_.Is(CurDataset)) return;
  data_.Set(CurDataset);
  fields_ = TValueFields{};
  if (CurDataset != nullptr && CurDataset->Table != nullptr)
    fields_ = FindValueFields(*CurDataset->Table, CurDataset->RecordRows);
  QLineEdit* e = ui_->ePoints;
  // A default x text is written only into an empty field; the x coordinates are then read from
  // whatever it holds, for as many points as there are value fields.
  if (e->text().isEmpty()) e->setText(QString::fromStdString(DefaultXText(fields_.Count())));
  xs_ = GraphXCoordinates(e->text().toStdString(), fields_.Count());
}

void TfmMapAnalyze::FormShow() {
  GetCurrentObjects();
  TakeNodeCopy();
  // Forced at showing, so changes to the table since the last showing are picked up.
  TakeValueFields(true);
  RefreshPage();
}

// ---- the pages ----

void TfmMapAnalyze::SetPoints(const TArray1I& records) {
  // Records to show on the pages; the page in view is rebuilt at once.
  points_ = records;
  RefreshPage();
}

void TfmMapAnalyze::RefreshPage() {
  QWidget* page = ui_->PageControl1->currentWidget();
  // Only the page in view is rebuilt; the others wait until their tab is chosen.
  if (page == ui_->tsObjects)
    ShowObjectValues();
  else if (page == ui_->tsGraph)
    ShowObjectGraph();
  else if (page == ui_->tsMapValues)
    ShowMapValues();
}

void TfmMapAnalyze::ShowObjectValues() {
  Ui::fmMapAnalyze& f = *ui_;
  GetCurrentObjects();
  TakeValueFields(false);
  TArray1I shown;
  if (CurDataset != nullptr) shown = RecordsToShow(CurDataset->SelRecords, points_, CurDataset->RecordCount);
  QTableWidget* g = f.DotPlotGrid;
  if (shown.empty() || CurDataset->Table == nullptr) {
    g->hide();
    f.lNoPoints->show();
    return;
  }
  const TArray2S texts = DotPlotTexts(*CurDataset->Table, CurDataset->RecordRows, fields_, shown, f.cbMaxInt->isChecked());
  const int records = static_cast<int>(shown.size());
  // Column 0 holds the field names from row 1 on; row 0 gets no items.
  const int rows = fields_.Count() + 1;
  g->clearContents();
  g->setColumnCount(records + 1);
  g->setRowCount(rows);
  for (int k = 0; k < fields_.Count(); ++k) {
    g->setItem(k + 1, 0, new QTableWidgetItem(QString::fromStdString(fields_.Names[static_cast<std::size_t>(k)])));
    for (int m = 0; m < records; ++m) {
      const std::string& text = texts[static_cast<std::size_t>(k)][static_cast<std::size_t>(m)];
      auto* item = new QTableWidgetItem(QString::fromStdString(text));
      // Only cells with a text get a number, so only they are coloured.
      if (!text.empty())
        item->setData(kDotValueRole, DotValue(fields_, k, TableNumber(*CurDataset->Table,
                                                                     CurDataset->RecordRows[static_cast<std::size_t>(shown[static_cast<std::size_t>(m)])],
                                                                     fields_.Columns[static_cast<std::size_t>(k)]),
                                              f.cbMaxInt->isChecked()));
      g->setItem(k + 1, m + 1, item);
    }
  }
  g->show();
  f.lNoPoints->hide();
  g->resizeColumnToContents(0);
  const int w = DotPlotCellSize(g->viewport()->width(), g->columnWidth(0), records, kDotColumnWidth);
  const int h = DotPlotCellSize(g->viewport()->height(), kDotRowHeight, fields_.Count(), kDotRowHeight);
  for (int c = 1; c <= records; ++c) g->setColumnWidth(c, w);
  for (int r = 0; r < rows; ++r) g->setRowHeight(r, h);
}

void TfmMapAnalyze::ShowObjectGraph() {
  Ui::fmMapAnalyze& f = *ui_;
  GetCurrentObjects();
  TakeValueFields(false);
  QChart* chart = f.Chart1->chart();
  chart->removeAllSeries();
  TArray1I shown;
  if (CurDataset != nullptr) shown = RecordsToShow(CurDataset->SelRecords, points_, CurDataset->RecordCount);
  if (shown.empty() || CurDataset->Table == nullptr) {
    f.Chart1->hide();
    f.lNoGraphPoints->show();
    return;
  }
  f.Chart1->show();
  f.lNoGraphPoints->hide();
  const std::vector<TGraphLine> lines = GraphLines(*CurDataset->Table, CurDataset->RecordRows, fields_, xs_, shown);
  // Start values that any point replaces; with no points the x range becomes 0..1 below.
  double xlo = 1e300, xhi = -1e300, ylo = 1e300, yhi = -1e300;
  for (const TGraphLine& line : lines) {
    auto* series = new QLineSeries();
    for (std::size_t i = 0; i < line.X.size(); ++i) {
      series->append(line.X[i], line.Y[i]);
      xlo = std::min(xlo, line.X[i]);
      xhi = std::max(xhi, line.X[i]);
      ylo = std::min(ylo, line.Y[i]);
      yhi = std::max(yhi, line.Y[i]);
    }
    chart->addSeries(series);
  }
  chart->createDefaultAxes();
  if (xlo > xhi) xlo = 0, xhi = 1;
  // A single x value is widened by 0.5 each way: 3 gives 2.5..3.5.
  if (xlo == xhi) xlo -= 0.5, xhi += 0.5;
  // "Normalize": the left axis spans all value fields.
  if (f.cbNormalize->isChecked() && fields_.Low <= fields_.High) ylo = fields_.Low, yhi = fields_.High;
  if (ylo > yhi) ylo = 0, yhi = 1;
  if (ylo == yhi) ylo -= 0.5, yhi += 0.5;
  for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) axis->setRange(xlo, xhi);
  for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) axis->setRange(ylo, yhi);
}

void TfmMapAnalyze::ShowMapValues() {
  Ui::fmMapAnalyze& f = *ui_;
  GetCurrentObjects();
  TArray2D points;
  // A fit's worker may be writing the nodes: those of its last hand-over,
  // the ones the net drawn was built from.
  const TArray2D* nodes = CurMap != nullptr ? ReadableNodes(*CurMap) : nullptr;
  // The values need readable nodes, data, more than one layer, a view and the triangle corners.
  // Mouse y is flipped: in a view 400 pixels high a mouse y of 100 gives 300.
  if (nodes != nullptr && CurMap->Data != nullptr && CurMap->LayerCount() > 1 && CurMap->VisMap &&
      TriangleCorners(*CurMap, corners_)) {
    const TVisMap& v = *CurMap->VisMap;
    points = MapPointsAt(CurMap->Grid->Triangles, *nodes, corners_, v.MouseX, v.Height() - v.MouseY);
  }
  QTableWidget* g = f.ValGrid;
  if (points.empty()) {
    g->hide();
    f.lNoProjections->show();
    return;
  }
  const TArray2S rows = MapValueRows(*CurMap->Data, points);
  g->clearContents();
  // One column more than points, for the row headings.
  g->setColumnCount(static_cast<int>(points.size()) + 1);
  g->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      g->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(rows[r][c])));
  g->resizeColumnsToContents();
  g->resizeRowsToContents();
  g->show();
  f.lNoProjections->hide();
}

// ---- "Move" ----

void TfmMapAnalyze::tRotBarXChange() {
  // Slider changes made by TakeNodeCopy move nothing.
  if (loading_) return;
  GetCurrentObjects();
  if (CurMap == nullptr || !CurMap->Grid) return;
  TMap& m = *CurMap;
  auto startAgain = [this] {
    // The copy belongs to another map or to the map before it changed.
    TakeNodeCopy();
    throw TessavoError("The map is another than when the window was shown: the moves start again from its present nodes.");
  };
  // A copy taken from another map is replaced, and the move is refused.
  if (!map_.Is(&m)) startAgain();
  // The nodes are read and moved: a running fit ends first.
  StopAndWait(&m);
  // Shown while a fit ran, before a hand-over gave its nodes: taken now.
  if (nodes_.empty()) nodes_ = m.Grid->Nodes;
  // A node count that differs from the copy means the grid changed: start again.
  if (nodes_.size() != m.Grid->Nodes.size()) startAgain();
  const Ui::fmMapAnalyze& f = *ui_;
  TMapMove move;
  move.RotX = f.tRotBarX->value();
  move.RotY = f.tRotbarY->value();
  move.RotZ = f.tRotBarZ->value();
  move.ShiftX = f.tShiftBarX->value();
  move.ShiftY = f.tShiftBarY->value();
  move.ShiftZ = f.tShiftBarZ->value();
  // Nodes are computed from the copy, not from the present nodes, so moving the X rotation to 10
  // and then to 20 turns by 20 in all, not 30.
  m.Grid->Nodes = MovedNodes(nodes_, m.Mean, m.Components, move);
  // The net is rebuilt from the moved nodes before the view is drawn.
  m.UpdateNet();
  Render(m);
}

void TfmMapAnalyze::Button1Click() {
  GetCurrentObjects();
  if (CurMap == nullptr || !CurMap->Grid || CurMap->Data == nullptr) return;
  TMap& m = *CurMap;
  // Work on the data ends before its values are changed.
  StopAndWait(m.Data);
  SubtractMap(*m.Data, *m.Grid);
  m.Update();
  Render(m);
}

void TfmMapAnalyze::Button2Click() {
  GetCurrentObjects();
  if (CurMap == nullptr || !CurMap->Grid || CurMap->Data == nullptr) return;
  StopAndWait(CurMap);
  // Adds columns to the table; the main window's table view is then refreshed.
  AddProjectionColumns(*CurMap);
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(1);
}

void TfmMapAnalyze::Button3Click() {
  GetCurrentObjects();
  if (CurMap == nullptr || !CurMap->Grid) return;
  TMap& m = *CurMap;
  StopAndWait(&m);
  // Recomputes the mean and three components from the present nodes.
  PrincipalComponents(m.Grid->Nodes, m.Components, m.Mean, 3, {});
  m.Update();
  Render(m);
}

}  // namespace tessavo
