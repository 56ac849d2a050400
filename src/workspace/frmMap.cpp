/*
 * The map window's code builds the window around one TMapView and wires its track bars, tab bar,
 * tool menu and pop-up menu to handlers, most of them wrapped in RunCommand. Most methods call
 * GetCurrentObjects before they read CurMap, CurDataset or CurVisMap. Tab changes the code makes
 * itself run under QSignalBlocker, so only a user's click reaches TabSetChange and the main
 * window. Pictures and rotation frames are written in the window's thread. The VRML text is built
 * here and written on a detached worker. The PostScript plot follows an options dialog.
 */
#include "workspace/frmMap.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>

#include "core/comtypes.h"
#include "core/export/psplot.h"
#include "core/export/rotationframes.h"
#include "core/export/vrml.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "ui_frmMap.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/mapview.h"
#include "workspace/qtcolor.h"
#include "workspace/qtdispatcher.h"
#include "workspace/toolwindows.h"

namespace tessavo {

// Set by the constructor. The destructor clears it only while it still points at that window.
TfrmMap* frmMap = nullptr;

namespace {

// Side in pixels of the square tool pictures; the drawing coordinates in ToolPictures stay inside
// it.
constexpr int kToolPictureSize = 19;

// The object name lets the actions be found by name, separately from their shown text.
QAction* Item(QMenu* menu, const char* name, const char* text) {
  QAction* a = menu->addAction(QString::fromUtf8(text));
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// Runs a handler as a command of the window.
template <class F>
auto Command(F f) {
  // Any signal arguments, such as triggered's bool or a slider's value, are dropped; the handlers
  // read the widgets themselves.
  return [f](auto&&...) { RunCommand(f); };
}

}  // namespace

// frmMap is set before the later calls, which may reach this window through the global.
TfrmMap::TfrmMap(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::frmMap>()) {
  ui_->setupUi(this);
  frmMap = this;

  // Inserted at index 0 with stretch 1, the view takes the spare room of Panel2.
  mapView_ = new TMapView(ui_->Panel2);
  mapView_->setObjectName("MapView");
  ui_->layoutPanel2->insertWidget(0, mapView_, 1);
  ui_->SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  ui_->SpeedButton1->setIconSize(QSize(12, 12));
  ui_->TabSet->setShape(QTabBar::RoundedSouth);
  ui_->TabSet->setDrawBase(false);
  ui_->TabSet->setExpanding(false);

  // The mouse tools show their work on the window's controls.
  mapView_->OnShowRotation = [this](int rotZ, int rotX) {
    ui_->tbHor->setValue(rotZ);
    ui_->tbVert->setValue(rotX);
  };
  // The position is clamped into the bar's range. An unchanged value would emit no valueChanged,
  // so the box is refreshed directly and false returned. Otherwise setValue runs tbZoomChange
  // through the signal connected below.
  mapView_->OnShowZoom = [this](int position) {
    const int p = std::clamp(position, ui_->tbZoom->minimum(), ui_->tbZoom->maximum());
    if (p == ui_->tbZoom->value()) {
      ShowZoomInBox();
      return false;
    }
    ui_->tbZoom->setValue(p);
    return true;
  };
  mapView_->OnResized = [this] { ShowSize(); };

  // PopupMenu1: the small button's menu.
  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  QAction* n1 = Item(popupMenu1_, "N1", "Background color");
  // The separator stays in the menu but is hidden.
  popupMenu1_->addSeparator()->setVisible(false);
  QAction* n2 = Item(popupMenu1_, "N2", "Save as BMP ...");
  QAction* vrml = Item(popupMenu1_, "SaveasVRML1", "Save as VRML...");
  QAction* demo = Item(popupMenu1_, "itDemo", "Make rotation frames...");
  QAction* html = Item(popupMenu1_, "MakeHTMLView1", "Make HTML View");
  QAction* ps = Item(popupMenu1_, "MakePSPlot1", "MakePSPlot...");
  connect(n1, &QAction::triggered, this, Command([this] { N1Click(); }));
  connect(n2, &QAction::triggered, this, Command([this] { N2Click(); }));
  connect(vrml, &QAction::triggered, this, Command([this] { SaveasVRML1Click(); }));
  connect(demo, &QAction::triggered, this, Command([this] { itDemoClick(); }));
  connect(html, &QAction::triggered, this, Command([this] { MakeHTMLView1Click(); }));
  connect(ps, &QAction::triggered, this, Command([this] { MakePSPlot1Click(); }));
  SaveDialog3.DefaultExt = QStringLiteral("ps");
  SaveDialog3.Filter = QStringLiteral("PostScript files|*.ps");
  // SaveDialog1 serves both single pictures and rotation frames; each command sets its Writes
  // before use.
  SaveDialog1.DefaultExt = "BMP";
  SaveDialog2.DefaultExt = "WRL";
  // The scene and its compressed copy beside it.
  SaveDialog2.Writes = [](const QString& chosen) { return QStringList{chosen, chosen + ".wrz"}; };

  // pmTools: the tool picture's menu.
  pmTools_ = new QMenu(this);
  pmTools_->setObjectName("pmTools");
  toolGroup_ = new QActionGroup(this);
  toolGroup_->setExclusive(true);
  // The loop index is the tag: it indexes toolItems_ and ilMode_ and is passed to SetMapTool.
  const char* tools[][2] = {{"miToolSelect", "Object select"},
                            {"miToolRotate", "Map rotate"},
                            {"miToolShift", "Map shift"},
                            {"miToolScale", "Map scale"}};
  for (int tag = 0; tag < 4; ++tag) {
    QAction* a = Item(pmTools_, tools[tag][0], tools[tag][1]);
    a->setCheckable(true);
    a->setProperty("Tag", tag);
    toolGroup_->addAction(a);
    toolItems_.push_back(a);
    connect(a, &QAction::triggered, this, Command([this, tag] { ToolClick(tag); }));
  }
  // The rotate item starts checked; the constructor's SetToolIcon call replaces this when the
  // current map has a view.
  toolItems_[1]->setChecked(true);
  ilMode_ = ToolPictures();

  // A right-click on either widget opens PopupMenu1 at the click, mapped to screen coordinates.
  for (QWidget* w : {static_cast<QWidget*>(ui_->SpeedButton1), static_cast<QWidget*>(ui_->Panel6)}) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& at) { popupMenu1_->popup(w->mapToGlobal(at)); });
  }
  connect(ui_->iMode, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmTools_->popup(ui_->iMode->mapToGlobal(at)); });
  connect(ui_->SpeedButton1, &QToolButton::clicked, this, Command([this] { InitClick(); }));
  connect(ui_->tbHor, &QSlider::valueChanged, this, Command([this] { tbChange(ui_->tbHor); }));
  connect(ui_->tbVert, &QSlider::valueChanged, this, Command([this] { tbChange(ui_->tbVert); }));
  connect(ui_->tbZoom, &QSlider::valueChanged, this, Command([this] { tbZoomChange(); }));
  connect(ui_->TabSet, &QTabBar::currentChanged, this, [this](int index) {
    RunCommand([&] { TabSetChange(index); });
  });

  // FormCreate
  setWindowTitle("Map - Noname:[Path]");
  // The main window's menus change now that a map window exists.
  if (frmMainWnd != nullptr) frmMainWnd->UpdateMenus();
  GetCurrentObjects();
  if (CurMap != nullptr && CurMap->VisMap) SetToolIcon(CurMap->VisMap->Tool);
}

