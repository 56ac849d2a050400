// The three error curves of a fit ("A" the mean squared error, "E" the
// stretching, "R" the bending), shared by the map panel and the automatic
// map creation window: the chart with its series and axes, one point per
// iteration, and the axes following the curves.
// User-interface thread only.
#pragma once

#include <vector>

class QChart;

namespace tessavo {

struct TFitPoint;

// A chart with three line series Series1 "A", Series2 "E" and Series3 "R"
// and value axes, in a small font; its object name is objectName.
QChart* MakeErrorChart(const char* objectName);
// Empties the three series.
void ClearErrorCurves(QChart* chart);
// Appends (x, mse), (x, stretching), (x, bending) and fits the axes to the
// curves: x from the first point to the last, y from 0 to 5 % above the
// largest value so far.
void AppendErrorPoint(QChart* chart, double x, double mse, double stretching, double bending);
// The same for several points at once, each series changed once.
void AppendErrorPoints(QChart* chart, const std::vector<TFitPoint>& points);
// Replaces the three series by the curves of Points (a map's FitCurves) and
// fits the axes to them as AppendErrorPoint does.
void ShowErrorCurves(QChart* chart, const std::vector<TFitPoint>& points);

}  // namespace tessavo
