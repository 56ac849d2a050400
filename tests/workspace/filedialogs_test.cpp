#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "scripteddialogs.h"
#include "workspace/filedialogs.h"

using namespace tessavo;

class FileDialogsTest : public QObject {
  Q_OBJECT
private slots:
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

  void selectedFilter_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("selected");
    QTest::newRow("first") << 1 << "Data Files (*.dat)";
    QTest::newRow("second") << 2 << "Structured Data Files (*.tvt)";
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

  void defaultExtension_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("added with dot") << ".tvp" << "/a/b" << "/a/b.tvp";
    QTest::newRow("added without dot") << "tvo" << "/a/b" << "/a/b.tvo";
    QTest::newRow("kept") << ".tvp" << "/a/b.txt" << "/a/b.txt";
    QTest::newRow("dot in folder only") << ".tvp" << "/a.d/b" << "/a.d/b.tvp";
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
    dialogs->Answers = {dir.path() + "/sub/project", ""};
    TFileDialog save(TFileDialogKind::Save);
    save.Filter = "Tessavo Project(*.tvp)|*.tvp";
    save.DefaultExt = ".tvp";
    QVERIFY(save.Execute());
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
    QCOMPARE(dialogs->Seen[1].FileName, chosen);
    QCOMPARE(dialogs->Seen[1].Filter, QString("Tessavo Project(*.tvp)|*.tvp"));
    QVERIFY(dialogs->Seen[1].Kind == TFileDialogKind::Save);
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FileDialogsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "filedialogs_test.moc"
