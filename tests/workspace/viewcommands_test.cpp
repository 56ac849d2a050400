// The map view commands driven as the user does, on a map initialised from
// the map panel and shown in the map window: view list and projector,
// colourings read back from the GL frame, tints, zoom box and menu, the
// hover hint over a known record and picking with the select tool.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolTip>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <set>

#include "../core/elasticfixture.h"
#include "../core/tablefixture.h"
#include "confirmingprompt.h"
#include "mapproject.h"
#include "scripteddialogs.h"
#include "controls/echecklistbox.h"
#include "controls/espinedit.h"
#include "controls/etreeview.h"
#include "core/model/projpursuit.h"
#include "core/model/context.h"
#include "core/maps/calcthread.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/numerics/pca.h"
#include "core/scene/colorscales.h"
#include "tools/fmSelectionProperties.h"
#include "ui_fmSelectionProperties.h"
#include "ui_frmMainWnd.h"
#include "ui_frmMap.h"
#include "tools/appforms.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"

using namespace tessavo;

namespace {

constexpr int kRecords = 40;

}  // namespace

class ViewCommandsTest : public QObject {
  Q_OBJECT

  testing::ConfirmingPrompt prompt_;
  std::unique_ptr<TfrmMainWnd> w_;
  Ui::frmMainWnd* f_ = nullptr;

  // Table fields name, kind, a, b, c; the data set holds a, b, c of every
  // record; its one map is initialised on the principal components as a
  // 6 x 6 rectangular grid and shown in the map window.
  TMap& MakeMap() {
    TMap& m = testing::MakeMapProject(*w_, kRecords);
    TEDataSet& t = *CurDataset->Table;
    TArray2S cells;
    for (int r = 0; r < kRecords; ++r)
      cells.push_back({" rec" + std::to_string(r) + " ", "K" + std::to_string(r % 3), "0", "0", "0"});
    t.FieldNames = {"name", "kind", "a", "b", "c"};
    t.FieldTypes = {ftString, ftString, ftFloat, ftFloat, ftFloat};
    t.FieldCount = 5;
    t.Cells = cells;
    t.ComputeColWidths();
    CurDataset->DiscriminantFunction = {0.1, 1, -1, 0.5};
    CurDataset->RegressionFunction = {0, 1, 2, 0};
    f_->rbmMainComp->setChecked(true);
    f_->cbGridType->setCurrentIndex(0);
    f_->seRNumNode->SetValue(6);
    f_->seCNumNode->SetValue(6);
    f_->seDNumNode->SetValue(1);
    f_->sbmInit->click();
    GetCurrentObjects();
    if (CurMap != &m || m.Grid == nullptr || frmMap == nullptr) qFatal("no map initialised and shown");
    frmMap->parentWidget()->resize(520, 520);
    TVisMap& v = *m.VisMap;
    v.ShowAxisX = v.ShowAxisY = v.ShowAxisZ = 0;
    v.SetBackColor(clWhite);
    v.Render();
    return m;
  }

  QImage Frame() {
    TMapView* view = frmMap->View();
    QTest::qWait(30);
    return view->grabFramebuffer();
  }

