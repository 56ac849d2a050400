// The map window: opened from the object tree, one tab per map, closing and
// reopening, the track bars, tabs that follow maps renamed and deleted, the
// mouse tools on the real GL view (a rubber band selects exactly the records
// under it), and the help window of the Help menu.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "modalcheck.h"
#include "controls/etreeview.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "ui_frmMainWnd.h"
#include "ui_frmMap.h"
#include "tools/appforms.h"
#include "workspace/fmHelp.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"
#include "mapproject.h"

using namespace tessavo;

namespace {

// With this distance the orthographic half-height is exactly 1 scene unit.
constexpr double kUnitDistance = -11.428571428571429;

// Records of the first layer drawn as large red squares at known places.
void PlaceRecords(TMap& m, const TArray2D& at) {
  TVisPoint& p = *m.Layers[0]->Points;
  const std::size_t n = at.size();
  p.Points = at;
  p.Shapes.assign(n, 0);
  p.Sizes.assign(n, 10);
  p.FillColors.assign(n, {1, 0, 0});
  p.EdgeColors.assign(n, {0, 0, 0});
  p.Flags = {TArray1I(n, 1), TArray1I(n, 1)};
  p.Visible = 1;
}

}  // namespace

class MapWindowTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::unique_ptr<TfrmMainWnd> w_;

  TETreeView* Tree() { return w_->findChild<TETreeView*>("tvObjects"); }

  // Script A with table t and data set D1 holding maps M1 and M2, each with
  // the four standard layers.
  void MakeProject() {
    w_->Add(0);
    Project->AddScript("A");
    w_->Add(1);
    TScript& a = *Project->Scripts[0];
    auto t = std::make_unique<TEDataSet>();
    t->Name = "t.tvt";
    a.AddTable(std::move(t));
    w_->Add(3);
    a.AddData("D1");
    w_->Add(2);
    TData& d = *a.DataSets[0];
    for (const char* name : {"M1", "M2"}) {
      TMap& m = d.AddMap(name);
      w_->Add(4);
      for (const char* l : {"Datasets", "Net", "Colorings", "Objects"}) m.AddLayer(l);
      m.CurrentLayer = 0;
      m.RecreateView();
      w_->Add(5);
    }
  }
  TData& D1() { return *Project->Scripts[0]->DataSets[0]; }
  // Selects map K's node in the object tree, as the user does.
  void ClickMap(int k) {
    QTreeWidgetItem* node = Tree()->FindByKind(40000 + k);
    QVERIFY(node != nullptr);
    Tree()->SelectNode(node);
  }
  QTabBar* Tabs() { return frmMap->Form().TabSet; }
  QStringList TabTexts() {
    QStringList out;
    for (int i = 0; i < Tabs()->count(); ++i) out << Tabs()->tabText(i);
    return out;
  }

