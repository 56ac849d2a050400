// The linear separation machine window driven as the user does: its layout,
// the protocol of "Find the best" and "Test" byte for byte, the chart of a
// rule with its separating line, testing on another table (fields found by
// name, a missing one refused by name), the refusal of a field with equal
// class means, and the cancel commands.
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineSeries>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScatterSeries>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

#include "../core/tablefixture.h"
#include "controls/espinedit.h"
#include "core/analysis/linmachine.h"
#include "core/numtext.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "tools/fmLinearMachine.h"
#include "ui_fmLinearMachine.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

namespace {

// The small machine of tests/core/analysis/linmachine_test.cpp: rows 0..3
// (red) are the class; Low and High separate it, High with the larger margin.
const TArray1D kLow = {0.5, 0.6, 0.7, 0.8, -0.3, -0.4, -0.5, -0.6};
const TArray1D kHigh = {1.0, 1.5, 1.25, 2.0, -1.0, -1.5, -0.75, -2.25};
const TArray1D kNoise = {0.3, -0.2, 0.1, -0.4, 0.2, -0.1, 0.4, -0.3};

}  // namespace

class LinearMachineTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMainWnd> w_;

  Ui::fmLinearMachine& F() { return fmLinearMachine->Form(); }
  QString Status() { return w_->statusBar()->currentMessage(); }
  QString Memo() { return F().Memo->toPlainText(); }

  // A project whose script holds the machine's table (and Other, when
  // given), with a data set on Low, High and Noise.
  TData& MakeProject(std::unique_ptr<TEDataSet> other = nullptr, std::unique_ptr<TEDataSet> third = nullptr) {
    w_->Add(0);
    TScript& s = Project->AddScript("S");
    TArray2S rows;
    for (std::size_t r = 0; r < kLow.size(); ++r)
      rows.push_back({"r" + std::to_string(r), FormatGeneral(kLow[r]), FormatGeneral(kHigh[r]), FormatGeneral(kNoise[r])});
    TEDataSet& t = s.AddTable(MakeTable({"Name", "Low", "High", "Noise"}, rows, "machine.tvt"));
    for (std::size_t r = 0; r < 4; ++r) t.Marks[r][TPointMark::FillColor] = static_cast<std::int32_t>(clRed);
    for (int f = 1; f <= 3; ++f) s.UseFlags[0][static_cast<std::size_t>(f)] = 1;
    if (other) s.AddTable(std::move(other));
    if (third) s.AddTable(std::move(third));
    s.CurrentTable = 0;
    TData& d = s.AddData("D");
    if (!d.BuildFromTable()) qFatal("no data set");
    d.Normalize();
    Project->CurrentScript = 0;
    s.CurrentData = 0;
    w_->BuildObjectTree();
    w_->TDMClick(2, 0);
    GetCurrentObjects();
    if (CurDataset != &d) qFatal("the data set is not current");
    return d;
  }

  // Shows the window (not modally, so the test can click) with the red class.
  void Open() {
    fmLinearMachine->show();
    QVERIFY(QTest::qWaitForWindowExposed(fmLinearMachine));
    const TArray1I& colors = fmLinearMachine->ClassColors();
    const auto red = std::find(colors.begin(), colors.end(), static_cast<std::int32_t>(clRed));
    QVERIFY(red != colors.end());
    F().cbColor->setCurrentIndex(static_cast<int>(red - colors.begin()));
  }

  QStringList Items(QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
    return out;
  }