// The view is detached before the widgets go. frmMap is left alone if a newer window already
// replaced it.
TfrmMap::~TfrmMap() {
  // FormDestroy
  ReleaseViews();
  if (frmMap == this) frmMap = nullptr;
  if (frmMainWnd != nullptr) frmMainWnd->UpdateMenus();
}

// Inside an MDI frame the frame does the deleting; a standalone window frees itself once the event
// has returned.
void TfrmMap::closeEvent(QCloseEvent* event) {
  // FormClose: closing frees the window (its MDI frame deletes on close).
  event->accept();
  if (qobject_cast<QMdiSubWindow*>(parentWidget()) == nullptr) deleteLater();
}

// The view is attached before the early return, so a null view still reaches AttachView.
void TfrmMap::Show(TVisMap* view) {
  mapView_->AttachView(view);
  if (view == nullptr) return;
  // The track bars show the view's own camera; setting them changes nothing.
  {
    // All three bars are blocked until the brace, so tbChange and tbZoomChange do not write the
    // camera back to the view it came from.
    const QSignalBlocker h(ui_->tbHor), v(ui_->tbVert), z(ui_->tbZoom);
    ui_->tbHor->setValue(view->RotZ);
    ui_->tbVert->setValue(view->RotX);
    ui_->tbZoom->setValue(ZoomFromDistance(view->Distance));
  }
  ShowZoomInBox();
  view->Render();
  ShowSize();
}

