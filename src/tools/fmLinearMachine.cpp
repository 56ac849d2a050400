/*
 * Drives a TLRuleMachine that builds a cascade of linear rules separating one mark colour of the
 * table from the rest, and shows the result. FormShow clears the rules when the data set object or
 * its field names differ from the ones the rules were built on, then refills the class colours,
 * tables and label fields. Every action that builds or tests rules calls ReadSettings first, which
 * copies the step, iteration count, discrete flag and class colour into the machine. RefreshLists
 * rebuilds the field list from the fields no rule uses and the rule list from the rules. ShowRule
 * and ShowTableTest compute chart_, and DrawChart copies it into three series and optional text
 * labels that PlaceLabels keeps beside the points.
 */
#include "tools/fmLinearMachine.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScatterSeries>
#include <QShowEvent>
#include <QToolButton>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "controls/espinedit.h"
#include "core/analysis/clustering.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "ui_fmLinearMachine.h"
#include "workspace/command.h"
#include "workspace/qtcolor.h"

namespace tessavo {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

int Whole(double v) { return static_cast<int>(RoundToInt(v)); }

}  // namespace

TfmLinearMachine::TfmLinearMachine(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::fmLinearMachine>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint);
  Ui::fmLinearMachine& f = *ui_;
  // Each toolbar button runs its handler through BindCommand.
  auto bind = [this](QToolButton* b, void (TfmLinearMachine::*handler)()) { BindCommand(this, b, &QToolButton::clicked, handler); };
  bind(f.tbbInsertRecord, &TfmLinearMachine::tbbInsertRecordClick);
  bind(f.tbbZoomIn, &TfmLinearMachine::tbbZoomInClick);
  bind(f.tbbCancel, &TfmLinearMachine::tbbCancelClick);
  bind(f.tbbUndo, &TfmLinearMachine::tbbUndoClick);
  bind(f.tbbReplace, &TfmLinearMachine::tbbReplaceClick);
  bind(f.tbbFindNext2, &TfmLinearMachine::tbbFindNext2Click);
  bind(f.tbbDeleteRecord, &TfmLinearMachine::tbbDeleteRecordClick);
  connect(f.lbRules, &QListWidget::itemClicked, this, [this] { RunCommand([&] { lbRulesClick(); }); });
  connect(f.cbLabel, &QComboBox::activated, this, [this] { RunCommand([&] { cbLabelChange(); }); });
  connect(f.cbShowLegend, &QCheckBox::clicked, this, [this] { RunCommand([&] { DrawChart(); }); });
  FormCreate();
}

TfmLinearMachine::~TfmLinearMachine() = default;  // FormDestroy: the machine goes with the window

void TfmLinearMachine::FormCreate() {
  // The machine is owned by the window and lives as long as it does.
  machine_ = std::make_unique<TLRuleMachine>();
  Ui::fmLinearMachine& f = *ui_;
  auto* chart = new QChart();
  chart->setObjectName("ChartChart");
  chart->legend()->hide();
  chart->setTitle(" ");
  series2_ = new QLineSeries(chart);
  series2_->setObjectName("Series2");
  series4_ = new QScatterSeries(chart);
  series4_->setObjectName("Series4");
  series5_ = new QScatterSeries(chart);
  series5_->setObjectName("Series5");
  for (QScatterSeries* s : {series4_, series5_}) s->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  chart->addSeries(series5_);
  chart->addSeries(series4_);
  chart->addSeries(series2_);
  // Colours after adding: the chart's theme sets its own on adding.
  QPen linePen(Qt::black);
  linePen.setWidth(2);
  series2_->setPen(linePen);
  // Each series is attached to both axes, so mapToPosition in PlaceLabels uses these axes.
  axisX_ = new QValueAxis(chart);
  axisY_ = new QValueAxis(chart);
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  for (QAbstractSeries* s : std::initializer_list<QAbstractSeries*>{series2_, series4_, series5_}) {
    s->attachAxis(axisX_);
    s->attachAxis(axisY_);
  }
  // A click on a bubble shows its label; true marks the class series and false the other points.
  connect(series4_, &QScatterSeries::clicked, this, [this](const QPointF& p) { SeriesHint(true, p); });
  connect(series5_, &QScatterSeries::clicked, this, [this](const QPointF& p) { SeriesHint(false, p); });
  // The labels sit at pixel positions, so they move whenever the plot area is resized.
  connect(chart, &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
  f.Chart->setChart(chart);
  f.Chart->setRenderHint(QPainter::Antialiasing);
}

void TfmLinearMachine::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) RunCommand([&] { FormShow(); });
}

