// The object analysis window driven as the user does: every clustering
// method against the core's results and the records it colours, the cluster
// columns, cancelling a long clustering, results that stay with their data
// set, the values page, the discriminant and the regression against offline
// values, and their colourings read back from the GL frame of a map.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>

#include <cmath>
#include <map>

#include "../core/tablefixture.h"
#include "controls/echecklistbox.h"
#include "controls/espinedit.h"
#include "core/analysis/clustering.h"
#include "core/analysis/linrules.h"
#include "core/analysis/objectanalysis.h"
#include "core/numtext.h"
#include "core/grids/grids.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/random.h"
#include "core/scene/mesh.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "tools/fmColorPoints.h"
#include "ui_fmColorPoints.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/mapview.h"
#include "workspace/xlappl.h"
#include "../workspace/confirmingprompt.h"
#include "../workspace/recordingopener.h"
#include "../workspace/scripteddialogs.h"
#include "controls/etreeview.h"
#include "core/maps/calcthread.h"
#include "core/numerics/pca.h"
#include "ui_frmMainWnd.h"
#include "workspace/frmMap.h"
#include "../core/objectanalysis_data.h"
#include "../workspace/irisroad.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace tessavo;

namespace {

// The table of the object analysis core tests and its offline values.
const TArray2S& kCells = testing::kObjectAnalysisCells;
const TArray1I& kClassRows = testing::kObjectAnalysisClassRows;
const TArray1D kRegression = {1.4985619995549688, -0.4978913601990188, 0.20071742428658418};  // A, B, intercept
const QString kIris = QStringLiteral(TESSAVO_TEST_DATA_DIR "/../../examples/iris.tvt");
const TArray1D kDiscriminant = {0.3771137714961901, 0.9024611315982122, 0.20820448915043552};  // bias, A, C
constexpr TColor kClass = clRed;

// With this distance the orthographic half-height is exactly 1 scene unit.
constexpr double kUnitDistance = -11.428571428571429;
constexpr int kFrame = 256;

}  // namespace

class ColorPointsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMainWnd> w_;
  TfmColorPoints* fm_ = nullptr;
  Ui::fmColorPoints* f_ = nullptr;
  QStringList errors_;

  // A new project: table A, B, C, Y (all float) with the class rows red,
  // one data set per entry of `sets` (the fields it uses), the first current.
  TData& MakeProject(const TArray2S& cells = kCells, std::vector<std::vector<int>> sets = {{0, 1, 2}},
                     const TArray1S& fields = {"A", "B", "C", "Y"}) {
    w_->Add(0);
    TScript& s = Project->AddScript("S");
    TEDataSet& t = s.AddTable(tessavo::MakeTable(fields, cells));
    for (std::size_t r = 0; r < cells.size() && r < 16; ++r)
      if (kClassRows[r]) t.Marks[r][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);
    s.CurrentTable = 0;
    for (std::size_t k = 0; k < sets.size(); ++k) {
      for (std::size_t f = 0; f < fields.size(); ++f) s.UseFlags[0][f] = 0;
      for (int f : sets[k]) s.UseFlags[0][static_cast<std::size_t>(f)] = 1;
      TData& d = s.AddData("D" + std::to_string(k));
      if (!d.BuildFromTable()) qFatal("no data set");
      d.Normalize();
    }
    Project->CurrentScript = 0;
    s.CurrentData = 0;
    w_->BuildObjectTree();
    w_->TDMClick(2, 0);
    GetCurrentObjects();
    if (CurDataset != s.DataSets[0].get()) qFatal("the data set is not current");
    return *CurDataset;
  }

  // A map of the data set with a rectangular grid of Rows x Cols nodes and
  // its four layers; the nodes are set by the caller.
  TMap& AddGridMap(TData& d, int rows, int cols) {
    TMap& m = d.AddMap("M");
    auto g = CreateGrid(gtRectangular);
    g->NumRow = rows;
    g->NumCol = cols;
    g->NumDep = 1;
    g->GridDimension = 2;
    g->Dimension = d.Dimension;
    g->MakeGrid();
    m.GridType = gtRectangular;
    m.NumRow = rows;
    m.NumCol = cols;
    m.Grid = std::move(g);
    for (const char* name : {kLayerDatasets, kLayerNet, kLayerColoring, kLayerObjects}) m.AddLayer(name).SetVisible(1);
    m.CurrentLayer = 0;
    m.RecreateView();
    d.CurrentMap = 0;
    GetCurrentObjects();
    return m;
  }

  void Choose(QComboBox* box, int i) {
    box->setCurrentIndex(i);
    emit box->activated(i);
  }

  void Analyze() {
    f_->ClusterAnalize->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fm_->ClusteringRunning(), 60000);
  }

  // The selection colour of every record (-1 when not selected).
  static TArray1I SelectionColors(const TData& d) {
    TArray1I c(static_cast<std::size_t>(d.RecordCount), -1);
    for (std::size_t i = 0; i < d.SelRecords.size(); ++i) c[static_cast<std::size_t>(d.SelRecords[i])] = d.SelColors[i];
    return c;
  }

  // Each record of cluster i has the colour of row i of the colour table.
  void ExpectClusterColours(const TData& d, const TArray2I& members) {
    const TArray1I got = SelectionColors(d);
    for (std::size_t i = 0; i < members.size(); ++i)
      for (std::int32_t r : members[i])
        QCOMPARE(got[static_cast<std::size_t>(r)], fm_->ClusterColors[i]);
  }