void TfrmMap::SelectTab(int index) {
  const QSignalBlocker block(ui_->TabSet);
  // An index outside the tabs, such as -1, leaves the selection as it was. The blocker keeps
  // TabSetChange from running.
  if (index >= 0 && index < ui_->TabSet->count()) ui_->TabSet->setCurrentIndex(index);
}

void TfrmMap::ShowSize() {
  // The size is shown in device pixels: a 400x300 widget at ratio 1.5 shows "600x450".
  const qreal ratio = mapView_->devicePixelRatioF();
  ui_->pSize->setText(QString("%1x%2").arg(qRound(mapView_->width() * ratio)).arg(qRound(mapView_->height() * ratio)));
}

// Tabs are removed from the last to the first under the blocker, so no intermediate tab change is
// reported.
void TfrmMap::ReleaseViews() {
  {
    const QSignalBlocker block(ui_->TabSet);
    while (ui_->TabSet->count() > 0) ui_->TabSet->removeTab(ui_->TabSet->count() - 1);
  }
  mapView_->DetachView();
}

// The current objects are read before the tabs are cleared. The tab is selected only after the
// refill, when its index exists.
void TfrmMap::ShowMaps(TData* dataSet) {
  GetCurrentObjects();
  ReleaseViews();
  if (dataSet == nullptr) return;
  {
    // The tab that the refill selects is no user's click: no tab-change
    // handler runs, so no map node is selected twice.
    const QSignalBlocker block(ui_->TabSet);
    for (const auto& m : dataSet->Maps) ui_->TabSet->addTab(QString::fromStdString(m->Name));
  }
  Show(CurMap != nullptr ? CurMap->VisMap.get() : nullptr);
  SelectTab(dataSet->CurrentMap);
}

void TfrmMap::AttachView() {
  GetCurrentObjects();
  Show(CurVisMap);
  if (CurDataset != nullptr) SelectTab(CurDataset->CurrentMap);
}

// The tab goes first, then the current view is shown and its tab selected by the data set's
// CurrentMap.
void TfrmMap::DeleteMapTab(int index) {
  GetCurrentObjects();
  {
    const QSignalBlocker block(ui_->TabSet);
    if (index >= 0 && index < ui_->TabSet->count()) ui_->TabSet->removeTab(index);
  }
  // Never keep showing the deleted map: the current one takes its place.
  Show(CurVisMap);
  if (CurDataset != nullptr) SelectTab(CurDataset->CurrentMap);
}

// With 3 tabs and 2 maps, the last tab is removed and the other two are renamed only where their
// text differs. A new map appends a tab. The view is re-attached and rendered only if it changed.
void TfrmMap::SyncTabs() {
  GetCurrentObjects();
  if (CurDataset == nullptr) {
    ReleaseViews();
    return;
  }
  {
    const QSignalBlocker block(ui_->TabSet);
    QTabBar* tabs = ui_->TabSet;
    const int n = CurDataset->MapCount();
    while (tabs->count() > n) tabs->removeTab(tabs->count() - 1);
    for (int i = 0; i < n; ++i) {
      const QString name = QString::fromStdString(CurDataset->Maps[static_cast<std::size_t>(i)]->Name);
      if (i < tabs->count()) {
        if (tabs->tabText(i) != name) tabs->setTabText(i, name);
      } else {
        tabs->addTab(name);
      }
    }
  }
  if (mapView_->View() != CurVisMap) Show(CurVisMap);
  SelectTab(CurDataset->CurrentMap);
}

