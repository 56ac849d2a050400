// The project and file commands driven through the main window's actions and
// buttons with scripted dialogs and questions: the dialogs' filters and
// default extensions, the names new objects get, the save question of new,
// open and close, loads that fail taking back all they added, loading a map
// beside the maps that exist, saving a data set and a map with their own
// table, deleting a table in use, and the objects and colour-and-size sets.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <fstream>

#include "../core/elasticfixture.h"
#include "../core/plantedjournal.h"
#include "controls/echecklistbox.h"
#include "controls/etreeview.h"
#include "core/io/savecommit.h"
#include "core/io/table.h"
#include "core/io/textio.h"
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

std::string S(const QString& s) { return s.toStdString(); }

void WriteText(const QString& path, const char* text) {
  std::ofstream(path.toStdString(), std::ios::binary) << text;
}

}  // namespace

class ProjectCommandsTest : public QObject {
  Q_OBJECT

  testing::ConfirmingPrompt prompt_;
  // Reset first in cleanup, so the window and anything it still runs are gone before the scripted
  // dialogs and questions it may call on are removed.
  std::unique_ptr<TfrmMainWnd> w_;
  // While this lives, file dialogs take their answers from Answers in order and record each dialog
  // shown in Seen, with the kind, filter, default extension, filter index and file name that the
  // tests read back.
  std::unique_ptr<testing::ScopedScriptedDialogs> dialogs_;
  // Questions are answered from Answers in order, and the text of each is recorded in Asked, so a
  // test can check both what was asked and how many times.
  std::unique_ptr<testing::ScopedScriptedQuestions> questions_;
  // Every file a test writes or saves goes here through In. init also makes it the current
  // directory, so a save given a relative name lands here too.
  std::unique_ptr<QTemporaryDir> dir_;
  // The directory current before the test, restored in cleanup before the temporary folder is
  // deleted.
  QString home_;

  // Valid only while w_ exists, that is between init and cleanup.
  Ui::frmMainWnd& F() { return w_->Form(); }
  // init routes command errors to the status bar, so a failed command is checked through the
  // message it leaves there.
  QString Status() { return w_->statusBar()->currentMessage(); }
  // Gives the absolute path of a file in the test folder. For example, In("p") is "<folder>/p",
  // which "Save as" completes to p.tvp.
  QString In(const QString& name) { return dir_->path() + "/" + name; }

  // Runs a command with the dialog answers given (an empty answer cancels).
  void Run(QAction* a, const QStringList& answers = {}) {
    (*dialogs_)->Answers = answers;
    // Answers are set before trigger because the command shows its dialogs inside the trigger
    // call, taking the answers in the order they are listed.
    a->trigger();
  }
  // The same as Run, for buttons whose click opens file dialogs.
  void Click(QAbstractButton* b, const QStringList& answers = {}) {
    (*dialogs_)->Answers = answers;
    b->click();
  }

  // A copy of a file of the folder with one text replaced.
  void CopyReplacing(const QString& from, const QString& to, const QByteArray& before, const QByteArray& after) {
    QFile in(In(from));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    // The text must hold the part to be replaced; otherwise a change in the saved format would
    // give an unchanged copy, and the failure the test expects would never happen.
    QVERIFY(text.contains(before));
    QFile out(In(to));
    QVERIFY(out.open(QIODevice::WriteOnly));
    // QByteArray::replace changes every occurrence, not only the first.
    out.write(text.replace(before, after));
  }

  // Every node of the object tree: depth, caption and kind.
  QStringList Tree() {
    // The list is built in pre-order. An empty list means no script is shown, which tests use to
    // check that no project or script is left.
    QStringList out;
    // std::function lets the lambda call itself for each child, going down one depth per level.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
      // An entry looks like "2|iris.tvt|20000": the table node under Tables under the script.
      out << QString("%1|%2|%3").arg(depth).arg(n->text(0)).arg(TfrmMainWnd::Kind(n));
      for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < F().tvObjects->topLevelItemCount(); ++i) walk(F().tvObjects->topLevelItem(i), 0);
    return out;
  }
  QStringList Items(QListWidget* list) {
    // The rows' texts in display order.
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }

  // The example table loaded, its four measurements ticked and a data set
  // created from it; then a map added.
  void LoadIris() { Run(F().tbbAddTable, {kIris}); }
  // Each call adds one data set to the current script, as the two calls in
  // newObjectsAreNamedByTheirCounts show.
  void TickAllAndCreate() {
    // This refreshes the current objects first, so CurScript and its CurrentTable match what the
    // window shows.
    GetCurrentObjects();
    // Table nodes carry 20000 plus the table's index, as the tree of a first table (20000) shows.
    // This selects the current table's node so the field menu acts on its fields.
    F().tvObjects->SelectNode(F().tvObjects->FindByKind(20000 + CurScript->CurrentTable));
    w_->pmField()->findChild<QAction*>("miSelect")->trigger();
    w_->pmField()->findChild<QAction*>("miCheck")->trigger();
    // With all fields ticked, accepting creates the data set from the four measurements.
    F().sbAcceptData->click();
  }
  void AddMapAndInit() {
    // The map is added to the current data set; GetCurrentObjects then makes it CurMap.
    F().sbmAddMap->click();
    GetCurrentObjects();
    QVERIFY(CurMap != nullptr);
    F().rbmMainComp->setChecked(true);
    F().sbmInit->click();
    // Init reports failure only through the status bar, so that text is printed if no grid was
    // built.
    QVERIFY2(CurMap->Grid != nullptr, qPrintable(Status()));
  }

  // The example's map fitted by a run that does not end on its own.
  void StartEndlessFit() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    GetCurrentObjects();
    TMap& m = *CurMap;
    // With a target error of zero and an iteration limit this large, the worker keeps running for
    // the whole test.
    m.Eps = 0;
    m.MaxNumIter = 100000000;
    F().sbnStart->click();
    // The test waits up to 10 s for the worker to report the fit, so the command that follows
    // meets a running fit.
    QTRY_VERIFY_WITH_TIMEOUT(IsBeingFitted(m), 10000);
  }

