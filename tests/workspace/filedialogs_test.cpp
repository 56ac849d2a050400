/*
 * Checks TFileDialog: how its "|"-separated filter string of description and pattern pairs becomes
 * a Qt filter, how a 1-based FilterIndex picks the selected filter, how a default extension
 * completes a name, and what Execute does to FileName and the current directory. Most tests take
 * the user's answers from ScopedScriptedDialogs and ScopedScriptedQuestions, which record each
 * showing in Seen and each question in Asked. Two tests instead answer the real QMessageBox and
 * QFileDialog from a zero-delay timer that waits for the modal window to come up.
 */
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "scripteddialogs.h"
#include "workspace/filedialogs.h"

using namespace tessavo;

class FileDialogsTest : public QObject {
  Q_OBJECT
private slots:
  // Each row pairs a program filter with its Qt form: a space is put before "(" when missing, the
  // ";" between patterns becomes a space, two descriptions in one entry are joined with ", ", an
  // empty pattern after ";" is dropped, and a bare pattern without "|" passes through unchanged.
  void filtersInQtForm_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("project open") << "Tessavo Project (*.tvp)|*.tvp" << "Tessavo Project (*.tvp)";
    QTest::newRow("project save") << "Tessavo Project(*.tvp)|*.tvp" << "Tessavo Project (*.tvp)";
    QTest::newRow("bare pattern") << "*.tvo" << "*.tvo";
    QTest::newRow("two entries") << "Text|*.tvt;*.txt|All|*.*" << "Text (*.tvt *.txt);;All (*.*)";
    QTest::newRow("none") << "" << "";
    QTest::newRow("two kinds in one entry")
        << "Paradox table (*.db);DBase table (*.dbf)|*.db;*.dbf" << "Paradox table, DBase table (*.db *.dbf)";
    QTest::newRow("empty pattern after a semicolon") << "Paradox table (*.db);|*.db;" << "Paradox table (*.db)";
  }
  void filtersInQtForm() {
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    TFileDialog d(TFileDialogKind::Open);
    d.Filter = filter;
    QCOMPARE(d.QtFilter(), qt);
  }

  // FilterIndex counts entries from 1, so 1 picks the first entry and 4 the last of the four; 0
  // and 5 fall outside and give an empty string.
  void selectedFilter_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selected");
    QTest::newRow("first") << 1 << "Data Files (*.dat)";
    QTest::newRow("second") << 2 << "Structured Data Files (*.tvt)";
    // The fourth entry is "All Files|*.*", so its description gains the space before its pattern:
    // "All Files (*.*)".
    QTest::newRow("last") << 4 << "All Files (*.*)";
    QTest::newRow("past the end") << 5 << "";
    QTest::newRow("zero") << 0 << "";
  }
  void selectedFilter() {
    QFETCH(int, index);
    QFETCH(QString, selected);
    TFileDialog d(TFileDialogKind::Open);
    d.Filter = "Data Files(*.dat)|*.dat|Structured Data Files(*.tvt)|*.tvt|"
               "Paradox table (*.db);DBase table (*.dbf)|*.db;*.dbf|All Files|*.*";
    d.FilterIndex = index;
    QCOMPARE(d.QtSelectedFilter(), selected);
  }

  // The extension is added only when the last path part has none; the extension may be given with
  // or without its dot.
  void defaultExtension_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("added with dot") << ".tvp" << "/a/b" << "/a/b.tvp";
    QTest::newRow("added without dot") << "tvo" << "/a/b" << "/a/b.tvo";
    QTest::newRow("kept") << ".tvp" << "/a/b.txt" << "/a/b.txt";
    // The dot belongs to the folder "a.d", not to "b", so "b" still counts as having no extension.
    QTest::newRow("dot in folder only") << ".tvp" << "/a.d/b" << "/a.d/b.tvp";
    // "b." ends in a dot, and the result is "/a/b.tvc", not "/a/b..tvc".
    QTest::newRow("trailing dot") << "tvc" << "/a/b." << "/a/b.tvc";
    QTest::newRow("no default") << "" << "/a/b" << "/a/b";
  }
  void defaultExtension() {
    QFETCH(QString, ext);
    QFETCH(QString, name);
    QFETCH(QString, result);
    TFileDialog d(TFileDialogKind::Save);
    d.DefaultExt = ext;
    QCOMPARE(d.WithDefaultExt(name), result);
  }

  void confirmedDialogMovesTheCurrentDirectory() {
    const QString before = QDir::currentPath();
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("sub"));
    testing::ScopedScriptedDialogs dialogs;
    // The first showing answers with a path, the second with an empty string, which cancels.
    dialogs->Answers = {dir.path() + "/sub/project", ""};
    TFileDialog save(TFileDialogKind::Save);
    save.Filter = "Tessavo Project(*.tvp)|*.tvp";
    save.DefaultExt = ".tvp";
    QVERIFY(save.Execute());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    const QString sub = QFileInfo(dir.path() + "/sub").canonicalFilePath();
    QCOMPARE(QFileInfo(save.FileName).fileName(), QString("project.tvp"));
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), sub);
    // The settings stay for the next run; a cancelled dialog changes nothing.
    QDir::setCurrent(before);
    const QString chosen = save.FileName;
    QVERIFY(!save.Execute());
    QCOMPARE(save.FileName, chosen);
    QCOMPARE(QDir::currentPath(), before);
    QCOMPARE(dialogs->Seen.size(), size_t(2));
    // The second showing proposes the name the first one chose and gets the filter string
    // unchanged.
    QCOMPARE(dialogs->Seen[1].FileName, chosen);
    QCOMPARE(dialogs->Seen[1].Filter, QString("Tessavo Project(*.tvp)|*.tvp"));
    QVERIFY(dialogs->Seen[1].Kind == TFileDialogKind::Save);
  }

  // A save dialog completes the name first and then asks once about every
  // file the command would replace, whichever way the name was typed.
  void aSaveAsksOnceAboutEveryFileItReplaces_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("withCopy");  // the command also writes <name>.wrz
    QTest::addColumn<QList<int>>("answers");  // 0 Yes, 1 No, 2 Cancel
    QTest::addColumn<QStringList>("asked");   // the files each question names
    QTest::addColumn<QString>("chosen");      // empty: the dialog gave up
    QTest::addColumn<int>("shown");           // how often the dialog was shown
    const QStringList none;
    // Cancel (2) makes Execute return false and keeps FileName at "old.BMP"; the question names
    // "view.BMP" because the typed name is completed before the check.
    QTest::newRow("typed without extension, file there")
        << "view" << QStringList{"view.BMP"} << false << QList<int>{2} << QStringList{"view.BMP"} << "" << 1;
    QTest::newRow("typed with extension, file there")
        << "view.BMP" << QStringList{"view.BMP"} << false << QList<int>{0} << QStringList{"view.BMP"} << "view.BMP" << 1;
    QTest::newRow("nothing there: no question") << "view" << none << false << QList<int>{} << none << "view.BMP" << 1;
    // With Writes set, the check covers both the name and its ".wrz" copy, but only files that
    // exist are named.
    QTest::newRow("the copy alone there") << "scene" << QStringList{"scene.BMP.wrz"} << true << QList<int>{0}
                                          << QStringList{"scene.BMP.wrz"} << "scene.BMP" << 1;
    QTest::newRow("both there: one question") << "scene" << QStringList{"scene.BMP", "scene.BMP.wrz"} << true
                                              << QList<int>{0} << QStringList{"scene.BMP scene.BMP.wrz"}
                                              << "scene.BMP" << 1;
    // No (1) reopens the dialog; having only one answer, the second showing is cancelled, so shown
    // is 2 and chosen is empty.
    QTest::newRow("No shows the dialog again") << "view" << QStringList{"view.BMP"} << false << QList<int>{1}
                                               << QStringList{"view.BMP"} << "" << 2;
  }
  void aSaveAsksOnceAboutEveryFileItReplaces() {
    QFETCH(QString, typed);
    QFETCH(QStringList, existing);
    QFETCH(bool, withCopy);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(QString, chosen);
    QFETCH(int, shown);
    QTemporaryDir dir;
    for (const QString& f : existing) {
      QFile out(dir.filePath(f));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("mine");
    }
    testing::ScopedScriptedDialogs dialogs;
    dialogs->Answers = {dir.filePath(typed)};  // a second showing is cancelled
    testing::ScopedScriptedQuestions questions;
    for (int a : answers) questions->Answers.push_back(static_cast<TAnswer>(a));
    TFileDialog save(TFileDialogKind::Save);
    save.DefaultExt = "BMP";
    save.FileName = "old.BMP";
    // Writes turns the chosen name into the list of files the command would write.
    if (withCopy) save.Writes = [](const QString& name) { return QStringList{name, name + ".wrz"}; };
    QCOMPARE(save.Execute(), !chosen.isEmpty());
    QCOMPARE(int(dialogs->Seen.size()), shown);
    QCOMPARE(questions->Asked.size(), asked.size());
    for (int i = 0; i < asked.size(); ++i) {
      // An entry of asked lists its file names separated by spaces; each must appear in the
      // question as a cleaned path with native separators.
      const QStringList names = asked[i].split(' ');
      for (const QString& n : names)
        QVERIFY2(questions->Asked[i].contains(QDir::toNativeSeparators(QDir::cleanPath(dir.filePath(n)))),
                 qPrintable(questions->Asked[i]));
      // One file gets the singular wording, several files the plural one.
      QVERIFY(questions->Asked[i].endsWith(names.size() == 1 ? "already exists. Do you want to replace it?"
                                                             : "Do you want to replace them?"));
    }
    QCOMPARE(save.FileName, chosen.isEmpty() ? QString("old.BMP") : QDir::cleanPath(dir.filePath(chosen)));
    // After a No the dialog comes back proposing the completed name, for example "view" becomes
    // "view.BMP".
    if (shown == 2) QCOMPARE(dialogs->Seen[1].FileName, QDir::cleanPath(dir.filePath(typed + ".BMP")));
  }

  // After a confirmed dialog any other opens in the chosen file's folder,
  // whatever folder that dialog chose last.
  void theNextDialogOpensInTheFolderLastChosen() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("examples"));
    QVERIFY(QDir(dir.path()).mkpath("home"));
    const QString examples = QDir::cleanPath(dir.filePath("examples")), home = QDir::cleanPath(dir.filePath("home"));
    testing::ScopedScriptedDialogs dialogs;
    testing::ScopedScriptedQuestions questions;
    TFileDialog open(TFileDialogKind::Open), save(TFileDialogKind::Save);
    save.DefaultExt = ".tvp";
    // Three answers: an open in examples, a save in home, then a cancel; the showings after them
    // are cancelled as well, as the false results of Execute show.
    dialogs->Answers = {examples + "/iris.tvt", home + "/work", ""};
    QVERIFY(open.Execute());
    QVERIFY(save.Execute());
    // The save appended ".tvp" to "work".
    QCOMPARE(save.FileName, home + "/work.tvp");
    // The open dialog proposes its own folder (as Project > Open does): it
    // opens in the save's.
    open.FileName = examples + "/";
    QVERIFY(!open.Execute());
    // The proposed folder "examples/" was replaced by home, the folder of the last confirmed
    // dialog.
    QCOMPARE(dialogs->Seen[2].FileName, home + "/");
    QCOMPARE(open.FileName, examples + "/");  // a cancelled dialog changes nothing
    open.FileName = examples + "/iris.tvt";
    QVERIFY(!open.Execute());
    // Only the folder is replaced; the file name "iris.tvt" is kept.
    QCOMPARE(dialogs->Seen[3].FileName, home + "/iris.tvt");
    // A name without folder is the current folder's.
    open.FileName = "iris.tvt";
    QVERIFY(!open.Execute());
    // A bare name is passed on as it is, so it resolves in the current folder.
    QCOMPARE(dialogs->Seen[4].FileName, QString("iris.tvt"));
    // The cancelled showings left the current directory where the save put it.
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(home).canonicalFilePath());
  }

  // The desktop's question names every file, one a line; Cancel keeps them.
  void theDesktopQuestionNamesEveryFile() {
    QTemporaryDir dir;
    QStringList files;
    // Three existing files; "turn02.bmp" is added to the question's input below but never created,
    // so the expected text must leave it out.
    for (const char* name : {"turn00.bmp", "turn01.bmp", "turn20.bmp"}) {
      QFile out(dir.filePath(name));
      QVERIFY(out.open(QIODevice::WriteOnly));
      files << dir.filePath(name);
    }
    QString shown;
    // The zero-delay timer fires inside the message box's own event loop, once AskToReplace has
    // opened it; QTRY_VERIFY waits until the box is the active modal widget.
    QTimer::singleShot(0, this, [&] {
      QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      shown = box->text();
      if (const QString shots = qEnvironmentVariable("TESSAVO_SCREENSHOT_DIR"); !shots.isEmpty())
        box->grab().save(shots + "/savedialog_replace_question.png");
      box->button(QMessageBox::Cancel)->click();
    });
    QCOMPARE(AskToReplace(files + QStringList{dir.filePath("turn02.bmp")}), TAnswer::Cancel);
    // The expected text puts each existing file on its own line between a fixed first and last
    // line.
    QCOMPARE(shown, "These files already exist:\n" + files.join('\n') + "\nDo you want to replace them?");
  }

  // In the desktop's dialog a typed name with double quotes is one name,
  // not the list of names the dialog would make of it.
  void aTypedNameWithDoubleQuotesIsOneName() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("rot2"));
    QVERIFY(QDir(dir.path()).mkpath("other"));
    QDir::setCurrent(dir.filePath("other"));
    // With no provider set, Execute opens the real QFileDialog, which the timer below fills in.
    SetFileDialogProvider(nullptr);
    testing::ScopedScriptedQuestions questions;
    // A name with double quotes, which the dialog could otherwise split into several names.
    const QString typed = QDir::cleanPath(dir.filePath("rot2")) + "/tour \"x\".bmp";
    bool typedIn = false;
    QTimer::singleShot(0, this, [&] {
      QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr);
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // "fileNameEdit" is the file name box of the widget-based QFileDialog.
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(edit != nullptr);
      edit->setText(typed);
      if (const QString shots = qEnvironmentVariable("TESSAVO_SCREENSHOT_DIR"); !shots.isEmpty())
        dialog->grab().save(shots + "/savedialog_quoted_name.png");
      typedIn = true;
      // accept is invoked through the meta-object, as a typed Enter would end the dialog.
      QMetaObject::invokeMethod(dialog, "accept");
    });
    TFileDialog save(TFileDialogKind::Save);
    save.DefaultExt = "BMP";
    // The dialog proposes the "other" folder, so a move to "rot2" shows that the typed folder was
    // taken.
    save.FileName = dir.filePath("other") + "/";
    const bool ok = save.Execute();
    QVERIFY(typedIn);
    QVERIFY(ok);
    // The name keeps its quotes; ".bmp" already counts as an extension, so nothing is appended.
    QCOMPARE(save.FileName, typed);
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(dir.filePath("rot2")).canonicalFilePath());
  }
};

// The dialogs and message boxes need a QApplication, which this main creates before running the
// tests.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FileDialogsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "filedialogs_test.moc"