void TfmLinearMachine::FormShow() {
  Ui::fmLinearMachine& f = *ui_;
  GetCurrentObjects();
  // Rules name fields of the data set they were built on.
  const bool sameData = rulesData_.Is(CurDataset) && CurDataset != nullptr && CurDataset->FieldNames == rulesFields_;
  if (!sameData) {
    // The machine's data pointers are dropped so nothing refers to the old data set; SetDataSet
    // below gives it the new one.
    machine_->Clear();
    machine_->DataSet = nullptr;
    machine_->TrainData = nullptr;
    rulesData_.Set(CurDataset);
    rulesFields_ = CurDataset != nullptr ? CurDataset->FieldNames : TArray1S();
    f.lbRules->clear();
    // An empty chart is drawn so the old rule's points disappear.
    chart_ = TRuleChart();
    DrawChart();
  }
  // Done on every showing, even with the same data set, so the machine sees its present state.
  if (CurDataset != nullptr) machine_->SetDataSet(*CurDataset);

  // Item i of cbColor is classColors_[i]; ReadSettings relies on this to turn the chosen item into
  // a colour.
  classColors_ = CurTable != nullptr ? ClassList(CurTable->Marks) : TArray1I();
  f.cbColor->clear();
  for (std::int32_t c : classColors_) {
    QPixmap swatch(24, 12);  // cbColorDrawItem: a rectangle filled with the colour
    swatch.fill(ToQColor(static_cast<TColor>(c)));
    f.cbColor->addItem(QIcon(swatch), QString());
  }
  if (f.cbColor->count() > 0) f.cbColor->setCurrentIndex(0);
  RefreshLists();
  f.cbTable->clear();
  if (CurScript != nullptr) {
    for (const auto& t : CurScript->Tables) f.cbTable->addItem(Q(t->Name));
    // A stored table index beyond the list leaves no table chosen (-1).
    f.cbTable->setCurrentIndex(CurScript->CurrentTable < f.cbTable->count() ? CurScript->CurrentTable : -1);
  }
  f.cbLabel->clear();
  if (CurTable != nullptr)
    for (const std::string& n : CurTable->FieldNames) f.cbLabel->addItem(Q(n));
  if (f.cbLabel->count() > 0) f.cbLabel->setCurrentIndex(0);
}

void TfmLinearMachine::ReadSettings() {
  Ui::fmLinearMachine& f = *ui_;
  GetCurrentObjects();
  if (CurDataset == nullptr) throw TessavoError("There is no current data set.");
  // Here only a different data set object clears the rules; comparing field names is done in
  // FormShow.
  if (!rulesData_.Is(CurDataset)) {
    machine_->Clear();
    rulesData_.Set(CurDataset);
    rulesFields_ = CurDataset->FieldNames;
  }
  TLRuleMachine& m = *machine_;
  m.DiscreteAnswer = f.cbDiscrete->isChecked() ? 1 : 0;
  m.Step = f.seStep->Value();
  m.NumIt = Whole(f.seNumIt->Value());
  m.SetDataSet(*CurDataset);
  const int item = f.cbColor->currentIndex();
  if (item < 0 || item >= static_cast<int>(classColors_.size()))
    throw TessavoError("The table has no mark colour to choose as the class.");
  // The chosen swatch's colour becomes the class to separate; no swatch chosen, or none at all, is
  // refused.
  m.SetClass(static_cast<TColor>(classColors_[static_cast<std::size_t>(item)]));
}