private slots:
  void init() {
    QDir::setCurrent(dir_.path());
    w_ = std::make_unique<TfrmMainWnd>();
    w_->resize(900, 700);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    MakeProject();
  }
  void cleanup() {
    w_.reset();
    QVERIFY(frmMap == nullptr);
  }

  void opensFromTheTreeWithATabPerMapClosesAndReopens() {
    QVERIFY(frmMap == nullptr);
    ClickMap(1);
    QVERIFY(frmMap != nullptr);
    QCOMPARE(TabTexts(), (QStringList{"M1", "M2"}));
    QCOMPARE(Tabs()->currentIndex(), 1);
    QCOMPARE(frmMap->View()->View(), D1().Maps[1]->VisMap.get());
    QVERIFY(qobject_cast<QMdiSubWindow*>(frmMap->parentWidget()) != nullptr);
    QVERIFY(frmMap->isVisible());

    // Another map from the tree: the same window shows its view.
    TfrmMap* first = frmMap;
    ClickMap(0);
    QCOMPARE(frmMap, first);
    QCOMPARE(Tabs()->currentIndex(), 0);
    QCOMPARE(frmMap->View()->View(), D1().Maps[0]->VisMap.get());

    // A tab click selects the map in the tree and makes it current.
    Tabs()->setCurrentIndex(1);
    QCOMPARE(D1().CurrentMap, 1);
    QCOMPARE(Tree()->currentItem(), Tree()->FindByKind(40001));
    QCOMPARE(frmMap->View()->View(), D1().Maps[1]->VisMap.get());

    // Closing frees the window; the maps and views live on.
    TVisMap* kept = D1().Maps[1]->VisMap.get();
    kept->RotZ = 33;
    frmMap->parentWidget()->close();
    QTRY_VERIFY(frmMap == nullptr);
    QCOMPARE(w_->mdiArea()->subWindowList().size(), 0);
    QCOMPARE(D1().Maps[1]->VisMap.get(), kept);
    ClickMap(0);
    ClickMap(1);
    QVERIFY(frmMap != nullptr);
    QCOMPARE(TabTexts(), (QStringList{"M1", "M2"}));
    QCOMPARE(frmMap->Form().tbHor->value(), 33);  // the camera was kept
  }

  void aDataSetWithoutMapsClosesTheWindow() {
    ClickMap(0);
    QVERIFY(frmMap != nullptr);
    Project->Scripts[0]->AddData("D2");
    w_->Add(2);
    QTreeWidgetItem* node = Tree()->FindByKind(30001);
    QVERIFY(node != nullptr);
    Tree()->SelectNode(node);
    QTRY_VERIFY(frmMap == nullptr);
  }

  void tabsFollowRenamedAddedAndDeletedMaps() {
    ClickMap(1);
    // Renamed in the tree.
    QTreeWidgetItem* node = Tree()->FindByKind(40000);
    QString text = "Renamed";
    w_->tvObjectsEdited(node, text);
    QCOMPARE(D1().Maps[0]->Name, std::string("Renamed"));
    QCOMPARE(TabTexts(), (QStringList{"Renamed", "M2"}));
    // Added by a command, then made current.
    TMap& m3 = D1().AddMap("M3");
    w_->Add(4);
    m3.AddLayer("Datasets");
    m3.RecreateView();
    w_->Add(5);
    ClickMap(2);
    QCOMPARE(TabTexts(), (QStringList{"Renamed", "M2", "M3"}));
    QCOMPARE(frmMap->View()->View(), m3.VisMap.get());
    // The current map deleted: its tab goes and its view is never shown again.
    w_->Del(4, 0);
    QCOMPARE(TabTexts(), (QStringList{"Renamed", "M2"}));
    QCOMPARE(frmMap->View()->View(), D1().Maps[static_cast<std::size_t>(D1().CurrentMap)]->VisMap.get());
    QCOMPARE(Tabs()->currentIndex(), D1().CurrentMap);
    QTest::qWait(50);  // a repaint after the deletion draws what is left
  }

  void trackBarsMoveTheCamera() {
    ClickMap(0);
    TVisMap& v = *D1().Maps[0]->VisMap;
    auto& f = frmMap->Form();
    f.tbHor->setValue(90);
    QCOMPARE(v.RotZ, 90);
    f.tbVert->setValue(-30);
    QCOMPARE(v.RotX, -30);
    f.tbHor->setValue(400);  // the bar's range limits the angle
    QCOMPARE(v.RotZ, 180);
    f.tbZoom->setValue(200);
    QCOMPARE(v.Distance, -31.0);
    QCOMPARE(w_->eZoom()->text(), QString("200"));
    // The small button resets what the tool changes: the angles.
    v.Tool = kToolRotate;
    frmMap->Form().SpeedButton1->click();
    QCOMPARE(v.RotZ, 0);
    QCOMPARE(v.RotX, 0);
    QCOMPARE(f.tbHor->value(), 0);
    v.Tool = kToolScale;
    frmMap->Form().SpeedButton1->click();
    QCOMPARE(f.tbZoom->value(), 470);
    QCOMPARE(v.Distance, DistanceFromZoom(470));
  }

  void toolMenuAndIcon() {
    ClickMap(0);
    TVisMap& v = *D1().Maps[0]->VisMap;
    QCOMPARE(int(v.Tool), int(kToolRotate));
    QVERIFY(frmMap->pmTools()->actions()[1]->isChecked());
    QCOMPARE(frmMap->pmTools()->actions()[0]->text(), QString("Object select"));
    frmMap->pmTools()->actions()[3]->trigger();
    QCOMPARE(int(v.Tool), int(kToolScale));
    QVERIFY(frmMap->pmTools()->actions()[3]->isChecked());
    QVERIFY(w_->Form().tbbToolScale->isChecked());
    QVERIFY(!frmMap->Form().iMode->pixmap().isNull());
    // The main window's tool button reaches the window too.
    w_->Form().tbbToolShift->trigger();
    QCOMPARE(int(v.Tool), int(kToolShift));
    QVERIFY(frmMap->pmTools()->actions()[2]->isChecked());
  }

  void exportItemsInTheirOrder() {
    // What each export writes is walked in mapexports_test and psplothtml_test.
    ClickMap(0);
    QStringList texts, names;
    for (QAction* a : frmMap->PopupMenu1()->actions()) {
      if (a->isSeparator()) continue;
      texts << a->text();
      names << a->objectName();
    }
    QCOMPARE(texts, (QStringList{"Background color", "Save as BMP ...", "Save as VRML...",
                                 "Make rotation frames...", "Make HTML View", "MakePSPlot..."}));
    QCOMPARE(names, (QStringList{"N1", "N2", "SaveasVRML1", "itDemo", "MakeHTMLView1", "MakePSPlot1"}));
  }

  void rubberBandSelectsExactlyTheRecordsUnderIt() {
    TMap& m = *D1().Maps[0];
    // Records at the view's centre, to its upper right and lower left.
    PlaceRecords(m, {{0, 0, 0}, {0.5, 0.5, 0}, {-0.5, -0.5, 0}, {0.5, -0.5, 0}});
    TVisMap& v = *m.VisMap;
    v.Distance = kUnitDistance;
    v.ShowAxisX = v.ShowAxisY = v.ShowAxisZ = 0;
    v.SetBackColor(clWhite);
    ClickMap(0);
    frmMap->parentWidget()->resize(420, 420);
    TMapView* view = frmMap->View();
    QTRY_VERIFY(view->PaintCount() > 0 && v.Width() > 0);
    QTRY_COMPARE(v.Width(), qRound(view->width() * view->devicePixelRatioF()));
    v.Distance = kUnitDistance;  // the zoom bar set it from its position
    v.ScaleMarkers();
    v.Render();
    QTest::qWait(50);
    QCOMPARE(frmMap->Form().pSize->text(), QString("%1x%2").arg(v.Width()).arg(v.Height()));

    // The records are drawn where the picking looks for them.
    const QImage frame = view->grabFramebuffer();
    auto windowPos = [&](int i, QPoint& at) {
      int x = 0, y = 0;
      if (!v.Objects.Count() || !static_cast<TVisPoint*>(m.Layers[0]->Points.get())->GetWindowPos(i, x, y)) return false;
      at = QPoint(x, y);
      return true;
    };
    frame.save("/tmp/i21frame.png");

    QPoint p[4];
    for (int i = 0; i < 4; ++i) {
      QVERIFY(windowPos(i, p[i]));
      const QRgb c = frame.pixel(p[i]);
      QVERIFY2(qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60, qPrintable(QString::number(i)));
    }

    TArray1I selected{-1};
    int selects = 0;
    v.OnSelect = [&](const TArray1I& i) {
      selected = i;
      ++selects;
    };
    v.Tool = kToolSelect;
    // A band around records 0 and 1 (upper left to lower right), in the
    // widget's own (logical) pixels.
    const qreal ratio = view->devicePixelRatioF();
    auto logical = [&](QPoint dev) { return QPoint(qRound(dev.x() / ratio), qRound(dev.y() / ratio)); };
    const QPoint from = logical(QPoint(p[0].x() - 10, p[1].y() - 10));
    const QPoint to = logical(QPoint(p[1].x() + 10, p[0].y() + 10));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    testing::SendMouseMove(view, (from + to) / 2, Qt::LeftButton);
    testing::SendMouseMove(view, to, Qt::LeftButton);
    QVERIFY(view->Band().has_value());
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(selects, 1);
    QCOMPARE(selected, (TArray1I{0, 1}));
    // The band drawn over the scene is the dragged rectangle.
    QCOMPARE(*view->Band(), QRect(QPoint(qRound(from.x() * ratio), qRound(from.y() * ratio)),
                                  QPoint(qRound(to.x() * ratio), qRound(to.y() * ratio))));
    // The other way round, from lower right to upper left: nothing.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(selected, TArray1I{});
    // A click on record 3 picks it alone.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, logical(p[3]));
    QCOMPARE(selected, (TArray1I{3}));
    // Hover over record 2 and over nothing.
    std::vector<TArray1I> hovers;
    v.OnHover = [&](const TArray1I& i) { hovers.push_back(i); };
    testing::SendMouseMove(view, logical(p[2]));
    testing::SendMouseMove(view, QPoint(2, 2));
    QCOMPARE(hovers, (std::vector<TArray1I>{{2}, {}}));

    // A rotate drag moves the track bar with the angle.
    v.Tool = kToolRotate;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    testing::SendMouseMove(view, QPoint(50 + qRound(40 / ratio), 50), Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(50 + qRound(40 / ratio), 50));
    QCOMPARE(v.RotZ, 40);
    QCOMPARE(frmMap->Form().tbHor->value(), 40);
    // A left scale click nearer: the zoom bar follows.
    v.Tool = kToolScale;
    const int before = frmMap->Form().tbZoom->value();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
    QVERIFY(frmMap->Form().tbZoom->value() > before);
    QCOMPARE(v.Distance, DistanceFromZoom(frmMap->Form().tbZoom->value()));

    QDir::setCurrent(QString::fromLocal8Bit(qgetenv("TESSAVO_SCREENSHOT_DIR")).isEmpty()
                         ? dir_.path()
                         : QString::fromLocal8Bit(qgetenv("TESSAVO_SCREENSHOT_DIR")));
    QVERIFY(Tabs()->height() > 0);
    w_->grab().save("mapwindow.png");
  }

  void helpWindowShowsTheShippedPage() {
    CreateAppForms(w_.get());
    QVERIFY(fmHelpLink != nullptr);
    QCOMPARE(fmHelpLink->windowTitle(), QString("Tessavo Help"));
    QCOMPARE(fmHelpLink->size(), QSize(680, 447));
    bool seen = false;
    QString text;
    QVERIFY(testing::CheckInModal([this] { w_->Form().miHelpPresentations->trigger(); }, [&](QWidget*) {
      QTRY_VERIFY(fmHelpLink->isVisible());
      auto* b = fmHelpLink->findChild<QTextBrowser*>("WebBrowser1");
      QTRY_VERIFY(b != nullptr && !b->toPlainText().isEmpty());
      seen = fmHelpLink->isModal();
      text = b->toPlainText();
      QCOMPARE(b->source(), TfmHelpLink::HelpPage());
    }));
    QVERIFY(seen);
    QVERIFY(text.contains("Mouse tools"));
    QVERIFY(text.contains("Map rotate"));
    QVERIFY(text.contains("Keys"));
    // The tool button opens it too.
    QTimer::singleShot(0, [&] { fmHelpLink->close(); });
    w_->Form().tbbHelp->trigger();
  }
};

QTEST_MAIN(MapWindowTest)
#include "frmmap_test.moc"
