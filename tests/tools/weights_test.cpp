// The weights window driven as the user does: its layout, each rule through
// "Assign" (with the refusals that keep the old weights), "Clear", "To
// table", "Recalc PC", "Show Values", and a fit that is stopped before the
// weights it reads change.
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "ui_frmMainWnd.h"  // for mapproject.h
#include "../workspace/mapproject.h"
#include "toolwindowapp.h"
#include "core/analysis/weights.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/pca.h"
#include "tools/fmColorPoints.h"
#include "tools/fmWeights.h"
#include "ui_fmColorPoints.h"
#include "ui_fmWeights.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtdispatcher.h"

using namespace tessavo;

namespace {
constexpr std::int32_t kRed = 0x0000FF, kGreen = 0x00FF00;
}

class WeightsWindowTest : public QObject {
  Q_OBJECT

  testing::ToolWindowApp app_;

  Ui::fmWeights& F() { return fmWeights->Form(); }

  // 40 records; table fields a, b, c (float), "w" (integer: 1 + r mod 4),
  // "name" (string); rows 0..29 red, 30..39 green. A map with a grid.
  TMap& MakeProject() {
    TMap& m = testing::MakeMapProject(*app_.w, 40);
    TData& d = *m.Data;
    TEDataSet& t = *d.Table;
    t.FieldNames = {"a", "b", "c", "w", "name"};
    t.FieldTypes = {ftFloat, ftFloat, ftFloat, ftInteger, ftString};
    t.FieldCount = 5;
    TArray2S cells;
    for (int r = 0; r < 40; ++r) {
      cells.push_back({"0", "0", "0", std::to_string(1 + r % 4), "n"});
      t.Marks[static_cast<std::size_t>(r)][TPointMark::FillColor] = r < 30 ? kRed : kGreen;
    }
    t.Cells = cells;
    testing::InitGridMap(m, 3, 3, mMainComp);
    return m;
  }

  void ShowWindow() {
    fmWeights->show();
    QCoreApplication::processEvents();
  }

private slots:
  void init() { app_.Start(); }
  void cleanup() { app_.Stop(); }

