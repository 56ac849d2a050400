#include "workspace/frmMainWnd.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QStyle>
#include <QSurfaceFormat>
#include <QToolButton>
#include <algorithm>
#include <clocale>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/io/presets.h"
#include "core/model/project.h"
#include "core/scene/scene.h"
#include "core/numerics/vectors.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"

namespace tessavo {

TfrmMainWnd* frmMainWnd = nullptr;

namespace {

// The action that owns a key which is also the Alt mnemonic of a menu title;
// the key runs the action, as menu shortcuts take precedence over mnemonics.
QAction* ActionForAltKey(const QList<QAction*>& owners, const QKeyEvent* key) {
  if (key->modifiers() != Qt::AltModifier) return nullptr;
  const QKeySequence pressed(key->keyCombination());
  for (QAction* a : owners)
    if (a->shortcut() == pressed && a->isEnabled() && a->shortcutContext() == Qt::WindowShortcut)
      return a;
  return nullptr;
}

}  // namespace

TfrmMainWnd::TfrmMainWnd(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::frmMainWnd>()) {
  frmMainWnd = this;
  ui_->setupUi(this);
  setAttribute(Qt::WA_QuitOnClose);
  ui_->mdiArea->setBackground(palette().dark());  // the button-shadow colour

  // The manipulations window sits on the right edge, the dispatcher to its left.
  splitDockWidget(ui_->twObjDisp, ui_->twObjMeth, Qt::Horizontal);
  ui_->twObjDisp->hide();
  ui_->twObjMeth->hide();
  ui_->twObjDisp->installEventFilter(this);
  ui_->twObjMeth->installEventFilter(this);
  ui_->tvObjects->setMinimumWidth(150);

  SetupToolBarWidgets();
  SetupFixedVisibility();
  ConnectCommands();
  ConnectObjectTree();
  qApp->installEventFilter(this);

  const QRect screen = QApplication::primaryScreen() != nullptr
                           ? QApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
  move(screen.center() - rect().center());

  FormCreate();
}

TfrmMainWnd::~TfrmMainWnd() {
  // FormDestroy
  RunCommand([] { GetCurrentObjects(); });
  // TODO(windows): free the table window and the map window once they exist.
  // The open project goes with the window, unsaved and without a question.
  delete Project;
  Project = nullptr;
  GetCurrentObjects();
  qApp->removeEventFilter(this);
  SetCommandErrorHandler({});
  if (frmMainWnd == this) frmMainWnd = nullptr;
}

QMdiArea* TfrmMainWnd::mdiArea() const { return ui_->mdiArea; }

void TfrmMainWnd::SetupToolBarWidgets() {
  // Glyphs of the buttons that have a standard picture; the others show
  // their caption.
  QStyle* st = style();
  const std::pair<QAction*, QStyle::StandardPixmap> glyphs[] = {
      {ui_->tbbNew, QStyle::SP_FileIcon},
      {ui_->tbbOpen, QStyle::SP_DialogOpenButton},
      {ui_->tbbSave, QStyle::SP_DialogSaveButton},
      {ui_->tbbHelp, QStyle::SP_MessageBoxQuestion},
      {ui_->tbbLoadScript, QStyle::SP_FileDialogContentsView},
      {ui_->sbAddTable, QStyle::SP_FileDialogDetailedView},
      {ui_->tbbOpenData, QStyle::SP_FileDialogListView},
      {ui_->tbbOpenMap, QStyle::SP_DirOpenIcon},
      {ui_->miNew, QStyle::SP_FileIcon},
      {ui_->miOpen, QStyle::SP_DialogOpenButton},
      {ui_->miSave, QStyle::SP_DialogSaveButton}};
  for (const auto& [action, pixmap] : glyphs) action->setIcon(st->standardIcon(pixmap));

  cbAlgType_ = new QComboBox(ui_->tbAutoMap);
  cbAlgType_->setObjectName("cbAlgType");
  cbAlgType_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cbAlgType_->setMinimumContentsLength(16);
  ui_->tbAutoMap->insertWidget(ui_->tbbAutoMap, cbAlgType_);

  auto* tools = new QActionGroup(this);
  for (QAction* a : {ui_->tbbToolSelect, ui_->tbbToolRotate, ui_->tbbToolShift, ui_->tbbToolScale})
    tools->addAction(a);
  auto* viewTools = new QActionGroup(this);
  for (QAction* a : {ui_->miToolSelect, ui_->miToolRotate, ui_->miToolShift, ui_->miToolScale})
    viewTools->addAction(a);
  auto* modes = new QActionGroup(this);
  modes->addAction(ui_->miUser);
  modes->addAction(ui_->miExpert);

  eZoom_ = new QLineEdit(QStringLiteral("300"), ui_->tbMap);
  eZoom_->setObjectName("eZoom");
  eZoom_->setMaximumWidth(48);
  ui_->tbMap->insertWidget(ui_->tbbSync, eZoom_);

  pmZoom_ = new QMenu(this);
  pmZoom_->setObjectName("pmZoom");
  const int zooms[] = {20, 70, 100, 150, 200, 250, 300, 350, 400, 450, 500};
  for (int z : zooms) {
    QString text = QString::number(z);
    if (z == 20) text += QStringLiteral(" (min)");
    if (z == 500) text += QStringLiteral(" (max)");
    QAction* a = pmZoom_->addAction(text);
    a->setObjectName(QStringLiteral("NZoom%1").arg(z));
    a->setProperty("Tag", z);
  }
  pmZoom_->addAction(QStringLiteral("Fit to Screen"))->setObjectName("NZoomFit");
  tbbZoom_ = new QToolButton(ui_->tbMap);
  tbbZoom_->setObjectName("tbbZoom");
  tbbZoom_->setMenu(pmZoom_);
  tbbZoom_->setPopupMode(QToolButton::InstantPopup);
  tbbZoom_->setText(QStringLiteral("Zoom"));
  tbbZoom_->setToolTip(QStringLiteral("Zoom"));
  ui_->tbMap->insertWidget(ui_->tbbSync, tbbZoom_);
}

void TfrmMainWnd::SetupFixedVisibility() {
  // Items that are never shown.
  for (QAction* a :
       {ui_->tbbWizard, ui_->mExport->menuAction(), ui_->mImport->menuAction(), ui_->miScriptRun,
        ui_->miScriptInterrupt, ui_->miScriptEdit, ui_->miScriptCopy, ui_->miScriptLoad,
        ui_->miScriptSave, ui_->mInfoModels->menuAction(), ui_->miDatasetProperties,
        ui_->mTable->menuAction(), ui_->miCalculateErrors, ui_->N1, ui_->N18, ui_->miMapRefresh,
        ui_->miUser, ui_->miExpert, ui_->sepView1, ui_->sepData3})
    a->setVisible(false);

  // Only the standard panel is shown at start; the others follow the objects.
  ui_->tbAutoMap->hide();
  ui_->tbModel->hide();
  ui_->tbMap->hide();
  ui_->tbTable->hide();

  // A key that two items show is owned by the item that is always there; the
  // other one only shows it.
  ui_->miLoadData->setShortcutContext(Qt::WidgetShortcut);
  ui_->miMapLoad->setShortcutContext(Qt::WidgetShortcut);

  ui_->tbbSave->setEnabled(false);
}

void TfrmMainWnd::Bind(QAction* action, void (TfrmMainWnd::*handler)()) {
  connect(action, &QAction::triggered, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
}

void TfrmMainWnd::BindSwitch(QAction* action, void (TfrmMainWnd::*handler)()) {
  // The handler switches the check mark itself, so the click's own switch is
  // taken back first.
  connect(action, &QAction::triggered, this, [this, action, handler] {
    action->setChecked(!action->isChecked());
    RunCommand([&] { (this->*handler)(); });
  });
}

void TfrmMainWnd::ConnectCommands() {
  // Commands of later parts of the program are bound as they are built.
  connect(ui_->N25, &QAction::triggered, this, [this] { RunCommand([this] { close(); }); });
  BindSwitch(ui_->mObjDisp, &TfrmMainWnd::mObjDispClick);
  BindSwitch(ui_->mObjMeth, &TfrmMainWnd::mObjMethClick);
  BindSwitch(ui_->NMainPanel, &TfrmMainWnd::NMainPanelClick);
  BindSwitch(ui_->NOpenFiles, &TfrmMainWnd::NOpenFilesClick);
  BindSwitch(ui_->NTable, &TfrmMainWnd::NTableClick);
  BindSwitch(ui_->NAutoMap, &TfrmMainWnd::NAutoMapClick);
}

QMenu* TfrmMainWnd::createPopupMenu() {
  // Tool bars and tool windows are switched through the View menu only, so
  // its check marks always tell the truth.
  return nullptr;
}

bool TfrmMainWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->twObjDisp && event->type() == QEvent::Close) {
    // The close box does what View "Object dispatcher" does.
    if (ui_->mObjDisp->isChecked()) RunCommand([this] { mObjDispClick(); });
    return false;
  }
  if (watched == ui_->twObjMeth && event->type() == QEvent::Close) {
    if (ui_->mObjMeth->isChecked()) RunCommand([this] { mObjMethClick(); });
    return false;
  }
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w != nullptr && w->window() == this) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (QAction* a = ActionForAltKey({ui_->miLoadDataset, ui_->miLoadMap}, key)) {
        event->accept();
        if (event->type() == QEvent::KeyPress) a->trigger();
        return event->type() == QEvent::KeyPress;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- start-up ----

void TfrmMainWnd::FormCreate() {
  try {
    FormCreateSteps();
  } catch (const std::exception& e) {
    // Before the handler is installed a failure is shown in a message box
    // and the remaining steps do not run.
    ShowErrorBox(QString::fromUtf8(e.what()));
  }
}

void TfrmMainWnd::FormCreateSteps() {
  NumericAccuracy = 1e-5;
  FillColoringTree();
  ui_->cbExtrapMethod->setCurrentIndex(0);
  UpdateMenus();
  UseDotDecimalSeparator();

  // Reads "Tessavo.alg" from the current directory, writing the default
  // presets first when it is missing.
  LoadAlgorithms();
  cbAlgType_->clear();
  for (const TMapCreationAlg& a : Algorithms) cbAlgType_->addItem(QString::fromStdString(a.Name));
  cbAlgType_->setCurrentIndex(Algorithms.empty() ? -1 : 0);
  ui_->cbColorScheme->setCurrentIndex(0);
  ui_->cbPalette->setCurrentIndex(0);

  ShownPanelTag = 0;
  TDMClickArmed = 1;

  SetCommandErrorHandler([this](const QString& message) { IgnoreException(message); });

  // The "Text*.bmp" pictures of the current directory, in name order, become
  // the textures of the additional solids.
  LoadTextureFolder(std::string());
}

void TfrmMainWnd::FillColoringTree() {
  TETreeView* tv = ui_->tvLayers;
  tv->ClearNodes();
  auto add = [tv](QTreeWidgetItem* parent, const char* text, int kind) {
    QTreeWidgetItem* node = tv->AddChild(parent, QString::fromLatin1(text));
    TETreeView::SetSelectedIndex(node, kind);
    TETreeView::SetStateIndex(node, kind);
    return node;
  };
  add(nullptr, "Fields", 0);
  QTreeWidgetItem* densities = add(nullptr, "Densities", 0);
  add(add(densities, "2D", 0), "Overall density", 111);
  add(add(densities, "ND", 0), "Overall density", 121);
  QTreeWidgetItem* linear = add(nullptr, "Linear functions", 0);
  add(linear, "LDA", 211);
  add(linear, "LRA", 212);
}

void TfrmMainWnd::IgnoreException(const QString& message) {
  ui_->StatusBar1->showMessage(message);
}

// ---- menus ----

void TfrmMainWnd::UpdateMenus() {
  GetCurrentObjects();
  auto show = [](std::initializer_list<QAction*> items, bool on) {
    for (QAction* a : items) a->setVisible(on);
  };
  Ui::frmMainWnd& f = *ui_;
  QAction* data = f.mData->menuAction();
  QAction* script = f.mScript->menuAction();
  QAction* map = f.mMap->menuAction();
  QAction* window = f.mWindow->menuAction();

  show({f.miCreateDataset, f.miDeleteDataset, f.N46, f.miLoadData, f.Loadobjects1, f.miClose,
        f.miScriptAdd, f.miScriptDelete, f.miStatistics, f.miAnalysisOfObjects, f.sepScript1,
        f.sepData1, f.sepData2, f.miAddTable, f.miDeleteTable, f.miMapAdjust, f.N50,
        f.miMapInterrupt, f.miMapDelete, f.miMapProperties, f.miMapInitialize, f.sepMap1,
        f.sepMap2},
       false);

  if (Project != nullptr) {
    show({f.miClose, f.miScriptAdd, f.miLoadData, f.Loadobjects1, script, window}, true);
    f.tbbSave->setEnabled(true);
  } else {
    show({data, script, map, window}, false);
    f.tbbSave->setEnabled(false);
  }

  if (CurScript != nullptr) {
    show({f.sepScript1, f.miAddTable, f.miScriptDelete}, true);
  } else {
    show({data, map, f.sepScript1, f.miAddTable, f.miScriptDelete}, false);
  }

  if (CurTable != nullptr) {
    show({data, f.miCreateDataset, f.miDeleteTable}, true);
    f.tbTable->show();
    f.NTable->setChecked(true);
  } else {
    data->setVisible(false);
    f.tbTable->hide();
    f.NTable->setChecked(false);
  }

  if (CurDataset != nullptr) {
    f.tbAutoMap->show();
    f.NAutoMap->setChecked(true);
    show({f.N46, f.miDeleteDataset, f.miStatistics, f.miAnalysisOfObjects, f.sepData1, f.sepData2,
          data, map},
         true);
  } else {
    map->setVisible(false);
    f.tbAutoMap->hide();
    f.NAutoMap->setChecked(false);
  }

  if (CurMap != nullptr) {
    show({f.miMapInitialize, f.sepMap1}, true);
    if (CurMap->Grid != nullptr)
      show({f.N50, f.miMapDelete, f.miMapProperties, f.sepMap2, f.miMapAdjust, f.miMapInterrupt},
           true);
    // TODO(panels): enable "Net nodes", "Net lines", "Colorings" and
    // "Selections" with a grid, disable them without.
  }

  // TODO(map window): the "Instruments" bar follows the map window.
  const bool mapWindow = false;
  const bool tableWindow = false;
  f.tbMap->setVisible(mapWindow);
  f.NMap->menuAction()->setCheckable(true);
  f.NMap->menuAction()->setChecked(mapWindow);

  const bool children = mapWindow || tableWindow;
  for (QAction* a : {f.tbbCascade, f.tbbTileHor, f.tbbTileVert, f.tbbChange, f.miCascade,
                     f.miTileHor, f.miTileVert, f.miTableMap, f.NMinAll, f.NClose})
    a->setEnabled(children);
}

// ---- View menu ----

namespace {
// Switches the item's check mark over and returns the new state.
bool SwitchOver(QAction* item) {
  item->setCheckable(true);
  item->setChecked(!item->isChecked());
  return item->isChecked();
}
}  // namespace

void TfrmMainWnd::mObjDispClick() { ui_->twObjDisp->setVisible(SwitchOver(ui_->mObjDisp)); }

void TfrmMainWnd::mObjMethClick() { ui_->twObjMeth->setVisible(SwitchOver(ui_->mObjMeth)); }

void TfrmMainWnd::NMainPanelClick() { ui_->tbMainPanel->setVisible(SwitchOver(ui_->NMainPanel)); }

void TfrmMainWnd::NOpenFilesClick() { ui_->tbOpenFiles->setVisible(SwitchOver(ui_->NOpenFiles)); }

void TfrmMainWnd::NTableClick() {
  GetCurrentObjects();
  if (CurTable != nullptr) ui_->tbTable->setVisible(SwitchOver(ui_->NTable));
}

void TfrmMainWnd::NMapClick() {
  if (CurMap != nullptr) ui_->tbMap->setVisible(SwitchOver(ui_->NMap->menuAction()));
}

void TfrmMainWnd::NAutoMapClick() {
  if (CurMap != nullptr) ui_->tbAutoMap->setVisible(SwitchOver(ui_->NAutoMap));
}

void TfrmMainWnd::ResetToolWindows() {
  for (QDockWidget* d : {ui_->twObjDisp, ui_->twObjMeth}) d->setFloating(false);
  addDockWidget(Qt::RightDockWidgetArea, ui_->twObjDisp);
  splitDockWidget(ui_->twObjDisp, ui_->twObjMeth, Qt::Horizontal);
  ui_->mObjDisp->setChecked(false);
  ui_->mObjMeth->setChecked(false);
  mObjDispClick();
  mObjMethClick();
  resizeDocks({ui_->twObjDisp, ui_->twObjMeth}, {200, 188}, Qt::Horizontal);
}

// ---- process-wide settings ----

void SetDefaultGLFormat() {
  QSurfaceFormat fmt;
  fmt.setRenderableType(QSurfaceFormat::OpenGL);
  fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
  fmt.setVersion(2, 1);
  fmt.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(fmt);
}

void UseDotDecimalSeparator() {
  std::setlocale(LC_NUMERIC, "C");
  QLocale c = QLocale::c();
  c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  QLocale::setDefault(c);
}

}  // namespace tessavo