void TfrmMap::SetToolIcon(int tool) {
  // The range check against ilMode_ (four pictures) also covers toolItems_, which has as many
  // entries; -1 or 4 is ignored.
  if (tool < 0 || tool >= static_cast<int>(ilMode_.size())) return;
  ui_->iMode->clear();
  ui_->iMode->setPixmap(ilMode_[static_cast<std::size_t>(tool)]);
  ui_->iMode->repaint();
  // In the exclusive group this unchecks the other items. setChecked emits no triggered, so
  // ToolClick does not run again.
  toolItems_[static_cast<std::size_t>(tool)]->setChecked(true);
}

void TfrmMap::SetZoomPosition(int position) {
  // setValue runs tbZoomChange only when the value changes; the box is refreshed here for the
  // unchanged case.
  ui_->tbZoom->setValue(position);
  ShowZoomInBox();
}

void TfrmMap::ShowZoomInBox() {
  // The main window's zoom box always shows the track bar, so entering the
  // box never moves the camera to a position of another moment.
  if (frmMainWnd != nullptr) frmMainWnd->eZoom()->setText(QString::number(ui_->tbZoom->value()));
}

void TfrmMap::TabSetChange(int index) {
  GetCurrentObjects();
  if (CurMap != nullptr) setWindowTitle("Map - " + QString::fromStdString(CurMap->Name));
  // The main window is handed the new tab index as a user's choice of map.
  if (frmMainWnd != nullptr) frmMainWnd->TDMClick(4, index);
}

void TfrmMap::tbChange(QSlider* sender) {
  // With no tab selected there is no map to rotate.
  if (ui_->TabSet->currentIndex() < 0) return;
  TVisMap* view = mapView_->View();
  if (view == nullptr) return;
  // A slider whose Tag is 0 drives RotX; any other value drives RotZ. A slider without the
  // property reads as 0.
  if (sender->property("Tag").toInt() == 0)
    view->RotX = sender->value();
  else
    view->RotZ = sender->value();
  // The rotate tool writes the bars itself while it drags, and draws.
  if (view->Dragging == 0) {
    view->RotateMarkers();
    view->Render();
  }
}

void TfrmMap::tbZoomChange() {
  GetCurrentObjects();
  TVisMap* view = mapView_->View();
  if (view == nullptr) return;
  const int position = ui_->tbZoom->value();
  // Distance = 19 - 10000 / position: position 470 gives about -2.28 and position 10000 gives 18.
  view->Distance = -1.0 / position * 10000 + 19;
  ShowZoomInBox();
  view->ScaleMarkers();
  view->Render();
}

// What is reset depends on the view's tool: rotation for rotate, pan for shift, zoom for scale.
// Other tools only re-render.
void TfrmMap::InitClick() {
  GetCurrentObjects();
  TVisMap* view = mapView_->View();
  if (ui_->TabSet->currentIndex() < 0 || view == nullptr) return;
  switch (view->Tool) {
    case kToolRotate:
      ui_->tbHor->setValue(0);
      ui_->tbVert->setValue(0);
      // The camera is read back from the bars, so it takes 0 as the bars clamp it to their range.
      view->RotX = ui_->tbVert->value();
      view->RotZ = ui_->tbHor->value();
      view->RotateMarkers();
      break;
    case kToolShift:
      view->PanX = 0;
      view->PanY = 0;
      break;
    case kToolScale:
      // SetZoomPosition's ShowZoomInBox then writes the bar's own value into the same box.
      if (frmMainWnd != nullptr) frmMainWnd->eZoom()->setText("470");
      SetZoomPosition(kDefaultZoomPosition);
      break;
    default:
      break;
  }
  view->Render();
  if (CurMap != nullptr && CurMap->VisMap.get() == view) CurMap->PaintAnnotations();
}