private slots:
  // The order matters. The temporary folder becomes current, and the prompt and the scripted
  // dialogs and questions are installed, all before the window is built. That way nothing it shows
  // reaches a real dialog.
  void init() {
    home_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QDir::setCurrent(dir_->path());
    SetComponentPrompt(&prompt_);
    dialogs_ = std::make_unique<testing::ScopedScriptedDialogs>();
    questions_ = std::make_unique<testing::ScopedScriptedQuestions>();
    w_ = std::make_unique<TfrmMainWnd>();
    // Command errors go to the window's status bar, where Status reads them.
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->show();
  }
  // This tears down in the reverse order of init. The window goes first, waiting for any running
  // fit, while the scripts still answer its dialogs. The current directory is restored before the
  // folder it points into is deleted.
  void cleanup() {
    w_.reset();
    questions_.reset();
    dialogs_.reset();
    SetComponentPrompt(nullptr);
    QDir::setCurrent(home_);
    dir_.reset();
  }

  // ---- dialogs ----

  void dialogsTakeTheFiltersOfTheirKind_data() {
    // The columns are the kind number, the expected open filter, the save dialog's default
    // extension and the expected save filter.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("save");
    // A filter is a chain of "|"-separated pairs of a description and a pattern.
    QTest::newRow("project") << 0 << "Tessavo Project (*.tvp)|*.tvp" << ".tvp" << "Tessavo Project(*.tvp)|*.tvp";
    QTest::newRow("script") << 1 << "Tessavo Script (*.tvs)|*.tvs" << ".tvs" << "Tessavo Script(*.tvs)|*.tvs";
    QTest::newRow("data set") << 2 << "Tessavo Data (*.tvd)|*.tvd" << ".tvd" << "Tessavo Data (*.tvd)|*.tvd";
    QTest::newRow("table") << 3
                           << "Data Files(*.dat)|*.dat|Structured Data Files(*.tvt)|*.tvt|Paradox table (*.db);"
                              "DBase table (*.dbf)|*.db;*.dbf|All Files|*.*"
                           << ".tvt"
                           << "Tessavo Table Files(*.tvt)|*.tvt|Paradox table (*.db);|*.db;|DBase table (*.dbf)|"
                              "*.dbf|Data Files(*.dat)|*.dat";
    QTest::newRow("map") << 4 << "Tessavo Map (*.tvm)|*.tvm" << ".tvm" << "Tessavo Map (*.tvm)|*.tvm";
    // Kind 132 behaves as kind 4: the dialogs look only at the low seven bits, as the FilterIndex
    // check below also masks with 0x7F.
    QTest::newRow("high bit ignored") << 128 + 4 << "Tessavo Map (*.tvm)|*.tvm" << ".tvm" << "Tessavo Map (*.tvm)|*.tvm";
  }
  void dialogsTakeTheFiltersOfTheirKind() {
    QFETCH(int, kind);
    QFETCH(QString, open);
    QFETCH(QString, ext);
    QFETCH(QString, save);
    // With no answers scripted, both dialogs are cancelled and return false, but each is still
    // recorded in Seen.
    QVERIFY(!w_->OpenDialog(kind));
    QVERIFY(!w_->SaveDialog(kind));
    QCOMPARE((*dialogs_)->Seen.size(), std::size_t{2});
    const auto& o = (*dialogs_)->Seen[0];
    const auto& s = (*dialogs_)->Seen[1];
    QCOMPARE(o.Kind, TFileDialogKind::Open);
    QCOMPARE(o.Filter, open);
    // Only the save dialog gets a default extension.
    QCOMPARE(o.DefaultExt, QString());
    // The program's own table files are offered first.
    QCOMPARE(o.FilterIndex, (kind & 0x7F) == 3 ? 2 : 1);
    QCOMPARE(s.Kind, TFileDialogKind::Save);
    QCOMPARE(s.Filter, save);
    QCOMPARE(s.DefaultExt, ext);
  }

  // Kind 133 masks to 5, so all four kinds fall outside 0 to 4. No dialog is shown and both calls
  // return false.
  void kindsAboveFourShowNoDialog() {
    for (int kind : {5, 6, 127, 128 + 5}) {
      QVERIFY(!w_->OpenDialog(kind));
      QVERIFY(!w_->SaveDialog(kind));
    }
    QVERIFY((*dialogs_)->Seen.empty());
  }

  // ---- names ----

  void newObjectsAreNamedByTheirCounts() {
    // No project is open, so New asks no question and simply creates one.
    F().tbbNew->trigger();
    QVERIFY(Project != nullptr);
    F().sbAddScript->click();
    F().sbAddScript->click();
    // Scripts are named "Script" plus their count: the first is Script1 and the second Script2.
    QCOMPARE(Project->Scripts[0]->Name, std::string("Script1"));
    QCOMPARE(Project->Scripts[1]->Name, std::string("Script2"));
    // The script added last becomes the current one, so the table below goes to script index 1.
    QCOMPARE(Project->CurrentScript, 1);
    // Script 1 gets the table, its data sets "Datasets1" + n and maps
    // "Map1" + data set index + n.
    LoadIris();
    TickAllAndCreate();
    TickAllAndCreate();
    GetCurrentObjects();
    QCOMPARE(CurScript->DataCount(), 2);
    // The name is "Datasets" plus the script index plus the count, so index 1 and the second data
    // set give "Datasets12".
    QCOMPARE(CurScript->DataSets[0]->Name, std::string("Datasets11"));
    QCOMPARE(CurScript->DataSets[1]->Name, std::string("Datasets12"));
    QCOMPARE(CurDataset->RecordCount, 150);
    QCOMPARE(CurDataset->Dimension, 4);
    // The script node is 10000 plus its index. Its child(1) is the Data folder, and that folder's
    // child(1) is Datasets12, so both maps go to data set index 1: "Map" + 1 + 1 + n.
    F().tvObjects->SelectNode(F().tvObjects->FindByKind(10001)->child(1)->child(1));
    F().sbmAddMap->click();
    F().sbmAddMap->click();
    GetCurrentObjects();
    QCOMPARE(CurDataset->Maps[0]->Name, std::string("Map111"));
    QCOMPARE(CurDataset->Maps[1]->Name, std::string("Map112"));
    QCOMPARE(Items(F().clbMaps), QStringList({"Map111", "Map112"}));
    QCOMPARE(Items(F().clbProject), QStringList({"Script1", "Script2"}));
  }

  // After New with one script, the indices are 0: "Datasets0" + 1 and "Map0" + "0" + 1.
  void firstOfEachInScriptZero() {
    F().tbbNew->trigger();
    F().sbAddScript->click();
    LoadIris();
    TickAllAndCreate();
    GetCurrentObjects();
    QCOMPARE(CurDataset->Name, std::string("Datasets01"));
    F().sbmAddMap->click();
    GetCurrentObjects();
    QCOMPARE(CurMap->Name, std::string("Map001"));
    QCOMPARE(CurMap->LayerCount(), 1);
    QCOMPARE(CurMap->Components.size(), std::size_t{4});  // three fitted, one axis
    // A newly added map gets the window's hover and selection handlers.
    QVERIFY(CurMap->OnHoverHandler && CurMap->OnSelectHandler);
  }

  void loadTableWithoutProjectMakesProjectAndScriptNamedAfterTheFile() {
    // With no project, loading a table creates one project and one script. The script is named
    // after the file's base name, while the table keeps the full file name.
    LoadIris();
    QVERIFY2(Project != nullptr, qPrintable(Status()));
    QCOMPARE(Project->ScriptCount(), 1);
    QCOMPARE(Project->Scripts[0]->Name, std::string("iris"));
    GetCurrentObjects();
    QCOMPARE(CurTable->Name, std::string("iris.tvt"));
    QCOMPARE(CurTable->RowCount, 150);
    // The tree has the script, a Tables folder holding the table, and an empty Data folder.
    QCOMPARE(Tree(), QStringList({"0|iris|10000", "1|Tables|1", "2|iris.tvt|20000", "1|Data|2"}));
    QCOMPARE(Items(F().lbTable), QStringList({"iris.tvt"}));
    QCOMPARE(Items(F().clbProject), QStringList({"iris"}));
    // The object display shows once a table is loaded; a failed load without a project leaves it
    // hidden.
    QVERIFY(F().twObjDisp->isVisible());
  }

  void loadTableChoosesTheReaderByExtension_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loads");
    // A plain data file under either letter case of .dat; the same text
    // under another extension goes to the database reader and fails.
    QTest::newRow(".dat") << "a.dat" << true;
    QTest::newRow(".DAT") << "b.DAT" << true;
    QTest::newRow(".db") << "c.db" << false;
    QTest::newRow("other") << "d.txt" << false;
  }
  void loadTableChoosesTheReaderByExtension() {
    QFETCH(QString, file);
    QFETCH(bool, loads);
    // The same plain data text, with fields x and y and two records, is written under each name.
    // Only the extension decides whether it loads.
    WriteText(In(file), "2 2\r\nx FLOAT\r\ny FLOAT\r\n1 2\r\n3 4\r\n");
    Run(F().miLoadTable, {In(file)});
    QCOMPARE(Project != nullptr, loads);
    if (loads) {
      GetCurrentObjects();
      QCOMPARE(CurTable->FieldNames, (TArray1S{"x", "y"}));
      // The script takes the complete base name, "a" or "b", whatever the case of the extension.
      QCOMPARE(Project->Scripts[0]->Name, QFileInfo(file).completeBaseName().toStdString());
    } else {
      // On refusal no project exists and the reader's error is left in the status bar.
      QVERIFY(!Status().isEmpty());
    }
  }

  // Saves the example's data set and its first map, as "Save data" and
  // "Save map" do, under the names given.
  void SaveDataAndMap(const QString& data, const QString& map) {
    // Both saves act on the current data set and its map, each asking for its own file name.
    Run(F().N46, {In(data)});
    Run(F().N50, {In(map)});
  }

  void loadDatasetReadsTheTableBesideItAndNamesAfterTheFile() {
    LoadIris();
    TickAllAndCreate();
    // Saving the data set also writes its table, iris.tvt, beside it, which the later load reads
    // back.
    Run(F().N46, {In("MixedCase.tvd")});
    QVERIFY(QFile::exists(In("MixedCase.tvd")));
    QVERIFY(QFile::exists(In("iris.tvt")));
    (*questions_)->Answers = {TAnswer::No};
    F().miClose->trigger();
    QVERIFY(Project == nullptr);
    Run(F().tbbOpenData, {In("MixedCase.tvd")});
    QVERIFY2(Project != nullptr, qPrintable(Status()));
    // The script takes the full file name with .tvd, while the data set and its map take the base
    // name, with the case as typed.
    QCOMPARE(Project->Scripts[0]->Name, std::string("MixedCase.tvd"));
    GetCurrentObjects();
    QCOMPARE(CurTable->Name, std::string("iris.tvt"));
    QCOMPARE(CurDataset->Name, std::string("MixedCase"));
    QCOMPARE(CurDataset->RecordCount, 150);
    QCOMPARE(CurMap->Name, std::string("MixedCase"));
    // The window's hover and picking reach the new map's view.
    QVERIFY(CurMap->OnHoverHandler && CurMap->OnSelectHandler);
    // The hooks reach the map's view as well, not only the map object.
    QVERIFY(CurMap->VisMap->OnHover && CurMap->VisMap->OnSelect);
    QCOMPARE(CurMap->Components.size(), std::size_t{4});  // three fitted, one axis
    // The loaded data set comes with one map, and that map with its Datasets node.
    QCOMPARE(Tree(), QStringList({"0|MixedCase.tvd|10000", "1|Tables|1", "2|iris.tvt|20000", "1|Data|2",
                                  "2|MixedCase|30000", "3|MixedCase|40000", "4|Datasets|50000"}));
  }

  void cancelledLoadsOnlyRefreshTheMenus() {
    // An empty answer cancels each dialog. Each command shows exactly one dialog and creates
    // nothing.
    Run(F().tbbOpenData, {""});
    Run(F().tbbOpenMap, {""});
    Run(F().tbbAddTable, {""});
    QVERIFY(Project == nullptr);
    QCOMPARE((*dialogs_)->Seen.size(), std::size_t{3});
  }

  // ---- the save question ----

  void newProjectAsksAndFollowsTheAnswer_data() {
    // The columns are the answer to the save question, the name given to the save dialog (""
    // cancels), whether the project was replaced, and whether p.tvp was written.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("saveAs");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("saved");
    // Yes with a name: the old project is saved, then replaced.
    QTest::newRow("yes") << int(TAnswer::Yes) << "p.tvp" << true << true;
    // Yes, then a cancelled save dialog: New is abandoned and nothing changes.
    QTest::newRow("yes, save dialog cancelled") << int(TAnswer::Yes) << "" << false << false;
    // No: the project is replaced without saving. Cancel: nothing happens.
    QTest::newRow("no") << int(TAnswer::No) << "" << true << false;
    QTest::newRow("cancel") << int(TAnswer::Cancel) << "" << false << false;
  }
  void newProjectAsksAndFollowsTheAnswer() {
    QFETCH(int, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, replaced);
    QFETCH(bool, saved);
    LoadIris();
    TProject* old = Project;
    (*questions_)->Answers = {TAnswer(answer)};
    // The dialog answer is consumed only when Yes leads to the save dialog.
    Run(F().tbbNew, {saveAs.isEmpty() ? QString() : In(saveAs)});
    QCOMPARE((*questions_)->Asked, QStringList{"Save changes in the project?"});
    // A replaced project is a new object holding no scripts and an empty tree.
    QCOMPARE(Project != old, replaced);
    QVERIFY(Project != nullptr);
    QCOMPARE(QFile::exists(In("p.tvp")), saved);
    if (replaced) {
      QCOMPARE(Project->ScriptCount(), 0);
      QVERIFY(Tree().isEmpty());
    } else {
      // When nothing was replaced, the original four-node tree of the loaded table stays.
      QCOMPARE(Tree().size(), 4);
    }
  }

  void closeProjectAsksAndYesThenCancelKeepsIt() {
    LoadIris();
    (*questions_)->Answers = {TAnswer::Yes};
    // Yes opens the save dialog; cancelling it keeps the project open.
    Run(F().miClose, {""});
    QVERIFY(Project != nullptr);
    QCOMPARE(Tree().size(), 4);
    (*questions_)->Answers = {TAnswer::No};
    F().miClose->trigger();
    QVERIFY(Project == nullptr);
    QVERIFY(Tree().isEmpty());
    QCOMPARE((*questions_)->Asked, QStringList({"Save changes in the project?", "Save changes in the project?"}));
    // Without a project, nothing is asked.
    F().miClose->trigger();
    // With no project, Close asks nothing, so Asked still holds only the two earlier questions.
    QCOMPARE((*questions_)->Asked.size(), 2);
  }

  void openAsksOnlyAfterAFileWasChosen() {
    LoadIris();
    (*questions_)->Answers = {TAnswer::No};
    TProject* old = Project;
    // The open dialog comes first, and cancelling it ends the command before any save question.
    Run(F().tbbOpen, {""});
    QVERIFY((*questions_)->Asked.isEmpty());
    QCOMPARE(Project, old);
    // Yes, then the save dialog cancelled: the open project stays.
    (*questions_)->Answers = {TAnswer::Yes};
    // A minimal project file: its name and no scripts, each value on the line after its "# "
    // heading.
    WriteText(In("other.tvp"), "# PROJECTNAME\r\nother\r\n# SCRIPTCOUNT\r\n0\r\n");
    // The first answer picks the file. The second, empty, cancels the save dialog that Yes opens,
    // so the open is abandoned.
    Run(F().tbbOpen, {In("other.tvp"), ""});
    QCOMPARE((*questions_)->Asked, QStringList{"Save chenges in the project?"});
    QCOMPARE(Project, old);
  }

  // The columns the analysis windows add live in the data set only: a save
  // says so in the status bar, and what it says is what the project lacks
  // when it is opened again.
  void aSaveNamesWhatTheFilesDoNotKeep() {
    LoadIris();
    TickAllAndCreate();
    GetCurrentObjects();
    QVERIFY(CurDataset != nullptr);
    TData& d = *CurDataset;
    const QString name = QString::fromStdString(d.Name);
    // Two added columns, each with the value "1" for every one of the 150 records.
    d.AddedNames = {"Class", "Dist."};
    d.AddedValues.assign(2, TArray1S(static_cast<std::size_t>(d.RecordCount), "1"));
    // The same exact message is expected from "Save as", "Save" and "Save data".
    const QString said = "Saved. Not kept in the files: data set " + name +
                         ": the added columns Class, Dist. The table window's \"In CSV\" and \"In Excel\" exports "
                         "keep the added columns.";
    // The bar is cleared before each save, so each comparison sees only that save's message.
    w_->statusBar()->clearMessage();
    // "p" has no extension, so the project is written as p.tvp.
    Run(F().miSaveAs, {In("p")});
    QVERIFY(QFile::exists(In("p.tvp")));
    QCOMPARE(Status(), said);
    w_->statusBar()->clearMessage();
    // Save reuses the name from "Save as" and needs no dialog answer.
    Run(F().tbbSave);
    QCOMPARE(Status(), said);
    w_->statusBar()->clearMessage();
    Run(F().N46, {In("alone")});
    QVERIFY(QFile::exists(In("alone.tvd")));
    QCOMPARE(Status(), said);
    // Opened again, the data set has no added columns.
    (*questions_)->Answers = {TAnswer::No};
    // The project just saved is opened after declining to save the current one.
    Run(F().tbbOpen, {In("p.tvp")});
    GetCurrentObjects();
    // The open builds a new data set object; d belongs to the project that was replaced.
    QVERIFY(CurDataset != nullptr && CurDataset != &d);
    QVERIFY(CurDataset->AddedNames.empty());
    // A data set with nothing of the kind saves without a word.
    w_->statusBar()->clearMessage();
    Run(F().tbbSave);
    // A project with nothing left out saves with an empty status bar.
    QCOMPARE(Status(), QString());
  }

  // A project saved into a folder that holds the user's own files of the
  // names its files would take keeps them, writes its own under "_2" names
  // and says both in the status bar; with what the files do not keep of
  // the data set, such as a remembered set of colors and sizes, which is
  // gone when the project is opened again.
  void aSaveNamesTheFilesOfOthersItKept() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    GetCurrentObjects();
    QCOMPARE(QString::fromStdString(CurDataset->Name), QString("Datasets01"));
    QCOMPARE(QString::fromStdString(CurMap->Name), QString("Map001"));
    // These write the user's own files under the exact names the project's table, data set and map
    // would take.
    for (const char* mine : {"Datasets01.tvd", "Map001.tvm", "iris.tvt"}) WriteText(In(mine), "mine");
    const QString said =
        "Saved. The files iris.tvt, Datasets01.tvd and Map001.tvm already in the folder are not the project's and "
        "stay as they were; the project's are saved as iris_2.tvt, Datasets01_2.tvd and Map001_2.tvm.";
    w_->statusBar()->clearMessage();
    Run(F().miSaveAs, {In("p")});
    QCOMPARE(Status(), said);
    // The user's files still hold their own text after the save.
    for (const char* mine : {"Datasets01.tvd", "Map001.tvm", "iris.tvt"}) {
      QFile in(In(mine));
      QVERIFY(in.open(QIODevice::ReadOnly));
      QCOMPARE(in.readAll(), QByteArray("mine"));
    }
    for (const char* ours : {"Datasets01_2.tvd", "Map001_2.tvm", "iris_2.tvt"}) QVERIFY(QFile::exists(In(ours)));
    // Saved again, the files it wrote are its own and the user's still stand
    // in the way: the same is said.
    w_->statusBar()->clearMessage();
    // Saving again, the _2 files count as the project's own, while the user's files still stand in
    // the way, so the message repeats.
    Run(F().tbbSave);
    QCOMPARE(Status(), said);
    // Together with what the files do not keep.
    GetCurrentObjects();
    // This records one colour-and-size set, which the files do not keep.
    CurDataset->RememberColorsAndSizes();
    w_->statusBar()->clearMessage();
    Run(F().tbbSave);
    // The note on what is left out comes first, followed by the rest of the earlier message
    // without its "Saved. " prefix.
    QCOMPARE(Status(), "Saved. Not kept in the files: data set Datasets01: 1 remembered set of colors and sizes. "
                       "\"Save this set to file\" keeps the sets of colors and sizes. " +
                           said.mid(QString("Saved. ").size()));
    (*questions_)->Answers = {TAnswer::No};
    Run(F().tbbOpen, {In("p.tvp")});
    GetCurrentObjects();
    QVERIFY(CurDataset != nullptr);
    // The remembered set was never written, so it is gone once the project is reopened.
    QVERIFY(CurDataset->ColorSizeSets.empty());
  }

  // Typed with another extension or none, the data and map saves ask about
  // the files they write (the data set's .tvd, the map's .tvm).
  void dataAndMapSavesAskBeforeReplacing() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    WriteText(In("mine.tvd"), "mine");
    WriteText(In("mine.tvm"), "mine");
    (*questions_)->Asked.clear();
    (*questions_)->Answers = {TAnswer::Cancel, TAnswer::Cancel};
    // The data save writes mine.tvd whatever extension is typed, so it asks about that file.
    // Cancel leaves it unchanged.
    Run(F().N46, {In("mine.txt")});
    Run(F().N50, {In("mine")});
    QCOMPARE((*questions_)->Asked, (QStringList{In("mine.tvd") + " already exists. Do you want to replace it?",
                                                In("mine.tvm") + " already exists. Do you want to replace it?"}));
    for (const char* f : {"mine.tvd", "mine.tvm"}) {
      QFile in(In(f));
      QVERIFY(in.open(QIODevice::ReadOnly));
      QCOMPARE(in.readAll(), QByteArray("mine"));
    }
    // Nothing is written under the typed name either.
    QVERIFY(!QFile::exists(In("mine.txt")));
  }

  // The table came from the examples folder; the project was saved here:
  // Project > Open opens here.
  void openAfterASaveOpensInTheSavesFolder() {
    LoadIris();
    Run(F().miSaveAs, {In("p")});
    Run(F().tbbOpen, {""});
    // The open dialog starts in the folder of the last save, given with a trailing slash, not in
    // the examples folder the table came from.
    QCOMPARE((*dialogs_)->Seen.back().FileName, dir_->path() + "/");
    QVERIFY((*dialogs_)->Seen.back().Kind == TFileDialogKind::Open);
  }

  void saveWritesTheProjectsOwnFileWhereverTheCurrentDirectoryIs() {
    LoadIris();
    QVERIFY(QDir().mkpath(In("a")));
    QVERIFY(QDir().mkpath(In("b")));
    // "a/one" becomes a/one.tvp. The project is named "one", and FullName is compared through
    // canonical paths.
    Run(F().miSaveAs, {In("a/one")});
    QCOMPARE(Project->Name, std::string("one"));
    QCOMPARE(QFileInfo(QString::fromStdString(Project->FullName)).canonicalFilePath(),
             QFileInfo(In("a/one.tvp")).canonicalFilePath());
    // The file is removed and the current directory changed, so the next Save must use the stored
    // full path rather than a relative name.
    QFile::remove(In("a/one.tvp"));
    QDir::setCurrent(In("b"));
    Run(F().tbbSave);
    QVERIFY(QFile::exists(In("a/one.tvp")));
    QVERIFY(!QFile::exists(In("b/one.tvp")));
    // Only two dialogs are seen because Save shows none.
    QCOMPARE((*dialogs_)->Seen.size(), std::size_t{2});  // the table and "Save as"
  }

  void openingAFileThatDoesNotReadKeepsTheOpenProject() {
    LoadIris();
    TProject* old = Project;
    const QStringList tree = Tree();
    // This project names a table file that is not in the folder, so the open fails.
    WriteText(In("bad.tvp"), "# PROJECTNAME\r\nbad\r\n# SCRIPTCOUNT\r\n1\r\n# SCRIPTNAME0\r\ns\r\n# TABLECOUNT0\r\n1\r\n"
                             "# TABLENAMES0\r\nmissing.tvt \r\n# DATACOUNT0\r\n0\r\n");
    (*questions_)->Answers = {TAnswer::No};
    Run(F().tbbOpen, {In("bad.tvp")});
    // The failed open leaves the old project and its tree in place, and the message names the
    // file.
    QCOMPARE(Project, old);
    QCOMPARE(Tree(), tree);
    QVERIFY2(Status().contains("bad.tvp"), qPrintable(Status()));
  }

  void openingAProjectWithAMapThatDoesNotReadOpensTheRestAndSaysWhatIsLeftOut() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    F().sbmAddMap->click();
    GetCurrentObjects();
    F().rbmMainComp->setChecked(true);
    F().sbmInit->click();
    Run(F().miSaveAs, {In("p")});
    GetCurrentObjects();
    // Maps are saved under their own name plus .tvm, so this is the file of the first map.
    const std::string broken = CurDataset->Maps[0]->Name + ".tvm";
    // The first map's file is removed, so the open cannot read that map.
    QVERIFY(QFile::remove(In(QString::fromStdString(broken))));
    (*questions_)->Answers = {TAnswer::No};
    Run(F().tbbOpen, {In("p.tvp")});
    QVERIFY(Project != nullptr);
    QCOMPARE(Project->Name, std::string("p"));
    GetCurrentObjects();
    QVERIFY(CurDataset != nullptr);
    // Only the second map comes back, and it keeps its grid.
    QCOMPARE(CurDataset->MapCount(), 1);
    QVERIFY(CurMap != nullptr && CurMap->Grid != nullptr);
    const QString message = Status();
    QVERIFY2(message.startsWith("The project p.tvp is open without what did not read: map "), qPrintable(message));
    // The message goes on to name the map, its file in parentheses, and the reason after the
    // colon.
    QVERIFY2(message.contains("(" + QString::fromStdString(broken) + "): "), qPrintable(message));
  }

  // ---- loads that fail ----

  void aFailedLoadLeavesTheTreeAsItWas() {
    LoadIris();
    TickAllAndCreate();
    Run(F().N46, {In("d.tvd")});
    const QStringList tree = Tree();
    GetCurrentObjects();
    const int tables = CurScript->TableCount(), sets = CurScript->DataCount();
    // The table reads, the data file does not: the table goes again.
    CopyReplacing("d.tvd", "broken.tvd", "# DATAVALUES", "# NOTHING");
    Run(F().tbbOpenData, {In("broken.tvd")});
    // The tree and the counts are as before, so whatever the failed load added was taken out
    // again.
    QCOMPARE(Tree(), tree);
    GetCurrentObjects();
    QCOMPARE(CurScript->TableCount(), tables);
    QCOMPARE(CurScript->DataCount(), sets);
    QVERIFY2(Status().contains("broken.tvd"), qPrintable(Status()));
  }

  void aFailedLoadWithoutProjectLeavesNoProject() {
    // A data file that names a table not present in the folder.
    WriteText(In("empty.tvd"), "# TABLENAME\r\nnone.tvt\r\n");
    Run(F().tbbOpenData, {In("empty.tvd")});
    QVERIFY(Project == nullptr);
    QVERIFY(Tree().isEmpty());
    QVERIFY(!Status().isEmpty());
    // A table file whose field count is negative, so the table does not read.
    WriteText(In("bad.tvt"), "# FIELDCOUNT\r\n-1\r\n");
    Run(F().tbbAddTable, {In("bad.tvt")});
    QVERIFY(Project == nullptr);
    // No table was added, so the object display stays hidden.
    QVERIFY(!F().twObjDisp->isVisible());
  }

  void anEmptyTableFileIsRefusedSayingSo_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("table file") << "empty.tvt" << "";
    QTest::newRow("table file of blank lines") << "blank.tvt" << "\r\n \r\n";
    QTest::newRow("plain data file") << "empty.dat" << "";
    QTest::newRow("plain data file of no fields and no records") << "zero.dat" << "0 0\r\n";
    QTest::newRow("the same without a line end") << "zero2.dat" << "0 0";
  }
  void anEmptyTableFileIsRefusedSayingSo() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    // WriteText takes bytes, so the text is passed as Latin-1.
    WriteText(In(name), text.toLatin1().constData());
    // Without a project: none is made.
    Run(F().tbbAddTable, {In(name)});
    QVERIFY(Project == nullptr);
    QVERIFY(Tree().isEmpty());
    // The message carries the full path the dialog returned.
    QCOMPARE(Status(), "The table " + In(name) + " is empty: it holds no fields and no records.");
    // Beside a table already loaded: that one stays alone.
    LoadIris();
    const QStringList tree = Tree();
    Run(F().tbbAddTable, {In(name)});
    QCOMPARE(Tree(), tree);
    GetCurrentObjects();
    QCOMPARE(CurScript->TableCount(), 1);
    // Only the end of the message is compared in this second case.
    QVERIFY2(Status().endsWith(" is empty: it holds no fields and no records."), qPrintable(Status()));
  }

  void aFailedMapLoadPutsTheTableBack() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    SaveDataAndMap("Datasets01.tvd", "m.tvm");
    GetCurrentObjects();
    // These are snapshots of the table's marks and the script's use flags as saved in the data
    // file.
    const TArray2I marks = CurTable->Marks;
    const TArray2B use = CurScript->UseFlags;
    const QStringList tree = Tree();
    // A data file whose marks differ, and a map file that does not read.
    CurTable->Marks[0][TPointMark::FillColor] = 0x123456;
    // Replacing the word makes the copied map file unreadable to the map loader.
    CopyReplacing("m.tvm", "bad.tvm", "RECTANGULAR", "TRIANGULAR");
    Run(F().tbbOpenMap, {In("bad.tvm")});
    QVERIFY2(Status().contains("bad.tvm"), qPrintable(Status()));
    QCOMPARE(Tree(), tree);
    GetCurrentObjects();
    // The marks keep the in-memory change rather than the saved ones, and the use flags and data
    // set count match the snapshots. The failed map load put back whatever it touched.
    QCOMPARE(CurTable->Marks[0][TPointMark::FillColor], 0x123456);
    QCOMPARE(CurScript->UseFlags, use);
    QCOMPARE(CurScript->DataCount(), 1);
    QVERIFY(marks != CurTable->Marks);
  }

  void loadMapAddsADataSetAndKeepsTheMapsThatExist() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    SaveDataAndMap("Datasets01.tvd", "m.tvm");
    GetCurrentObjects();
    TData* first = CurDataset;
    TMap* existing = CurMap;
    Run(F().tbbOpenMap, {In("m.tvm")});
    // An empty status means the load reported nothing.
    QVERIFY2(Status().isEmpty(), qPrintable(Status()));
    GetCurrentObjects();
    QCOMPARE(CurScript->DataCount(), 2);
    QCOMPARE(CurScript->TableCount(), 1);  // the current table is the one named
    QCOMPARE(first->MapCount(), 1);
    // The data set that existed keeps its own map object.
    QCOMPARE(first->Maps[0].get(), existing);
    // The added data set and its map are both named after the map file.
    QCOMPARE(CurDataset->Name, std::string("m.tvm"));
    QCOMPARE(CurMap->Name, std::string("m.tvm"));
    // The loaded map has four layers, against one for a freshly added map, and the same node count
    // as the saved grid.
    QCOMPARE(CurMap->LayerCount(), 4);
    QCOMPARE(CurMap->Grid->Nodes.size(), existing->Grid->Nodes.size());
    // The new data set uses the table already loaded rather than a second copy.
    QCOMPARE(CurDataset->Table, first->Table);
    QCOMPARE(Items(F().clbData), QStringList({"Datasets01", "m.tvm"}));
  }

  void loadMapWithoutProjectReadsItsTableAndDataFile() {
    SaveIrisMapAndClose();
    Run(F().tbbOpenMap, {In("m.tvm")});
    QVERIFY2(Project != nullptr, qPrintable(Status()));
    QCOMPARE(Project->Scripts[0]->Name, std::string("m.tvm"));
    // With no project, the map's folder supplies both the table and the data file. The tree also
    // holds Colorings and Objects under the map.
    QCOMPARE(Tree(), QStringList({"0|m.tvm|10000", "1|Tables|1", "2|iris.tvt|20000", "1|Data|2", "2|m.tvm|30000",
                                  "3|m.tvm|40000", "4|Datasets|50000", "4|Colorings|50002", "4|Objects|60000"}));
  }

  // A journal of an interrupted save that this program did not write for
  // this user, naming the data set's table: "Load dataset" and "Load map"
  // leave it as it is and say, as a project's open does, that the files may
  // be mixed.
  void loadsSayWhenAJournalTheyCannotTrustNamesTheirFiles_data() {
    QTest::addColumn<bool>("map");
    QTest::newRow("data set") << false;
    QTest::newRow("map") << true;
  }
  void loadsSayWhenAJournalTheyCannotTrustNamesTheirFiles() {
    QFETCH(bool, map);
    SaveIrisMapAndClose();
    // The table's bytes are kept so the test can check that the load leaves the file untouched.
    const std::string table = ReadFileBytes(S(In("iris.tvt")));
    const TSaveJournal j = test::PlantedJournal("iris.tvt", table);
    const TSaveJournal::Entry& e = j.Entries.front();
    // This writes the stage file the journal's first entry names, so the journal's files are
    // present in the folder.
    WriteFileAtomic(S(In(QString::fromStdString(e.Stage))), "planted");
    // The journal goes into the folder under the data file's name.
    WriteFileAtomic(S(In(".Datasets01.tvd.~1.0000000000000001.journal")), SaveJournalText(j));
    Run(map ? F().tbbOpenMap : F().tbbOpenData, {In(map ? "m.tvm" : "Datasets01.tvd")});
    QVERIFY2(Project != nullptr, qPrintable(Status()));
    GetCurrentObjects();
    QCOMPARE(CurDataset->RecordCount, 150);
    // The words of a project's open, naming the journal and the table.
    const std::string said = TSaveFolderLock(S(In("m.tvm")), 1).Notice({S(In("iris.tvt"))});
    QVERIFY(said.find("iris.tvt may be mixed") != std::string::npos);
    QCOMPARE(Status(), QString::fromStdString(said));
    // The table is unchanged byte for byte and the journal file is still there, so the load
    // applied and removed nothing.
    QCOMPARE(ReadFileBytes(S(In("iris.tvt"))), table);
    QVERIFY(QFile::exists(In(".Datasets01.tvd.~1.0000000000000001.journal")));
  }

  // ---- saving data sets and maps ----

  void saveDataAndMapWriteTheDataSetsOwnTable() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    // A second table becomes the current one.
    WriteText(In("other.dat"), "1 1\r\nx FLOAT\r\n1\r\n");
    Run(F().tbbAddTable, {In("other.dat")});
    GetCurrentObjects();
    QCOMPARE(CurTable->Name, std::string("other.tvt"));
    QVERIFY(CurDataset != nullptr);
    // "Save data" writes the data set's own table, iris.tvt, not the current table.
    Run(F().N46, {In("s.tvd")});
    // The save dialog is offered the data set's name.
    QCOMPARE((*dialogs_)->Seen.back().FileName, QString("Datasets01"));
    QVERIFY(QFile::exists(In("iris.tvt")));
    QVERIFY(!QFile::exists(In("other.tvt")));
    // iris.tvt is removed so the map save below has to write it again.
    QFile::remove(In("iris.tvt"));
    Run(F().N50, {In("s")});
    QVERIFY(QFile::exists(In("s.tvm")));
    QVERIFY(QFile::exists(In("iris.tvt")));
    QVERIFY(!QFile::exists(In("other.tvt")));
  }

  // "Save map" alone writes the data file and the table the map names, so
  // the map loads back in a fresh project.
  void aMapSavedAloneLoadsBackInAFreshProject() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    GetCurrentObjects();
    const std::size_t nodes = CurMap->Grid->Nodes.size();
    // "Save map" alone also writes Datasets01.tvd and iris.tvt, and reports nothing.
    Run(F().N50, {In("alone.tvm")});
    QVERIFY2(Status().isEmpty(), qPrintable(Status()));
    QVERIFY(QFile::exists(In("Datasets01.tvd")));
    QVERIFY(QFile::exists(In("iris.tvt")));
    (*questions_)->Answers = {TAnswer::No};
    F().miClose->trigger();
    QVERIFY(Project == nullptr);
    // The project was closed, so the map loads into a fresh project from those three files.
    Run(F().tbbOpenMap, {In("alone.tvm")});
    QVERIFY2(Project != nullptr, qPrintable(Status()));
    QVERIFY2(Status().isEmpty(), qPrintable(Status()));
    GetCurrentObjects();
    QCOMPARE(CurDataset->RecordCount, 150);
    QVERIFY(CurMap != nullptr && CurMap->Grid != nullptr);
    // The grid comes back with the node count it was saved with.
    QCOMPARE(CurMap->Grid->Nodes.size(), nodes);
  }

  void saveMapIsRefusedWhileTheMapIsFitted() {
    StartEndlessFit();
    // The save is refused while the worker runs; no file is written and the status bar says why.
    Run(F().N50, {In("fit.tvm")});
    QVERIFY(!QFile::exists(In("fit.tvm")));
    QVERIFY2(Status().contains("being fitted"), qPrintable(Status()));
    // Closing the project waits for the worker before freeing the map.
    (*questions_)->Answers = {TAnswer::No};
    F().miClose->trigger();
    QVERIFY(Project == nullptr);
  }

  void openingAnotherProjectWaitsForTheFitOfTheOpenOne() {
    StartEndlessFit();
    WriteText(In("other.tvp"), "# PROJECTNAME\r\nother\r\n# SCRIPTCOUNT\r\n0\r\n");
    (*questions_)->Answers = {TAnswer::No};
    // Opening another project succeeds while the old one's fit runs. The new project has no
    // scripts, so the tree is empty.
    Run(F().tbbOpen, {In("other.tvp")});
    QVERIFY2(Project != nullptr && Project->Name == "other", qPrintable(Status()));
    QVERIFY(Tree().isEmpty());
  }

  // ---- deleting ----

  void deletingATableInUseIsRefusedNamingTheDataSets() {
    LoadIris();
    TickAllAndCreate();
    // Two data sets are built on the same table.
    TickAllAndCreate();
    const QStringList tree = Tree();
    GetCurrentObjects();
    F().lbTable->setCurrentRow(0);
    // Deleting the table is refused: the tree is unchanged and the message lists every data set
    // built on it.
    F().sbDelTable->click();
    QCOMPARE(Tree(), tree);
    QCOMPARE(Status(), QString("The table \"iris.tvt\" cannot be deleted: the data sets \"Datasets01\", "
                               "\"Datasets02\" are built on it"));
  }

  // The deletes go map, data set, table, script, each acting on the selected row. A table is
  // refused while a data set is built on it, so the data set must go first.
  void deleteButtonsFreeTheSelectedObjects() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    GetCurrentObjects();
    F().clbMaps->SetItemIndex(0);
    F().sbmDelMap->click();
    GetCurrentObjects();
    QCOMPARE(CurDataset->MapCount(), 0);
    F().clbData->SetItemIndex(0);
    F().sbmDelData->click();
    GetCurrentObjects();
    QCOMPARE(CurScript->DataCount(), 0);
    F().lbTable->setCurrentRow(0);
    F().sbDelTable->click();
    GetCurrentObjects();
    QCOMPARE(CurScript->TableCount(), 0);
    F().clbProject->SetItemIndex(0);
    F().sbDelScript->click();
    QCOMPARE(Project->ScriptCount(), 0);
    QVERIFY(Tree().isEmpty());
  }

  void createDatasetWithoutTickedFieldsAddsNothingAndSaysWhy() {
    LoadIris();
    GetCurrentObjects();
    // Only the table node is selected and no field is ticked before accepting.
    F().tvObjects->SelectNode(F().tvObjects->FindByKind(20000));
    F().sbAcceptData->click();
    GetCurrentObjects();
    QCOMPARE(CurScript->DataCount(), 0);
    // The tree keeps its four nodes.
    QCOMPARE(Tree().size(), 4);
    QVERIFY(Status().startsWith("No data set was created"));
  }

  void createDatasetRefusesOneWithoutRecordsAndNamesCellsThatAreNoNumbers_data() {
    // The columns are the table text, the state of the gap check box, the records expected and the
    // start of the expected status ("" means an empty status).
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("excludeGaps");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("status");
    // Each record has a cell "@" in one field, which the row names count as a gap.
    QTest::newRow("every row has a gap") << "2 2\r\nx FLOAT\r\ny FLOAT\r\n1 @\r\n@ 2\r\n" << true << 0
                                         << "No data set was created";
    QTest::newRow("gaps kept") << "2 2\r\nx FLOAT\r\ny FLOAT\r\n1 @\r\n@ 2\r\n" << false << 2 << "";
    // The count of non-number cells comes first, then the first such cell by its row (1-based, row
    // 2) and its field.
    QTest::newRow("a text in a number field")
        << "2 2\r\nx FLOAT\r\ny FLOAT\r\n1 2\r\nabc 4\r\n" << false << 2
        << "1 cells are not numbers (the first in row 2, field x)";
  }
  void createDatasetRefusesOneWithoutRecordsAndNamesCellsThatAreNoNumbers() {
    QFETCH(QString, table);
    QFETCH(bool, excludeGaps);
    QFETCH(int, records);
    QFETCH(QString, status);
    WriteText(In("t.dat"), table.toLatin1().constData());
    Run(F().tbbAddTable, {In("t.dat")});
    // The box is set from excludeGaps. Checked, rows with gaps are dropped, so with every row
    // gapped no record is left and nothing is created.
    F().cbIncGaps->setChecked(excludeGaps);
    TickAllAndCreate();
    GetCurrentObjects();
    QCOMPARE(CurScript->DataCount(), records > 0 ? 1 : 0);
    if (records > 0) QCOMPARE(CurDataset->RecordCount, records);
    QVERIFY2(status.isEmpty() ? Status().isEmpty() : Status().startsWith(status), qPrintable(Status()));
  }

  void aDataFileWithoutRecordsIsRefused() {
    LoadIris();
    TickAllAndCreate();
    Run(F().N46, {In("d.tvd")});
    QVERIFY(QFile::exists(In("d.tvd")));
    // The same data file emptied of its records.
    QFile in(In("d.tvd"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves each line's '\r' in place, so joining again restores the same line
    // ends.
    QList<QByteArray> lines = in.readAll().split('\n');
    QByteArray out;
    bool skip = false;
    for (int i = 0; i < lines.size(); ++i) {
      const QByteArray& l = lines[i];
      // A heading switches skipping on for the DATAVALUES and NUMXI sections and off for any
      // other, so only the lines under those two headings are dropped.
      if (l.startsWith("#")) skip = l.startsWith("# DATAVALUES") || l.startsWith("# NUMXI");
      // The value line after "# XCOUNT" is replaced by 0.
      if (i > 0 && lines[i - 1].startsWith("# XCOUNT")) {
        out += "0\r";
      } else if (!skip || l.startsWith("#")) {
        out += l;
      }
      // Pieces are rejoined with '\n' except after the last, so the file ends as the original did.
      if (i + 1 < lines.size()) out += '\n';
    }
    WriteText(In("none.tvd"), out.constData());
    const QStringList tree = Tree();
    Run(F().tbbOpenData, {In("none.tvd")});
    QCOMPARE(Tree(), tree);
    // The file is refused, the tree is unchanged, and the message ends with the file name and
    // "holds no record."
    QVERIFY2(Status().endsWith("none.tvd holds no record."), qPrintable(Status()));
  }

  void objectCommandsNeedADataSet() {
    LoadIris();
    // The command is refused before its dialog, so only the table's dialog appears in Seen.
    Run(F().Loadobjects1, {In("o.tvo")});
    QCOMPARE(Status(), QString("Select a data set first."));
    QVERIFY((*dialogs_)->Seen.size() == 1);  // the table's dialog only
  }

  // ---- objects and colour-and-size sets ----

  void objectsLoadSaveShowAndClear() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    // An object file of two lines: one sphere and one cylinder.
    WriteText(In("o.tvo"), "ball SPHERE 0 0 0 0 0.5 255 0 0\r\nrod CYLINDER 0 0 0 0 1 1 1 1 0.1 0.1 0 255 0\r\n");
    // sbsAdd loads objects from the chosen file; its dialog filter is "*.tvo".
    Click(F().sbsAdd, {In("o.tvo")});
    QCOMPARE((*dialogs_)->Seen.back().Filter, QString("*.tvo"));
    GetCurrentObjects();
    QCOMPARE(CurDataset->Objects.size(), std::size_t{2});
    QCOMPARE(F().cbAdditionalObjects->Count(), 2);
    F().cbAdditionalObjects->SetChecked(1, false);
    // Unticking the second entry and emitting the check signal, as a user click would, sets that
    // object's Visible to 0.
    emit F().cbAdditionalObjects->clickCheck(1);
    QCOMPARE(CurDataset->Objects[1]->Visible, std::uint8_t{0});
    // sbsDelete, given a name without extension, writes saved.tvo, with "tvo" as the dialog's
    // default extension.
    Click(F().sbsDelete, {In("saved")});
    QCOMPARE((*dialogs_)->Seen.back().DefaultExt, QString("tvo"));
    QVERIFY(QFile::exists(In("saved.tvo")));
    // SpeedButton1 removes the objects from the data set and clears the list.
    F().SpeedButton1->click();
    QCOMPARE(CurDataset->Objects.size(), std::size_t{0});
    QCOMPARE(F().cbAdditionalObjects->Count(), 0);
    // Loadobjects1 reads the saved file back, restoring both objects.
    Run(F().Loadobjects1, {In("saved.tvo")});
    QCOMPARE(CurDataset->Objects.size(), std::size_t{2});
  }

  void colourAndSizeSetsRememberRestoreSaveLoad() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    GetCurrentObjects();
    TEDataSet& t = *CurTable;
    // This remembers the marks as they are, as set 0.
    F().RememberColorandSizes1->trigger();
    // Point 3's fill colour is changed, then the marks are remembered again as set 1.
    t.Marks[3][TPointMark::FillColor] = 0xFF;
    F().sbRememberSel->click();
    QCOMPARE(Items(F().cbSelections), QStringList({"Colors and sizes 0", "Colors and sizes 1"}));
    F().cbSelections->setCurrentRow(0);
    // Clicking set 0 restores it, so point 3 goes back to the default colour.
    emit F().cbSelections->itemClicked(F().cbSelections->item(0));
    QCOMPARE(t.Marks[3][TPointMark::FillColor], TPointMark::kDefaultColor);
    Click(F().sbSaveSel, {In("sets")});
    QCOMPARE((*dialogs_)->Seen.back().Filter, QString("*.tvc"));
    QCOMPARE((*dialogs_)->Seen.back().DefaultExt, QString("tvc"));
    QVERIFY(QFile::exists(In("sets.tvc")));
    // The sets are cleared in memory, so the load below must bring both back from sets.tvc.
    CurDataset->ColorSizeSets.clear();
    Click(F().sbLoadSelFromFile, {In("sets.tvc")});
    QCOMPARE(Items(F().cbSelections), QStringList({"Colors and sizes 0", "Colors and sizes 1"}));
    F().cbSelections->setCurrentRow(1);
    emit F().cbSelections->itemClicked(F().cbSelections->item(1));
    // Clicking set 1 after the load restores the changed colour.
    QCOMPARE(t.Marks[3][TPointMark::FillColor], 0xFF);
  }

 private:
  // iris with a data set and an initialised map saved as Datasets01.tvd and
  // m.tvm, and the project closed without saving.
  void SaveIrisMapAndClose() {
    LoadIris();
    TickAllAndCreate();
    AddMapAndInit();
    SaveDataAndMap("Datasets01.tvd", "m.tvm");
    (*questions_)->Answers = {TAnswer::No};
    F().miClose->trigger();
  }

};

// QTEST_MAIN supplies main, creating the application object the window needs and running each slot
// between init and cleanup.
QTEST_MAIN(ProjectCommandsTest)
#include "projectcommands_test.moc"
