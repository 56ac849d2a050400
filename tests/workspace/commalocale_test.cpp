// The program started under a locale whose decimal separator is a comma:
// after start-up every number is written and read with ".", and the program
// closes cleanly.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/appforms.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

namespace {
// Whether the C library could switch to the comma locale for this run.
bool gCommaInC = false;
}  // namespace

class CommaLocaleTest : public QObject {
  Q_OBJECT
private slots:
  void localeHasCommaBeforeStartUp() {
    QCOMPARE(QLocale().decimalPoint(), QString(","));
    if (gCommaInC)
      QCOMPARE(std::localeconv()->decimal_point, std::string(","));
    else
      qInfo("no comma locale in the C library here; checking Qt only");
  }

  void startsClosesAndUsesDot() {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    auto* w = new TfrmMainWnd;
    CreateAppForms(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    QCOMPARE(QLocale().decimalPoint(), QString("."));
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), QString("1234.5"));
    bool ok = false;
    QCOMPARE(QLocale().toDouble(QString("0.25"), &ok), 0.25);
    QVERIFY(ok);
    QDoubleSpinBox box;
    box.setDecimals(2);
    box.setValue(1.5);
    QCOMPARE(box.text(), QString("1.50"));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 2.75);
    QCOMPARE(std::string(buf), std::string("2.75"));
    QCOMPARE(std::strtod("0.5", nullptr), 0.5);
    QCOMPARE(std::localeconv()->decimal_point, std::string("."));

    w->close();
    QCoreApplication::processEvents();
    delete w;
    QVERIFY(frmMainWnd == nullptr);
    QDir::setCurrent(old);
  }
};

int main(int argc, char** argv) {
  // A German locale for this process; the C library gets one built on the
  // fly when the locale tools are at hand.
  char locDir[] = "/tmp/tessavo_locXXXXXX";
  if (mkdtemp(locDir) != nullptr) {
    const std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + locDir +
                            "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) setenv("LOCPATH", locDir, 1);
  }
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  setenv("LANG", "de_DE.UTF-8", 1);
  SetDefaultGLFormat();
  QApplication app(argc, argv);  // adopts the locale of the environment
  gCommaInC = std::setlocale(LC_NUMERIC, nullptr) == std::string("de_DE.UTF-8");
  CommaLocaleTest t;
  const int rc = QTest::qExec(&t, argc, argv);
  std::system((std::string("rm -rf ") + locDir).c_str());
  return rc;
}

#include "commalocale_test.moc"
