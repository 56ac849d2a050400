#include "workspace/errorcurves.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>
#include <utility>

#include "core/model/map.h"
#include "core/numerics/nicenumbers.h"

namespace tessavo {

namespace {

constexpr const char* kTopProperty = "curveTop";

QLineSeries* Series(QChart* chart, int k) {
  const QList<QAbstractSeries*> all = chart->series();
  return k < all.size() ? qobject_cast<QLineSeries*>(all[k]) : nullptr;
}

// The axes fitted to curves from x = First to Last whose largest value is
// Top: iterations are whole numbers, so ticks stand at whole, nice steps.
void FitAxes(QChart* chart, double first, double last, double top) {
  last = std::max(first + 1, last);
  for (QAbstractAxis* a : chart->axes(Qt::Horizontal)) {
    a->setRange(first, last);
    if (auto* v = qobject_cast<QValueAxis*>(a)) {
      v->setTickType(QValueAxis::TicksDynamic);
      v->setTickAnchor(0);
      v->setTickInterval(std::max(1.0, NextNiceUp((last - first) / 6)));
      v->setLabelFormat(QStringLiteral("%.0f"));
    }
  }
  for (QAbstractAxis* a : chart->axes(Qt::Vertical)) a->setRange(0, top > 0 ? top * 1.05 : 1);
}

}  // namespace

QChart* MakeErrorChart(const char* objectName) {
  auto* chart = new QChart;
  chart->setObjectName(QString::fromLatin1(objectName));
  chart->setMargins(QMargins(0, 0, 0, 0));
  chart->setBackgroundRoundness(0);
  QFont small = chart->legend()->font();
  small.setPointSizeF(small.pointSizeF() * 0.8);
  chart->legend()->setFont(small);
  for (auto [name, title] : {std::pair{"Series1", "A"}, {"Series2", "E"}, {"Series3", "R"}}) {
    auto* s = new QLineSeries(chart);
    s->setObjectName(name);
    s->setName(title);
    chart->addSeries(s);
  }
  chart->createDefaultAxes();
  for (QAbstractAxis* a : chart->axes()) a->setLabelsFont(small);
  return chart;
}

void ClearErrorCurves(QChart* chart) {
  for (int k = 0; k < 3; ++k)
    if (QLineSeries* s = Series(chart, k)) s->clear();
  chart->setProperty(kTopProperty, 0.0);
  // No ranges of curves shown before.
  FitAxes(chart, 0, 1, 0);
}

void AppendErrorPoint(QChart* chart, double x, double mse, double stretching, double bending) {
  AppendErrorPoints(chart, {TFitPoint{x, mse, stretching, bending}});
}

void AppendErrorPoints(QChart* chart, const std::vector<TFitPoint>& points) {
  if (points.empty()) return;
  QList<QPointF> curves[3];
  double top = chart->property(kTopProperty).toDouble();
  for (const TFitPoint& p : points) {
    curves[0].append(QPointF(p.X, p.MSE));
    curves[1].append(QPointF(p.X, p.Stretching));
    curves[2].append(QPointF(p.X, p.Bending));
    top = std::max({top, p.MSE, p.Stretching, p.Bending});
  }
  double first = points.back().X;
  // One change per series: the chart lays out and strokes the whole curve
  // again for every point appended (a list too is appended point by point),
  // so a long fit fed point by point would swamp the user-interface thread.
  for (int k = 0; k < 3; ++k)
    if (QLineSeries* s = Series(chart, k)) {
      QList<QPointF> all = s->points();
      all.append(curves[k]);
      s->replace(all);
      first = s->at(0).x();
    }
  chart->setProperty(kTopProperty, top);
  FitAxes(chart, first, points.back().X, top);
}

void ShowErrorCurves(QChart* chart, const std::vector<TFitPoint>& points) {
  ClearErrorCurves(chart);
  if (points.empty()) return;
  QList<QPointF> curves[3];
  for (QList<QPointF>& c : curves) c.reserve(static_cast<qsizetype>(points.size()));
  double top = 0;
  for (const TFitPoint& p : points) {
    curves[0].append(QPointF(p.X, p.MSE));
    curves[1].append(QPointF(p.X, p.Stretching));
    curves[2].append(QPointF(p.X, p.Bending));
    top = std::max({top, p.MSE, p.Stretching, p.Bending});
  }
  for (int k = 0; k < 3; ++k)
    if (QLineSeries* s = Series(chart, k)) s->replace(curves[k]);
  chart->setProperty(kTopProperty, top);
  FitAxes(chart, points.front().X, points.back().X, top);
}

}  // namespace tessavo
