// The projection pursuit window driven as the user does: its layout and
// defaults; settings the data cannot give refused before any run; a FastICA
// run on a small mixture off the main thread, its log and loadings, its
// result added to the data set's list, offered by the main window's view
// list and drawn (read back from the GL frame), also with fewer than three
// directions; the same start vectors repeat a run; stopping a long run ends
// it and leaves the earlier results; a command that replaces the project
// stops a run first.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <cmath>

#include "../workspace/confirmingprompt.h"
#include "../workspace/mapproject.h"
#include "../workspace/scripteddialogs.h"
#include "controls/etreeview.h"
#include "controls/espinedit.h"
#include "core/analysis/pursuitrun.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "tools/fmProjectionPursuit.h"
#include "ui_fmProjectionPursuit.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"
#include "workspace/workerstop.h"
#include "../workspace/irisroad.h"

using namespace tessavo;

namespace {

// Three sources (uniform, two-peaked, a smooth bump) mixed into three fields.
TArray2D Mixture(int count) {
  std::uint64_t state = 777;
  auto uniform = [&state] {
    state = (state * 6364136223846793005ULL + 1442695040888963407ULL);
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  TArray2D rows;
  for (int r = 0; r < count; ++r) {
    const double s1 = uniform() - 0.5;
    const double s2 = (uniform() < 0.5 ? -0.6 : 0.6) + 0.1 * (uniform() - 0.5);
    const double s3 = (uniform() + uniform() + uniform() - 1.5) * 0.4;
    rows.push_back({s1 + 0.5 * s2 - 0.2 * s3, 0.3 * s1 - s2 + 0.4 * s3, -0.4 * s1 + 0.2 * s2 + s3});
  }
  return rows;
}

constexpr TColor kMarkColor = 0xFF0000;  // blue

}  // namespace

class ProjPursuitTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMainWnd> w_;
  // Every test starts here: opening the example table makes its folder the
  // current directory, and a new main window writes its presets there.
  QTemporaryDir dir_;
  QString oldDir_;

  Ui::fmProjectionPursuit& F() { return fmProjectionPursuit->Form(); }
  QString Status() { return w_->statusBar()->currentMessage(); }
  QStringList Memo() { return F().Memo->toPlainText().split('\n'); }

  // A map project whose data set holds the mixture; big filled markers.
  TMap& MakeProject(int records = 300) {
    TMap& m = testing::MakeMapProject(*w_, records);
    m.Data->Values = Mixture(records);
    TEDataSet& t = *m.Data->Table;
    for (auto& mark : t.Marks) {
      mark[TPointMark::FillColor] = static_cast<std::int32_t>(kMarkColor);
      mark[TPointMark::Size] = 8;
      mark[TPointMark::Shape] = 6;
    }
    m.NumRow = m.NumCol = 3;
    if (!m.Init(3)) qFatal("no map");
    m.RecreateView();
    return m;
  }

  void Open() {
    w_->Form().tbbProjPursuit->trigger();
    QVERIFY(fmProjectionPursuit->isVisible());
  }

  // Calculate and wait for the end of the run.
  void Calculate() {
    F().sbCalculate->click();
    QVERIFY2(fmProjectionPursuit->Running(), qPrintable(Status()));
    QVERIFY(!F().sbCalculate->isEnabled());
    QVERIFY(F().sbStop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!fmProjectionPursuit->Running(), 60000);
    QVERIFY(F().sbCalculate->isEnabled());
  }

