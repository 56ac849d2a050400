// The time-series window driven as the user does: its layout and the values
// it takes at every showing, an analysis whose chart holds the core's curve,
// the messages when settings reach past the records, and hiding the window
// while an analysis runs.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include "../workspace/modalcheck.h"
#include "ui_frmMainWnd.h"  // for mapproject.h
#include "../workspace/mapproject.h"
#include "toolwindowapp.h"
#include "controls/kvedits.h"
#include "core/analysis/timeseries.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "tools/fmTimeSerAnalysis.h"
#include "ui_fmTimeSerAnalysis.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

class TimeSeriesWindowTest : public QObject {
  Q_OBJECT

  testing::ToolWindowApp app_;

  Ui::fmTimeSerAnalysis& F() { return fmTimeSerAnalysis->Form(); }

  // Clicks "Analyze" and waits for the end of the analysis.
  void AnalyzeAndWait() {
    F().Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fmTimeSerAnalysis->Running() && F().Button1->isEnabled(), 60000);
    QTRY_VERIFY(F().Button1->isEnabled());
    QCoreApplication::processEvents();
  }

  QList<QPointF> Points() { return fmTimeSerAnalysis->Series1()->points(); }

private slots:
  void init() { app_.Start(); }
  void cleanup() { app_.Stop(); }

  void layoutAndValuesAtShowing() {
    testing::MakeDataProject(*app_.w, 120);
    QCOMPARE(fmTimeSerAnalysis->windowTitle(), QString("Data Analysis as Time Series"));
    QCOMPARE(fmTimeSerAnalysis->objectName(), QString("fmTimeSerAnalysis"));
    QCOMPARE(F().RadioButton1->text(), QString("Effective dimension"));
    QCOMPARE(F().RadioButton2->text(), QString("Part of "));
    QVERIFY(F().RadioButton1->isChecked());
    QCOMPARE(F().Button1->text(), QString("Analyze"));
    QCOMPARE(F().seSt->Value(), 1);
    QCOMPARE(F().seEps->Value(), 0.8);
    QCOMPARE(F().seMn->Value(), 1);
    QVERIFY(!F().Chart1->chart()->legend()->isVisible());
    QCOMPARE(fmTimeSerAnalysis->Series1()->pen().color(), QColor(Qt::green));
    // Shown modally: "to" is the record count and the width the field count + 1.
    F().seF->SetValue(5);
    QVERIFY(testing::CheckInModal([this] { app_.w->ShowTimeSerAnalysis(); }, [this](QWidget* modal) {
      QCOMPARE(modal, static_cast<QWidget*>(fmTimeSerAnalysis));
      QCOMPARE(F().seF->Value(), 120);
      QCOMPARE(F().seW->Value(), 4);
    }));
  }

  // The chart holds the core's curve for the same settings, for both
  // measures, and the title names the measure.
  void chartHoldsTheCurve() {
    TData& d = testing::MakeDataProject(*app_.w, 300);
    fmTimeSerAnalysis->show();
    F().seW->SetValue(20);
    F().seEps->SetValue(0.9);
    AnalyzeAndWait();
    TSeriesSettings s;
    s.From = 1;
    s.To = 300;
    s.Width = 20;
    s.Quality = 0.9;
    TSeriesCurve expected = AnalyzeTimeSeries(d.Values, {}, s);
    QCOMPARE(Points().size(), 279);
    for (int i = 0; i < Points().size(); ++i) {
      QCOMPARE(Points()[i].x(), expected.X[i]);
      QCOMPARE(Points()[i].y(), expected.Y[i]);
    }
    QCOMPARE(F().Chart1->chart()->title(), QString("Effective dimension of window"));
    QCOMPARE(F().lMessage->text(), QString());

    F().RadioButton2->setChecked(true);
    F().seMn->SetValue(2);
    F().seSt->SetValue(11);
    AnalyzeAndWait();
    s.From = 11;
    s.Measure = TSeriesMeasure::ExplainedShare;
    s.Components = 2;
    expected = AnalyzeTimeSeries(d.Values, {}, s);
    QCOMPARE(Points().size(), static_cast<int>(expected.X.size()));
    QCOMPARE(Points().front().x(), 11.0 + 20 - 10);
    for (int i = 0; i < Points().size(); ++i) QCOMPARE(Points()[i].y(), expected.Y[i]);
    QCOMPARE(F().Chart1->chart()->title(), QString("Part of pric.comp."));
    QVERIFY(app_.errors.isEmpty());
  }

  // The chart's title names the measure of the last analysis that drew a
  // point: one in which no window fits leaves it as it was.
  void theTitleComesWithTheFirstPoint() {
    testing::MakeDataProject(*app_.w, 60);
    fmTimeSerAnalysis->show();
    QCOMPARE(F().Chart1->chart()->title(), QString());
    F().seW->SetValue(10);
    F().seF->SetValue(8);  // to <= from + width: no window
    AnalyzeAndWait();
    QVERIFY(Points().isEmpty());
    QCOMPARE(F().Chart1->chart()->title(), QString());
    F().RadioButton2->setChecked(true);
    F().seF->SetValue(60);
    AnalyzeAndWait();
    QVERIFY(!Points().isEmpty());
    QCOMPARE(F().Chart1->chart()->title(), QString("Part of pric.comp."));
    F().RadioButton1->setChecked(true);
    F().seF->SetValue(8);
    AnalyzeAndWait();
    QVERIFY(Points().isEmpty());
    QCOMPARE(F().Chart1->chart()->title(), QString("Part of pric.comp."));
    QVERIFY(app_.errors.isEmpty());
  }

  // Settings past the records: the windows inside are drawn and the window
  // says why the rest is missing; a window wider than the records draws
  // nothing; weights that do not match are left out with a message.
  void settingsPastTheRecordsAreSaid() {
    TData& d = testing::MakeDataProject(*app_.w, 50);
    fmTimeSerAnalysis->show();
    F().seF->SetValue(400);
    F().seW->SetValue(10);
    AnalyzeAndWait();
    QCOMPARE(Points().size(), 41);  // the last window ends at record 49
    QCOMPARE(F().lMessage->text(), QString("The windows stop at the last record: 41 of 389 windows lie inside the data set."));
    QCOMPARE(app_.errors.value(0), F().lMessage->text());

    F().seW->SetValue(60);
    AnalyzeAndWait();
    QVERIFY(Points().isEmpty());
    QCOMPARE(F().lMessage->text(),
             QString("The data set has 50 records, fewer than the window width 60: there is nothing to analyse."));

    d.Weights.assign(20, 1.0);
    F().seF->SetValue(50);
    F().seW->SetValue(10);
    AnalyzeAndWait();
    QCOMPARE(Points().size(), 39);
    QCOMPARE(F().lMessage->text(),
             QString("The weights (20) do not match the 50 records: the windows are analysed without weights."));
    QCOMPARE(d.Weights.size(), 20u);
  }

  // Hiding the window stops the analysis and waits for its thread; "Stop"
  // ends it too, keeping the points drawn so far.
  void hidingOrStoppingEndsTheAnalysis() {
    TData& d = testing::MakeDataProject(*app_.w, 60000);
    for (std::size_t r = 0; r < d.Values.size(); r += 7) SetMissing(d.Values[r][r % 3]);
    fmTimeSerAnalysis->show();
    F().seW->SetValue(60);
    F().Button1->click();
    QVERIFY(fmTimeSerAnalysis->Running());
    QVERIFY(!F().Button1->isEnabled());
    QVERIFY(F().btStop->isEnabled());
    fmTimeSerAnalysis->hide();
    QVERIFY(!fmTimeSerAnalysis->Running());
    QVERIFY(F().Button1->isEnabled());
    QCoreApplication::processEvents();

    fmTimeSerAnalysis->show();
    F().Button1->click();
    F().btStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(F().lMessage->text().contains("The analysis was stopped."), 60000);
    QVERIFY(Points().size() < 59939);
  }
};

QTEST_MAIN(TimeSeriesWindowTest)
#include "timeseries_test.moc"
