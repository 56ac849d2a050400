// The picture and VRML exports of the map window, on a map of the example
// table fitted through the main window as a user does: the VRML file read
// by the test's own VRML reader with the scene's counts of spheres, line
// sets and face sets, and its gzip stream inflated to exactly the file; a
// BMP of a view 439 pixels wide (and of one larger than any fixed buffer)
// read back equal to the shown frame pixel for pixel; the 21 rotation
// frames; failures said in the status bar with nothing written.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "../core/gunzip.h"
#include "../core/vrmlcheck.h"
#include "confirmingprompt.h"
#include "controls/echecklistbox.h"
#include "controls/etreeview.h"
#include "core/export/rotationframes.h"
#include "core/export/vrml.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "scripteddialogs.h"
#include "ui_frmMainWnd.h"
#include "ui_frmMap.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"
#include "irisroad.h"

using namespace tessavo;

namespace {

const QString kIris = QStringLiteral(TESSAVO_TEST_DATA_DIR "/../../examples/iris.tvt");

QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Little-endian integer of a BMP header.
quint32 Le(const QByteArray& b, int at, int bytes) {
  quint32 v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

class MapExportsTest : public QObject {
  Q_OBJECT
  testing::ConfirmingPrompt prompt_;
  QTemporaryDir dir_;
  std::unique_ptr<TfrmMainWnd> w_;
  std::unique_ptr<testing::ScopedScriptedDialogs> dialogs_;
  TMap* map_ = nullptr;

  QString Status() { return w_->statusBar()->currentMessage(); }
  QAction* Item(const char* name) { return frmMap->PopupMenu1()->findChild<QAction*>(name); }
  TMapView* View() { return frmMap->View(); }
  // Resizes the map window until its view is w x h device pixels.
  bool SizeView(int width, int height) {
    QWidget* frame = frmMap->parentWidget();
    for (int tries = 0; tries < 5; ++tries) {
      const qreal r = View()->devicePixelRatioF();
      const int dw = width - qRound(View()->width() * r), dh = height - qRound(View()->height() * r);
      if (dw == 0 && dh == 0) return true;
      frame->resize(frame->width() + qRound(dw / r), frame->height() + qRound(dh / r));
      QTest::qWait(50);
    }
    return false;
  }
  QImage Shown() { return View()->grabFramebuffer().convertToFormat(QImage::Format_RGB32); }

private slots:
  // The example table, its data set, a map initialised, fitted and coloured
  // by a field, all through the main window; then the map window.
  void initTestCase() {
    QDir::setCurrent(dir_.path());
    SetComponentPrompt(&prompt_);
    dialogs_ = std::make_unique<testing::ScopedScriptedDialogs>();
    w_ = std::make_unique<TfrmMainWnd>();
    Ui::frmMainWnd& f = w_->Form();
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->resize(1200, 900);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    TETreeView* tree = f.tvObjects;
    QVERIFY(testing::IrisMapByHand(*w_, *dialogs_) != nullptr);
    QTreeWidgetItem* dataNode = testing::FirstDataNode(*w_);
    QVERIFY(dataNode != nullptr);
    QVERIFY2(CurMap != nullptr && CurMap->Grid != nullptr, qPrintable(Status()));
    map_ = CurMap;
    f.sbnStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(*map_) && map_->Stop != 0, 120000);
    QVERIFY(map_->Iteration > 1);
    tree->SelectNode(tree->FindByKind(50002));
    f.tvLayers->SelectNode(f.tvLayers->FindByKind(1001 + 2));
    f.cbColoring->click();
    QVERIFY(!map_->Layers[2]->Polygons->Vertices.empty());
    tree->SelectNode(TETreeView::ChildByKind(dataNode, 40000));
    QVERIFY(frmMap != nullptr);
    QTRY_VERIFY(View()->PaintCount() > 0);
  }
  void cleanupTestCase() {
    w_.reset();
    dialogs_.reset();
    SetComponentPrompt(nullptr);
  }

  void vrmlOfTheFittedMapHoldsTheScene() {
    const TVisMap& v = *map_->VisMap;
    (*dialogs_)->Answers = {dir_.path() + "/scene"};
    Item("SaveasVRML1")->trigger();
    QCOMPARE((*dialogs_)->Seen.back().DefaultExt, QString("WRL"));
    const QString name = dir_.path() + "/scene.WRL";
    // The files are written on a worker; each appears whole.
    QTRY_VERIFY(QFile::exists(name + ".wrz"));
    const QByteArray text = ReadAll(name);
    QVERIFY2(!text.isEmpty(), qPrintable(Status()));
    QCOMPARE(text.toStdString(), VrmlText(v));

    // What the scene holds, counted from its objects.
    int spheres = 0, lineSets = v.ShowAxisX + v.ShowAxisY + v.ShowAxisZ, faceSets = 0;
    for (const TVisObject* o : v.Objects) {
      if (o->Visible == 0) continue;
      if (auto* p = dynamic_cast<const TVisPoint*>(o)) spheres += static_cast<int>(p->Points.size());
      if (auto* l = dynamic_cast<const TVisLine*>(o); l && !l->Vertices.empty()) ++lineSets;
      if (auto* p = dynamic_cast<const TVisPol*>(o); p && !p->Vertices.empty()) ++faceSets;
    }
    QCOMPARE(spheres, 150 + map_->Grid->NodeCount());  // the records and the nodes
    QVERIFY(lineSets >= 4);  // the axes and the net
    QCOMPARE(faceSets, 1);   // the colouring
    const testing::TVrmlSummary read = testing::TVrmlReader::Read(text.toStdString());
    QVERIFY2(read.Ok, read.Error.c_str());
    QCOMPARE(read.Spheres, spheres);
    QCOMPARE(read.LineSets, lineSets);
    QCOMPARE(read.FaceSets, faceSets);
    QCOMPARE(read.Viewpoints, 2);
    QCOMPARE(read.Backgrounds, 1);
    // The compressed copy beside it inflates to exactly the file.
    const QByteArray packed = ReadAll(name + ".wrz");
    QVERIFY(testing::Gunzip(std::string_view(packed.constData(), static_cast<std::size_t>(packed.size()))) == text.toStdString());
    // The export changes no directory.
    QCOMPARE(QDir::currentPath(), QDir(dir_.path()).canonicalPath());
  }

  void bmpOfA439PixelWideViewIsTheShownFramePixelForPixel() {
    QVERIFY(SizeView(439, 301));
    (*dialogs_)->Answers = {dir_.path() + "/picture"};
    Item("N2")->trigger();
    QCOMPARE((*dialogs_)->Seen.back().DefaultExt, QString("BMP"));
    const QString name = dir_.path() + "/picture.BMP";
    const QByteArray bytes = ReadAll(name);
    QVERIFY2(!bytes.isEmpty(), qPrintable(Status()));
    // A 24-bit picture, rows of 1317 colour bytes and 3 filler bytes.
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(Le(bytes, 18, 4), 439u);
    QCOMPARE(Le(bytes, 22, 4), 301u);
    QCOMPARE(Le(bytes, 28, 2), 24u);
    QCOMPARE(static_cast<quint32>(bytes.size()), Le(bytes, 10, 4) + 1320u * 301u);
    const QImage picture = QImage(name).convertToFormat(QImage::Format_RGB32);
    const QImage frame = Shown();
    QCOMPARE(picture.size(), QSize(439, 301));
    QCOMPARE(frame.size(), picture.size());
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        if (picture.pixel(x, y) != frame.pixel(x, y)) QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
    // Not an empty picture: the records are there in their colours.
    QVERIFY(frame.pixel(0, 0) != frame.pixel(219, 150) || frame.pixel(219, 150) != frame.pixel(100, 100));
    if (const QString shots = qEnvironmentVariable("TESSAVO_SCREENSHOT_DIR"); !shots.isEmpty()) {
      picture.save(shots + "/mapexport_bmp.png");
      w_->grab().save(shots + "/mapexport_window.png");
    }
  }

  void aViewLargerThanAnyFixedBufferIsSavedWhole() {
    // A 4K view: 3840 x 2160 pixels take 24,883,200 colour bytes.
    w_->resize(4200, 2500);
    QVERIFY(SizeView(3840, 2160));
    (*dialogs_)->Answers = {dir_.path() + "/large.bmp"};
    Item("N2")->trigger();
    const QImage picture = QImage(dir_.path() + "/large.bmp").convertToFormat(QImage::Format_RGB32);
    QVERIFY2(!picture.isNull(), qPrintable(Status()));
    QCOMPARE(picture, Shown());
    w_->resize(1200, 900);
  }

  void rotationFramesTurnTheViewAboutX() {
    QVERIFY(SizeView(240, 200));
    TVisMap& v = *map_->VisMap;
    const int barBefore = frmMap->Form().tbVert->value();
    (*dialogs_)->Answers = {dir_.path() + "/turn.BMP"};
    Item("itDemo")->trigger();
    QStringList names;
    for (int i = 0; i <= 20; ++i) names << QString("turn%1.bmp").arg(i, 2, 10, QChar('0'));
    for (const QString& n : names) QVERIFY2(QFile::exists(dir_.path() + "/" + n), qPrintable(n + " " + Status()));
    QCOMPARE(QDir(dir_.path()).entryList({"turn*"}).size(), 21);
    // The view keeps the last angle; the last frame written is the one shown.
    QCOMPARE(v.RotX, 180);
    QCOMPARE(frmMap->Form().tbVert->value(), barBefore);
    QCOMPARE(QImage(dir_.path() + "/turn20.bmp").convertToFormat(QImage::Format_RGB32), Shown());
    // The eleventh frame shows RotX 0, the first -180.
    auto at = [&](int angle) {
      v.RotX = angle;
      v.RotateMarkers();
      v.Render();
      return Shown();
    };
    QCOMPARE(QImage(dir_.path() + "/turn10.bmp").convertToFormat(QImage::Format_RGB32), at(0));
    QCOMPARE(QImage(dir_.path() + "/turn00.bmp").convertToFormat(QImage::Format_RGB32), at(-180));
    QVERIFY(QImage(dir_.path() + "/turn05.bmp") != QImage(dir_.path() + "/turn10.bmp"));
    if (const QString shots = qEnvironmentVariable("TESSAVO_SCREENSHOT_DIR"); !shots.isEmpty())
      QImage(dir_.path() + "/turn05.bmp").save(shots + "/mapexport_turn05.png");
  }

  void rotationFramesCanBeCancelled() {
    QVERIFY(SizeView(200, 160));
    // The user cancels the progress dialog once three frames are written.
    QTimer poll;
    int cancelledAt = -1;
    connect(&poll, &QTimer::timeout, this, [&] {
      auto* progress = w_->findChild<QProgressDialog*>();
      if (progress != nullptr && progress->value() >= 3 && cancelledAt < 0) {
        cancelledAt = progress->value();
        if (const QString shots = qEnvironmentVariable("TESSAVO_SCREENSHOT_DIR"); !shots.isEmpty())
          progress->grab().save(shots + "/mapexport_frames.png");
        progress->cancel();
      }
    });
    poll.start(0);
    (*dialogs_)->Answers = {dir_.path() + "/stop.bmp"};
    Item("itDemo")->trigger();
    poll.stop();
    QCOMPARE(cancelledAt, 3);
    QCOMPARE(QDir(dir_.path()).entryList({"stop*"}),
             (QStringList{"stop00.bmp", "stop01.bmp", "stop02.bmp"}));
    QCOMPARE(map_->VisMap->RotX, RotationFrameAngle(2));
    QVERIFY(w_->findChild<QProgressDialog*>() == nullptr);
  }

  // A name typed without its extension is completed first; every file the
  // export would replace is named in one question, and Cancel keeps them.
  void exportsAskOnceBeforeReplacingFiles_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("mine");      // files of the user's there before
    QTest::addColumn<QStringList>("replaced");  // every file the export writes that is there
    QTest::newRow("picture") << "N2" << "iris_view" << QStringList{"iris_view.BMP"} << QStringList{"iris_view.BMP"};
    QTest::newRow("VRML scene and its copy")
        << "SaveasVRML1" << "scene2" << QStringList{"scene2.WRL", "scene2.WRL.wrz"}
        << QStringList{"scene2.WRL", "scene2.WRL.wrz"};
    QTest::newRow("VRML copy alone") << "SaveasVRML1" << "scene3" << QStringList{"scene3.WRL.wrz"}
                                     << QStringList{"scene3.WRL.wrz"};
    QTest::newRow("rotation frames") << "itDemo" << "tour" << QStringList{"tour00.bmp", "tour05.bmp", "tour20.bmp"}
                                     << QStringList{"tour00.bmp", "tour05.bmp", "tour20.bmp"};
  }
  void exportsAskOnceBeforeReplacingFiles() {
    QFETCH(QString, item);
    QFETCH(QString, typed);
    QFETCH(QStringList, mine);
    QFETCH(QStringList, replaced);
    QVERIFY(SizeView(120, 100));
    const QString folder = dir_.filePath("mine");
    QVERIFY(QDir(folder).mkpath("."));
    for (const QString& f : mine) {
      QFile out(folder + "/" + f);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("mine");
    }
    testing::ScopedScriptedQuestions questions;
    questions->Answers = {TAnswer::Cancel};
    (*dialogs_)->Answers = {folder + "/" + typed};
    Item(qPrintable(item))->trigger();
    QCOMPARE(questions->Asked.size(), 1);
    for (const QString& f : replaced) QVERIFY2(questions->Asked[0].contains(folder + "/" + f), qPrintable(questions->Asked[0]));
    QCOMPARE(questions->Asked[0].count(folder), replaced.size());
    QTest::qWait(100);  // a VRML export would write on a worker
    for (const QString& f : mine) QCOMPARE(ReadAll(folder + "/" + f), QByteArray("mine"));
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), mine.size());
    // Yes: each is replaced.
    questions->Answers = {TAnswer::Yes};
    (*dialogs_)->Answers = {folder + "/" + typed};
    Item(qPrintable(item))->trigger();
    QCOMPARE(questions->Asked.size(), 2);
    for (const QString& f : mine) QTRY_VERIFY2(ReadAll(folder + "/" + f).size() > 4, qPrintable(f));
    for (const QString& f : QDir(folder).entryList(QDir::Files)) QVERIFY(QFile::remove(folder + "/" + f));
  }

  void failuresSayWhyAndWriteNothing() {
    const QString missing = dir_.path() + "/no/such/folder";
    for (const char* item : {"N2", "itDemo", "SaveasVRML1"}) {
      w_->statusBar()->clearMessage();
      (*dialogs_)->Answers = {missing + "/x.bmp"};
      Item(item)->trigger();
      QTRY_VERIFY2(Status().contains("Cannot write file") && Status().contains("x"), qPrintable(Status()));
    }
    QVERIFY(!QDir(dir_.path() + "/no").exists());
    // A cancelled dialog does nothing.
    w_->statusBar()->clearMessage();
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
    (*dialogs_)->Answers = {QString()};
    Item("SaveasVRML1")->trigger();
    QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
    QVERIFY(Status().isEmpty());
  }
};

QTEST_MAIN(MapExportsTest)
#include "mapexports_test.moc"
