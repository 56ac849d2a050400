// The first steps of README.md walked through the main window as a new user
// does, with the example table: open the table, create the data set, add and
// initialise a map, fit it, colour it by a field, save the project, reopen it;
// the reopened project is the one that was saved.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "screenshots.h"
#include "controls/echecklistbox.h"
#include "controls/etreeview.h"
#include "core/io/table.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "scripteddialogs.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "confirmingprompt.h"

using namespace tessavo;

namespace {

const QString kIris = QStringLiteral(TESSAVO_TEST_DATA_DIR "/../../examples/iris.tvt");

// What a saved project must give back when it is opened again.
struct TProjectImage {
  QStringList names;          // scripts, tables, data sets, maps in tree order
  std::vector<TArray2S> cells;  // every table's cells
  std::vector<TArray2D> values;  // every data set's values
  std::vector<TArray2D> nodes;   // every map's nodes
  std::vector<int> edges;

  static TProjectImage Of(const TProject& p) {
    TProjectImage im;
    for (const auto& s : p.Scripts) {
      im.names << QString::fromStdString(s->Name);
      for (const auto& t : s->Tables) {
        im.names << QString::fromStdString(t->Name);
        TArray2S rows;
        for (std::size_t r = 0; r < t->Cells.size(); ++r) {
          rows.emplace_back();
          for (std::size_t f = 0; f < t->Cells[r].size(); ++f) {
            // A saved text cell comes back right-aligned in its column.
            std::string cell(t->Cells[r][f]);
            cell.erase(0, cell.find_first_not_of(' ') == std::string::npos ? cell.size() : cell.find_first_not_of(' '));
            rows.back().push_back(cell);
          }
        }
        im.cells.push_back(rows);
      }
      for (const auto& d : s->DataSets) {
        im.names << QString::fromStdString(d->Name);
        im.values.push_back(d->Values);
        for (const auto& m : d->Maps) {
          im.names << QString::fromStdString(m->Name);
          im.nodes.push_back(m->Grid ? m->Grid->Nodes : TArray2D());
          im.edges.push_back(m->Grid ? static_cast<int>(m->Grid->Edges.size()) : -1);
        }
      }
    }
    return im;
  }
};

}  // namespace

class FirstStepsTest : public QObject {
  Q_OBJECT

  testing::ConfirmingPrompt prompt_;

private slots:
  void theRoadFromTableToReopenedProject() {
    const QString home = QDir::currentPath();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    SetComponentPrompt(&prompt_);
    testing::ScopedScriptedDialogs dialogs;
    testing::ScopedScriptedQuestions questions;
    auto w = std::make_unique<TfrmMainWnd>();
    Ui::frmMainWnd& f = w->Form();
    SetCommandErrorHandler([&](const QString& m) { w->statusBar()->showMessage(m); });
    w->show();
    auto status = [&] { return qPrintable(w->statusBar()->currentMessage()); };
    TETreeView* tree = f.tvObjects;

    // 1. Open the table: "Load datatable" in the File opening bar.
    dialogs->Answers = {kIris};
    f.tbbAddTable->trigger();
    QVERIFY2(Project != nullptr, status());
    QVERIFY(f.twObjDisp->isVisible() && f.twObjMeth->isVisible());

    // 2. Create the data set: the table's node, every numeric field ticked
    //    (Select all, Mark), "Create dataset".
    tree->SelectNode(tree->FindByKind(20000));
    QCOMPARE(f.clbFields->Count(), 5);
    QVERIFY(!f.clbFields->ItemEnabled(4));  // the species is text
    w->pmField()->findChild<QAction*>("miSelect")->trigger();
    w->pmField()->findChild<QAction*>("miCheck")->trigger();
    QVERIFY(f.sbAcceptData->isVisible());
    f.sbAcceptData->click();
    GetCurrentObjects();
    QVERIFY2(CurDataset != nullptr, status());
    QCOMPARE(CurDataset->RecordCount, 150);
    QCOMPARE(CurDataset->Dimension, 4);

    // 3. Add a map: the data set's node, "Add map".
    QTreeWidgetItem* dataNode = TETreeView::ChildByKind(tree->FindByKind(10000)->child(1), 30000);
    QVERIFY(dataNode != nullptr);
    tree->SelectNode(dataNode);
    QVERIFY(f.sbmAddMap->isVisible());
    f.sbmAddMap->click();
    GetCurrentObjects();
    QVERIFY2(CurMap != nullptr, status());
    testing::SaveScreenShot("first-map");

    // 4. Initialise it: the map's node, "Initialize map" (principal
    //    components, the grid size shown), Calculate in the prompt.
    tree->SelectNode(TETreeView::ChildByKind(dataNode, 40000));
    QVERIFY(f.sbmInit->isVisible());
    f.sbmInit->click();
    GetCurrentObjects();
    TMap& map = *CurMap;
    QVERIFY2(map.Grid != nullptr, status());
    QVERIFY(map.Grid->NodeCount() > 0);

    // 5. Fit it: "Adjust map", until it stops by itself.
    QVERIFY(f.sbnStart->isEnabled());
    f.sbnStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(map) && map.Stop != 0, 120000);
    QTRY_VERIFY(f.sbnStart->isEnabled());
    QVERIFY2(map.Iteration > 1, status());

