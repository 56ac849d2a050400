// The map scene as drawn: every view type with every colouring is built by
// TMap::Update and read back from the GL frame.
#include <QApplication>
#include <QtTest>

#include <cmath>
#include <memory>

#include "../core/mapscene/mapscene_fixture.h"
#include "core/model/projpursuit.h"
#include "core/mapscene/mapscene.h"
#include "core/scene/vismap.h"
#include "workspace/frmMainWnd.h"
#include "workspace/mapview.h"

using namespace tessavo;

namespace {

// With this distance the orthographic half-height is exactly 1 scene unit.
constexpr double kUnitDistance = -11.428571428571429;
constexpr int kFrame = 256;

QString Describe(QRgb c) { return QString("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

bool Near(QRgb got, const TArray1D& want, int tolerance = 3) {
  return std::abs(qRed(got) - std::lround(255 * want[0])) <= tolerance &&
         std::abs(qGreen(got) - std::lround(255 * want[1])) <= tolerance &&
         std::abs(qBlue(got) - std::lround(255 * want[2])) <= tolerance;
}

// Records spread over the unit square, each with a colour and a large marker
// of its own; the third field makes their z.
TArray2D SceneRecords() { return {{-0.6, -0.5, 0.2}, {0.55, -0.45, -0.3}, {0.5, 0.6, 0.4}, {-0.45, 0.5, 0.1}}; }
const TColor kRecordColors[4] = {0x0000FF, 0x00C000, 0xFF0000, 0x00FFFF};

struct Scene : MapSceneFixture {
  explicit Scene(TGridType type = gtRectangular, int rows = 3, int cols = 3)
      : MapSceneFixture(SceneRecords(), 4, type, rows, cols) {
    for (int r = 0; r < 4; ++r) {
      Mark(r, TPointMark::FillColor) = static_cast<std::int32_t>(kRecordColors[r]);
      Mark(r, TPointMark::Size) = 30;
      Mark(r, TPointMark::Shape) = 6;
    }
    Map->Components = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Map->Mean = {0, 0, 0};
    auto pp = std::make_unique<EProjectionPursuit>();
    pp->Directions = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    pp->Centre = {0, 0, 0};
    Data.PursuitResults.push_back(std::move(pp));
    Data.DiscriminantFunction = {0.1, 1, -1, 0};
    Data.RegressionFunction = {0, 1, 2, 0};
    TVisMap& v = *Map->VisMap;
    v.Distance = kUnitDistance;
    v.ShowAxisX = v.ShowAxisY = v.ShowAxisZ = 0;
    v.SetBackColor(clWhite);
  }
  // Only layer L shown.
  void Only(int l) {
    for (int k = 0; k < Map->LayerCount(); ++k) Layer(k).SetVisible(k == l ? 1 : 0);
  }
};

QImage Draw(TMapView& w, TVisMap& view) {
  w.AttachView(&view);
  w.resize(kFrame, kFrame);
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) return {};
  return w.grabFramebuffer();
}

// Pixel of the view point P in the frame just drawn.
bool PixelOf(const TVisMap& view, const TArray1D& p, int& x, int& y) {
  double wx = 0, wy = 0;
  if (!view.Project(p[0], p[1], p[2], wx, wy)) return false;
  x = static_cast<int>(std::floor(wx));
  y = kFrame - 1 - static_cast<int>(std::floor(wy));
  return x >= 2 && y >= 2 && x < kFrame - 2 && y < kFrame - 2;
}

// Checks that the biggest polygons of the surface are drawn in their own
// colour at their centres: band polygons carry one colour each; a smooth
// triangle shows the mean of its corners' colours at the centre of its
// corners on the screen. Returns the number of polygons checked.
int CheckSurface(const QImage& img, const TVisMap& view, const TVisPol& s, QString& failure, bool smooth = false) {
  std::vector<std::pair<double, std::size_t>> bySize;
  for (std::size_t k = 0; k < s.Lists.size(); ++k) {
    const TArray1I& l = s.Lists[k];
    double area = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      const TArray1D& a = s.Vertices[l[i]];
      const TArray1D& b = s.Vertices[l[(i + 1) % l.size()]];
      area += a[0] * b[1] - b[0] * a[1];
    }
    bySize.push_back({std::abs(area), k});
  }
  std::sort(bySize.rbegin(), bySize.rend());
  int checked = 0;
  for (std::size_t n = 0; n < bySize.size() && checked < 6; ++n) {
    const TArray1I& l = s.Lists[bySize[n].second];
    TArray1D c(3, 0.0);
    for (int vi : l)
      for (int k = 0; k < 3; ++k) c[k] += s.Vertices[vi][k] / l.size();
    int x = 0, y = 0;
    TArray1D want = s.Colors[l[0]];
    if (smooth) {
      if (l.size() != 3) continue;
      double sx = 0, sy = 0;
      want.assign(3, 0.0);
      bool inside = true;
      for (int vi : l) {
        double wx = 0, wy = 0;
        inside = inside && view.Project(s.Vertices[vi][0], s.Vertices[vi][1], s.Vertices[vi][2], wx, wy);
        sx += wx / 3;
        sy += wy / 3;
        for (int k = 0; k < 3; ++k) want[k] += s.Colors[vi][k] / 3;
      }
      x = static_cast<int>(std::floor(sx));
      y = kFrame - 1 - static_cast<int>(std::floor(sy));
      if (!inside || x < 2 || y < 2 || x >= kFrame - 2 || y >= kFrame - 2) continue;
    } else if (!PixelOf(view, c, x, y)) {
      continue;
    }
    if (!Near(img.pixel(x, y), want, smooth ? 8 : 3)) {
      failure = QString("polygon %1 at (%2,%3): got %4, want (%5,%6,%7)")
                    .arg(bySize[n].second).arg(x).arg(y).arg(Describe(img.pixel(x, y)))
                    .arg(255 * want[0]).arg(255 * want[1]).arg(255 * want[2]);
      return -1;
    }
    ++checked;
  }
  return checked;
}

// Checks that every placed record's marker is drawn in its colour where its
// position says.
bool CheckRecords(const QImage& img, const TVisMap& view, const TVisPoint& p, QString& failure) {
  for (std::size_t r = 0; r < p.Points.size(); ++r) {
    int x = 0, y = 0;
    if (!PixelOf(view, p.Points[r], x, y)) {
      failure = QString("record %1 outside the frame").arg(r);
      return false;
    }
    if (!Near(img.pixel(x, y), p.FillColors[r])) {
      failure = QString("record %1 at (%2,%3): got %4").arg(r).arg(x).arg(y).arg(Describe(img.pixel(x, y)));
      return false;
    }
  }
  return true;
}

}  // namespace