  // The records drawn in the map's view at their places, read back.
  int RecordsDrawn(TMap& m) {
    TMapView view;
    view.AttachView(m.VisMap.get());
    view.resize(256, 256);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return -1;
    m.Layers[0]->SetVisible(1);  // "Datas" on the data-points panel
    m.Update();
    m.VisMap->Render();
    const QImage img = view.grabFramebuffer();
    const TVisPoint& p = *m.Layers[0]->Points;
    int drawn = 0;
    for (std::size_t r = 0; r < p.Points.size(); ++r) {
      if (p.Flags.empty() || p.Flags[0][r] != 1) continue;
      double wx = 0, wy = 0;
      if (!m.VisMap->Project(p.Points[r][0], p.Points[r][1], p.Points[r][2], wx, wy)) continue;
      const int x = static_cast<int>(std::floor(wx)), y = 255 - static_cast<int>(std::floor(wy));
      if (x < 2 || y < 2 || x > 253 || y > 253) continue;
      const QRgb c = img.pixel(x, y);
      if (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60) ++drawn;
    }
    img.save("/tmp/tessavo_pursuit_view.png");
    return drawn;
  }

private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    oldDir_ = QDir::currentPath();
  }
  void cleanupTestCase() { QDir::setCurrent(oldDir_); }

  void init() {
    QDir::setCurrent(dir_.path());
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->show();
  }
  void cleanup() {
    w_.reset();
    QVERIFY(fmProjectionPursuit == nullptr);
    QDir::setCurrent(dir_.path());
  }

  void layoutAndDefaults() {
    MakeProject();
    QCOMPARE(fmProjectionPursuit->windowTitle(), QString("Projection Pursuit methods"));
    QVERIFY(fmProjectionPursuit->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(F().cbMethod->count(), 2);
    QCOMPARE(F().cbMethod->itemText(0), QString("Method with function G=log(cosh(u))"));
    QCOMPARE(F().cbMethod->itemText(1), QString("Method with function G=-exp(-u*u/2)"));
    QCOMPARE(F().seVecNum->Value(), 3.0);
    QCOMPARE(F().seNewDim->MaxValue(), 10000.0);
    QCOMPARE(F().seVecNum->MaxValue(), 100.0);
    Open();
    QCOMPARE(F().seNewDim->Value(), 3.0);  // the data set's fields
    QCOMPARE(F().seSamplesize->Value(), 100.0);
    QCOMPARE(F().seMaxIter->Value(), 100.0);
    QVERIFY(fmProjectionPursuit->Result() != nullptr);
    QVERIFY(!F().sbStop->isEnabled());
    for (QPushButton* b : fmProjectionPursuit->findChildren<QPushButton*>())
      QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
    F().sbClose->click();
    QVERIFY(!fmProjectionPursuit->isVisible());
  }

  // More directions than the data allow are refused before any run.
  void impossibleSettingsAreRefusedBeforeTheRun() {
    MakeProject();
    Open();
    struct Case {
      int dims, vectors;
      const char* refusal;
    };
    const Case cases[] = {
        {4, 3, "The data set has 3 fields: at most 3 dimensions can be kept, not 4."},
        {2, 3, "At most 2 vectors can be found in 2 dimensions, not 3."},
    };
    for (const Case& c : cases) {
      F().seNewDim->SetValue(c.dims);
      F().seVecNum->SetValue(c.vectors);
      F().sbCalculate->click();
      QCOMPARE(Status(), QString(c.refusal));
      QVERIFY(!fmProjectionPursuit->Running());
      QCOMPARE(F().Memo->toPlainText(), QString());
    }
  }

  // A run on the mixture: log, loadings, the result in the view list, drawn.
  void aRunBecomesADrawnMapView() {
    TMap& m = MakeProject();
    Open();
    Calculate();
    const QStringList log = Memo();
    QVERIFY2(log.size() == 3 + 3 + 1 + 3, qPrintable(log.join('|')));
    QCOMPARE(log[0], QString("Whitening data..."));
    QCOMPARE(log[1], QString("The data is white..."));
    QCOMPARE(log[2], QString("Calculate..."));
    for (int i = 3; i < 6; ++i) QVERIFY2(QRegularExpression("^B:\\S{1,5} A:\\S{1,5} I:\\d+$").match(log[i]).hasMatch(), qPrintable(log[i]));
    QCOMPARE(log[6], QString("Finished..."));
    QVERIFY(log[7].startsWith("a          "));
    QCOMPARE(log[9].split(' ', Qt::SkipEmptyParts).size(), 4);
    const std::shared_ptr<EFastICA> result = fmProjectionPursuit->Result();
    QCOMPARE(result->Directions.size(), std::size_t(3));

    F().sbAddToList->click();
    QCOMPARE(m.Data->PursuitResults.size(), std::size_t(1));
    QCOMPARE(m.Data->PursuitResults[0].get(), static_cast<EProjectionPursuit*>(result.get()));
    w_->SetObjPanel(7);
    QListWidget* views = w_->Form().lbViewType;
    QCOMPARE(views->count(), 4);
    QCOMPARE(views->item(3)->text(), QString("PP0 Projection Pursuit"));
    views->setCurrentRow(3);
    w_->lbViewTypeClick();
    QCOMPARE(int(m.ViewType), 4);
    QCOMPARE(m.PPIndex, 0);
    QCOMPARE(w_->Form().cbpAxis3->count(), 3);
    const int drawn = RecordsDrawn(m);
    QVERIFY2(drawn > 200, qPrintable(QString::number(drawn)));
  }

  // Two directions: the view has two axes and still draws every record.
  void fewerThanThreeDirectionsDraw() {
    TMap& m = MakeProject();
    Open();
    F().seNewDim->SetValue(2);
    F().seVecNum->SetValue(2);
    Calculate();
    F().sbAddToList->click();
    w_->SetObjPanel(7);
    w_->Form().lbViewType->setCurrentRow(3);
    w_->lbViewTypeClick();
    QCOMPARE(w_->Form().cbpAxis1->count(), 2);
    QCOMPARE(m.Data->PursuitResults[0]->Directions.size(), std::size_t(2));
    const int drawn = RecordsDrawn(m);
    QVERIFY2(drawn > 200, qPrintable(QString::number(drawn)));
    // "Only white" adds one direction per kept dimension and no "B:" line.
    F().sbClearLog->click();
    F().cbOnlyWhite->setChecked(true);
    F().seNewDim->SetValue(1);
    Calculate();
    QVERIFY(!F().Memo->toPlainText().contains("B:"));
    F().sbAddToList->click();
    QCOMPARE(m.Data->PursuitResults.size(), std::size_t(2));
    QCOMPARE(m.Data->PursuitResults[1]->Directions.size(), std::size_t(1));
    w_->SetObjPanel(7);
    w_->Form().lbViewType->setCurrentRow(4);
    w_->lbViewTypeClick();
    QVERIFY(RecordsDrawn(m) > 200);
  }

  // Each item of the method list from the same start vectors: the core's
  // run with that contrast; and "Add to list" before any run appends the
  // object the window shows.
  void eachMethodReachesTheCoreAndAddingBeforeARun() {
    TMap& m = MakeProject();
    Open();
    const std::shared_ptr<EFastICA> shown = fmProjectionPursuit->Result();
    F().sbAddToList->click();
    QCOMPARE(Status(), QString());
    QCOMPARE(m.Data->PursuitResults.size(), std::size_t(1));
    QCOMPARE(m.Data->PursuitResults[0].get(), static_cast<EProjectionPursuit*>(shown.get()));

    F().seNewDim->SetValue(2);
    F().seVecNum->SetValue(2);
    Calculate();
    const TArray2D starts = fmProjectionPursuit->Result()->StartVectors;
    QCOMPARE(starts.size(), std::size_t(2));
    F().cbSameStart->setChecked(true);
    F().seMaxIter->SetValue(2);
    std::vector<TArray2D> made;
    for (int item : {1, 0}) {
      F().cbMethod->setCurrentIndex(item);
      Calculate();
      const std::shared_ptr<EFastICA> got = fmProjectionPursuit->Result();
      QCOMPARE(int(got->ContrastKind), item);
      TPursuitSettings s;
      s.ContrastKind = item;
      s.NewDim = 2;
      s.VecNum = 2;
      s.MaxIterations = 2;
      s.StartVectors = starts;
      EFastICA want;
      RunPursuit(m.Data->Values, s, want, [](const std::string&) {});
      QCOMPARE(got->Vectors.size(), want.Vectors.size());
      for (std::size_t i = 0; i < want.Vectors.size(); ++i)
        for (std::size_t j = 0; j < want.Vectors[i].size(); ++j)
          QVERIFY(std::abs(got->Vectors[i][j] - want.Vectors[i][j]) < 1e-9);
      made.push_back(want.Vectors);
    }
    QVERIFY(made[0] != made[1]);
    // "Only white": the whitening basis of the two dimensions kept.
    F().cbOnlyWhite->setChecked(true);
    Calculate();
    TPursuitSettings s;
    s.NewDim = 2;
    s.VecNum = 2;
    s.OnlyWhite = true;
    EFastICA white;
    RunPursuit(m.Data->Values, s, white, [](const std::string&) {});
    const TArray2D& got = fmProjectionPursuit->Result()->Directions;
    QCOMPARE(got.size(), white.Directions.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      for (std::size_t j = 0; j < got[i].size(); ++j) QVERIFY(std::abs(got[i][j] - white.Directions[i][j]) < 1e-9);
  }

  void theSameStartVectorsRepeatARun() {
    MakeProject();
    Open();
    QVERIFY(!F().cbSameStart->isEnabled());
    Calculate();
    const std::shared_ptr<EFastICA> first = fmProjectionPursuit->Result();
    QVERIFY(F().cbSameStart->isEnabled());
    F().cbSameStart->setChecked(true);
    Calculate();
    const std::shared_ptr<EFastICA> second = fmProjectionPursuit->Result();
    QVERIFY(second != first);
    QCOMPARE(second->StartVectors, first->StartVectors);
    QCOMPARE(second->Vectors, first->Vectors);
    // Start vectors of another dimension are refused.
    F().seNewDim->SetValue(2);
    F().seVecNum->SetValue(2);
    F().sbCalculate->click();
    QCOMPARE(Status(), QString("The start vectors have 3 components, not 2."));
  }

  // Stop ends a long run; the window's object and the list stay as they were.
  void stoppingALongRunKeepsTheEarlierResults() {
    TMap& m = MakeProject(60000);
    Open();
    F().seNewDim->SetValue(1);
    F().seVecNum->SetValue(1);
    Calculate();
    F().sbAddToList->click();
    const std::shared_ptr<EFastICA> earlier = fmProjectionPursuit->Result();
    F().seNewDim->SetValue(3);
    F().seVecNum->SetValue(3);
    F().seSamplesize->SetValue(50);  // sampled steps rarely meet the rule: every vector takes 100 steps
    F().sbCalculate->click();
    QVERIFY(fmProjectionPursuit->Running());
    QTRY_VERIFY(F().Memo->toPlainText().contains("Calculate..."));
    F().sbStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!fmProjectionPursuit->Running(), 20000);
    QCOMPARE(Memo().last(), QString("Stopped..."));
    QCOMPARE(fmProjectionPursuit->Result(), earlier);
    QCOMPARE(m.Data->PursuitResults.size(), std::size_t(1));
    QCOMPARE(m.Data->PursuitResults[0].get(), static_cast<EProjectionPursuit*>(earlier.get()));
    // A command that changes the data set stops a run and waits for its end.
    F().sbCalculate->click();
    QVERIFY(fmProjectionPursuit->Running());
    StopAndWait(m.Data);
    QVERIFY(!fmProjectionPursuit->Running());
    QCOMPARE(Memo().last(), QString("Stopped..."));
    // Closing the program with a run going stops it before the project goes.
    F().sbCalculate->click();
    QVERIFY(fmProjectionPursuit->Running());
    w_.reset();
  }

  // The user's road on the example table: data set, map, the window's run,
  // the result in the view list and the map window drawing it.
  void theExampleTableSeenAlongItsIndependentDirections() {
    testing::ConfirmingPrompt prompt;
    SetComponentPrompt(&prompt);
    testing::ScopedScriptedDialogs dialogs;
    Ui::frmMainWnd& f = w_->Form();
    TETreeView* tree = f.tvObjects;
    w_->resize(1200, 900);
    QVERIFY(testing::IrisMapByHand(*w_, dialogs) != nullptr);
    QTreeWidgetItem* dataNode = testing::FirstDataNode(*w_);
    QVERIFY(dataNode != nullptr);
    QVERIFY2(CurMap != nullptr && CurMap->Grid != nullptr, qPrintable(Status()));
    TMap& map = *CurMap;
    Open();
    QCOMPARE(F().seNewDim->Value(), 4.0);
    Calculate();
    QVERIFY2(Memo().contains("Finished..."), qPrintable(Status()));
    QCOMPARE(Memo().size(), 3 + 3 + 1 + 4);  // three steps, three vectors, "Finished...", four loadings
    F().sbAddToList->click();
    tree->SelectNode(TETreeView::ChildByKind(dataNode, 40000));
    w_->SetObjPanel(7);
    QListWidget* views = f.lbViewType;
    QCOMPARE(views->item(views->count() - 1)->text(), QString("PP0 Projection Pursuit"));
    views->setCurrentRow(views->count() - 1);
    w_->lbViewTypeClick();
    QCOMPARE(int(map.ViewType), 4);
    if (frmMap == nullptr) w_->ShowMapWindow();
    QVERIFY(frmMap != nullptr);
    QTest::qWait(300);
    w_->grab().save("/tmp/tessavo_pursuit_walk.png");
    fmProjectionPursuit->grab().save("/tmp/tessavo_pursuit_window.png");
    SetComponentPrompt(nullptr);
  }

  // "Create dataset" makes the new data set current: the log of the run on
  // the earlier one goes at once, as when the new one is clicked.
  void theLogFollowsADataSetJustCreated() {
    MakeProject();
    Open();
    F().seVecNum->SetValue(1);
    Calculate();
    QVERIFY(F().Memo->toPlainText().contains("Finished..."));
    TScript& s = *CurScript;
    s.CurrentTable = 0;
    for (auto& flag : s.UseFlags[0]) flag = 1;
    w_->Form().miCreateDataset->trigger();
    GetCurrentObjects();
    QCOMPARE(s.DataCount(), 2);
    QCOMPARE(CurDataset, s.DataSets[1].get());
    QCOMPARE(F().Memo->toPlainText(), QString());
    if (!qEnvironmentVariableIsEmpty("TESSAVO_SHOTS"))
      fmProjectionPursuit->grab().save(qEnvironmentVariable("TESSAVO_SHOTS") + "/pursuit-after-create.png");
  }

  // A result is added only to the data set it was found on.
  void aResultStaysWithItsDataSet() {
    TMap& m = MakeProject();
    Open();
    F().seVecNum->SetValue(1);
    Calculate();
    TData& other = CurScript->AddData("E");
    other.Table = m.Data->Table;
    CurScript->CurrentData = 1;
    w_->BuildObjectTree();
    GetCurrentObjects();
    QCOMPARE(CurDataset, &other);
    F().sbAddToList->click();
    QCOMPARE(Status(), QString("The result was found on another data set; make that data set current to add it."));
    QVERIFY(other.PursuitResults.empty());
  }
};

QTEST_MAIN(ProjPursuitTest)
#include "projpursuit_test.moc"