    // 6. Colour it by a field: the map's "Colorings" node, the field under
    //    "Fields" in the colouring tree, and the "Colorings" box ticked.
    QTreeWidgetItem* colourings = tree->FindByKind(50002);
    QVERIFY(colourings != nullptr);
    tree->SelectNode(colourings);
    QTreeWidgetItem* petal = f.tvLayers->FindByKind(1001 + 2);
    QVERIFY(petal != nullptr);
    QCOMPARE(petal->text(0), QString("PetalLength"));
    f.tvLayers->SelectNode(petal);
    QCOMPARE(map.ColoringMode, 1001 + 2);
    QVERIFY(!f.cbColoring->isChecked());
    f.cbColoring->click();
    QVERIFY(map.Layers[2]->Visible != 0);
    QVERIFY(!map.Layers[2]->Polygons->Vertices.empty());
    testing::SaveScreenShot("coloured-fitted-map");

    // 7. Save the project: "Save project", a file name in the dialog.
    const TProjectImage saved = TProjectImage::Of(*Project);
    dialogs->Answers = {dir.path() + "/first"};
    f.tbbSave->trigger();
    QVERIFY2(QFile::exists(dir.path() + "/first.tvp"), status());
    QCOMPARE(Project->Name, std::string("first"));

    // 8. Reopen it: Project "Close" (it was saved: No), then "Open project".
    questions->Answers = {TAnswer::No, TAnswer::No};
    f.miClose->trigger();
    QVERIFY(Project == nullptr);
    dialogs->Answers = {dir.path() + "/first.tvp"};
    f.tbbOpen->trigger();
    QVERIFY2(Project != nullptr, status());
    QCOMPARE(questions->Asked.size(), 1);  // nothing to save before opening

    const TProjectImage back = TProjectImage::Of(*Project);
    QCOMPARE(back.names, saved.names);
    QCOMPARE(back.cells.size(), saved.cells.size());
    for (std::size_t t = 0; t < saved.cells.size(); ++t) QVERIFY(back.cells[t] == saved.cells[t]);
    QVERIFY(back.values == saved.values);
    QCOMPARE(back.edges, saved.edges);
    QCOMPARE(back.nodes.size(), saved.nodes.size());
    for (std::size_t m = 0; m < saved.nodes.size(); ++m) {
      QCOMPARE(back.nodes[m].size(), saved.nodes[m].size());
      for (std::size_t n = 0; n < saved.nodes[m].size(); ++n)
        for (std::size_t c = 0; c < saved.nodes[m][n].size(); ++c)
          QVERIFY(std::fabs(back.nodes[m][n][c] - saved.nodes[m][n][c]) <= 1e-10);
    }
    // The tree and the map window show it.
    QVERIFY(tree->FindByKind(40000) != nullptr);
    GetCurrentObjects();
    QVERIFY(CurMap != nullptr && CurMap->Grid != nullptr);
    QVERIFY(CurMap->OnHoverHandler && CurMap->VisMap->OnSelect);

    w.reset();
    SetComponentPrompt(nullptr);
    QDir::setCurrent(home);
  }
};

QTEST_MAIN(FirstStepsTest)
#include "firststeps_test.moc"