  void Activate(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  void ClickItem(QListWidget* list, int row) {
    list->setCurrentRow(row);
    emit list->itemClicked(list->item(row));
  }

private slots:
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    // After the windows: the count prompt of the start-up installs itself.
    SetComponentPrompt(&prompt_);
    f_ = &w_->Form();
    SetCommandErrorHandler([this](const QString& m) { w_->IgnoreException(m); });
    w_->resize(1000, 760);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  void cleanup() {
    w_.reset();
    SetComponentPrompt(nullptr);
    SetColorChooser({});
  }

  void viewListAndProjector() {
    TMap& m = MakeMap();
    w_->SetObjPanel(7);
    ClickItem(f_->lbViewType, 1);
    QCOMPARE(int(m.ViewType), int(kViewComponents));
    // The axis boxes follow the view: component numbers.
    QCOMPARE(f_->cbpAxis1->itemText(0), QString("1"));
    Activate(f_->cbpAxis2, 2);
    QCOMPARE(m.Axes[1], 2);
    // A projection-pursuit result numbered 100 is read whole.
    for (int i = 0; i < 101; ++i) {
      auto pp = std::make_shared<EProjectionPursuit>();
      pp->Directions = {{1, 0, 0}, {0, 1, 0}};
      pp->Vectors = pp->Directions;
      pp->Centre = {0, 0};
      CurDataset->PursuitResults.push_back(pp);
    }
    w_->UpdateSB(7);
    const int last = f_->lbViewType->count() - 1;
    QCOMPARE(f_->lbViewType->item(last)->text(), QString("PP100 Projection Pursuit"));
    ClickItem(f_->lbViewType, last);
    QCOMPARE(int(m.ViewType), int(kViewPursuit));
    QCOMPARE(m.PPIndex, 100);
    // Changing the projector keeps the projection-pursuit view.
    Activate(f_->cbProjectorType, 1);
    QCOMPARE(int(m.Projector), int(kProjectorNearestNode));
    QCOMPARE(int(m.ViewType), int(kViewPursuit));
    QCOMPARE(m.PPIndex, 100);
    QCOMPARE(f_->lbViewType->currentRow(), last);
    // The camera.
    Activate(f_->cbView, 0);
    QCOMPARE(int(m.VisMap->Orthogonal), 0);
    Activate(f_->cbView, 1);
    QCOMPARE(int(m.VisMap->Orthogonal), 1);
    f_->cbTimeSer->click();
    QCOMPARE(int(m.TimeSeries), 1);
    f_->cbTaxonSize->click();
    QCOMPARE(int(m.TaxonSizeMarks), 1);
  }

  void everyColouringIsDrawn() {
    TMap& m = MakeMap();
    w_->SetObjPanel(8);
    for (int l = 0; l < m.LayerCount(); ++l) m.Layers[l]->SetVisible(l == 2 ? 1 : 0);
    TETreeView* tree = f_->tvLayers;
    std::vector<QImage> fields;
    for (int kind : {1001, 1002, 1003, 111, 121, 211, 212}) {
      QTreeWidgetItem* node = tree->FindByKind(kind);
      QVERIFY2(node != nullptr, qPrintable(QString::number(kind)));
      tree->SelectNode(node);
      QCOMPARE(m.ColoringMode, kind);
      const QImage frame = Frame();
      int coloured = 0;
      std::set<QRgb> colours;
      for (int y = 0; y < frame.height(); y += 3)
        for (int x = 0; x < frame.width(); x += 3) {
          const QRgb c = frame.pixel(x, y);
          if (qRed(c) < 250 || qGreen(c) < 250 || qBlue(c) < 250) ++coloured;
          colours.insert(c);
        }
      QVERIFY2(coloured > 500, qPrintable(QString("colouring %1: %2 pixels").arg(kind).arg(coloured)));
      QVERIFY2(colours.size() > 5, qPrintable(QString("colouring %1: %2 colours").arg(kind).arg(colours.size())));
      if (kind > 1000) fields.push_back(frame);
    }
    QVERIFY(fields[0] != fields[1] && fields[1] != fields[2] && fields[0] != fields[2]);

    // Four tints of a discrete palette: every surface pixel is one of the
    // four band colours.
    f_->seTintNumber->SetValue(4);
    QCOMPARE(m.Tones, ToneRows(4));
    QCOMPARE(f_->sgTints->rowCount(), 4);
    QStringList percents;
    for (int i = 0; i < 4; ++i) percents << f_->sgTints->item(i, 0)->text();
    QCOMPARE(percents, (QStringList{"25", "50", "75", "100"}));
    Activate(f_->cbPalette, 1);
    QCOMPARE(int(m.Discrete), 1);
    tree->SelectNode(tree->FindByKind(1001));
    const QImage frame = Frame();
    frame.save("/tmp/tessavo_view_tints.png");
    std::vector<QColor> bands;
    for (double level : {0.0, 85 / 255.0, 170 / 255.0, 1.0}) {
      int r = 0, g = 0, b = 0;
      RainbowColor(r, g, b, level);
      bands.emplace_back(r, g, b);
    }
    int surface = 0, inBands = 0;
    QString odd;
    for (int y = 0; y < frame.height(); y += 2)
      for (int x = 0; x < frame.width(); x += 2) {
        const QColor c = frame.pixelColor(x, y);
        if (c.red() >= 250 && c.green() >= 250 && c.blue() >= 250) continue;  // the background
        ++surface;
        for (const QColor& b : bands)
          if (std::abs(c.red() - b.red()) <= 3 && std::abs(c.green() - b.green()) <= 3 &&
              std::abs(c.blue() - b.blue()) <= 3) {
            ++inBands;
            break;
          }
        if (odd.isEmpty() && inBands < surface) odd = QString("(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
      }
    QVERIFY(surface > 500);
    QVERIFY2(inBands >= surface * 95 / 100, qPrintable(QString("%1 of %2, %3").arg(inBands).arg(surface).arg(odd)));
    // Grey scheme: the bands are greys.
    Activate(f_->cbColorScheme, 1);
    QCOMPARE(int(m.GrayScheme), 1);

    // Smoothness and correlation radius; a radius of 0 is never taken.
    f_->seSmooth->SetValue(3);
    QCOMPARE(m.Smoothness, 3);
    f_->seRadCor->SetValue(0.5);
    QCOMPARE(m.CorrRadius, 0.5);
    f_->seRadCor->setText("0");
    QCOMPARE(m.CorrRadius, 0.5);
    // Relief from the edit moves the bar and the map.
    f_->seRelief->SetValue(40);
    QCOMPARE(f_->tbRelief->value(), 40);
    QCOMPARE(m.Relief, 0.4);
  }

  // A fit runs on while the user changes the view type, the axes and the
  // colouring: each command only asks for its parts of the scene while the
  // worker runs, the next redraw of the run builds them, and the window
  // ends showing the last choice.
  void viewChangesDuringAFitShowAtTheNextRedraw() {
    TMap& m = MakeMap();
    m.Eps = 0;
    m.MaxNumIter = 100000000;
    w_->SetObjPanel(7);
    f_->sbnStart->click();
    QVERIFY(IsBeingFitted(m));
    QTRY_VERIFY_WITH_TIMEOUT(m.FitCurves.size() > 2, 120000);
    const TArray2D& records = m.Layers[0]->Points->Points;
    const TArray2D data = records;
    ClickItem(f_->lbViewType, 1);
    QCOMPARE(int(m.ViewType), int(kViewComponents));
    QVERIFY(m.AskedScene != 0);
    QVERIFY(records == data);  // nothing built while the worker runs
    QTRY_VERIFY_WITH_TIMEOUT(m.AskedScene == 0, 120000);
    QVERIFY(records != data);
    const TArray2D components = records;
    Activate(f_->cbpAxis2, 2);
    QCOMPARE(m.Axes[1], 2);
    QVERIFY(m.AskedScene != 0);
    QVERIFY(records == components);
    QTRY_VERIFY_WITH_TIMEOUT(m.AskedScene == 0, 120000);
    QVERIFY(records != components);
    w_->SetObjPanel(8);
    const TArray2D surface = m.Layers[2]->Polygons->Colors;
    f_->tvLayers->SelectNode(f_->tvLayers->FindByKind(1002));
    QCOMPARE(m.ColoringMode, 1002);
    QVERIFY(m.AskedScene != 0);
    QTRY_VERIFY_WITH_TIMEOUT(m.AskedScene == 0, 120000);
    QVERIFY(IsBeingFitted(m));
    f_->sbnStop->click();
    // A pass of a run without tolerance may take long on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(m), 300000);
    // The last frame is the whole scene of the last choice.
    const TArray2D shownRecords = records;
    const TArray2D shownNet = m.Layers[1]->Points->Points;
    const TArray2D shownSurface = m.Layers[2]->Polygons->Colors;
    QVERIFY(shownSurface != surface);
    m.Update();
    QVERIFY(records == shownRecords);
    QVERIFY(m.Layers[1]->Points->Points == shownNet);
    QVERIFY(m.Layers[2]->Polygons->Colors == shownSurface);
  }

  void zoomBoxAndMenu() {
    TMap& m = MakeMap();
    TVisMap& v = *m.VisMap;
    QLineEdit* zoom = w_->eZoom();
    const std::tuple<const char*, int, double> cases[] = {
        {"10", 20, -481.0}, {"900", 500, -1.0}, {"300", 300, 19 - 10000.0 / 300}};
    for (const auto& [text, position, distance] : cases) {
      zoom->setText(text);
      QTest::keyClick(zoom, Qt::Key_Return);
      QCOMPARE(frmMap->Form().tbZoom->value(), position);
      QCOMPARE(v.Distance, distance);
      QCOMPARE(zoom->text(), QString::number(position));
    }
    zoom->setText("abc");
    QTest::keyClick(zoom, Qt::Key_Return);
    QCOMPARE(frmMap->Form().tbZoom->value(), 300);
    QAction* item = nullptr;
    for (QAction* a : w_->pmZoom()->actions())
      if (a->text() == "20 (min)") item = a;
    QVERIFY(item != nullptr);
    item->trigger();
    QCOMPARE(frmMap->Form().tbZoom->value(), 20);
    QCOMPARE(v.Distance, -481.0);
    QCOMPARE(zoom->text(), QString("20"));
  }

  // The zoom box shows the zoom of the view on screen whenever it changes:
  // a map shown, another map's tab chosen, a zoom by the mouse tool, the
  // track bar; clicking into the box then leaves the camera where it is.
  void zoomBoxFollowsTheViewAndEnteringItKeepsTheZoom() {
    TMap& m = MakeMap();
    QLineEdit* zoom = w_->eZoom();
    QSlider* bar = frmMap->Form().tbZoom;
    auto shown = [&] { return ZoomFromDistance(CurVisMap->Distance); };
    QCOMPARE(zoom->text(), QString::number(bar->value()));
    QCOMPARE(bar->value(), shown());
    QVERIFY(zoom->text() != QString("300"));  // the box's text at start

    // A second map with a camera of its own, then back to the first.
    f_->sbmAddMap->click();
    GetCurrentObjects();
    QVERIFY(CurMap != &m);
    CurVisMap->Distance = DistanceFromZoom(120);
    frmMap->Form().TabSet->setCurrentIndex(0);
    GetCurrentObjects();
    QCOMPARE(CurMap, &m);
    QCOMPARE(frmMap->Form().TabSet->currentIndex(), 0);
    QCOMPARE(zoom->text(), QString::number(shown()));
    frmMap->Form().TabSet->setCurrentIndex(1);
    GetCurrentObjects();
    QVERIFY(CurMap != &m);
    QCOMPARE(zoom->text(), QString("120"));

    // The scale tool reports its zoom; the track bar moved by hand.
    QVERIFY(frmMap->View()->ShowZoom(333));
    QCOMPARE(zoom->text(), QString("333"));
    bar->setValue(250);
    QCOMPARE(zoom->text(), QString("250"));

    // Clicking into the box re-applies the position it shows: nothing moves.
    const double distance = CurVisMap->Distance;
    f_->tbbToolScale->trigger();
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QTest::mouseClick(zoom, Qt::LeftButton);
    QTRY_VERIFY(zoom->hasFocus());
    QCOMPARE(CurVisMap->Distance, distance);
    QCOMPARE(bar->value(), 250);
  }

  // A choice made with the arrow keys in the view list and in the list of
  // colour-and-size sets applies as a click on the item does.
  void keyboardChoiceInTheViewAndColourSetListsApplies() {
    TMap& m = MakeMap();
    TData& d = *CurDataset;
    TEDataSet& t = *d.Table;
    w_->SetObjPanel(7);
    QListWidget* views = f_->lbViewType;
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    views->setFocus();
    QTRY_VERIFY(views->hasFocus());
    const int before = views->currentRow();
    QTest::keyClick(views, before == 0 ? Qt::Key_Down : Qt::Key_Up);
    QVERIFY(views->currentRow() != before);
    QCOMPARE(int(m.ViewType), views->currentRow());

    // Two remembered sets: the first with the table's colours, the second
    // with row 0 in another colour.
    const int colour = t.Marks[0][TPointMark::FillColor];
    d.RememberColorsAndSizes();
    t.Marks[0][TPointMark::FillColor] = colour ^ 0xFFFFFF;
    d.RememberColorsAndSizes();
    w_->SetObjPanel(9);
    QListWidget* sets = f_->cbSelections;
    QCOMPARE(sets->count(), 2);
    sets->setCurrentRow(1);
    sets->setFocus();
    QTRY_VERIFY(sets->hasFocus());
    QTest::keyClick(sets, Qt::Key_Up);
    QCOMPARE(sets->currentRow(), 0);
    QCOMPARE(t.Marks[0][TPointMark::FillColor], colour);
    QTest::keyClick(sets, Qt::Key_Down);
    QCOMPARE(t.Marks[0][TPointMark::FillColor], colour ^ 0xFFFFFF);
  }

  void hoverShowsTheLabelsAndTheSelectToolToggles() {
    TMap& m = MakeMap();
    w_->SetObjPanel(9);
    // Label fields name and kind, ticked as the user does.
    f_->cbFieldLabel->SetChecked(0, true);
    f_->cbFieldLabel->SetChecked(1, true);
    emit f_->cbFieldLabel->clickCheck(1);
    QCOMPARE(m.LabelFields, (TArray1I{0, 1}));
    f_->tbbToolSelect->trigger();
    QCOMPARE(int(m.VisMap->Tool), int(kToolSelect));
    QTRY_VERIFY(frmMap->View()->PaintCount() > 0);
    Frame();
    QPoint at;
    const int record = testing::LoneRecord(m, at);
    QVERIFY(record >= 0);
    const QString label = QString("rec%1/K%2").arg(record).arg(record % 3);
    testing::SendMouseMove(frmMap->View(), at);
    QCOMPARE(w_->HintText(), label);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), label);
    QCOMPARE(w_->HintCleared, 0);
    testing::SendMouseMove(frmMap->View(), QPoint(1, 1));
    QCOMPARE(w_->HintText(), QString());
    QCOMPARE(w_->HintCleared, 1);

    // A click picks the record into the selection in the colour and size of
    // "Selection properties"; a second click takes it out again.
    SetColorChooser([](const QColor&) { return QColor(0, 255, 0); });
    fmSelectionProperties->psColorClick();
    fmSelectionProperties->Form().sesRadius->SetValue(7.6);
    QTest::mouseClick(frmMap->View(), Qt::LeftButton, Qt::NoModifier, at);
    TData& d = *CurDataset;
    QCOMPARE(d.SelRecords, (TArray1I{record}));
    QCOMPARE(d.SelColors, (TArray1I{0x00FF00}));
    QCOMPARE(d.SelSizes, (TArray1I{7}));
    QTest::mouseClick(frmMap->View(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(d.SelRecords, TArray1I{});
  }

  void axisColoursNetLinesAndSelectedRecordsFile() {
    TMap& m = MakeMap();
    w_->SetObjPanel(7);
    TVisMap& v = *m.VisMap;
    // A right click on the caption of "Axis X" asks for its colour; on the
    // box itself it does nothing.
    SetColorChooser([](const QColor&) { return QColor(0, 0, 255); });
    QTest::mouseClick(f_->cbX, Qt::RightButton, Qt::NoModifier, QPoint(30, f_->cbX->height() / 2));
    QCOMPARE(v.AxisColorX, clBlue);
    QCOMPARE(f_->cbX->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    SetColorChooser([](const QColor&) { return QColor(0, 255, 0); });
    QTest::mouseClick(f_->cbX, Qt::RightButton, Qt::NoModifier, QPoint(5, f_->cbX->height() / 2));
    QCOMPARE(v.AxisColorX, clBlue);
    // A cancelled dialog keeps the colour; the box's state still reaches the view.
    SetColorChooser([](const QColor&) { return std::nullopt; });
    f_->cbY->setChecked(false);
    QTest::mouseClick(f_->cbY, Qt::RightButton, Qt::NoModifier, QPoint(30, f_->cbY->height() / 2));
    QCOMPARE(int(v.ShowAxisY), 0);
    // "Net lines" in bold draws smooth lines.
    QTest::mouseClick(f_->cbpGrid, Qt::RightButton, Qt::NoModifier, QPoint(30, f_->cbpGrid->height() / 2));
    QVERIFY(f_->cbpGrid->font().bold());
    QVERIFY(v.LineSmooth);
    QTest::mouseClick(f_->cbpGrid, Qt::RightButton, Qt::NoModifier, QPoint(30, f_->cbpGrid->height() / 2));
    QVERIFY(!f_->cbpGrid->font().bold());
    QVERIFY(!v.LineSmooth);

    // "Syncronize" and "Apply" rebuild the records and the colouring.
    CurDataset->Table->Marks[0][TPointMark::FillColor] = 0x0000FF;
    f_->tbbSync->trigger();
    QVERIFY(m.Layers[0]->Points->FillColors[0][0] > 0.99);
    m.Layers[2]->Polygons->Colors.clear();
    m.ColoringMode = 1001;
    f_->sbcOk->click();
    QVERIFY(!m.Layers[2]->Polygons->Colors.empty());

    // "Write selected to file": the label cells of the selected records.
    QTemporaryDir dir;
    testing::ScopedScriptedDialogs dialogs;
    dialogs->Answers << dir.filePath("sel.txt");
    CurDataset->SelectRecords({4, 1}, 0xFF, 5, smAdd);
    m.LabelFields = {0, 1};
    w_->popMenuMark()->findChild<QAction*>("Writeselectedtofile1")->trigger();
    QFile file(dir.filePath("sel.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QString("\" rec4 \"\r\n\"K1\"\r\n\" rec1 \"\r\n\"K1\"\r\n"));
    QCOMPARE(dialogs->Seen.size(), std::size_t(1));
  }
};

QTEST_MAIN(ViewCommandsTest)
#include "viewcommands_test.moc"