void TfrmMap::N1Click() {
  GetCurrentObjects();
  TVisMap* view = mapView_->View();
  if (view == nullptr) return;
  // A cancelled dialog returns an invalid colour and leaves the view unchanged.
  const QColor c = QColorDialog::getColor(ToQColor(view->BackColor), this, "Background color");
  if (!c.isValid()) return;
  view->SetBackColor(FromQColor(c));
  view->Render();
}

// Handlers call this before any dialog, so the command stops before a file is asked for.
TVisMap& TfrmMap::ShownView() const {
  TVisMap* view = mapView_->View();
  if (view == nullptr) throw TessavoError("No map is shown in the map window");
  return *view;
}

void TfrmMap::N2Click() {
  GetCurrentObjects();
  ShownView();
  // The frame list that itDemoClick leaves in Writes must not apply to a single picture.
  SaveDialog1.Writes = nullptr;
  if (!SaveDialog1.Execute(this)) return;
  mapView_->SaveBMP(SaveDialog1.FileName);
}

void TfrmMap::itDemoClick() {
  GetCurrentObjects();
  TVisMap* view = &ShownView();
  // Every frame the series writes is asked about, once.
  SaveDialog1.Writes = [](const QString& chosen) {
    const std::string base = RotationFrameBase(chosen.toStdString());
    QStringList frames;
    for (int i = 0; i <= kRotationSteps; ++i) frames << QString::fromStdString(RotationFrameName(base, i));
    return frames;
  };
  if (!SaveDialog1.Execute(this)) return;
  // The base is taken again from the name finally chosen, not from the list built for the dialog.
  const std::string base = RotationFrameBase(SaveDialog1.FileName.toStdString());
  // The frames are drawn and read back here, in the window's thread; between
  // two frames the program repaints and the user may cancel. The dialog
  // belongs to the main window, so it outlives this window whatever happens.
  QPointer<TfrmMap> self(this);
  // kRotationSteps + 1 frames. The last setValue reaches the maximum, which closes the dialog by
  // Qt's defaults.
  QProgressDialog progress("Making rotation frames...", "Cancel", 0, kRotationSteps + 1, window());
  progress.setWindowTitle("Make rotation frames");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  for (int i = 0; i <= kRotationSteps; ++i) {
    progress.setValue(i);
    // The loop also stops if another view has been attached meanwhile.
    if (!self || mapView_->View() != view) throw TessavoError("The map view was closed: rotation frames stopped");
    // On cancel the frames already saved stay on disk and the view keeps the last angle drawn.
    if (progress.wasCanceled()) return;
    view->RotX = RotationFrameAngle(i);
    view->RotateMarkers();
    view->Render();
    mapView_->SaveBMP(QString::fromStdString(RotationFrameName(base, i)));
  }
  progress.setValue(kRotationSteps + 1);
}

void TfrmMap::SaveasVRML1Click() {
  GetCurrentObjects();
  const TVisMap& view = ShownView();
  if (!SaveDialog2.Execute(this)) return;
  // The scene is read here; the files are written and compressed on a
  // worker, so that the window stays usable however large the scene. A
  // failure is said in the status bar when it happens.
  auto text = std::make_shared<const std::string>(VrmlText(view));
  std::thread([text, name = SaveDialog2.FileName.toStdString()] {
    std::string error;
    try {
      SaveVrmlText(*text, name);
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error";
    }
    // The error is posted to the GUI thread because ReportCommandError works on widgets. Success
    // reports nothing.
    if (!error.empty()) GuiDispatcher().Post([error] { ReportCommandError(QString::fromStdString(error)); });
  }).detach();
}

