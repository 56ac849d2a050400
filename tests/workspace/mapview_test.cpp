#include <QApplication>
#include <QPainter>
#include <QtTest>

#include <functional>
#include <memory>
#include <string_view>

#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "workspace/frmMainWnd.h"
#include "workspace/mapview.h"

using namespace tessavo;

namespace {

// With this distance the orthographic half-height is exactly 1 scene unit.
constexpr double kUnitDistance = -11.428571428571429;

bool Near(QRgb got, int r, int g, int b, int tolerance = 2) {
  return std::abs(qRed(got) - r) <= tolerance && std::abs(qGreen(got) - g) <= tolerance &&
         std::abs(qBlue(got) - b) <= tolerance;
}

QString Describe(QRgb c) { return QString("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

// A view of the square [-1, 1] x [-1, 1] on a white background.
void UnitCamera(TVisMap& view) {
  view.Orthogonal = 1;
  view.Distance = kUnitDistance;
  view.SetBackColor(clWhite);
}

// Shows the widget at size x size and returns the frame it draws.
QImage Grab(TMapView& w, int size) {
  w.resize(size, size);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return {};
  return w.grabFramebuffer();
}

// A point object with one entry per given centre.
void FillPoints(TVisPoint& p, const TArray2D& centres, const TArray1I& shapes, const TArray2D& fills, double size) {
  const std::size_t n = centres.size();
  p.Points = centres;
  p.Shapes = shapes;
  p.Sizes.assign(n, size);
  p.FillColors = fills;
  p.EdgeColors.assign(n, {0, 0, 0});
  p.Flags = {TArray1I(n, 1), TArray1I(n, 1)};
  p.Visible = 1;
}

}  // namespace

class MapViewTest : public QObject {
  Q_OBJECT
private slots:
  void whiteBackgroundReadsBack254() {
    TVisMap view;
    view.SetBackColor(clWhite);
    view.ShowAxisX = view.ShowAxisY = view.ShowAxisZ = 1;  // an empty list draws no axes
    TMapView w;
    w.AttachView(&view);
    const QImage img = Grab(w, 64);
    QVERIFY(!img.isNull());
    for (int y = 0; y < img.height(); y += 7)
      for (int x = 0; x < img.width(); x += 7)
        QVERIFY2(Near(img.pixel(x, y), 254, 254, 254, 0), qPrintable(Describe(img.pixel(x, y))));
  }

  void axesDrawWhereExpected() {
    TVisMap view;
    UnitCamera(view);
    TVisPoint empty;
    view.AddObject(&empty);
    view.ShowAxisX = view.ShowAxisY = 1;
    view.AxisColorX = clRed;
    view.AxisColorY = clBlue;
    // Half a pixel of pan puts both axes on pixel centres: row 63, column 64.
    view.PanX = view.PanY = 0.5 / 64;
    TMapView w;
    w.AttachView(&view);
    const QImage img = Grab(w, 128);
    QVERIFY(!img.isNull());
    QVERIFY2(Near(img.pixel(20, 63), 254, 0, 0), qPrintable(Describe(img.pixel(20, 63))));
    QVERIFY2(Near(img.pixel(110, 63), 254, 0, 0), qPrintable(Describe(img.pixel(110, 63))));
    QVERIFY2(Near(img.pixel(64, 20), 0, 0, 254), qPrintable(Describe(img.pixel(64, 20))));
    QVERIFY(Near(img.pixel(20, 40), 254, 254, 254));
    // The arrowhead of X at (1.2 .. 1.3) lies outside this view; Y's tip too.
    view.ShowAxisX = 0;
    const QImage without = w.grabFramebuffer();
    QVERIFY(Near(without.pixel(20, 63), 254, 254, 254));
  }

  void sceneWithEveryKindOfObject() {
    TVisMap view;
    UnitCamera(view);
    view.ShowAxisX = 1;
    view.AxisColorX = clBlack;
    TVisPoint points;
    TVisLine lines;
    TVisPol polys;
    TVisGeom solids;
    for (TVisObject* o : std::initializer_list<TVisObject*>{&points, &lines, &polys, &solids}) {
      view.AddObject(o);
      o->Visible = 1;
    }
    FillPoints(points, {{-0.6, 0.6, 0}, {-0.2, 0.6, 0}, {0.2, 0.6, 0}}, {0, 1, 6},
               {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 40);
    view.ScaleMarkers();
    // A green polyline on the pixel row 140 of a 256 x 256 frame.
    const double lineY = -12.5 / 128;
    lines.Vertices = {{-0.8, lineY, 0}, {0, lineY, 0}, {0.8, lineY, 0}};
    lines.Lists = {{0, 1, 2}};
    lines.Colors = {{0, 0.5, 0}, {0, 0.5, 0}, {0, 0.5, 0}};
    polys.Vertices = {{-0.8, -0.8, 0}, {-0.3, -0.8, 0}, {-0.3, -0.3, 0}, {-0.8, -0.3, 0}};
    polys.Lists = {{0, 1, 2, 3}};
    polys.Colors.assign(4, {0, 0, 1});
    TAddObjectSphere sphere("ball", {0, 0, 0}, 0.2, clYellow);
    sphere.Center = {0.5, -0.5, 0};
    TAddObjectCylinder rod("rod", {0, 0, 0}, {1, 0, 0}, 0.05, 0.05, MakeColor(255, 0, 255));
    rod.PointA = {0, 0.15, 0};
    rod.PointB = {0.6, 0.15, 0};
    TAddObjectCylinder point("dot", {0, 0, 0}, {0, 0, 0}, 0.3, 0.3, clRed);  // zero length: not drawn
    point.PointA = point.PointB = {0, -0.5, 0};
    solids.Items = {&sphere, &rod, &point};

    TMapView w;
    w.AttachView(&view);
    const QImage img = Grab(w, 256);
    QVERIFY(!img.isNull());
    img.save("/tmp/tessavo_mapview_scene.png");

    auto at = [&](double x, double y) {  // view coordinates to the frame
      return img.pixel(static_cast<int>(128 + 128 * x), static_cast<int>(255 - (128 + 128 * y)));
    };
    QVERIFY2(Near(at(-0.6, 0.6), 255, 0, 0), qPrintable(Describe(at(-0.6, 0.6))));
    QVERIFY2(Near(at(-0.2, 0.59), 0, 255, 0), qPrintable(Describe(at(-0.2, 0.59))));
    QVERIFY2(Near(at(0.2, 0.6), 0, 0, 255), qPrintable(Describe(at(0.2, 0.6))));
    // The square's outline is black, just inside its corner radius.
    const int edgeX = static_cast<int>(128 + 128 * (-0.6)) + static_cast<int>(128 * 0.0070711 * 40 * std::abs(kUnitDistance / 50)) - 1;
    bool outline = false;
    for (int dx = -1; dx <= 1; ++dx) outline |= Near(img.pixel(edgeX + dx, 255 - static_cast<int>(128 + 128 * 0.6)), 0, 0, 0, 60);
    QVERIFY(outline);
    QVERIFY2(Near(img.pixel(128, 140), 0, 128, 0, 3), qPrintable(Describe(img.pixel(128, 140))));
    QVERIFY2(Near(at(-0.55, -0.55), 0, 0, 255), qPrintable(Describe(at(-0.55, -0.55))));
    const QRgb ball = at(0.5, -0.5);
    QVERIFY2(qRed(ball) > 200 && qGreen(ball) > 200 && qBlue(ball) < 60, qPrintable(Describe(ball)));
    const QRgb ballEdge = at(0.5 + 0.16, -0.5);  // lit from the viewer: darker at the rim
    QVERIFY2(qRed(ballEdge) < qRed(ball) && qBlue(ballEdge) < 60, qPrintable(Describe(ballEdge)));
    const QRgb cyl = at(0.3, 0.15);
    QVERIFY2(qRed(cyl) > 200 && qBlue(cyl) > 200 && qGreen(cyl) < 60, qPrintable(Describe(cyl)));
    QVERIFY(Near(at(0.3, 0.25), 254, 254, 254));   // beyond the cylinder's radius
    QVERIFY(Near(at(0.0, -0.45), 254, 254, 254));  // the zero-length cylinder draws nothing
  }

  void flatShadedPolygonTakesItsFirstCornersColour() {
    TVisMap view;
    UnitCamera(view);
    TVisPol polys;
    view.AddObject(&polys);
    polys.Visible = 1;
    polys.Vertices = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}, {0.9, 0.9, 0}};
    polys.Lists = {{0, 1, 2, 3}};
    polys.Colors = {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}};
    polys.SetSmooth(false);
    TMapView w;
    w.AttachView(&view);
    const QImage img = Grab(w, 128);
    QVERIFY(!img.isNull());
    // Pixels near every corner, in both triangles of the fan.
    for (QPoint p : {QPoint(40, 84), QPoint(84, 84), QPoint(84, 40), QPoint(40, 40), QPoint(64, 64)})
      QVERIFY2(Near(img.pixel(p), 255, 0, 0), qPrintable(Describe(img.pixel(p))));
  }