  void layoutAndLists() {
    MakeProject();
    ShowWindow();
    QCOMPARE(fmWeights->windowTitle(), QString("Weights"));
    QVERIFY(fmWeights->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(F().rbAutomat->isChecked());
    QCOMPARE(F().rbAutomat->text(), QString(" Assign automatically "));
    QCOMPARE(F().rbUseField->text(), QString(" Use  table field values "));
    QVERIFY(F().rbClassProportional->isChecked());
    QCOMPARE(F().cbFunction->count(), 2);
    QCOMPARE(F().cbFunction->itemText(0), QString("R^A"));
    QCOMPARE(F().cbFunction->itemText(1), QString("Exp(R*A)"));
    QCOMPARE(F().cbFunction->currentIndex(), 0);
    QCOMPARE(F().eAValue->text(), QString("2"));
    QVERIFY(!F().rbDensityProportional->isVisible());
    const QStringList buttons = {"Assign", "Clear", "To table", "Recalc PC", "Show Values", "Close"};
    const QPushButton* named[] = {F().SpeedButton1, F().SpeedButton2, F().SpeedButton3,
                                  F().Button1, F().SpeedButton6, F().SpeedButton4};
    for (int i = 0; i < 6; ++i) QCOMPARE(named[i]->text(), buttons[i]);
    // The numeric fields in table order; one colour item per class.
    QStringList fields;
    for (int i = 0; i < F().cbFields->count(); ++i) fields << F().cbFields->itemText(i);
    QCOMPARE(fields, (QStringList{"a", "b", "c", "w"}));
    QCOMPARE(fmWeights->Colors(), (TArray1I{kRed, kGreen}));
    QCOMPARE(F().cbColor->count(), 2);
    // The automatic group hides while the field radio is checked.
    QVERIFY(F().GroupBox2->isVisible());
    F().rbUseField->click();
    QVERIFY(!F().GroupBox2->isVisible());
    F().rbAutomat->click();
    QVERIFY(F().GroupBox2->isVisible());
  }

  void assignByEveryRule() {
    TMap& m = MakeProject();
    TData& d = *m.Data;
    ShowWindow();
    // Class proportional: 30 red, 10 green.
    F().SpeedButton1->click();
    QCOMPARE(d.Weights.size(), 40u);
    QCOMPARE(d.Weights[0], 1.0);
    QCOMPARE(d.Weights[35], 3.0);
    QCOMPARE(m.UseWeights, std::uint8_t{1});
    // One class: the green one.
    F().rbOnlyOneClass->click();
    F().cbColor->setCurrentIndex(1);
    F().SpeedButton1->click();
    QCOMPARE(d.Weights[0], 0.0);
    QCOMPARE(d.Weights[39], 1.0);
    // From the field "w".
    F().rbUseField->click();
    F().cbFields->setCurrentIndex(3);
    F().SpeedButton1->click();
    QCOMPARE(d.Weights[0], 1.0);
    QCOMPARE(d.Weights[6], 3.0);
    // Radial, A = 0: all ones.
    F().rbAutomat->click();
    F().rbRadCentrDistrib->click();
    F().eAValue->setText("0");
    F().SpeedButton1->click();
    QCOMPARE(d.Weights, TArray1D(40, 1.0));
    QVERIFY(app_.errors.isEmpty());
  }

  // "Radial" with A other than 0, through each function of the list: the
  // core's weights for that function and that A.
  void radialWeightsOfEachFunction() {
    TMap& m = MakeProject();
    TData& d = *m.Data;
    ShowWindow();
    F().rbAutomat->click();
    F().rbRadCentrDistrib->click();
    F().eAValue->setText(" 1.5");
    const TRadialFunction functions[] = {TRadialFunction::Power, TRadialFunction::Exponential};
    std::vector<TArray1D> made;
    for (int item = 0; item < 2; ++item) {
      F().cbFunction->setCurrentIndex(item);
      F().SpeedButton1->click();
      QCOMPARE(d.Weights, RadialWeights(d.Values, 1.5, functions[item]));
      made.push_back(d.Weights);
    }
    QVERIFY(made[0] != made[1]);
    QVERIFY(app_.errors.isEmpty());
  }

  // Refused rules keep the old weights and say why.
  void refusalsKeepTheOldWeights() {
    TMap& m = MakeProject();
    TData& d = *m.Data;
    ShowWindow();
    F().SpeedButton1->click();
    const TArray1D old = d.Weights;
    m.UseWeights = 0;
    struct Case {
      std::function<void()> set;
      QString message;
    };
    const Case cases[] = {
        {[&] {
           F().rbOnlyOneClass->click();
           F().cbColor->setCurrentIndex(-1);
         },
         "No record would have a weight above 0: the weights were not changed."},
        {[&] {
           d.Table->Cells.SetCell(7, 3, "x");
           F().rbUseField->click();
           F().cbFields->setCurrentIndex(3);
         },
         "Row 8 of field \"w\" holds no number: the weights were not changed."},
        {[&] {
           d.Table->Cells.SetCell(7, 3, "-1");
           F().rbUseField->setChecked(true);
         },
         "The weight of record 8 would be negative (-1): the weights were not changed."},
        {[&] {
           F().rbAutomat->click();
           F().rbRadCentrDistrib->click();
           F().eAValue->setText("two");
         },
         "\"A = two\" is not a number: the weights were not changed."},
        {[&] {
           for (auto& row : d.Values) row = {0.5, 0.25, -1};  // every record on the mean
           F().eAValue->setText("-1");
         },
         "Record 1 lies on the mean: 0 cannot be raised to the power -1. The weights were not changed."},
    };
    for (const Case& c : cases) {
      app_.errors.clear();
      c.set();
      F().SpeedButton1->click();
      QCOMPARE(app_.errors.value(0), c.message);
      QCOMPARE(d.Weights, old);
      QCOMPARE(m.UseWeights, std::uint8_t{0});
    }
  }

  void clearToTableRecalcAndShow() {
    TMap& m = MakeProject();
    TData& d = *m.Data;
    ShowWindow();
    // "To table" without weights: a column of empty texts.
    F().SpeedButton3->click();
    QCOMPARE(d.AddedNames, (TArray1S{"Weights"}));
    QCOMPARE(d.AddedValues[0], TArray1S(40, ""));
    F().SpeedButton1->click();
    F().SpeedButton3->click();
    QCOMPARE(d.AddedNames.size(), 2u);
    QCOMPARE(d.AddedValues[1][0], std::string("1.000"));
    QCOMPARE(d.AddedValues[1][39], std::string("3.000"));

    // "Recalc PC": the map's axes from the weighted records.
    F().Button1->click();
    TArray2D comps;
    TArray1D mean;
    PrincipalComponents(d.Values, comps, mean, 3, d.Weights);
    QCOMPARE(m.Components, comps);
    QCOMPARE(m.Mean, mean);

    // "Show Values": the records sized by weight through the object
    // analysis window; the green ones larger.
    F().SpeedButton6->click();
    QVERIFY(fmColorPoints->Form().rbWeight->isChecked());
    QCOMPARE(d.SelRecords.size(), 40u);
    QVERIFY(d.SelSizes[39] > d.SelSizes[0]);

    // "Clear": no weights, the map stops using them, the selection goes.
    F().SpeedButton2->click();
    QVERIFY(d.Weights.empty());
    QCOMPARE(m.UseWeights, std::uint8_t{0});
    QVERIFY(d.SelRecords.empty());
    QVERIFY(app_.errors.isEmpty());
  }

  // A field the table does not have: the weights stay as they are, one per
  // record, the map uses them, and the window says why nothing changed.
  void anUnknownFieldKeepsTheWeightsOnePerRecord() {
    TMap& m = MakeProject();
    TData& d = *m.Data;
    ShowWindow();
    F().SpeedButton1->click();  // class proportional: 1 and 3
    TArray1D old = d.Weights;
    d.Weights.push_back(7);  // left from a data set with one record more
    d.Weights.push_back(8);
    m.UseWeights = 0;
    F().rbUseField->click();
    F().cbFields->setEditText("nosuchfield");
    F().cbFields->setCurrentIndex(-1);
    app_.errors.clear();
    F().SpeedButton1->click();
    QCOMPARE(app_.errors.value(0), QString("The table has no numeric field \"\": the weights were not changed."));
    QCOMPARE(d.Weights, old);
    QCOMPARE(m.UseWeights, std::uint8_t{1});
  }

  // "Show Values" turns the object analysis window to its values page,
  // where the result is.
  void showValuesTurnsTheObjectAnalysisToItsValues() {
    MakeProject();
    ShowWindow();
    F().SpeedButton1->click();
    fmColorPoints->show();
    fmColorPoints->Form().PageControl1->setCurrentWidget(fmColorPoints->Form().tsLDA);
    F().SpeedButton6->click();
    QCOMPARE(fmColorPoints->Form().PageControl1->currentWidget(), fmColorPoints->Form().tsValues);
    QVERIFY(fmColorPoints->Form().rbWeight->isChecked());
    QVERIFY(!fmColorPoints->Form().Panel6->text().isEmpty());
    QVERIFY(app_.errors.isEmpty());
  }

  // A fit reads the weights: "Assign" stops it and waits first.
  void assignStopsTheRunningFit() {
    TMap& m = MakeProject();
    ShowWindow();
    m.MaxNumIter = -1;
    m.Eps = -1;
    m.Stop = 0;
    QVERIFY(TCalcMapThread::Start(m, GuiDispatcher()));
    QVERIFY(IsBeingFitted(m));
    F().SpeedButton1->click();
    QVERIFY(!IsBeingFitted(m));
    QCOMPARE(m.Data->Weights.size(), 40u);
  }
};

QTEST_MAIN(WeightsWindowTest)
#include "weights_test.moc"