private slots:
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->show();
  }
  void cleanup() {
    w_.reset();
    QVERIFY(fmLinearMachine == nullptr);
  }

  void layoutAndDefaults() {
    MakeProject();
    QCOMPARE(fmLinearMachine->windowTitle(), QString("Linear separation machine"));
    QCOMPARE(fmLinearMachine->size(), QSize(791, 496));
    const std::pair<const char*, const char*> hints[] = {
        {"tbbInsertRecord", "Add rule"}, {"tbbZoomIn", "Find the best"}, {"tbbCancel", "Cancel all rules"},
        {"tbbUndo", "Cancel last"},      {"tbbReplace", "Test"},          {"tbbFindNext2", "Test on the table"},
        {"tbbDeleteRecord", "Delete"},   {"cbColor", "Color of the class"}, {"seNumIt", "Iterations number"},
        {"seStep", "Step"},              {"cbTable", "Tables list"}};
    for (const auto& [name, hint] : hints) {
      auto* c = fmLinearMachine->findChild<QWidget*>(name);
      QVERIFY2(c != nullptr, name);
      QCOMPARE(c->toolTip(), QString(hint));
    }
    QCOMPARE(F().seNumIt->Value(), 100.0);
    QCOMPARE(F().seStep->Value(), 1.0);
    QCOMPARE(F().sePointSize->Value(), 3.0);
    QCOMPARE(F().cbDiscrete->text(), QString("Dicrete answer"));
    QVERIFY(F().cbMakeProtocol->isChecked());
    Open();
    QCOMPARE(Items(F().lbFields), QStringList({"Low", "High", "Noise"}));
    QCOMPARE(F().cbColor->count(), 2);  // red and the default colour
    QCOMPARE(F().cbTable->currentText(), QString("machine.tvt"));
    QCOMPARE(F().cbLabel->currentText(), QString("Name"));
    // Every tool button shows its whole text.
    for (QToolButton* b : fmLinearMachine->findChildren<QToolButton*>())
      QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
    QVERIFY2(fmLinearMachine->width() <= 791, qPrintable(QString::number(fmLinearMachine->width())));
    QVERIFY(F().cbTable->width() >= F().cbTable->sizeHint().width());
    fmLinearMachine->grab().save("/tmp/tessavo_linearmachine_empty.png");
  }

  // The protocol of a search and a test, byte for byte.
  void protocolOfASmallMachine() {
    MakeProject();
    Open();
    F().tbbZoomIn->click();
    QCOMPARE(Memo(), QString("Starting find the best...\nEr=0.00 Low\nEr=0.00 High(11.24) better than Low(4.38)"));
    QCOMPARE(Items(F().lbRules), QStringList({"-0.031234752+0.999512076High"}));
    QCOMPARE(Items(F().lbFields), QStringList({"Low", "Noise"}));
    F().tbbReplace->click();
    QCOMPARE(Memo(), QString("Starting find the best...\nEr=0.00 Low\nEr=0.00 High(11.24) better than Low(4.38)\n"
                             "\nTesting...\n-0.031234752+0.999512076High\nTP=4 TN=4 (100.00%)\nFP=0 FN=0 (100.00%)\n"
                             "Overall=100.00%"));
    // Without the protocol the search writes nothing.
    F().cbMakeProtocol->setChecked(false);
    F().tbbCancel->click();
    QCOMPARE(Memo(), QString());  // "Cancel all rules" clears the memo
    F().tbbZoomIn->click();
    QCOMPARE(Memo(), QString());
    QCOMPARE(F().lbRules->count(), 1);
    // "Cancel last" keeps the memo.
    F().tbbReplace->click();
    const QString tested = Memo();
    F().tbbUndo->click();
    QCOMPARE(F().lbRules->count(), 0);
    QCOMPARE(Memo(), tested);
    QCOMPARE(Items(F().lbFields), QStringList({"Low", "High", "Noise"}));
  }

  // "Dicrete answer", the step and the iterations reach the machine: two
  // searches in a row (the second rule chained to the first) give the rules
  // of the core's machine run with the same settings, for each state of
  // the box.
  void settingsReachTheMachine() {
    TData& d = MakeProject();
    Open();
    std::vector<QStringList> made;
    for (bool discrete : {false, true}) {
      F().tbbCancel->click();
      F().cbDiscrete->setChecked(discrete);
      F().seStep->SetValue(0.5);
      F().seNumIt->SetValue(37);
      F().tbbZoomIn->click();
      F().tbbZoomIn->click();
      const TLRuleMachine& got = fmLinearMachine->Machine();
      QCOMPARE(got.Step, 0.5);
      QCOMPARE(got.NumIt, 37);
      QCOMPARE(got.Rules.size(), std::size_t(2));
      TLRuleMachine want;
      want.DiscreteAnswer = discrete ? 1 : 0;
      want.Step = 0.5;
      want.NumIt = 37;
      want.SetDataSet(d);
      want.SetClass(clRed);
      TArray1I fields = {0, 1, 2};
      TArray1S names = {"Low", "High", "Noise"}, lines;
      const int first = FindBestField(want, fields, names, true, lines);
      fields.erase(fields.begin() + first);
      names.erase(names.begin() + first);
      FindBestField(want, fields, names, true, lines);
      QStringList formulas;
      for (std::size_t i = 0; i < 2; ++i) {
        QCOMPARE(int(got.Rules[i]->DiscreteAnswer), int(discrete));
        formulas << QString::fromStdString(want.Rules[i]->GetFormula());
      }
      QCOMPARE(Items(F().lbRules), formulas);
      made.push_back(formulas);
    }
    QVERIFY(made[0] != made[1]);
  }

  // The chart of a rule: its points, title and the separating line where
  // the rule's output is 0.
  void chartLineMatchesTheRule() {
    MakeProject();
    Open();
    F().lbFields->item(1)->setSelected(true);  // High
    F().tbbInsertRecord->click();
    QVERIFY2(Status().isEmpty(), qPrintable(Status()));
    const TLRule& first = *fmLinearMachine->Machine().Rules[0];
    QChart* chart = F().Chart->chart();
    auto* line = chart->findChild<QLineSeries*>("Series2");
    auto* cls = chart->findChild<QScatterSeries*>("Series4");
    auto* other = chart->findChild<QScatterSeries*>("Series5");
    QVERIFY(line && cls && other);
    QCOMPARE(cls->count(), 4);
    QCOMPARE(other->count(), 4);
    QCOMPARE(cls->color(), QColor(Qt::red));
    QCOMPARE(other->color(), QColor(Qt::black));
    QCOMPARE(line->pen().color(), QColor(Qt::black));
    QCOMPARE(chart->title(), QString("TP=4 TN=4 100.00% FP=0 FN=0 100.00% Ov=100.00% Sn=100.00% Sp=100.00%"));
    QCOMPARE(line->count(), 100);
    const double x0 = -first.RuleWeights[0] / first.RuleWeights[1];
    for (int k = 0; k < 100; ++k) {
      QCOMPARE(line->at(k).x(), x0);  // one field: a vertical line
      QVERIFY(std::abs(line->at(k).y() - (-1 + 0.02 * k)) < 1e-12);
    }
    // A second rule on Low and Noise: y is the first rule's output and the
    // line holds W0 + W1 x + W[last] y = 0.
    F().lbFields->item(0)->setSelected(true);
    F().lbFields->item(1)->setSelected(true);
    F().tbbInsertRecord->click();
    QVERIFY2(Status().isEmpty(), qPrintable(Status()));
    const TArray1D& w = fmLinearMachine->Machine().Rules[1]->RuleWeights;
    QCOMPARE(line->count(), 100);
    for (int k = 0; k < 100; ++k) QVERIFY(std::abs(w[0] + w[1] * line->at(k).x() + w.back() * line->at(k).y()) < 1e-9);
    for (int i = 0; i < 4; ++i)
      QCOMPARE(cls->at(i).y(), first.Evaluate(CurDataset->Values[static_cast<std::size_t>(i)]));
    // Labels follow the label field chosen before the chart is drawn.
    F().cbShowLegend->setChecked(true);
    F().cbLabel->setCurrentIndex(1);  // Low
    F().lbRules->setCurrentRow(0);
    fmLinearMachine->lbRulesClick();
    QCOMPARE(fmLinearMachine->SeriesGetMarkText(true, 2), QString("0.7"));
    QCOMPARE(fmLinearMachine->SeriesGetMarkText(false, 0), QString("-0.3"));
    fmLinearMachine->grab().save("/tmp/tessavo_linearmachine_chart.png");
  }

  // Another table of the script: fields by name, in any order; a table
  // without a field the rules use is refused naming the field.
  void testOnAnotherTable() {
    auto other = MakeTable({"High", "Name", "Low"}, {{"1.2", "a", "0"}, {"-3", "b", "0"}, {"0.9", "c", "0"}},
                           "other.tvt");
    other->Marks[0][TPointMark::FillColor] = static_cast<std::int32_t>(clRed);
    auto lacking = MakeTable({"Low", "Noise"}, {{"1", "2"}}, "lacking.tvt");
    MakeProject(std::move(other), std::move(lacking));
    Open();
    F().lbFields->item(1)->setSelected(true);  // High
    F().tbbInsertRecord->click();
    QCOMPARE(F().cbTable->count(), 3);
    F().cbTable->setCurrentIndex(1);
    F().tbbFindNext2->click();
    QVERIFY2(Status().isEmpty(), qPrintable(Status()));
    QCOMPARE(Memo(), QString("\nTesting on table other.tvt...\n-0.031234752+0.999512076High\nTP=1 TN=1 (100.00%)\n"
                             "FP=1 FN=0 (50.00%)\nOverall=66.67%"));
    QCOMPARE(fmLinearMachine->ShownChart().ClassPoints.size(), std::size_t(1));
    QCOMPARE(fmLinearMachine->ShownChart().OtherPoints.size(), std::size_t(2));
    const QString before = Memo();
    F().cbTable->setCurrentIndex(2);
    F().tbbFindNext2->click();
    QCOMPARE(Status(), QString("The table \"lacking.tvt\" has no field \"High\"."));
    QCOMPARE(Memo(), before);
  }

  // A field whose class means are equal gives a clear refusal, not a rule
  // that answers 0 for every record; no field chosen is refused too.
  void refusals() {
    TData& d = MakeProject();
    for (std::size_t r = 0; r < 8; ++r) d.Values[r][2] = r < 4 ? (r % 2 ? 1.0 : -1.0) : (r % 2 ? 2.0 : -2.0);
    Open();
    F().tbbInsertRecord->click();
    QCOMPARE(Status(), QString("Select the fields of the new rule in the list of fields."));
    F().lbFields->item(2)->setSelected(true);  // Noise
    F().tbbInsertRecord->click();
    QVERIFY2(Status().startsWith("The class and the other records have equal means in \"Noise\""), qPrintable(Status()));
    QCOMPARE(F().lbRules->count(), 0);
    // The search passes such a field over and says so in the protocol.
    w_->statusBar()->clearMessage();
    F().tbbZoomIn->click();
    QVERIFY2(Status().isEmpty(), qPrintable(Status()));
    QVERIFY(Memo().contains("Noise: The class and the other records have equal means"));
    QCOMPARE(F().lbRules->count(), 1);
    // "Delete" takes a field out of the search.
    F().tbbCancel->click();
    F().lbFields->clearSelection();
    F().lbFields->item(1)->setSelected(true);
    F().tbbDeleteRecord->click();
    QCOMPARE(Items(F().lbFields), QStringList({"Low", "Noise"}));
    F().tbbZoomIn->click();
    QCOMPARE(Items(F().lbRules).size(), 1);
    QVERIFY(Items(F().lbRules)[0].endsWith("Low"));
  }

  // The rules stay while the window is hidden; another data set starts afresh.
  void rulesFollowTheDataSet() {
    MakeProject();
    Open();
    F().tbbZoomIn->click();
    fmLinearMachine->hide();
    Open();
    QCOMPARE(F().lbRules->count(), 1);
    fmLinearMachine->hide();
    TData& e = CurScript->AddData("E");  // another data set becomes current
    QVERIFY(e.BuildFromTable());
    e.Normalize();
    CurScript->CurrentData = 1;
    w_->BuildObjectTree();
    w_->TDMClick(2, 1);
    GetCurrentObjects();
    QCOMPARE(CurDataset, &e);
    Open();
    QCOMPARE(F().lbRules->count(), 0);
    QCOMPARE(F().lbFields->count(), 3);
  }
};

QTEST_MAIN(LinearMachineTest)
#include "linearmachine_test.moc"