void TfmLinearMachine::RefreshLists() {
  Ui::fmLinearMachine& f = *ui_;
  f.lbFields->clear();
  f.lbRules->clear();
  const TData* data = machine_->DataSet;
  if (data == nullptr) return;
  // Fields used by any rule are left out of the field list, and indices outside the field range
  // are ignored. With fields a, b, c and one rule on field 1, the list shows a (0) and c (2).
  std::vector<bool> used(data->FieldNames.size(), false);
  for (const auto& r : machine_->Rules)
    for (std::int32_t k : r->Fields)
      if (k >= 0 && static_cast<std::size_t>(k) < used.size()) used[static_cast<std::size_t>(k)] = true;
  for (std::size_t k = 0; k < data->FieldNames.size(); ++k) {
    if (used[k]) continue;
    auto* item = new QListWidgetItem(Q(data->FieldNames[k]), f.lbFields);
    // Each item keeps its field index, so deleting items from the list does not change which field
    // the others mean.
    item->setData(Qt::UserRole, static_cast<int>(k));
  }
  // Row i of lbRules is Rules[i]; lbRulesClick and ShowRule rely on this.
  for (const auto& r : machine_->Rules) f.lbRules->addItem(Q(r->GetFormula()));
}

void TfmLinearMachine::AddMemo(const TArray1S& lines) {
  // An empty document already has one (empty) block: the first line fills it,
  // so that a first empty line stays a line of its own.
  for (const std::string& l : lines) {
    memoLines_.append(Q(l));
    // An empty document takes an appended line as its first, so a memo of
    // empty lines so far is written whole.
    if (ui_->Memo->document()->isEmpty())
      ui_->Memo->setPlainText(memoLines_.join('\n'));
    else
      ui_->Memo->appendPlainText(memoLines_.back());
  }
}

// The newest rule is the last one; it is selected and charted.
void TfmLinearMachine::SelectLastRule() {
  Ui::fmLinearMachine& f = *ui_;
  if (f.lbRules->count() == 0) return;
  f.lbRules->setCurrentRow(f.lbRules->count() - 1);
  ShowRule(f.lbRules->count() - 1);
}

void TfmLinearMachine::tbbInsertRecordClick() {
  ReadSettings();
  TArray1I fields;
  for (int i = 0; i < ui_->lbFields->count(); ++i) {
    QListWidgetItem* item = ui_->lbFields->item(i);
    // The selected items give the fields of the new rule, as their stored indices.
    if (item->isSelected()) fields.push_back(item->data(Qt::UserRole).toInt());
  }
  if (fields.empty()) throw TessavoError("Select the fields of the new rule in the list of fields.");
  machine_->AddRule(fields);
  RefreshLists();
  SelectLastRule();
}

void TfmLinearMachine::tbbZoomInClick() {
  Ui::fmLinearMachine& f = *ui_;
  // With every field used or removed there is nothing to search.
  if (f.lbFields->count() == 0) return;
  ReadSettings();
  TArray1I fields;
  TArray1S names;
  for (int i = 0; i < f.lbFields->count(); ++i) {
    fields.push_back(f.lbFields->item(i)->data(Qt::UserRole).toInt());
    names.push_back(f.lbFields->item(i)->text().toStdString());
  }
  TArray1S lines;
  // The protocol lines written before an error still reach the memo, then the error goes on to the
  // caller.
  try {
    FindBestField(*machine_, fields, names, f.cbMakeProtocol->isChecked(), lines);
  } catch (...) {
    AddMemo(lines);
    throw;
  }
  AddMemo(lines);
  RefreshLists();
  SelectLastRule();
}