  // A line lying on the coloured surface stays in sight, though the surface
  // is drawn after it or before it at the very same depth.
  void linesOnTheSurfaceStayInFrontOfIt() {
    for (bool surfaceFirst : {true, false}) {
      TVisMap view;
      UnitCamera(view);
      TVisPol polys;
      TVisLine lines;
      polys.Visible = lines.Visible = 1;
      polys.Vertices = {{-0.8, -0.8, 0.1}, {0.8, -0.8, -0.2}, {0.8, 0.8, 0.3}, {-0.8, 0.8, 0.0}};
      polys.Lists = {{0, 1, 2}, {0, 2, 3}};
      polys.Colors.assign(4, {1, 0, 0});
      // The surface's diagonal and its edges.
      lines.Vertices = polys.Vertices;
      lines.Lists = {{0, 1, 2, 3, 0}, {0, 2}};
      lines.Colors.assign(4, {0, 0, 1});
      if (surfaceFirst) {
        view.AddObject(&polys);
        view.AddObject(&lines);
      } else {
        view.AddObject(&lines);
        view.AddObject(&polys);
      }
      TMapView w;
      w.AttachView(&view);
      const QImage img = Grab(w, 128);
      QVERIFY(!img.isNull());
      // Along the diagonal, from corner (-0.8, -0.8) to (0.8, 0.8).
      int blue = 0, seen = 0;
      for (int i = 8; i <= 92; ++i) {
        const double t = i / 100.0;
        const int x = qRound(64 + (-0.8 + 1.6 * t) * 64), y = qRound(64 - (-0.8 + 1.6 * t) * 64);
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx)
            found = Near(img.pixel(x + dx, y + dy), 0, 0, 255, 40);
        blue += found ? 1 : 0;
        ++seen;
      }
      QVERIFY2(blue == seen, qPrintable(QString("%1 of %2 (surface first: %3)").arg(blue).arg(seen).arg(surfaceFirst)));
    }
  }

  void pickedPositionsMatchTheDrawnFrame() {
    // A turned perspective camera: the window position computed from the
    // stored matrices is where the marker appears.
    TVisMap view;
    view.SetBackColor(clWhite);
    view.Orthogonal = 0;
    view.Distance = -12;
    view.RotX = -35;
    view.RotZ = 25;
    view.PanX = 0.1;
    view.RotateMarkers();
    TVisPoint points;
    view.AddObject(&points);
    FillPoints(points, {{0.3, -0.2, 0.4}, {-0.5, 0.4, -0.2}}, {2, 5}, {{1, 0, 0}, {0, 0, 1}}, 30);
    view.ScaleMarkers();
    TMapView w;
    w.AttachView(&view);
    const QImage img = Grab(w, 200);
    QVERIFY(!img.isNull());
    const QRgb want[2] = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 2; ++i) {
      int x = 0, y = 0;
      QVERIFY(points.GetWindowPos(i, x, y));
      QVERIFY(x > 5 && x < 195 && y > 5 && y < 195);
      const QRgb got = img.pixel(x, y);
      QVERIFY2(Near(got, qRed(want[i]), qGreen(want[i]), qBlue(want[i])), qPrintable(Describe(got)));
      TArray1I picked;
      view.Objects.PickObject(x, y, x, y, 0, picked);
      QCOMPARE(picked, TArray1I{i});
    }
  }

  void texturedSphereAndTextOnTop() {
    TTexture magenta{2, 2, {}};
    for (int k = 0; k < 4; ++k) magenta.Pixels.insert(magenta.Pixels.end(), {255, 0, 255});
    LoadTextures({magenta});
    TVisMap view;
    UnitCamera(view);
    view.SetBackColor(clBlack);
    TVisGeom solids;
    solids.Visible = 1;
    view.AddObject(&solids);
    TAddObjectSphere textured("t", {0}, 0.3, clWhite);
    textured.Center = {-0.5, 0, 0};
    textured.TextureIndex = 0;
    TAddObjectSphere unknown("u", {0}, 0.3, clWhite);
    unknown.Center = {0.5, 0, 0};
    unknown.TextureIndex = 9;  // not in the list: drawn without texture
    solids.Items = {&textured, &unknown};

    struct TextView : TMapView {
      void paintGL() override {
        TMapView::paintGL();
        QPainter p(this);
        p.fillRect(QRect(0, 0, 40, 20), Qt::green);
        p.setPen(Qt::white);
        QFont f = p.font();
        f.setPixelSize(40);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 180, 256, 76), Qt::AlignCenter, "MMMM");
      }
    } w;
    w.AttachView(&view);
    const QImage img = Grab(w, 256);
    QVERIFY(!img.isNull());
    img.save("/tmp/tessavo_mapview_texture.png");
    const QRgb left = img.pixel(64, 128), right = img.pixel(192, 128);
    QVERIFY2(qRed(left) > 200 && qGreen(left) < 40 && qBlue(left) > 200, qPrintable(Describe(left)));
    QVERIFY2(qRed(right) > 200 && qGreen(right) > 200 && qBlue(right) > 200, qPrintable(Describe(right)));
    QVERIFY(Near(img.pixel(10, 10), 0, 255, 0));
    int white = 0;
    for (int y = 180; y < 256; ++y)
      for (int x = 0; x < 256; ++x) white += Near(img.pixel(x, y), 255, 255, 255, 30);
    QVERIFY2(white > 200, qPrintable(QString::number(white)));
    LoadTextures({});
  }

  // The opening of a frame (background, axes, a large first object) is put
  // back from the copy kept of the frame before while nothing it was drawn
  // from changed: every frame equals the one drawn afresh.
  void keptOpeningGivesTheFreshFrame() {
    TVisMap view;
    UnitCamera(view);
    view.ShowAxisX = view.ShowAxisY = 1;
    view.AxisColorX = clRed;
    view.AxisColorY = clBlue;
    view.RotX = -20;
    view.RotZ = 15;
    view.RotateMarkers();
    TVisPoint records;
    TVisLine net;
    view.AddObject(&records);
    view.AddObject(&net);
    net.Visible = 1;
    // Markers of every shape on a turned grid, some only outlined, some
    // filled only, overlapping in depth.
    const int n = static_cast<int>(TGLScene::kKeptItems) + 500;
    TArray2D centres, fills;
    TArray1I shapes;
    for (int i = 0; i < n; ++i) {
      centres.push_back({-0.9 + 1.8 * ((i * 37) % 101) / 100.0, -0.9 + 1.8 * ((i * 53) % 97) / 96.0,
                         0.3 * (((i * 11) % 7) - 3) / 3.0});
      shapes.push_back(i % 7);
      fills.push_back({(i % 5) / 4.0, (i % 3) / 2.0, 1.0 - (i % 4) / 3.0});
    }
    FillPoints(records, centres, shapes, fills, 6);
    for (int i = 0; i < n; i += 5) records.Flags[0][i] = 0;
    for (int i = 0; i < n; i += 3) records.Flags[1][i] = 0;
    view.ScaleMarkers();
    net.Vertices = {{-0.7, -0.7, 0.5}, {0.7, -0.7, 0.5}, {0.7, 0.7, -0.5}, {-0.7, 0.7, -0.5}};
    net.Lists = {{0, 1, 2, 3, 0}};
    net.Colors.assign(4, {1, 0, 0});

    TMapView w;
    w.AttachView(&view);
    QVERIFY(!Grab(w, 200).isNull());
    TGLScene& scene = w.Scene();
    // The frame as drawn afresh, the kept opening left alone.
    auto fresh = [&] {
      scene.SetKeepOpening(false);
      const QImage img = w.grabFramebuffer();
      scene.SetKeepOpening(true);
      return img;
    };
    struct Case {
      const char* what;
      std::function<void()> change;
      bool kept;  // the opening is put back
    };
    const Case cases[] = {
        {"nothing changed", [] {}, true},
        {"the net moved", [&] { net.Vertices[0] = {-0.5, -0.8, 0.6}; }, true},
        {"the net hidden", [&] { net.Visible = 0; }, true},
        {"a record moved", [&] { records.Points[7][0] += 0.01; }, false},
        {"a record's colour", [&] { records.FillColors[n - 1] = {0, 1, 0}; }, false},
        {"a record's outline switched on", [&] { records.Flags[1][3] = 1; }, false},
        {"a record's shape", [&] { records.Shapes[10] = 6; }, false},
        {"the camera turned", [&] {
           view.RotZ = 40;
           view.RotateMarkers();
           view.Render();
         }, false},
        {"the background", [&] { view.SetBackColor(clYellow); }, false},
        {"an axis hidden", [&] { view.ShowAxisY = 0; }, false},
        {"the records hidden: the net opens the frame", [&] { records.Visible = 0; }, false},
        {"the records shown again", [&] { records.Visible = 1; }, false},
        // The widget draws itself at the new size as it is resized: that
        // frame's opening is put back.
        {"the window resized", [&] { w.resize(180, 150); }, true},
        {"nothing changed again", [] {}, true},
    };
    QImage last = w.grabFramebuffer();
    for (const Case& c : cases) {
      c.change();
      const std::uint64_t before = scene.KeptFrames();
      const QImage got = w.grabFramebuffer();
      QVERIFY2(scene.KeptFrames() - before == (c.kept ? 1u : 0u), c.what);
      const QImage want = fresh();
      QVERIFY2(!want.isNull() && got == want, c.what);
      if (!c.kept && std::string_view(c.what) != "the net hidden") QVERIFY2(got != last, c.what);
      last = got;
      // The frame drawn afresh is kept in turn: the one after next puts it
      // back (while a large object opens it).
      const bool opens = records.Visible != 0;
      QVERIFY(w.grabFramebuffer() == want);
      const std::uint64_t again = scene.KeptFrames();
      QVERIFY2(w.grabFramebuffer() == want, c.what);
      QVERIFY2(scene.KeptFrames() - again == (opens ? 1u : 0u), c.what);
    }
  }

  void rendersAreMerged() {
    TVisMap view;
    UnitCamera(view);
    TMapView w;
    w.AttachView(&view);
    w.resize(64, 64);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.PaintCount() > 0);
    QTest::qWait(50);
    const int before = w.PaintCount();
    for (int k = 0; k < 20; ++k) view.Render();
    QTRY_VERIFY(w.PaintCount() > before);
    QTest::qWait(100);
    QVERIFY2(w.PaintCount() - before <= 2, qPrintable(QString::number(w.PaintCount() - before)));
  }

  void viewMayGoWhileShown() {
    TMapView w;
    auto view = std::make_unique<TVisMap>();
    UnitCamera(*view);
    w.AttachView(view.get());
    QVERIFY(!Grab(w, 32).isNull());
    view.reset();
    QCOMPARE(w.View(), static_cast<TVisMap*>(nullptr));
    QVERIFY(!w.grabFramebuffer().isNull());

    // A view moves from one window to another.
    TVisMap shared;
    TMapView a, b;
    a.AttachView(&shared);
    b.AttachView(&shared);
    QCOMPARE(a.View(), static_cast<TVisMap*>(nullptr));
    QCOMPARE(shared.Host(), static_cast<TVisHost*>(&b));
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessavo");
  MapViewTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "mapview_test.moc"
