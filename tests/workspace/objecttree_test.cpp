// The object tree of the main window: node kinds and captions after adding,
// deleting, renaming and selecting, and the lists that follow it.
#include <QApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "controls/echecklistbox.h"
#include "controls/etreeview.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "tools/fmAnnot.h"
#include "tools/fmDataStat.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "scripteddialogs.h"

using namespace tessavo;
using tessavo::testing::ScopedScriptedQuestions;

namespace {

// Makes a table with only its Name set, with no fields or rows; the tree tests need nothing more
// than a named table to give a script its table nodes.
std::unique_ptr<TEDataSet> Table(const std::string& name) {
  auto t = std::make_unique<TEDataSet>();
  t->Name = name;
  return t;
}

// "caption:kind" of every node in tree order, children indented by ".".
QStringList Dump(TETreeView* tv) {
  QStringList out;
  for (int i = 0; i < tv->NodeCount(); ++i) {
    QTreeWidgetItem* n = tv->NodeAt(i);
    QString indent;
    // The depth comes from walking up the parents, one dot per level, so a top-level script node
    // gets none and a table under "Tables" gets two.
    for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) indent += ".";
    // The kind is printed as a number. For example, t2, the second table of script A, comes out as
    // "..t2.tvt:20001".
    out << QString("%1%2:%3").arg(indent, n->text(0)).arg(TfrmMainWnd::Kind(n));
  }
  return out;
}

}  // namespace

// Each test gets a new main window from init and loses it in cleanup. The model and context
// globals (Project, CurMap and the rest) are shared across tests, so each test relies on the
// previous cleanup having cleared them.
class ObjectTreeTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Owns the main window; resetting it is what clears Project and the context, as the closing test
  // checks.
  std::unique_ptr<TfrmMainWnd> w_;
  // The object tree of the current window, looked up again for each new window in init.
  TETreeView* tv_ = nullptr;

  // Looks up a child of the main window by object name; findChild gives nullptr when no child of
  // that name and type exists.
  template <class T>
  T* Find(const char* name) {
    return w_->findChild<T*>(QString::fromLatin1(name));
  }

  // A project with scripts A and B; A has tables t1, t2 and data set D1 on t2.
  void MakeProject() {
    // Add(0) makes the project itself. Each later Add follows a change to the model with the
    // number of the kind just added (1 script, 3 table, 2 data set), and that puts the object's
    // node into the tree.
    w_->Add(0);
    Project->AddScript("A");
    w_->Add(1);
    TScript& a = *Project->Scripts[0];
    a.AddTable(Table("t1.tvt"));
    w_->Add(3);
    a.AddTable(Table("t2.tvt"));
    w_->Add(3);
    // D1 is added after t2, and the deletion test relies on t2 being the table that carries it.
    a.AddData("D1");
    w_->Add(2);
    Project->AddScript("B");
    w_->Add(1);
    // Script B's only table also gets kind 20000, because table kinds count within each script.
    Project->Scripts[1]->AddTable(Table("b.tvt"));
    w_->Add(3);
  }

  // Maps of data set D1: M1 with the four standard layers, M2 with two.
  void AddMaps() {
    // B is the current script after MakeProject (clbProject shows index 1), so script A is made
    // current before the maps of its data set are added.
    Project->CurrentScript = 0;
    TData& d = *Project->Scripts[0]->DataSets[0];
    TMap& m1 = d.AddMap("M1");
    w_->Add(4);
    // Net gets no node of its own: after Add(5), M1 shows Datasets, Colorings and Objects, and M2
    // shows only Datasets.
    for (const char* n : {"Datasets", "Net", "Colorings", "Objects"}) m1.AddLayer(n);
    w_->Add(5);
    TMap& m2 = d.AddMap("M2");
    w_->Add(4);
    m2.AddLayer("Datasets");
    m2.AddLayer("Net");
    w_->Add(5);
  }