void TfmLinearMachine::tbbUndoClick() {
  if (machine_->Rules.empty()) return;
  // The removed rule's fields come back into the field list; the chart is left as it was.
  machine_->RemoveLast();
  RefreshLists();
}

void TfmLinearMachine::tbbCancelClick() {
  // Clear removes the rules only; the data set stays set.
  machine_->Clear();
  RefreshLists();
  ui_->Memo->clear();
  memoLines_.clear();
}

void TfmLinearMachine::tbbDeleteRecordClick() {
  // Out of "Find the best" until the lists are rebuilt.
  for (QListWidgetItem* item : ui_->lbFields->selectedItems()) delete item;
}

void TfmLinearMachine::tbbReplaceClick() {
  ReadSettings();
  // Tests every rule on the current data set, then writes a blank line, a heading and each rule's
  // results to the memo.
  machine_->TestAll();
  AddMemo({"", "Testing..."});
  for (const auto& r : machine_->Rules) AddMemo(RuleTestLines(*r));
}

void TfmLinearMachine::tbbFindNext2Click() {
  ReadSettings();
  const int index = ui_->cbTable->currentIndex();
  // The index must name a table of the current script; no script or no choice is refused.
  if (CurScript == nullptr || index < 0 || index >= CurScript->TableCount())
    throw TessavoError("Choose the table to test on.");
  const TEDataSet& table = *CurScript->Tables[static_cast<std::size_t>(index)];
  machine_->TestAllOnTable(table);
  // The chart shows the last rule applied to that table.
  ShowTableTest(table);
  AddMemo({"", "Testing on table " + table.Name + "..."});
  for (const auto& r : machine_->Rules) AddMemo(RuleTestLines(*r));
}

void TfmLinearMachine::lbRulesClick() { ShowRule(ui_->lbRules->currentRow()); }

void TfmLinearMachine::cbLabelChange() {
  // The label column is read when a chart is drawn.
}

void TfmLinearMachine::ShowRule(int index) {
  // An index out of range (for example -1 when no row is current) or a machine without data leaves
  // the chart as it is.
  if (index < 0 || index >= static_cast<int>(machine_->Rules.size()) || machine_->DataSet == nullptr) return;
  chart_ = RuleChart(*machine_->Rules[static_cast<std::size_t>(index)], *machine_->DataSet, machine_->Targets,
                     ui_->cbLabel->currentIndex());
  // The class colour is kept with the chart so its colour stays the one it was computed with.
  chartClassColor_ = machine_->ClassColor;
  DrawChart();
}

void TfmLinearMachine::ShowTableTest(const TEDataSet& table) {
  if (machine_->Rules.empty() || machine_->DataSet == nullptr) return;
  chart_ = TableChart(*machine_->Rules.back(), *machine_->DataSet, table, machine_->ClassColor,
                      ui_->cbLabel->currentIndex());
  chartClassColor_ = machine_->ClassColor;
  DrawChart();
}

