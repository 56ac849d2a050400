// The map's annotation labels drawn over its GL view.
#include <QApplication>
#include <QtTest>

#include "../core/mapscene/mapscene_fixture.h"
#include "core/scene/vismap.h"
#include "workspace/frmMainWnd.h"
#include "workspace/mapview.h"

using namespace tessavo;

class AnnotationsTest : public QObject {
  Q_OBJECT
private slots:
  void labelBoxIsDrawnAtItsRecord() {
    MapSceneFixture fx({{-0.5, -0.5}, {0.5, 0.5}});
    TMap& m = *fx.Map;
    m.Update();
    TMapView w;
    w.AttachView(m.VisMap.get());
    w.resize(240, 240);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage plain = w.grabFramebuffer();
    int x = 0, y = 0;
    QVERIFY(m.PointWindowPos(1, x, y));
    m.Annotations = {{"1", "10", "0", "WWWW"}};
    const int before = w.PaintCount();
    m.PaintAnnotations();
    QTRY_VERIFY(w.PaintCount() > before);
    const QImage labelled = w.grabFramebuffer();
    const qreal ratio = w.devicePixelRatioF();
    const QColor box = w.palette().color(QPalette::ToolTipBase);
    // Inside the box, away from its text, the tooltip background; the frame's
    // top-left corner in black.
    const QPoint inside(qRound(x / ratio) + 2, qRound(y / ratio) + 1);
    QCOMPARE(QColor(labelled.pixel(inside * ratio)).name(), box.name());
    QCOMPARE(QColor(labelled.pixel(QPoint(qRound(x / ratio), qRound(y / ratio)) * ratio)).name(), QColor(Qt::black).name());
    // Without a text the label is gone at the next drawing.
    m.Annotations = {{"1", "10", "0", ""}};
    m.PaintAnnotations();
    QTRY_COMPARE(w.grabFramebuffer().pixel(inside * ratio), plain.pixel(inside * ratio));
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  AnnotationsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "annotations_test.moc"
