/*
 * Runs the time-series analysis of the current data set on a worker thread and draws its curve as
 * it grows. Analyze copies the records and weights, then starts the thread with a fresh cancel
 * flag and a run number. The worker posts each finished block of points to the GUI thread, where
 * ShowPoints appends it, and at the end posts Finished, which joins the thread, adds any points
 * still missing and shows the message. The runs_ counter and shown_ drop reports from an older run
 * or reports that do not continue the chart. JoinWorker, called before each run, on hiding and on
 * destruction, cancels the worker and waits for it.
 */
#include "tools/fmTimeSerAnalysis.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "controls/kvedits.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/numerics/random.h"
#include "ui_fmTimeSerAnalysis.h"
#include "workspace/command.h"
#include "workspace/qtdispatcher.h"

namespace tessavo {

TfmTimeSerAnalysis::TfmTimeSerAnalysis(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::fmTimeSerAnalysis>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  Ui::fmTimeSerAnalysis& f = *ui_;
  f.seSt->SetValue(1);
  f.seEps->SetValue(0.8);
  f.seMn->SetValue(1);

  auto* chart = new QChart();
  chart->setObjectName("Chart1Chart");
  chart->legend()->hide();
  series_ = new QLineSeries(chart);
  series_->setObjectName("Series1");
  // The series colour is red; its line is drawn with a green pen.
  series_->setColor(Qt::red);
  series_->setPen(QPen(Qt::green, 1));
  series_->setPointLabelsVisible(false);
  chart->addSeries(series_);
  axisX_ = new QValueAxis(chart);
  axisY_ = new QValueAxis(chart);
  axisX_->setLabelFormat("%g");
  axisY_->setLabelFormat("%g");
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  series_->attachAxis(axisX_);
  series_->attachAxis(axisY_);
  f.Chart1->setChart(chart);
  f.Chart1->setRenderHint(QPainter::Antialiasing);

  connect(f.Button1, &QPushButton::clicked, this, [this] { RunCommand([this] { Analyze(); }); });
  connect(f.btStop, &QPushButton::clicked, this, [this] { RunCommand([this] { StopAnalysis(); }); });
}

// Joining here keeps the thread from outliving the window; reports it already posted are guarded
// by the QPointer.
TfmTimeSerAnalysis::~TfmTimeSerAnalysis() { JoinWorker(); }

void TfmTimeSerAnalysis::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RunCommand([this] { FormShow(); });
}

void TfmTimeSerAnalysis::hideEvent(QHideEvent* event) {
  // Cancels the worker and waits for it before hiding, so no analysis is left running behind a
  // hidden window.
  JoinWorker();
  QDialog::hideEvent(event);
}

void TfmTimeSerAnalysis::FormShow() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  ui_->seF->SetValue(CurDataset->RecordCount);
  ui_->seW->SetValue(CurDataset->Dimension + 1);
}

void TfmTimeSerAnalysis::JoinWorker() {
  // The flag is set before joining so the worker ends after its current block; without it, the
  // join would wait for the whole analysis.
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) worker_.join();
  ui_->Button1->setEnabled(true);
  ui_->btStop->setEnabled(false);
}

void TfmTimeSerAnalysis::StopAnalysis() {
  if (cancel_) cancel_->store(true);
}

void TfmTimeSerAnalysis::Analyze() {
  Ui::fmTimeSerAnalysis& f = *ui_;
  // A run still going is cancelled and joined before the chart is cleared, so its late points
  // cannot mix with the new curve.
  JoinWorker();
  series_->clear();
  shown_ = 0;
  f.lMessage->clear();
  GetCurrentObjects();
  if (CurDataset == nullptr) throw TessavoError("There is no current data set to analyse.");
  TSeriesSettings s;
  s.From = f.seSt->Value();
  s.To = f.seF->Value();
  s.Width = f.seW->Value();
  s.Measure = f.RadioButton1->isChecked() ? TSeriesMeasure::EffectiveDimension : TSeriesMeasure::ExplainedShare;
  s.Quality = f.seEps->Value();
  s.Components = f.seMn->Value();
  // The chart takes the measure's title with its first point: an analysis
  // in which no window fits leaves the title as it was.
  title_ = QString::fromUtf8(s.Measure == TSeriesMeasure::EffectiveDimension ? kEffectiveDimensionTitle
                                                                            : kExplainedShareTitle);
  // The analysis reads its own copy of the records, so nothing it reads can
  // change under it.
  auto records = std::make_shared<const TArray2D>(CurDataset->Values);
  auto weights = std::make_shared<const TArray1D>(CurDataset->Weights);
  const auto seed = static_cast<std::uint32_t>(Random(1 << 30));
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  // Bumping runs_ makes every report of earlier runs fail the runs_ == run check in the posted
  // lambdas.
  const unsigned run = ++runs_;
  // The QPointer turns null if the window is destroyed, so reports that arrive afterwards do
  // nothing.
  QPointer<TfmTimeSerAnalysis> self(this);
  f.Button1->setEnabled(false);
  f.btStop->setEnabled(true);
  worker_ = std::thread([records, weights, s, seed, cancel = cancel_, run, self] {
    // reported counts the points already handed to the GUI, and each callback sends only the slice
    // from reported to done. For example, with done 10 and then 25, the second report carries
    // points 10 to 24 with from = 10.
    int reported = 0;
    const TSeriesCurve curve = AnalyzeTimeSeries(
        *records, *weights, s, seed, cancel.get(), [&](const TSeriesCurve& c, int done) {
          // The points of this block go to the chart while the next is computed.
          TSeriesCurve part;
          part.X.assign(c.X.begin() + reported, c.X.begin() + done);
          part.Y.assign(c.Y.begin() + reported, c.Y.begin() + done);
          const int from = reported;
          reported = done;
          // The slice is moved into the posted lambda, so the GUI thread gets its own points while
          // the worker goes on.
          GuiDispatcher().Post([self, run, part = std::move(part), from] {
            if (self != nullptr && self->runs_ == run) self->ShowPoints(part, from, from + static_cast<int>(part.X.size()));
          });
        });
    // The whole curve goes with the final post so that Finished can fill gaps left by dropped
    // block reports.
    GuiDispatcher().Post([self, run, curve] {
      if (self != nullptr && self->runs_ == run) self->Finished(curve);
    });
  });
}