void TfmLinearMachine::DrawChart() {
  Ui::fmLinearMachine& f = *ui_;
  const TRuleChart& c = chart_;
  series2_->clear();
  series4_->clear();
  series5_->clear();
  // The marker diameter is 2·size+1 pixels: a point size of 3 gives 7, and anything below 1 counts
  // as 1, giving 3.
  const int size = std::max(1, Whole(f.sePointSize->Value()));
  for (QScatterSeries* s : {series4_, series5_}) s->setMarkerSize(2.0 * size + 1);
  series4_->setColor(ToQColor(chartClassColor_));
  series5_->setColor(Qt::black);
  series4_->setBorderColor(Qt::black);
  series5_->setBorderColor(Qt::black);
  f.Chart->chart()->setTitle(c.Title.empty() ? QStringLiteral(" ") : Q(c.Title));
  QList<QPointF> pts;
  // p[0] is the horizontal value and p[1] the vertical one.
  for (const TArray1D& p : c.ClassPoints) pts.append(QPointF(p[0], p[1]));
  series4_->replace(pts);
  pts.clear();
  for (const TArray1D& p : c.OtherPoints) pts.append(QPointF(p[0], p[1]));
  series5_->replace(pts);
  pts.clear();
  for (const TArray1D& p : c.Line) pts.append(QPointF(p[0], p[1]));
  series2_->replace(pts);
  // The axes hold the points and the line.
  double x0 = c.MinX, x1 = c.MaxX, y0 = c.MinY, y1 = c.MaxY;
  for (const TArray1D& p : c.Line) {
    x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]);
    y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
  }
  // The negated test also catches NaN; an empty chart, whose minimum exceeds its maximum, gets the
  // range -1..1.
  if (!(x0 <= x1)) x0 = -1, x1 = 1;
  if (!(y0 <= y1)) y0 = -1, y1 = 1;
  // A 5% margin on each side: x from 0 to 10 gives -0.5..10.5; a range of one value gets a margin
  // of 1.
  const double mx = x1 > x0 ? (x1 - x0) * 0.05 : 1, my = y1 > y0 ? (y1 - y0) * 0.05 : 1;
  axisX_->setRange(x0 - mx, x1 + mx);
  axisY_->setRange(y0 - my, y1 + my);
  // Marks: the labels of the bubbles, shown with "Show Legend".
  for (QGraphicsSimpleTextItem* l : labels_) delete l;
  labels_.clear();
  if (f.cbShowLegend->isChecked()) {
    for (int s = 0; s < 2; ++s) {
      const TArray1S& texts = s == 0 ? c.ClassLabels : c.OtherLabels;
      for (const std::string& t : texts) {
        auto* item = new QGraphicsSimpleTextItem(Q(t), f.Chart->chart());
        item->setBrush(Qt::black);
        labels_.push_back(item);
      }
    }
  }
  PlaceLabels();
}

void TfmLinearMachine::PlaceLabels() {
  if (labels_.empty()) return;
  QChart* chart = ui_->Chart->chart();
  std::size_t k = 0;
  for (int s = 0; s < 2; ++s) {
    const TArray2D& points = s == 0 ? chart_.ClassPoints : chart_.OtherPoints;
    QScatterSeries* series = s == 0 ? series4_ : series5_;
    for (const TArray1D& p : points) {
      // More points than labels: the remaining points get none.
      if (k >= labels_.size()) return;
      const QPointF at = chart->mapToPosition(QPointF(p[0], p[1]), series);
      // The label goes right of the marker by half its size plus 1 and up by its size plus 4: a
      // 7-pixel marker gives (4.5, -11).
      labels_[k++]->setPos(at + QPointF(series->markerSize() / 2 + 1, -series->markerSize() - 4));
    }
  }
}

QString TfmLinearMachine::SeriesGetMarkText(bool inClass, int index) const {
  const TArray1S& texts = inClass ? chart_.ClassLabels : chart_.OtherLabels;
  // An index outside the labels gives an empty text.
  return index >= 0 && index < static_cast<int>(texts.size()) ? Q(texts[static_cast<std::size_t>(index)]) : QString();
}

// The click comes in chart values; the nearest point is found by straight-line distance in those
// values, and with equal distances the first one stays.
void TfmLinearMachine::SeriesHint(bool inClass, const QPointF& point) {
  const TArray2D& points = inClass ? chart_.ClassPoints : chart_.OtherPoints;
  int nearest = -1;
  double best = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double d = std::hypot(points[i][0] - point.x(), points[i][1] - point.y());
    if (nearest < 0 || d < best) nearest = static_cast<int>(i), best = d;
  }
  if (nearest >= 0) QToolTip::showText(QCursor::pos(), SeriesGetMarkText(inClass, nearest), ui_->Chart);
}

}  // namespace tessavo