private slots:
  void init() {
    // Any file a command writes lands in the temporary directory; the closing test compares its
    // file list.
    QDir::setCurrent(dir_.path());
    w_ = std::make_unique<TfrmMainWnd>();
    w_->show();
    tv_ = Find<TETreeView>("tvObjects");
  }
  // Destroying the window here is what sets Project back to nullptr for the next test.
  void cleanup() { w_.reset(); }

  void newProjectShowsScriptsPanelAndToolWindows() {
    // Holds only if the previous test's cleanup cleared the project.
    QVERIFY(Project == nullptr);
    w_->Add(0);
    QVERIFY(Project != nullptr);
    QCOMPARE(ShownPanelTag, 1);
    QCOMPARE(Find<QStackedWidget>("pObjMeth")->currentWidget()->objectName(), QString("sbScripts"));
    QVERIFY(Find<QDockWidget>("twObjDisp")->isVisible());
    QVERIFY(Find<QDockWidget>("twObjMeth")->isVisible());
    QVERIFY(Find<QMenu>("mScript")->menuAction()->isVisible());
    QVERIFY(!Find<QMenu>("mData")->menuAction()->isVisible());
  }

  // Script nodes are 10000 + index and table nodes 20000 + index within the script. The folders
  // "Tables" and "Data" are 1 and 2, and data sets are 30000 + index. For example, B is script 1,
  // so 10001.
  void addGivesKindsAndCaptions() {
    MakeProject();
    QCOMPARE(Dump(tv_), (QStringList{"A:10000", ".Tables:1", "..t1.tvt:20000", "..t2.tvt:20001",
                                     ".Data:2", "..D1:30000", "B:10001", ".Tables:1",
                                     "..b.tvt:20000", ".Data:2"}));
    for (int i = 0; i < tv_->NodeCount(); ++i)  // nodes made by Add carry the kind twice
      QCOMPARE(TETreeView::StateIndex(tv_->NodeAt(i)), TfrmMainWnd::Kind(tv_->NodeAt(i)));
    // Add leaves the first script and its Tables folder expanded.
    QVERIFY(tv_->NodeAt(0)->isExpanded() && tv_->NodeAt(1)->isExpanded());
    auto* scripts = Find<TECheckListBox>("clbProject");
    QCOMPARE(scripts->Count(), 2);
    QCOMPARE(scripts->ItemText(1), QString("B"));
    // The script added last, B, is the one selected in the list.
    QCOMPARE(scripts->ItemIndex(), 1);
    QCOMPARE(Find<TECheckListBox>("clbData")->ItemText(0), QString("D1"));
  }

  // BuildObjectTree rebuilds the tree from the model with its own captions: "Script A" for "A" and
  // "Datasets" for "Data". The kinds stay the same.
  void buildUsesItsOwnCaptions() {
    MakeProject();
    w_->BuildObjectTree();
    QCOMPARE(Dump(tv_), (QStringList{"Script A:10000", ".Tables:1", "..t1.tvt:20000",
                                     "..t2.tvt:20001", ".Datasets:2", "..D1:30000",
                                     "Script B:10001", ".Tables:1", "..b.tvt:20000",
                                     ".Datasets:2"}));
    QCOMPARE(TETreeView::StateIndex(tv_->NodeAt(6)), 10001);
    // After a rebuild, folder nodes carry state index 0, although Add gave them their kind; script
    // nodes keep their kind.
    QCOMPARE(TETreeView::StateIndex(tv_->NodeAt(1)), 0);
    // A rebuild leaves no node selected.
    QVERIFY(tv_->Selected() == nullptr);
  }

  void deletingFirstScriptRenumbersOnlyLaterScripts() {
    MakeProject();
    tv_->SelectNode(tv_->FindByKind(10001));  // the second script selected
    QCOMPARE(Project->CurrentScript, 1);
    // Although B is current, Del(1, 0) takes away A. B is left, and its node is renumbered to
    // 10000.
    w_->Del(1, 0);
    QCOMPARE(Project->ScriptCount(), 1);
    QCOMPARE(Project->Scripts[0]->Name, std::string("B"));
    QCOMPARE(Dump(tv_), (QStringList{"B:10000", ".Tables:1", "..b.tvt:20000", ".Data:2"}));
    QCOMPARE(Find<TECheckListBox>("clbProject")->Count(), 1);
    QCOMPARE(Find<TECheckListBox>("clbProject")->ItemIndex(), 0);
  }

  void deletingTableRenumbersSiblingsAndKeepsBusyTable() {
    MakeProject();
    GetCurrentObjects();
    tv_->SelectNode(tv_->FindByKind(10000));
    TScript& a = *Project->Scripts[0];
    // t2 carries data set D1: it cannot go, and nothing changes.
    a.CurrentTable = 1;
    // The status bar is cleared and pending events are run first, so the message checked below can
    // only come from this delete.
    w_->statusBar()->clearMessage();
    QTest::qWait(0);
    // Going through RunCommand, the refused delete reports itself in the status bar instead of
    // going on; the tree keeps all 10 nodes.
    RunCommandForTest([&] { w_->Del(3, 0); });
    QVERIFY(!w_->statusBar()->currentMessage().isEmpty());
    QCOMPARE(a.TableCount(), 2);
    QCOMPARE(tv_->NodeCount(), 10);
    // t1 can go; t2 becomes table 0.
    a.CurrentTable = 0;
    // Called directly this time; t1 carries nothing, so it goes, and t2 is renumbered from 20001
    // to 20000.
    w_->Del(3, 0);
    QCOMPARE(a.TableCount(), 1);
    QCOMPARE(Dump(tv_).mid(0, 4), (QStringList{"A:10000", ".Tables:1", "..t2.tvt:20000", ".Data:2"}));
  }

  void deletingDataSetTakesItsNode() {
    MakeProject();
    Project->CurrentScript = 0;
    // Deletes the data set of script A. The "Data" folder stays, now empty, and the data set list
    // is cleared too.
    w_->Del(2, 0);
    QCOMPARE(Project->Scripts[0]->DataCount(), 0);
    QCOMPARE(Dump(tv_).mid(0, 5), (QStringList{"A:10000", ".Tables:1", "..t1.tvt:20000",
                                               "..t2.tvt:20001", ".Data:2"}));
    QCOMPARE(Find<TECheckListBox>("clbData")->Count(), 0);
  }

  void renamingRenamesObjectsButNotFolders() {
    MakeProject();
    // kind is the node that is renamed, typed is the text the user enters, and caption is the text
    // the node ends up with.
    struct Case {
      int kind;
      QString typed;
      QString caption;
    };
    for (const Case& c : {Case{20001, "sales.tvt", "sales.tvt"}, Case{10000, "First", "First"},
                          Case{30000, "Norm", "Norm"}, Case{1, "Other", "Tables"},
                          Case{2, "Other", "Datasets"}}) {
      QTreeWidgetItem* n = tv_->FindByKind(c.kind);
      QString s = c.typed;
      // tvObjectsEdited takes the text by reference and rewrites it to the caption that is kept.
      // Objects keep what was typed, while folders go back to fixed captions, "Tables" and
      // "Datasets".
      w_->tvObjectsEdited(n, s);
      QCOMPARE(s, c.caption);
    }
    // The renames reach the model, not just the tree.
    const TScript& a = *Project->Scripts[0];
    QCOMPARE(a.Name, std::string("First"));
    QCOMPARE(a.Tables[1]->Name, std::string("sales.tvt"));
    QCOMPARE(a.DataSets[0]->Name, std::string("Norm"));
  }

  void selectingNodesWritesCurrentIndices() {
    MakeProject();
    // Selecting D1 makes script 0 and data set 0 current, shows panel 5 and arms the list click.
    tv_->SelectNode(tv_->FindByKind(30000));
    QCOMPARE(Project->CurrentScript, 0);
    QCOMPARE(Project->Scripts[0]->CurrentData, 0);
    QCOMPARE(ShownPanelTag, 5);
    QCOMPARE(int(TDMClickArmed), 1);
    GetCurrentObjects();
    // With no map current, the Map menu is still shown for the data set.
    QCOMPARE(CurMap, nullptr);  // a data set without maps
    QVERIFY(Find<QMenu>("mMap")->menuAction()->isVisible());

    // FindByKind(1) finds the Tables folder of script A, the first one in tree order, and t1 is
    // found under it.
    QTreeWidgetItem* t1 = TETreeView::ChildByKind(tv_->FindByKind(1), 20000);
    tv_->SelectNode(t1);
    QCOMPARE(Project->Scripts[0]->CurrentTable, 0);
    QCOMPARE(ShownPanelTag, 3);

    // Tree order puts B at index 6, after A's six nodes.
    tv_->SelectNode(tv_->NodeAt(6));  // script B
    QCOMPARE(Project->CurrentScript, 1);
    QCOMPARE(ShownPanelTag, 1);
    QCOMPARE(Find<TECheckListBox>("clbProject")->ItemIndex(), 1);
  }

  void listClickSelectsTheNode() {
    MakeProject();
    auto* scripts = Find<TECheckListBox>("clbProject");
    scripts->SetItemIndex(0);
    KeepObjPanel = 1;
    // A click in list 1, the scripts list, at index 0 selects the first script's node.
    w_->TDMClick(1, 0);
    QCOMPARE(tv_->Selected(), tv_->NodeAt(0));
    QCOMPARE(Project->CurrentScript, 0);
    // A disarmed click only re-arms.
    TDMClickArmed = 0;
    w_->TDMClick(1, 1);
    QCOMPARE(tv_->Selected(), tv_->NodeAt(0));
    QCOMPARE(int(TDMClickArmed), 1);
    // No such node: nothing happens.
    w_->TDMClick(4, 0);
    QCOMPARE(tv_->Selected(), tv_->NodeAt(0));
  }

  void closingProjectClearsEverything() {
    MakeProject();
    // Del(0, 0) closes the project and takes the tree, the two docks and the Script menu with it.
    w_->Del(0, 0);
    QVERIFY(Project == nullptr);
    QCOMPARE(tv_->NodeCount(), 0);
    QVERIFY(!Find<QDockWidget>("twObjDisp")->isVisible());
    QVERIFY(!Find<QDockWidget>("twObjMeth")->isVisible());
    QVERIFY(!Find<QMenu>("mScript")->menuAction()->isVisible());
    // The context is refilled from the now empty model, so CurScript comes back null.
    GetCurrentObjects();
    QVERIFY(CurScript == nullptr);
  }

  void mapsAndLayersGetTheirKinds() {
    MakeProject();
    AddMaps();
    const QStringList mapPart{"..D1:30000",        "...M1:40000", "....Datasets:50000",
                              "....Colorings:50002", "....Objects:60000", "...M2:40001",
                              "....Datasets:50000"};
    // Index 5 is D1, after A, Tables, t1, t2 and Data. In Add's captions, layer 3 is "Objects",
    // while the rebuild below calls it "Selections".
    QCOMPARE(Dump(tv_).mid(5, 7), mapPart);
    w_->BuildObjectTree();
    QCOMPARE(Dump(tv_).mid(5, 7),
             (QStringList{"..D1:30000", "...M1:40000", "....Datasets:50000", "....Colorings:50002",
                          "....Selections:60000", "...M2:40001", "....Datasets:50000"}));
    // Further layers get 60000 + (i - 3) when added.
    TMap& m1 = *Project->Scripts[0]->DataSets[0]->Maps[0];
    // The extra layer goes into the model only. Del(5, 0) followed by Add(5) on the current map M1
    // redoes its layer nodes, so Extra, layer 4, gets 60000 + (4 - 3) = 60001.
    m1.AddLayer("Extra");
    Project->Scripts[0]->DataSets[0]->CurrentMap = 0;
    w_->Del(5, 0);
    w_->Add(5);
    QCOMPARE(Dump(tv_).mid(6, 5), (QStringList{"...M1:40000", "....Datasets:50000", "....Colorings:50002",
                                               "....Objects:60000", "....Extra:60001"}));
  }

  void selectingMapAndLayerNodes() {
    MakeProject();
    AddMaps();
    TData& d = *Project->Scripts[0]->DataSets[0];
    QTreeWidgetItem* dn = tv_->FindByKind(30000);
    QTreeWidgetItem* m2 = TETreeView::ChildByKind(dn, 40001);
    tv_->SelectNode(dn);  // the maps panel lists M1 and M2
    QCOMPARE(Find<TECheckListBox>("clbMaps")->Count(), 2);
    tv_->SelectNode(m2);
    // Selecting a map node makes that map current and shows the maps panel, tag 6, with that map
    // picked in the list.
    QCOMPARE(d.CurrentMap, 1);
    QCOMPARE(ShownPanelTag, 6);
    QCOMPARE(Find<TECheckListBox>("clbMaps")->ItemIndex(), 1);
    GetCurrentObjects();
    QCOMPARE(CurMap, d.Maps[1].get());
    QCOMPARE(CurVisMap, d.Maps[1]->VisMap.get());

    QTreeWidgetItem* m1 = TETreeView::ChildByKind(dn, 40000);
    struct Case {
      int kind;
      int panel;
      int layer;
    };
    // kind is the layer node to select in M1, panel is the tag expected and layer is the
    // CurrentLayer expected, where -1 means not checked. Any layer node of M1 also makes M1 the
    // current map.
    for (Case c : {Case{50000, 7, 0}, Case{50002, 8, 2}, Case{60000, 9, -1}}) {
      tv_->SelectNode(TETreeView::ChildByKind(m1, c.kind));
      QCOMPARE(d.CurrentMap, 0);
      QCOMPARE(ShownPanelTag, c.panel);
      if (c.layer >= 0) QCOMPARE(d.Maps[0]->CurrentLayer, c.layer);
      QCOMPARE(int(TDMClickArmed), 1);
    }
    QCOMPARE(Find<QGroupBox>("gbGrid")->title(), QString("     Datapoints "));
    GetCurrentObjects();
    // The last node selected was the Objects node, which leaves CurrentLayer as the Colorings node
    // set it, at 2.
    QCOMPARE(CurLayer, d.Maps[0]->Layers[2].get());

    // The Map menu follows the current map and its grid.
    GetCurrentObjects();
    w_->UpdateMenus();
    // Without a grid, the map can only be initialised; setting a grid below brings up the commands
    // for adjusting, deleting and its properties.
    QVERIFY(Find<QAction>("miMapInitialize")->isVisible());
    QVERIFY(!Find<QAction>("miMapAdjust")->isVisible());
    d.Maps[0]->Grid = std::make_unique<TRectangularGrid>();
    w_->UpdateMenus();
    for (const char* item : {"miMapAdjust", "N50", "miMapDelete", "miMapProperties", "miMapInterrupt"})
      QVERIFY2(Find<QAction>(item)->isVisible(), item);

    // The map list selects the map node.
    w_->TDMClick(4, 1);
    QCOMPARE(tv_->Selected(), m2);
  }

  void renamingMapsAndLayers() {
    MakeProject();
    AddMaps();
    QTreeWidgetItem* m1 = TETreeView::ChildByKind(tv_->FindByKind(30000), 40000);
    QString s = "Fitted";
    // A map node's typed name goes into the model.
    w_->tvObjectsEdited(m1, s);
    QCOMPARE(Project->Scripts[0]->DataSets[0]->Maps[0]->Name, std::string("Fitted"));
    for (auto [kind, caption] : {std::pair{50000, "Data"}, std::pair{50002, "Colorings"},
                                 std::pair{60000, "Objects"}}) {
      QString t = "typed";
      // A layer node never keeps the typed text; it gets back a fixed caption for its kind, such
      // as "Data" for 50000, where the node had shown "Datasets".
      w_->tvObjectsEdited(TETreeView::ChildByKind(m1, kind), t);
      QCOMPARE(t, QString(caption));
    }
  }

  void deletingMapRenumbersLaterMaps() {
    MakeProject();
    AddMaps();
    TData& d = *Project->Scripts[0]->DataSets[0];
    d.CurrentMap = 0;
    GetCurrentObjects();
    QCOMPARE(CurMap, d.Maps[0].get());
    // Deletes the current map M1; M2 moves to index 0 and its node to 40000.
    w_->Del(4, 0);
    // The context names the map that is left, not the freed one.
    QCOMPARE(CurMap, d.Maps[0].get());
    QCOMPARE(CurVisMap, d.Maps[0]->VisMap.get());
    QCOMPARE(CurLayer, d.Maps[0]->CurrentLayerObject());
    QCOMPARE(d.MapCount(), 1);
    QCOMPARE(d.Maps[0]->Name, std::string("M2"));
    QCOMPARE(Dump(tv_).mid(5, 3), (QStringList{"..D1:30000", "...M2:40000", "....Datasets:50000"}));
  }

  void closingWithProjectAndWindowsOpenAsksAndNoSavesNothing() {
    MakeProject();
    AddMaps();
    CreateAppForms(w_.get());
    fmDataStat->show();
    fmAnnot->show();
    // The file list is taken before anything is asked, to show at the end that no answer wrote a
    // project file.
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
    ScopedScriptedQuestions questions;
    // The answers are used in order: Cancel for the close box, Cancel for Exit, and then No for
    // the last close.
    questions->Answers = {TAnswer::Cancel, TAnswer::Cancel, TAnswer::No};
    // Cancel keeps the program and its project, whether the close box or
    // Exit asked.
    QVERIFY(!w_->close());
    QVERIFY(w_->isVisible());
    w_->findChild<QAction*>("N25")->trigger();
    QVERIFY(w_->isVisible());
    QVERIFY(Project != nullptr && CurMap != nullptr);
    QCOMPARE(questions->Asked, QStringList({"Save changes in the project?", "Save changes in the project?"}));
    // Answering No closes the window without saving, after a third question.
    QVERIFY(w_->close());
    QCOMPARE(questions->Asked.size(), 3);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // Destroying the window clears the project, every context pointer and the tool windows made by
    // CreateAppForms.
    w_.reset();
    QVERIFY(Project == nullptr);
    QVERIFY(CurScript == nullptr && CurDataset == nullptr && CurMap == nullptr && CurVisMap == nullptr);
    QVERIFY(fmDataStat == nullptr && fmAnnot == nullptr);
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
  }

private:
  // Passes the callable straight to tessavo::RunCommand.
  template <class F>
  void RunCommandForTest(F&& f) {
    tessavo::RunCommand(std::forward<F>(f));
  }
};

int main(int argc, char** argv) {
  // Called before the QApplication is made.
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  ObjectTreeTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "objecttree_test.moc"