void TfmTimeSerAnalysis::ShowPoints(const TSeriesCurve& part, int from, int to) {
  // A block that does not start where the chart ends is dropped, so points are never doubled or
  // left with a hole; Finished supplies the skipped ones.
  if (from != shown_) return;
  QList<QPointF> points;
  points.reserve(to - from);
  for (std::size_t i = 0; i < part.X.size(); ++i) points.append(QPointF(part.X[i], part.Y[i]));
  series_->append(points);
  shown_ = to;
  if (!points.isEmpty()) ui_->Chart1->chart()->setTitle(title_);
  // The axes follow the curve.
  const QList<QPointF> all = series_->points();
  if (all.isEmpty()) return;
  // The x range is taken from the first and last points appended, and the y range from a scan of
  // all of them.
  double xMin = all.front().x(), xMax = all.back().x(), yMin = all.front().y(), yMax = yMin;
  for (const QPointF& p : all) {
    yMin = std::min(yMin, p.y());
    yMax = std::max(yMax, p.y());
  }
  // A single point or a flat curve would give an empty range, so it is widened by 1; for example,
  // y all at 0.5 gives 0.5 to 1.5.
  if (xMax <= xMin) xMax = xMin + 1;
  if (yMax <= yMin) yMax = yMin + 1;
  axisX_->setRange(xMin, xMax);
  // Shares on 0..1 in halves; dimensions on whole numbers (a few ticks
  // at most, so that the labels fit the chart's height).
  const double bottom = std::min(0.0, std::floor(yMin));
  // For y in 0.3 to 0.9 the axis is 0 to 1 with 3 ticks (halves). For y in 2.2 to 3.7 it is 0 to 4
  // with 5 ticks. For y up to 7.1 it is 0 to 8, and since the range is over 4, it gets 3 ticks.
  const double top = yMax <= 1 ? 1.0 : std::ceil(yMax);
  axisY_->setRange(bottom, top);
  axisY_->setTickCount(top > 1 && top - bottom <= 4 ? static_cast<int>(top - bottom) + 1 : 3);
  ui_->Chart1->repaint();
}

void TfmTimeSerAnalysis::Finished(const TSeriesCurve& curve) {
  // The worker's final post is its last act, so this join only waits for the thread to return;
  // Running() is false afterwards.
  if (worker_.joinable()) worker_.join();
  ui_->Button1->setEnabled(true);
  ui_->btStop->setEnabled(false);
  // Points not yet shown (a block whose report was dropped) come from the
  // whole curve.
  if (shown_ < static_cast<int>(curve.X.size())) {
    TSeriesCurve rest;
    rest.X.assign(curve.X.begin() + shown_, curve.X.end());
    rest.Y.assign(curve.Y.begin() + shown_, curve.Y.end());
    ShowPoints(rest, shown_, static_cast<int>(curve.X.size()));
  }
  QString message = QString::fromStdString(curve.Message);
  if (curve.Cancelled) message = (message.isEmpty() ? QString() : message + " ") + "The analysis was stopped.";
  ui_->lMessage->setText(message);
  // Only the analysis message goes to the error report, not the note that the run was stopped.
  if (!curve.Message.empty()) ReportCommandError(QString::fromStdString(curve.Message));
}

}  // namespace tessavo
