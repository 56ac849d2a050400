#include <QApplication>
#include <QMdiArea>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QtTest>

#include "workspace/frmMainWnd.h"

using namespace tessavo;

class MainWndTest : public QObject {
  Q_OBJECT
private slots:
  void showsTitledWindowWithMdiArea() {
    TfrmMainWnd w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QString("Tessavo"));
    QVERIFY(w.mdiArea() != nullptr);
    QCOMPARE(w.centralWidget(), static_cast<QWidget*>(w.mdiArea()));
  }

  void openGlContextIsAvailable() {
    QOpenGLWidget gl;
    gl.resize(64, 64);
    gl.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gl));
    QTRY_VERIFY(gl.isValid());
    QVERIFY(gl.context() != nullptr);
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessavo");
  MainWndTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "mainwnd_test.moc"