private slots:
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    fm_ = fmColorPoints;
    f_ = &fm_->Form();
    errors_.clear();
    SetCommandErrorHandler([this](const QString& m) { errors_ << m; });
  }
  void cleanup() {
    SetCommandErrorHandler({});
    w_.reset();
  }

  void windowLayoutAndMethodChange() {
    TData& d = MakeProject();
    AddGridMap(d, 2, 3);
    fm_->show();
    QCOMPARE(fm_->windowTitle(), QString("Object analysis"));
    QVERIFY(fm_->windowFlags() & Qt::WindowStaysOnTopHint);
    QStringList pages;
    for (int i = 0; i < f_->PageControl1->count(); ++i) pages << f_->PageControl1->tabText(i);
    QCOMPARE(pages, (QStringList{"Clustering", "Values analysis", "LDA", "LR"}));
    QStringList methods;
    for (int i = 0; i < f_->cbMethod->count(); ++i) methods << f_->cbMethod->itemText(i);
    QCOMPARE(methods, (QStringList{"K-Means", "By colors", "By nodes", "Hierarchical",
                                   "Hierarchical, specify number of clusters", "By selected objects",
                                   "Separate selected in cluster"}));
    QCOMPARE(f_->cbMethod->currentIndex(), 0);
    QCOMPARE(f_->seClustNum->text(), QString("3"));
    QCOMPARE(f_->sgTints->rowCount(), 3);
    QCOMPARE(f_->sgTints->item(2, 0)->text(), QString("3"));
    QCOMPARE(fm_->ClusterColors, RainbowClusterColors(3));
    QCOMPARE(f_->sgTints->item(1, 1)->background().color(), QColor(0, 255, 0));
    QCOMPARE(f_->cbDistType->currentText(), QString("Euclidean"));
    QVERIFY(f_->Panel12->isVisible() && !f_->tbSens->isVisible() && f_->cbDistType->isVisible());
    QCOMPARE(f_->tbSens->value(), 30);
    // By nodes: one cluster per node, locked; K-Means unlocks.
    Choose(f_->cbMethod, cmByNodes);
    QCOMPARE(f_->seClustNum->text(), QString("6"));
    QVERIFY(!f_->seClustNum->isEnabled());
    QVERIFY(!f_->Panel12->isVisible());
    QCOMPARE(fm_->ClusterColors, NodeClusterColors(*CurMap->Grid));
    Choose(f_->cbMethod, cmKMeans);
    QVERIFY(f_->seClustNum->isEnabled());
    // By colors: the two classes in order of first appearance (row 0 is of the red class).
    Choose(f_->cbMethod, cmByColors);
    QCOMPARE(fm_->ClusterColors, (TArray1I{static_cast<std::int32_t>(kClass), TPointMark::kDefaultColor}));
    Choose(f_->cbMethod, cmHierarchical);
    QVERIFY(f_->tbSens->isVisible() && f_->cbShow->isVisible());
    // The lists of the other pages.
    QCOMPARE(f_->cbColor->count(), 2);
    QCOMPARE(f_->cbPrizn2->count(), 4);
    QCOMPARE(f_->cbFunc->Count(), 4);
    QCOMPARE(f_->cbFunc->ItemText(3), QString("A0"));
    QVERIFY(f_->cbFunc->Checked(0) && !f_->cbFunc->Checked(3));
    QVERIFY(fm_->PopupMenu1()->findChild<QAction*>("InExcel1") != nullptr);
  }

  void everyMethodEqualsTheCoreAndColoursItsRecords() {
    TData& d = MakeProject();
    TMap& m = AddGridMap(d, 2, 2);
    m.Grid->Nodes = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 1}};
    d.Objects.push_back(std::make_unique<TAddObjectSphere>("o1", TArray1D{0, 0, 0}, 0.1, clRed));
    d.Objects.push_back(std::make_unique<TAddObjectSphere>("o2", TArray1D{2, 1, 0}, 0.1, clRed));
    fm_->show();
    for (int method = cmKMeans; method <= cmSeparateSelected; ++method) {
      const QString where = QString("method %1").arg(method);
      Choose(f_->cbMethod, method);
      if (method == cmSeparateSelected) d.SelectRecords({0, 1, 2}, 0x123456, 5, smAdd);
      TClusterJob job;
      job.Method = method;
      job.Count = 3;
      job.Data = d.Values;
      job.Marks = d.Table->Marks;
      job.RecordRows = d.RecordRows;
      job.Grid = m.Grid.get();
      job.Threshold = 0.3;
      if (method == cmBySelectedObjects) job.Centres = SelectedObjectCentres(d);
      if (method == cmSeparateSelected) job.Centres = SeparateSelectedCentres(d.Values, d.SelRecords, fm_->Centres);
      if (method == cmHierarchicalByCount) f_->seClustNum->setText("3");
      SetRandSeed(11);
      const TClusterOutcome want = RunClustering(job);
      SetRandSeed(11);
      Analyze();
      QVERIFY2(errors_.isEmpty(), qPrintable(where + ": " + errors_.join("; ")));
      QVERIFY2(fm_->Clusters == want.Members, qPrintable(where));
      QVERIFY2(fm_->Centres == want.Centres, qPrintable(where));
      QCOMPARE(f_->sgTints->rowCount(), static_cast<int>(want.Members.size()));
      ExpectClusterColours(d, want.Members);
      // Column 2 and the label show the statistics of what came out.
      const TClusterStatistics s = ClusterStatistics(d.Values, want.Members, 0);
      QCOMPARE(f_->sgTints->item(0, 2)->text().toStdString(), s.RowTexts[0]);
      QCOMPARE(f_->Label4->text().toStdString(), s.DeviationText);
      QCOMPARE(f_->lNonEmpty->text().toStdString(), NonEmptyText(s.NonEmpty, static_cast<int>(want.Members.size())));
      if (method == cmHierarchical || method == cmHierarchicalByCount) QCOMPARE(d.MergeLinks, want.MergeLinks);
      if (method == cmHierarchicalByCount)
        QCOMPARE(f_->tbSens->value(), static_cast<int>(RoundToInt(want.Threshold * 100)));
    }
  }

  void emptyKMeansClustersAreCounted() {
    // Two distinct points and five clusters: some clusters stay empty.
    TArray2S cells(16, TArray1S{"0", "0", "0", "0"});
    for (std::size_t r = 8; r < 16; ++r) cells[r] = {"1", "1", "1", "1"};
    TData& d = MakeProject(cells);
    (void)d;
    fm_->show();
    f_->seClustNum->setText("5");
    SetRandSeed(3);
    Analyze();
    int nonEmpty = 0;
    for (const TArray1I& c : fm_->Clusters) nonEmpty += !c.empty();
    QVERIFY(nonEmpty <= 2);
    QCOMPARE(f_->lNonEmpty->text(), QString("%1 of 5 clusters have records").arg(nonEmpty));
  }

  // What the object analysis added to the data set does not go into the
  // project's files: the save says so, and the reopened project lacks it.
  void aSaveNamesTheAnalysisResultsItDoesNotKeep() {
    TData& d = MakeProject();
    fm_->show();
    Analyze();
    f_->NumToTable->click();
    f_->SpeedButton4->click();
    f_->SpeedButton24->click();
    QCOMPARE(d.AddedNames, (TArray1S{"Class", "Dist."}));
    const std::size_t centroids = d.Objects.size();
    QVERIFY(centroids > 1);
    QTemporaryDir dir;
    testing::ScopedScriptedDialogs dialogs;
    dialogs->Answers = {dir.filePath("analysed")};
    errors_.clear();
    w_->Form().miSaveAs->trigger();
    QVERIFY(QFile::exists(dir.filePath("analysed.tvp")));
    QCOMPARE(errors_, QStringList{QString("Saved. Not kept in the files: data set D0: the added columns Class, Dist., "
                                          "%1 additional objects. The table window's \"In CSV\" and \"In Excel\" "
                                          "exports keep the added columns.")
                                      .arg(centroids)});
    TProject read;
    std::string error, unread;
    TProject* open = Project;
    Project = &read;
    const bool ok = read.LoadFromFile(dir.filePath("analysed.tvp").toStdString(), nullptr, &error, &unread);
    Project = open;
    QVERIFY2(ok, error.c_str());
    QCOMPARE(read.Scripts[0]->DataCount(), 1);
    QVERIFY(read.Scripts[0]->DataSets[0]->AddedNames.empty());
    QVERIFY(read.Scripts[0]->DataSets[0]->Objects.empty());
  }

  void recordsWithGapsFallIntoTheirGroups() {
    // Three groups far apart, with blank cells in every field and group: a
    // gap no longer empties the centres, which put every record in one
    // cluster ("1 of 3 clusters have records", spreads of 0.00000).
    const TArray2S cells = {{"0.1", "", "0.2", "0"},   {"0.3", "0.1", "", "0"},   {"", "0.2", "0.1", "0"},
                            {"0.2", "0.3", "0.3", "0"}, {"9.8", "", "10.1", "0"}, {"10.2", "9.9", "", "0"},
                            {"", "10.3", "9.7", "0"},  {"10.1", "10.0", "9.9", "0"}, {"", "20.1", "19.8", "0"},
                            {"19.9", "", "20.2", "0"}, {"20.3", "19.7", "", "0"}, {"20.0", "20.2", "20.1", "0"}};
    TData& d = MakeProject(cells);
    fm_->show();
    const TArray2I groups{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}};
    for (int method : {cmKMeans, cmHierarchicalByCount}) {
      Choose(f_->cbMethod, method);
      f_->seClustNum->setText("3");
      if (method == cmKMeans) {
        // Centres started inside each group (the passes then keep them).
        TArray2D start{d.Values[3], d.Values[7], d.Values[11]};
        TArray2I members;
        double shift = 0;
        KMeansPasses(d.Values, members, shift, start, {}, 0, {}, {});
        QCOMPARE(members, groups);
      }
      SetRandSeed(5);
      Analyze();
      QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
      TArray2I sorted = fm_->Clusters;
      for (TArray1I& c : sorted) std::sort(c.begin(), c.end());
      std::sort(sorted.begin(), sorted.end());
      if (method == cmHierarchicalByCount) QCOMPARE(sorted, groups);
      int nonEmpty = 0;
      for (const TArray1I& c : fm_->Clusters) nonEmpty += !c.empty();
      QVERIFY2(nonEmpty >= 2, qPrintable(QString("method %1: %2 clusters").arg(method).arg(nonEmpty)));
      for (int row = 0; row < 3; ++row) {
        const QString text = f_->sgTints->item(row, 2)->text();
        QVERIFY2(!text.startsWith("4/") || !text.endsWith("/0.00000"), qPrintable(text));
        // Every centre has all three components.
        if (!fm_->Clusters[static_cast<std::size_t>(row)].empty())
          for (double x : fm_->Centres[static_cast<std::size_t>(row)]) QVERIFY(!IsMissing(x));
      }
      QVERIFY(f_->Label4->text() != QString("Class-class deviation = 0.000000"));
    }
  }

  void columnsCancelAndCentroids() {
    TData& d = MakeProject();
    fm_->show();
    Analyze();
    f_->NumToTable->click();
    f_->NumToTable2->click();
    QCOMPARE(d.AddedNames, (TArray1S{"Class", "Class"}));
    QCOMPARE(d.AddedValues[0], ClusterNumberColumn(fm_->Clusters, 16));
    f_->SpeedButton4->click();
    QCOMPARE(d.AddedNames.back(), std::string("Dist."));
    QCOMPARE(d.AddedValues.back(), ClusterDistanceColumn(d.Values, fm_->Clusters, fm_->Centres));
    f_->SpeedButton24->click();
    QCOMPARE(d.Objects.size(), fm_->Centres.size());
    QCOMPARE(d.Objects[0]->Name, std::string("Centr0"));
    // Remember colors: the selection colours become the rows' fill colours.
    f_->RemCol->click();
    for (std::size_t i = 0; i < d.SelRecords.size(); ++i)
      QCOMPARE(d.Table->Marks[static_cast<std::size_t>(d.SelRecords[i])][TPointMark::FillColor], d.SelColors[i]);
    // Cancel empties the selection and the results: no column is made from them.
    f_->btCancel->click();
    QVERIFY(d.SelRecords.empty());
    QVERIFY(fm_->Clusters.empty() && fm_->Centres.empty());
    const std::size_t columns = d.AddedNames.size();
    errors_.clear();
    f_->SpeedButton4->click();
    f_->NumToTable->click();
    QCOMPARE(d.AddedNames.size(), columns);
    QCOMPARE(errors_.size(), 2);
  }

  void cancelDuringALongClusteringLeavesTheMarks() {
    // 12000 records in two fields: the hierarchical clustering takes a while.
    TArray2S cells;
    for (int r = 0; r < 12000; ++r)
      cells.push_back({FormatFixed(std::sin(r * 0.37) * 3, 6), FormatFixed(std::cos(r * 1.13) * 2, 6), "0", "0"});
    TData& d = MakeProject(cells, {{0, 1}});
    fm_->show();
    Choose(f_->cbMethod, cmHierarchical);
    d.SelectRecords({1, 5, 7}, 0x00AA00, 9, smAdd);
    d.MergeLinks = {{1, 5}};
    const TArray1I records = d.SelRecords, colors = d.SelColors, sizes = d.SelSizes;
    f_->ClusterAnalize->click();
    QVERIFY(fm_->ClusteringRunning());
    QVERIFY(f_->pbClustering->isVisible());
    QVERIFY(!f_->ClusterAnalize->isEnabled());
    QTest::qWait(50);
    f_->btCancel->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fm_->ClusteringRunning(), 60000);
    QVERIFY(!f_->pbClustering->isVisible());
    QCOMPARE(d.SelRecords, records);
    QCOMPARE(d.SelColors, colors);
    QCOMPARE(d.SelSizes, sizes);
    QCOMPARE(d.MergeLinks, (TArray2I{{1, 5}}));
    QVERIFY(fm_->Clusters.empty());
    QVERIFY(errors_.join(" ").contains("cancelled"));
  }

  void showDrawsTheMergesAndAClosedWindowEndsItsRun() {
    TData& d = MakeProject();
    fm_->show();
    Choose(f_->cbMethod, cmHierarchical);
    f_->cbShow->setChecked(true);
    TClusterJob job;
    job.Method = cmHierarchical;
    job.Data = d.Values;
    job.Threshold = 0.3;
    const TClusterOutcome want = RunClustering(job);
    Analyze();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    QCOMPARE(d.MergeLinks, want.MergeLinks);
    QCOMPARE(fm_->Clusters, want.Members);

    // The window goes while a long clustering runs: the worker ends by
    // itself and its result goes nowhere.
    TArray2S cells;
    for (int r = 0; r < 12000; ++r)
      cells.push_back({FormatFixed(std::sin(r * 0.37) * 3, 6), FormatFixed(std::cos(r * 1.13) * 2, 6), "0", "0"});
    cleanup();
    init();
    MakeProject(cells, {{0, 1}});
    fm_->show();
    Choose(f_->cbMethod, cmHierarchical);
    f_->ClusterAnalize->click();
    QVERIFY(fm_->ClusteringRunning());
    cleanup();
    QTest::qWait(300);
    init();
  }

  void resultsStayWithTheirDataSet() {
    TData& a = MakeProject(kCells, {{0, 1, 2}, {0, 1}});
    TScript& s = *Project->Scripts[0];
    TData& b = *s.DataSets[1];
    fm_->show();
    Analyze();
    QVERIFY(!fm_->Clusters.empty());
    QVERIFY(!f_->Label4->text().endsWith("="));
    // Another data set becomes current: nothing of a's result is shown or used.
    s.CurrentData = 1;
    GetCurrentObjects();
    QCOMPARE(CurDataset, &b);
    QTRY_COMPARE(f_->Label4->text(), QString("Class-class deviation ="));
    QCOMPARE(f_->cbFunc->Count(), 3);  // b's two fields and A0
    errors_.clear();
    f_->NumToTable->click();
    f_->SpeedButton24->click();
    QVERIFY(b.AddedNames.empty() && b.Objects.empty());
    QCOMPARE(errors_.size(), 2);
    // A clustering of a finishing after the switch is dropped.
    s.CurrentData = 0;
    GetCurrentObjects();
    Choose(f_->cbMethod, cmKMeans);
    f_->ClusterAnalize->click();
    s.CurrentData = 1;
    GetCurrentObjects();
    QTRY_VERIFY_WITH_TIMEOUT(!fm_->ClusteringRunning(), 60000);
    QVERIFY(b.SelRecords.empty());
    QVERIFY(errors_.join(" ").contains("dropped"));
    (void)a;
  }

  // The rules say how many records they learned without, and an LDA of no
  // iteration is refused instead of scoring nothing as perfect.
  void rulesTellTheRecordsLeftOutAndRefuseNoTraining() {
    TArray2S cells = kCells;
    cells[3][0] = "";
    cells[5][2] = "";
    cells[6][1] = "";
    MakeProject(cells);
    fm_->show();
    f_->PageControl1->setCurrentWidget(f_->tsLDA);
    f_->cbColor->setCurrentIndex(0);
    f_->cbFunc->SetChecked(1, false);  // A and C
    f_->SpeedButton12->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    QVERIFY(f_->Label7->text().startsWith("Overall "));
    QCOMPARE(f_->lbLdaLeftOut->text(), QString("2 of 16 records left out: they have no value in a chosen field."));
    QVERIFY(f_->lbLdaLeftOut->isVisible());
    // The function list shows the rule's coefficients.
    const int items = f_->cbFunc->Count();
    QVERIFY(f_->cbFunc->item(0)->text().startsWith(QString::fromStdString(CurDataset->FieldNames[0]) + " ("));
    QVERIFY(f_->cbFunc->item(items - 1)->text().startsWith("A0 ("));
    f_->seNumIt->setText("0");
    f_->SpeedButton12->click();
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_[0].contains("no rule was trained"));
    for (QLabel* l : {f_->Label7, f_->Label11, f_->Label12, f_->lbLdaLeftOut}) QCOMPARE(l->text(), QString());
    // Nor any coefficient of the earlier rule, and nothing left to test.
    QCOMPARE(f_->cbFunc->Count(), items);
    for (int j = 0; j + 1 < items; ++j)
      QCOMPARE(f_->cbFunc->item(j)->text(), QString::fromStdString(CurDataset->FieldNames[static_cast<std::size_t>(j)]));
    QCOMPARE(f_->cbFunc->item(items - 1)->text(), QString("A0"));
    QVERIFY(!f_->cbFunc->Checked(1) && f_->cbFunc->Checked(0));
    f_->SpeedButton14->click();
    QCOMPARE(errors_.size(), 2);
    QVERIFY(errors_[1].contains("run Analyze first"));
    errors_.clear();
    // LR: Y on A and B leaves out rows 3 and 6.
    f_->PageControl1->setCurrentWidget(f_->tsLR);
    f_->cbPrizn2->setCurrentIndex(3);
    f_->cbCoordList->SetChecked(2, false);
    f_->SpeedButton17->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    QCOMPARE(f_->lbLrLeftOut->text(), QString("2 of 16 records left out: they have no value in a chosen field."));
    // Complete fields: no note.
    f_->cbCoordList->SetChecked(0, false);
    f_->cbCoordList->SetChecked(1, false);
    f_->cbCoordList->SetChecked(2, true);
    f_->cbCoordList->SetChecked(0, true);
    errors_.clear();
    TArray2S full = kCells;
    MakeProject(full);
    f_->PageControl1->setCurrentWidget(f_->tsLR);
    f_->cbPrizn2->setCurrentIndex(3);
    f_->cbCoordList->SetChecked(2, false);
    f_->SpeedButton17->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    QCOMPARE(f_->lbLrLeftOut->text(), QString());
  }

  // A project closed and another opened: the window shows nothing of the
  // old one, whether it stayed on screen or was shown again, and its lists
  // are those of the current data set's own table.
  void nothingOfAClosedProjectStays() {
    for (bool hidden : {false, true}) {
      MakeProject();
      fm_->show();
      Analyze();
      QVERIFY(f_->Label4->text() != QString("Class-class deviation ="));
      QVERIFY(!f_->lNonEmpty->text().isEmpty());
      f_->rbPriz->click();
      QCOMPARE(f_->cbPrizn->itemText(0), QString("A"));
      f_->seQual->setText("0.5");
      if (hidden) fm_->hide();
      w_->Del(0, 0);
      MakeProject(kCells, {{0, 1, 2}}, {"P", "Q", "R", "Z"});
      if (hidden) fm_->show();
      QCOMPARE(f_->Label4->text(), QString("Class-class deviation ="));
      QCOMPARE(f_->lNonEmpty->text(), QString());
      QCOMPARE(f_->cbPrizn->itemText(0), QString("P"));
      QCOMPARE(f_->seQual->text(), QString("0.01"));
      QCOMPARE(f_->cbPrizn2->itemText(0), QString("P"));
    }
    // Another table current beside the data set of the first: the lists
    // name the data set's own table's fields.
    TScript& s = *Project->Scripts[0];
    s.AddTable(tessavo::MakeTable({"U", "V"}, {{"1", "2"}, {"3", "4"}}));
    s.CurrentTable = 1;
    GetCurrentObjects();
    QCOMPARE(CurTable, s.Tables[1].get());
    fm_->hide();
    fm_->show();
    QCOMPARE(f_->cbPrizn2->count(), 4);
    QCOMPARE(f_->cbPrizn2->itemText(0), QString("P"));
    QCOMPARE(f_->cbPrizn->itemText(3), QString("Z"));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }

  // A result line appearing under the colour table or the regression's
  // quality moves none of the buttons below it: the pointer stays on the
  // button it rested on.
  void buttonsStayPutWhenResultsAppear() {
    MakeProject();
    fm_->show();
    QVERIFY(QTest::qWaitForWindowExposed(fm_));
    auto where = [this](QWidget* b) {
      QApplication::processEvents();
      return b->mapTo(fm_, QPoint(0, 0));
    };
    QCOMPARE(f_->lNonEmpty->text(), QString());
    const QPoint analyze = where(f_->ClusterAnalize), cancel = where(f_->btCancel);
    Analyze();
    QVERIFY(!f_->lNonEmpty->text().isEmpty());
    QCOMPARE(where(f_->ClusterAnalize), analyze);
    QCOMPARE(where(f_->btCancel), cancel);
    f_->PageControl1->setCurrentWidget(f_->tsLR);
    const QPoint lr = where(f_->SpeedButton17);
    f_->cbPrizn2->setCurrentIndex(3);
    f_->cbCoordList->SetChecked(2, false);
    f_->SpeedButton17->click();
    QVERIFY(!f_->Label18->text().isEmpty());
    QCOMPARE(where(f_->SpeedButton17), lr);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }

  void valuesAnalysis() {
    TData& d = MakeProject();
    TMap& m = AddGridMap(d, 1, 2);
    m.Grid->Nodes = {{0, 0, 0}, {2, 0, 0}};
    fm_->show();
    f_->PageControl1->setCurrentWidget(f_->tsValues);
    f_->ValueAnalize->click();
    QVERIFY(errors_.isEmpty());
    const TArray1D want = RecordValuesOf(d, vkNodeDistance, m.Grid.get(), -1);
    QCOMPARE(fm_->RecordValues, want);
    const TValueScale s = ValueScale(want, 1, 6);
    QCOMPARE(f_->Panel5->text().toStdString(), FormatFixed(s.Min, 4, 6));
    QCOMPARE(f_->Panel6->text().toStdString(), FormatFixed(s.Max, 4, 6));
    QCOMPARE(f_->Panel7->text().toStdString(), FormatFixed(s.Mean, 4, 6));
    QCOMPARE(static_cast<int>(d.SelRecords.size()), 16);
    for (std::size_t i = 0; i < d.SelRecords.size(); ++i)
      QCOMPARE(d.SelSizes[i], static_cast<int>(RoundToInt(s.A * want[static_cast<std::size_t>(d.SelRecords[i])] + s.B)));
    f_->ValToTable->click();
    QCOMPARE(d.AddedNames.back(), std::string("MSE"));
    // Field value of Y; the column of "Field value" has no name.
    f_->rbPriz->click();
    QVERIFY(f_->cbPrizn->isEnabled());
    Choose(f_->cbPrizn, 3);
    QCOMPARE(m.LabelFields, (TArray1I{3}));
    f_->ValueAnalize->click();
    QCOMPARE(fm_->RecordValues[15], 5.243429);
    f_->ValToTable->click();
    QCOMPARE(d.AddedNames.back(), std::string());
    // Weight without weights: every record gets the minimal size.
    f_->rbWeight->click();
    QVERIFY(!f_->cbPrizn->isEnabled());
    f_->ValueAnalize->click();
    for (std::int32_t size : d.SelSizes) QCOMPARE(size, 1);
    f_->RemSize->click();
    QCOMPARE(d.Table->Marks[0][TPointMark::Size], 1);
  }

  void discriminantAndRegressionAgainstOfflineValues() {
    TData& d = MakeProject();
    fm_->show();
    // LDA: the red class on A and C.
    f_->PageControl1->setCurrentWidget(f_->tsLDA);
    QCOMPARE(f_->cbColor->count(), 2);
    QCOMPARE(fm_->ClassColors[0], static_cast<std::int32_t>(kClass));
    f_->cbColor->setCurrentIndex(0);
    f_->cbFunc->SetChecked(1, false);
    f_->cbFunc->SetChecked(3, true);  // A0 is never an argument
    f_->SpeedButton12->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    QCOMPARE(fm_->LdaCoefs.size(), std::size_t(4));
    QVERIFY(std::abs(fm_->LdaCoefs[0] - kDiscriminant[0]) < 1e-12);
    QVERIFY(std::abs(fm_->LdaCoefs[1] - kDiscriminant[1]) < 1e-12);
    QCOMPARE(fm_->LdaCoefs[2], 0.0);
    QVERIFY(std::abs(fm_->LdaCoefs[3] - kDiscriminant[2]) < 1e-12);
    QCOMPARE(d.DiscriminantFunction, fm_->LdaCoefs);
    QCOMPARE(f_->cbFunc->ItemText(0).toStdString(), FunctionItemText("A", fm_->LdaCoefs[1]));
    QCOMPARE(f_->cbFunc->ItemText(1), QString("B"));
    QCOMPARE(f_->cbFunc->ItemText(3).toStdString(), FunctionItemText("A0", fm_->LdaCoefs[0]));
    QVERIFY(!f_->cbFunc->Checked(3));
    QCOMPARE(f_->Label7->text(), QString("Overall 18.750% T=13,F=3 Sn=100.00 Sp=75.00"));
    QCOMPARE(f_->Label11->text(), QString("Error 1 type 0.000% TP=9,FN=0)"));
    QCOMPARE(f_->Label12->text(), QString("Error 2 type 42.857% TN=4,FP=3)"));
    // Misclassified row 2 (s = 1.5234): class colour, grown to 4 + 15.
    const TArray1I colors = SelectionColors(d);
    QCOMPARE(colors[2], static_cast<std::int32_t>(kClass));
    QCOMPARE(colors[3], 0);
    for (std::size_t i = 0; i < d.SelRecords.size(); ++i)
      if (d.SelRecords[i] == 2) QCOMPARE(d.SelSizes[i], 19);
    f_->SpeedButton14->click();
    QCOMPARE(f_->Label7->text(), QString("Overall error 18.750% (Rgt.:13,Wr.3)"));
    f_->SpeedButton15->click();
    QCOMPARE(d.AddedNames.back(), std::string("LDA"));
    // In Excel: the checked items' names and coefficients.
    struct Opener : TDocumentOpener {
      bool Open(const QString&) override { return true; }
    };
    SetDocumentOpener(std::make_unique<Opener>());
    fm_->InExcel1Click();
    SetDocumentOpener(nullptr);

    // LR: Y on A and B.
    f_->PageControl1->setCurrentWidget(f_->tsLR);
    f_->cbPrizn2->setCurrentIndex(3);
    QCOMPARE(f_->cbPrizn2->currentText(), QString("Y"));
    f_->cbCoordList->SetChecked(2, false);
    f_->SpeedButton17->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    QVERIFY(std::abs(fm_->LrCoefs[0] - kRegression[2]) < 1e-5);
    QVERIFY(std::abs(fm_->LrCoefs[1] - kRegression[0]) < 1e-5);
    QVERIFY(std::abs(fm_->LrCoefs[2] - kRegression[1]) < 1e-5);
    QCOMPARE(fm_->LrCoefs[3], 0.0);
    QCOMPARE(d.RegressionFunction, fm_->LrCoefs);
    QCOMPARE(f_->cbCoordList->ItemText(2), QString("C"));
    QCOMPARE(f_->seQual->text().toStdString(), FormatGeneral(DefaultQuality(fm_->LrTargets)));
    // No error above a fifth of the deviation; then 0.03 catches seven.
    QCOMPARE(f_->Label17->text(), QString("number of errors = 0 (0.0000 %)"));
    f_->seQual->setText("0.03");
    QCOMPARE(f_->Label17->text(), QString("number of errors = 7 (43.7500 %)"));
    QCOMPARE(f_->Label18->text(), QString("0.39 % from ampl."));
    QCOMPARE(fm_->CalcRegressionError(), 7);
    QVERIFY(std::abs(fm_->CalcRegressionFunc(d.Values[0]) - (fm_->LrCoefs[0] + fm_->LrCoefs[1] * 0 +
                                                              fm_->LrCoefs[2] * -2)) < 1e-12);
    f_->SpeedButton20->click();
    QCOMPARE(d.AddedNames.back(), std::string("ЛР"));

    // A collinear argument is refused with the reason; nothing changes.
    const TArray1D before = fm_->LrCoefs;
    TData& dep = *CurDataset;
    for (auto& row : dep.Values) row[2] = 2 * row[0] + 1;
    f_->cbCoordList->SetChecked(2, true);
    errors_.clear();
    f_->SpeedButton17->click();
    QCOMPARE(errors_.size(), 1);
    QVERIFY(errors_[0].contains("\"C\""));
    QCOMPARE(fm_->LrCoefs, before);
    // LDA with an empty class is refused.
    for (auto& mark : dep.Table->Marks) mark[TPointMark::FillColor] = TPointMark::kDefaultColor;
    f_->PageControl1->setCurrentWidget(f_->tsLDA);
    errors_.clear();
    f_->SpeedButton12->click();
    QCOMPARE(errors_.size(), 1);
  }

  // Each value kind's radio against the core's values of that kind, over a
  // map whose kinds all differ and weights that are not all equal.
  void eachValueKindReachesTheCore() {
    TData& d = MakeProject();
    TMap& m = AddGridMap(d, 2, 2);
    m.Grid->Nodes = {{-1, -1, 0.5}, {1, -1, 0}, {-1, 1, 0}, {1, 1, -0.5}};
    for (int r = 0; r < d.RecordCount; ++r) d.Weights.push_back(1 + r % 5);
    fm_->show();
    f_->PageControl1->setCurrentWidget(f_->tsValues);
    f_->seMin->SetValue(2);
    f_->seMax->SetValue(9);
    struct Case {
      QRadioButton* button;
      int kind;
    } cases[] = {{f_->rbMSE, vkNodeDistance},
                 {f_->rbMSPE, vkProjectionDistance},
                 {f_->rbTE, vkInstability},
                 {f_->rbPriz, vkField},
                 {f_->rbWeight, vkWeight}};
    std::vector<TArray1D> made;
    for (const Case& c : cases) {
      c.button->click();
      if (c.kind == vkField) Choose(f_->cbPrizn, 1);
      f_->ValueAnalize->click();
      QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
      const TArray1D want = RecordValuesOf(d, c.kind, m.Grid.get(), c.kind == vkField ? 1 : -1);
      QVERIFY2(fm_->RecordValues == want, qPrintable(c.button->objectName()));
      for (const TArray1D& other : made) QVERIFY2(other != want, qPrintable(c.button->objectName()));
      made.push_back(want);
      // Marker sizes from 2 to 9.
      const TValueScale scale = ValueScale(want, 2, 9);
      QCOMPARE(f_->Panel5->text().toStdString(), FormatFixed(scale.Min, 4, 6));
      QCOMPARE(f_->Panel6->text().toStdString(), FormatFixed(scale.Max, 4, 6));
      std::map<int, int> sizes;
      for (const TMarkGroup& g : ValueMarks(want, scale))
        for (std::int32_t r : g.Records) sizes[r] = g.Size;
      QCOMPARE(d.SelRecords.size(), sizes.size());
      for (std::size_t i = 0; i < d.SelRecords.size(); ++i) QCOMPARE(d.SelSizes[i], sizes[d.SelRecords[i]]);
    }
  }

  // The discriminant's "Cancel" and "In Excel", and a regression whose
  // target is one of the data set's own fields: that field leaves the
  // arguments before the fit.
  void discriminantAndRegressionPagesReachTheCore() {
    TData& d = MakeProject();
    fm_->show();
    f_->PageControl1->setCurrentWidget(f_->tsLDA);
    f_->cbColor->setCurrentIndex(0);
    f_->cbFunc->SetChecked(1, false);
    const int iterations = RoundToInt(f_->seNumIt->Value());
    const double step = f_->seStep->Value();
    f_->seNumIt->SetValue(iterations / 2 + 3);
    f_->seStep->SetValue(step * 0.3);
    f_->SpeedButton12->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    const TArray1I classes = ClassTargets(d, kClass);
    const TArray1D lda = TrainDiscriminant(d, classes, {0, 2}, iterations / 2 + 3, step * 0.3).Coefs;
    QCOMPARE(fm_->LdaCoefs, lda);
    QVERIFY(lda != TrainDiscriminant(d, classes, {0, 2}, iterations, step).Coefs);
    // "In Excel": one row per checked item, its name then its coefficient.
    QStringList opened;
    SetDocumentOpener(std::make_unique<testing::RecordingOpener>(&opened));
    fm_->InExcel1Click();
    SetDocumentOpener(nullptr);
    QCOMPARE(opened.size(), 1);
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                                  "import sys, openpyxl\n"
                                  "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                  "for row in ws.iter_rows():\n"
                                  "    print('|'.join('' if c.value is None else str(c.value) for c in row))\n",
                                  opened.front()});
    QVERIFY(py.waitForFinished(60000));
    QCOMPARE(py.exitCode(), 0);
    // Item i on row i + 1; B is not ticked (an empty row), nor is A0.
    QVERIFY(f_->cbFunc->Checked(0) && !f_->cbFunc->Checked(1) && f_->cbFunc->Checked(2) && !f_->cbFunc->Checked(3));
    QStringList want;
    for (int i = 0; i < 3; ++i) {
      if (!f_->cbFunc->Checked(i)) {
        want << "|";
        continue;
      }
      const auto [name, value] = SplitFunctionItem(f_->cbFunc->ItemText(i).toStdString());
      want << QString::fromStdString(name) + "|" + QString::number(std::stod(value), 'g', 15);
    }
    QStringList got = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    for (QString& line : got) {  // numbers as the sheet holds them
      const int bar = line.indexOf('|');
      if (bar > 0 && bar + 1 < line.size()) line = line.left(bar) + "|" + QString::number(line.mid(bar + 1).toDouble(), 'g', 15);
    }
    QCOMPARE(got, want);
    QFile::remove(opened.front());
    // "Cancel" clears the selection the analysis made.
    QVERIFY(!d.SelRecords.empty());
    f_->SpeedButton13->click();
    QVERIFY(d.SelRecords.empty());

    // LR: C on the others, with C ticked among the arguments.
    f_->PageControl1->setCurrentWidget(f_->tsLR);
    for (int j = 0; j < 3; ++j) f_->cbCoordList->SetChecked(j, true);
    f_->cbPrizn2->setCurrentIndex(2);
    QCOMPARE(f_->cbPrizn2->currentText(), QString("C"));
    f_->SpeedButton17->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    QVERIFY(!f_->cbCoordList->Checked(2));
    const TArray1D targets = RegressionTargets(d, 2);
    QCOMPARE(fm_->LrCoefs, FitRegression(d, targets, {0, 1}, d.FieldNames));
  }

  void colouringsDrawnOnAFittedMap() {
    // Records over the square, the class where x > 0.1; the map lies in the
    // plane z = 0 over the records, as a fitted map does.
    TArray2S cells;
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        const double x = -0.8 + 0.2 * i, y = -0.8 + 0.2 * j;
        cells.push_back({FormatFixed(x, 6), FormatFixed(y, 6), "0.000000", FormatFixed(x, 6)});
      }
    TData& d = MakeProject(cells);
    for (std::size_t r = 0; r < cells.size(); ++r)
      d.Table->Marks[r][TPointMark::FillColor] =
          *ParseDouble(cells[r][0]) > 0.1 ? static_cast<std::int32_t>(kClass) : TPointMark::kDefaultColor;
    TMap& m = AddGridMap(d, 5, 5);
    const TArray2D& ic = m.Grid->InternalCoordinates();
    for (std::size_t n = 0; n < m.Grid->Nodes.size(); ++n) m.Grid->Nodes[n] = {ic[n][0], ic[n][1], 0.0};
    fm_->show();
    f_->PageControl1->setCurrentWidget(f_->tsLDA);
    f_->cbColor->setCurrentIndex(fm_->ClassColors[0] == static_cast<std::int32_t>(kClass) ? 0 : 1);
    f_->cbFunc->SetChecked(2, false);
    f_->SpeedButton12->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    f_->PageControl1->setCurrentWidget(f_->tsLR);
    f_->cbPrizn2->setCurrentIndex(3);
    f_->cbCoordList->SetChecked(2, false);
    f_->SpeedButton17->click();
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));

    TVisMap& v = *m.VisMap;
    v.Distance = kUnitDistance;
    v.ShowAxisX = v.ShowAxisY = v.ShowAxisZ = 0;
    v.SetBackColor(clGray);
    for (int l = 0; l < m.LayerCount(); ++l) m.Layers[static_cast<std::size_t>(l)]->SetVisible(l == 2 ? 1 : 0);
    TMapView view;
    view.AttachView(&v);
    view.resize(kFrame, kFrame);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto pixel = [&](double x, double y) {
      double wx = 0, wy = 0;
      if (!v.Project(x, y, 0, wx, wy)) qFatal("not projected");
      return view.grabFramebuffer().pixel(static_cast<int>(std::floor(wx)), kFrame - 1 - static_cast<int>(std::floor(wy)));
    };
    // "LDA": white where the function is positive (the class side), black
    // elsewhere; in the colour scheme the rainbow turns them blue and red.
    m.ColoringMode = 211;
    m.GrayScheme = 1;
    m.Update();
    v.Render();
    QTRY_COMPARE(pixel(0.7, 0.0), qRgb(255, 255, 255));
    QCOMPARE(pixel(-0.7, 0.0), qRgb(0, 0, 0));
    m.GrayScheme = 0;
    m.Update();
    v.Render();
    QTRY_COMPARE(pixel(0.7, 0.0), qRgb(0, 0, 255));
    QCOMPARE(pixel(-0.7, 0.0), qRgb(255, 0, 0));
    view.grabFramebuffer().save("/tmp/tessavo_colorpoints_lda.png");
    QVERIFY(LinearValue(d.DiscriminantFunction, {0.7, 0, 0}) > 0);
    // "LRA": grey by the regression (about x): light on the left, dark on the right.
    m.ColoringMode = 212;
    m.GrayScheme = 1;
    m.Update();
    v.Render();
    QTRY_VERIFY(qGray(pixel(-0.7, 0.0)) > qGray(pixel(0.7, 0.0)) + 100);
    view.grabFramebuffer().save("/tmp/tessavo_colorpoints_lra.png");
  }

  // The example table walked through as a user does: table, data set, map
  // fitted, the window opened from the main window's button, k-means and
  // the discriminant of one species' colour; pictures of the window and the
  // map go to /tmp for a look.
  void irisWalkthrough() {
    const QString home = QDir::currentPath();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    testing::ConfirmingPrompt prompt;
    SetComponentPrompt(&prompt);
    testing::ScopedScriptedDialogs dialogs;
    Ui::frmMainWnd& f = w_->Form();
    SetCommandErrorHandler([&](const QString& m) { w_->statusBar()->showMessage(m); errors_ << m; });
    w_->show();
    QVERIFY(testing::IrisMapByHand(*w_, dialogs) != nullptr);
    TMap& map = *CurMap;
    QVERIFY(map.Grid != nullptr);
    f.sbnStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(map) && map.Stop != 0, 120000);
    // Colour the classes: the species mark colours of the selection window
    // would do; here the rows of Iris-setosa are marked red by hand.
    TData& d = *CurDataset;
    for (int r = 0; r < d.Table->RowCount; ++r)
      if (std::string(d.Table->Cells[static_cast<std::size_t>(r)][4]).find("setosa") != std::string::npos)
        d.Table->Marks[static_cast<std::size_t>(r)][TPointMark::FillColor] = static_cast<std::int32_t>(kClass);

    f.tbbTableAnalize->trigger();
    QVERIFY(fm_->isVisible());
    SetRandSeed(5);
    Analyze();
    QCOMPARE(static_cast<int>(fm_->Clusters.size()), 3);
    QCOMPARE(static_cast<int>(d.SelRecords.size()), 150);
    QVERIFY(!f_->Label4->text().endsWith("="));
    fm_->grab().save("/tmp/tessavo_colorpoints_clustering.png");
    if (frmMap != nullptr) frmMap->grab().save("/tmp/tessavo_colorpoints_map.png");
    f_->PageControl1->setCurrentWidget(f_->tsLDA);
    f_->cbColor->setCurrentIndex(fm_->ClassColors[0] == static_cast<std::int32_t>(kClass) ? 0 : 1);
    f_->SpeedButton12->click();
    QVERIFY2(!d.DiscriminantFunction.empty(), qPrintable(errors_.join("; ")));
    fm_->grab().save("/tmp/tessavo_colorpoints_lda_page.png");
    // The colouring "LDA" on the fitted map: the surface white on the
    // setosa side of the function and black on the other, as the function
    // of the vertices says.
    QVERIFY(frmMap != nullptr);
    map.ColoringMode = 211;
    map.GrayScheme = 1;
    for (int l = 0; l < map.LayerCount(); ++l) map.Layers[static_cast<std::size_t>(l)]->SetVisible(l == 2 ? 1 : 0);
    map.Update();
    map.VisMap->Render();
    auto count = [&](QRgb c) {
      const QImage frame = frmMap->View()->grabFramebuffer();
      int n = 0;
      for (int y = 0; y < frame.height(); y += 2)
        for (int x = 0; x < frame.width(); x += 2) n += frame.pixel(x, y) == c;
      return n;
    };
    const TVisPol& surface = *map.Layers[2]->Polygons;
    int positive = 0;
    for (const TArray1D& c : surface.Colors) positive += c[0] == 1.0;
    QVERIFY(positive > 0 && positive < static_cast<int>(surface.Colors.size()));
    QTRY_VERIFY(count(qRgb(255, 255, 255)) > 50);
    QVERIFY(count(qRgb(0, 0, 0)) > 50);
    frmMap->View()->grabFramebuffer().save("/tmp/tessavo_colorpoints_iris_lda.png");
    f_->PageControl1->setCurrentWidget(f_->tsLR);
    f_->cbPrizn2->setCurrentIndex(0);
    f_->SpeedButton17->click();
    QVERIFY2(!d.RegressionFunction.empty(), qPrintable(errors_.join("; ")));
    fm_->grab().save("/tmp/tessavo_colorpoints_lr_page.png");
    // The colouring "LRA": greys from white to black over the surface.
    map.ColoringMode = 212;
    map.Update();
    map.VisMap->Render();
    auto greys = [&] {
      const QImage frame = frmMap->View()->grabFramebuffer();
      QSet<int> levels;
      for (int y = 0; y < frame.height(); y += 2)
        for (int x = 0; x < frame.width(); x += 2) {
          const QRgb p = frame.pixel(x, y);
          if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) levels.insert(qRed(p));
        }
      return static_cast<int>(levels.size());
    };
    QTRY_VERIFY(greys() > 50);
    frmMap->View()->grabFramebuffer().save("/tmp/tessavo_colorpoints_iris_lra.png");
    for (int l = 0; l < map.LayerCount(); ++l) map.Layers[static_cast<std::size_t>(l)]->SetVisible(1);
    f_->PageControl1->setCurrentWidget(f_->tsValues);
    f_->ValueAnalize->click();
    fm_->grab().save("/tmp/tessavo_colorpoints_values_page.png");
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
    SetComponentPrompt(nullptr);
    QDir::setCurrent(home);
  }
};

QTEST_MAIN(ColorPointsTest)
#include "colorpoints_test.moc"
