// The spreadsheet sink with the desktop's opener: when xdg-open finds no
// application for the workbook the export fails with a message naming the
// file it wrote, instead of only a line on standard error.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "core/comtypes.h"
#include "workspace/xlappl.h"

using namespace tessavo;

class SpreadsheetSinkTest : public QObject {
  Q_OBJECT

  QTemporaryDir bin_;
  QByteArray path_;

  // An xdg-open in front of the others on PATH that leaves with `code`.
  void FakeOpener(int code) {
    QFile script(bin_.path() + "/xdg-open");
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(code).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

private slots:
  void initTestCase() {
    path_ = qgetenv("PATH");
    qputenv("PATH", bin_.path().toUtf8() + ":" + path_);
    SetDocumentOpener(MakeDesktopOpener());
  }
  void cleanupTestCase() {
    SetDocumentOpener(nullptr);
    qputenv("PATH", path_);
  }

  void noApplicationSaysWhereTheWorkbookIs() {
    // xdg-open's answers: 0 handed on; 3 no tool found; 4 the action failed.
    for (int code : {3, 4}) {
      FakeOpener(code);
      TXLApplication xl;
      xl.SetCell(1, 1, "a");
      QString message;
      try {
        xl.Show();
      } catch (const TessavoError& e) {
        message = QString::fromStdString(e.what());
      }
      QVERIFY2(message.startsWith("No spreadsheet application could open the workbook. It is saved as "),
               qPrintable(message));
      const QString file = message.section(" saved as ", 1);
      QVERIFY2(QFileInfo(file).isFile() && QFileInfo(file).size() > 0, qPrintable(file));
      QVERIFY(file.endsWith(".xlsx"));
      QFile::remove(file);
    }
  }

  void anOpenedWorkbookIsNoFailure() {
    FakeOpener(0);
    TXLApplication xl;
    xl.SetCell(1, 1, "a");
    const QString file = xl.Show();
    QVERIFY(QFileInfo(file).isFile());
    QFile::remove(file);
  }
};

QTEST_MAIN(SpreadsheetSinkTest)
#include "xlappl_test.moc"