void TfrmMap::MakePSPlot1Click() {
  GetCurrentObjects();
  // The check is repeated after exec, because the dialog runs its own event loop and the current
  // map may change meanwhile.
  if (CurMap == nullptr || CurDataset == nullptr) throw TessavoError("There is no current map");
  auto* properties = qobject_cast<QDialog*>(ToolWindow(TToolWindow::PSproperties));
  if (properties == nullptr) return;
  properties->exec();  // its answer is not asked
  GetCurrentObjects();
  if (CurMap == nullptr || CurDataset == nullptr) throw TessavoError("There is no current map");
  const TPSOptions options = ToolWindows()->PSOptions();
  if (options.UseSymbols) CheckedFontScale(options.FontScale);  // before the file is asked for
  if (!SaveDialog3.Execute(this)) return;
  const TPSPlotReport report = WritePSPlot(*CurMap, *CurDataset, options, SaveDialog3.FileName.toStdString());
  // Only one message is given; skipped annotations take precedence over unplaced points.
  if (report.SkippedAnnotations > 0)
    ReportCommandError(QString("The plot is written without %1 annotation(s) whose record number is not a number")
                           .arg(report.SkippedAnnotations));
  else if (report.UnplacedPoints > 0)
    ReportCommandError(QString("The plot is written; %1 record(s) not shown on the map are left out")
                           .arg(report.UnplacedPoints));
}

void TfrmMap::MakeHTMLView1Click() {
  // The viewer runs only if the tool window is a QDialog.
  if (auto* viewer = qobject_cast<QDialog*>(ToolWindow(TToolWindow::HTMLViewer))) viewer->exec();
}

void TfrmMap::ToolClick(int tag) {
  if (frmMainWnd != nullptr) frmMainWnd->SetMapTool(tag);
}

// The pictures follow tag order. Tool values that match none of the three named cases get the
// magnifying glass.
std::vector<QPixmap> TfrmMap::ToolPictures() {
  std::vector<QPixmap> out;
  for (int tool = 0; tool < 4; ++tool) {
    QPixmap pm(kToolPictureSize, kToolPictureSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.4));
    switch (tool) {
      case kToolSelect: {  // a dotted band and an arrow
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(QRectF(1.5, 1.5, 11, 9));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        QPainterPath arrow;
        arrow.moveTo(8, 7);
        arrow.lineTo(8, 18);
        arrow.lineTo(11, 15);
        arrow.lineTo(13.5, 18.5);
        arrow.lineTo(15, 17.5);
        arrow.lineTo(12.5, 14);
        arrow.lineTo(16, 13.5);
        arrow.closeSubpath();
        p.drawPath(arrow);
        break;
      }
      case kToolRotate: {  // a circular arrow
        // Angles are in sixteenths of a degree: the arc starts at the top and turns 270 degrees,
        // leaving the gap where the arrowhead sits.
        p.drawArc(QRectF(3, 3, 13, 13), 90 * 16, 270 * 16);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(9.5, 0.5), QPointF(13.5, 3.5), QPointF(9.5, 6.5)}));
        break;
      }
      case kToolShift: {  // arrows in four directions
        p.drawLine(QPointF(9.5, 2), QPointF(9.5, 17));
        p.drawLine(QPointF(2, 9.5), QPointF(17, 9.5));
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(9.5, 0.5), QPointF(12.5, 4), QPointF(6.5, 4)}));
        p.drawPolygon(QPolygonF({QPointF(9.5, 18.5), QPointF(12.5, 15), QPointF(6.5, 15)}));
        p.drawPolygon(QPolygonF({QPointF(0.5, 9.5), QPointF(4, 6.5), QPointF(4, 12.5)}));
        p.drawPolygon(QPolygonF({QPointF(18.5, 9.5), QPointF(15, 6.5), QPointF(15, 12.5)}));
        break;
      }
      default: {  // a magnifying glass
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 11), QPointF(17, 17));
        break;
      }
    }
    // The painter is ended before the pixmap is copied into the vector.
    p.end();
    out.push_back(pm);
  }
  return out;
}

// Deleting the MDI frame deletes the window too, and its destructor clears frmMap.
void FreeMapWindow() {
  if (frmMap == nullptr) return;
  QWidget* frame = frmMap->parentWidget();
  if (qobject_cast<QMdiSubWindow*>(frame) != nullptr)
    delete frame;  // takes the window with it
  else
    delete frmMap;
}

}  // namespace tessavo