class MapSceneTest : public QObject {
  Q_OBJECT
private slots:
  void everyViewWithEveryColouringDraws() {
    for (int view : {0, 1, 2, 4})
      for (int mode : {1001, 1002, 1003, 111, 121, 211, 212})
        for (auto [discrete, grey] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}}) {
          Scene s;
          s.Map->ViewType = static_cast<std::uint8_t>(view);
          s.Map->ColoringMode = mode;
          s.Map->Discrete = static_cast<std::uint8_t>(discrete);
          s.Map->GrayScheme = static_cast<std::uint8_t>(grey);
          s.Map->Smoothness = 2;
          s.Map->Relief = 0.25;
          s.Map->Update();
          const QString where =
              QString("view %1 colouring %2 discrete %3 grey %4").arg(view).arg(mode).arg(discrete).arg(grey);
          TMapView w;
          s.Only(2);
          const QImage surface = Draw(w, *s.Map->VisMap);
          QVERIFY2(!surface.isNull(), qPrintable(where));
          int coloured = 0;
          for (int y = 0; y < kFrame; y += 4)
            for (int x = 0; x < kFrame; x += 4) coloured += surface.pixel(x, y) != qRgb(254, 254, 254);
          QVERIFY2(coloured > 200, qPrintable(where + QString(": %1 surface pixels").arg(coloured)));
          {
            // Bands in their own colours; a smooth surface with its corners'
            // colours blended.
            QString failure;
            const int checked = CheckSurface(surface, *s.Map->VisMap, *s.Layer(2).Polygons, failure, discrete == 0);
            QVERIFY2(checked >= 3, qPrintable(where + ": " + failure));
          }
          s.Only(0);
          const QImage records = w.grabFramebuffer();
          QString failure;
          QVERIFY2(CheckRecords(records, *s.Map->VisMap, *s.Layer(0).Points, failure), qPrintable(where + ": " + failure));
        }
  }

  void surfaceBandsHaveTheirColours() {
    // Field 2 is x + 2y on the nodes (from -3 to 3): the five default bands
    // cross the square as stripes, red (the lowest grey) where x + 2y is
    // largest, through yellow, green and cyan, to blue.
    Scene s;
    s.Map->ColoringMode = 1003;
    s.Map->Discrete = 1;
    s.Map->Update();
    s.Only(2);
    TMapView w;
    const QImage img = Draw(w, *s.Map->VisMap);
    QVERIFY(!img.isNull());
    img.save("/tmp/tessavo_mapscene_bands.png");
    struct Probe {
      double X, Y;
      QRgb Want;
    };
    // Grey 1 - (v + 3)/6 falls into bands of value 0, 64, 128, 191, 255 (/255)
    // for v = 2.3, 1.2, 0, -1.2, -2.3; the rainbow column turns them into:
    const Probe probes[] = {{0.4, 0.95, qRgb(255, 0, 0)},  {0.2, 0.5, qRgb(254, 255, 0)},
                            {0.0, 0.0, qRgb(0, 255, 0)},         {-0.2, -0.5, qRgb(0, 255, 253)},
                            {-0.4, -0.95, qRgb(0, 0, 255)}};
    for (const Probe& p : probes) {
      int x = 0, y = 0;
      QVERIFY(PixelOf(*s.Map->VisMap, {p.X, p.Y, p.X + 2 * p.Y}, x, y));
      const QRgb got = img.pixel(x, y);
      QVERIFY2(std::abs(qRed(got) - qRed(p.Want)) <= 3 && std::abs(qGreen(got) - qGreen(p.Want)) <= 3 &&
                   std::abs(qBlue(got) - qBlue(p.Want)) <= 3,
               qPrintable(QString("(%1, %2): %3").arg(p.X).arg(p.Y).arg(Describe(got))));
    }
    // The whole scene, turned a little, for a look.
    for (int l = 0; l < 4; ++l) s.Layer(l).SetVisible(1);
    s.Map->VisMap->RotX = -40;
    s.Map->VisMap->RotZ = 20;
    s.Map->VisMap->Distance = 2 * kUnitDistance;
    s.Map->VisMap->RotateMarkers();
    s.Map->Update();
    w.grabFramebuffer().save("/tmp/tessavo_mapscene_all.png");
  }

  void netEdgesAreRedLinesBetweenTheNodes() {
    for (int view : {0, 2}) {
      Scene s;
      s.Map->ViewType = static_cast<std::uint8_t>(view);
      s.Map->VisMap->Distance = 1.25 * kUnitDistance;  // the border edges inside the frame
      s.Map->Update();
      s.Only(1);
      TMapView w;
      const QImage img = Draw(w, *s.Map->VisMap);
      QVERIFY(!img.isNull());
      const TVisLine& l = *s.Layer(1).Lines;
      QVERIFY(!l.Lists.empty());
      for (const TArray1I& e : l.Lists) {
        const TArray1D& a = l.Vertices[e[0]];
        const TArray1D& b = l.Vertices[e[1]];
        int x = 0, y = 0;
        QVERIFY(PixelOf(*s.Map->VisMap, {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}, x, y));
        bool red = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) red |= img.pixel(x + dx, y + dy) == qRgb(255, 0, 0);
        QVERIFY2(red, qPrintable(QString("view %1 edge %2-%3 at (%4,%5)").arg(view).arg(e[0]).arg(e[1]).arg(x).arg(y)));
      }
    }
  }

  void sphereInInternalCoordinatesDrawsTwoDiscs() {
    Scene s(gtSpherical, 4, 5);
    s.Map->ViewType = kViewInternal;
    s.Map->ColoringMode = 1003;
    s.Map->Discrete = 1;
    s.Map->VisMap->Distance = 2 * kUnitDistance;  // both discs: x from -2 to 2
    s.Map->Update();
    s.Only(2);
    TMapView w;
    const QImage img = Draw(w, *s.Map->VisMap);
    QVERIFY(!img.isNull());
    img.save("/tmp/tessavo_mapscene_sphere.png");
    // Disc centres are covered, the gap between the discs above the middle is not.
    QVERIFY(img.pixel(kFrame / 4, kFrame / 2) != qRgb(254, 254, 254));
    QVERIFY(img.pixel(3 * kFrame / 4, kFrame / 2) != qRgb(254, 254, 254));
    QCOMPARE(img.pixel(kFrame / 2, kFrame / 8), qRgb(254, 254, 254));
    QString failure;
    QVERIFY2(CheckSurface(img, *s.Map->VisMap, *s.Layer(2).Polygons, failure) > 0, qPrintable(failure));
  }

  void aMapThatIsNotCurrentDrawsItsOwnRecords() {
    Scene mine;
    MapSceneFixture other({{0.9, 0.9, 0.9}});
    mine.UpdateWhileCurrent(other);
    mine.Only(0);
    TMapView w;
    const QImage img = Draw(w, *mine.Map->VisMap);
    QVERIFY(!img.isNull());
    QString failure;
    QVERIFY2(CheckRecords(img, *mine.Map->VisMap, *mine.Layer(0).Points, failure), qPrintable(failure));
    int x = 0, y = 0;
    QVERIFY(PixelOf(*mine.Map->VisMap, {0.9, 0.9, 0.9}, x, y));
    QCOMPARE(img.pixel(x, y), qRgb(254, 254, 254));
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessavo");
  MapSceneTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "mapscene_test.moc"
