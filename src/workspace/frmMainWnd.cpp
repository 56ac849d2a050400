#include "workspace/frmMainWnd.h"

#include <QEvent>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QFrame>
#include <QPointer>
#include <QStyle>
#include <QSurfaceFormat>
#include <QToolButton>
#include <algorithm>
#include <clocale>
#include <vector>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/io/presets.h"
#include "core/model/project.h"
#include "core/mapscene/mapscene.h"
#include "core/scene/scene.h"
#include "core/numerics/vectors.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"
#include "workspace/dialogstacking.h"
#include "workspace/frmMap.h"
#include "workspace/frmTable.h"
#include "workspace/icons.h"
#include "workspace/qtcolor.h"
#include "workspace/workerstop.h"

namespace tessavo {

TfrmMainWnd* frmMainWnd = nullptr;

namespace {

// Why the map scene was drawn otherwise than asked goes to the status bar.
class TStatusSceneMessages : public TSceneMessages {
public:
  void ShowMessage(const std::string& text) override { ReportCommandError(QString::fromStdString(text)); }
};
TStatusSceneMessages StatusSceneMessages;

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
  approxAtStart_ = ui_->lA->text();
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
  SetupStatusLine();
  ConnectCommands();
  ConnectToolCommands();
  ConnectObjectTree();
  SetupPanels();
  ConnectPanels();
  ConnectMapCommands();
  ConnectProjectCommands();
  ConnectViewCommands();
  qApp->installEventFilter(this);

  // The window starts large enough for the docks beside the map and table
  // windows: most of the screen, never less than its form's size.
  const QRect screen = QApplication::primaryScreen() != nullptr
                           ? QApplication::primaryScreen()->availableGeometry()
                           : QRect(0, 0, 1024, 768);
  resize(size().expandedTo(screen.size() * 0.9).boundedTo(screen.size()));
  move(screen.center() - rect().center());
  KeepDialogsAboveTheirRaisers(this);

  FormCreate();
}

TfrmMainWnd::~TfrmMainWnd() {
  // FormDestroy
  RunCommand([] { GetCurrentObjects(); });
  FreeTableWindow();
  FreeMapWindow();
  // The open project goes with the window, unsaved and without a question;
  // a fit still running on one of its maps ends first.
  StopAndWait(Project);
  delete Project;
  Project = nullptr;
  GetCurrentObjects();
  qApp->removeEventFilter(this);
  SetCommandErrorHandler({});
  SetCommandSuccessHandler({});
  if (GetSceneMessages() == &StatusSceneMessages) SetSceneMessages(nullptr);
  if (frmMainWnd == this) frmMainWnd = nullptr;
}

QMdiArea* TfrmMainWnd::mdiArea() const { return ui_->mdiArea; }

void TfrmMainWnd::SetupToolBarWidgets() {
  // Every button and the menu items of the same commands have a picture:
  // the desktop theme's where it has one under a common name, else ours.
  Ui::frmMainWnd& f = *ui_;
  const struct {
    std::initializer_list<QAction*> actions;
    const char* picture;
    const char* theme;
  } icons[] = {
      {{f.tbbWizard}, "wizard", ""},
      {{f.tbbNew, f.miNew}, "new", "document-new"},
      {{f.tbbOpen, f.miOpen}, "open", "document-open"},
      {{f.tbbSave, f.miSave}, "save", "document-save"},
      {{f.tbbCascade, f.miCascade}, "cascade", ""},
      {{f.tbbTileHor, f.miTileHor}, "tilehor", ""},
      {{f.tbbTileVert, f.miTileVert}, "tilevert", ""},
      {{f.tbbChange, f.miTableMap}, "tablemap", ""},
      {{f.tbbHelp, f.miHelpPresentations}, "help", "help-contents"},
      {{f.N70}, "help", "help-about"},
      {{f.tbbReplace2}, "seeit", ""},
      {{f.tbbAutoMap, f.miMapAutosetting}, "automap", ""},
      {{f.tbbModel1, f.tbbModel2, f.tbbModel3, f.tbbModel4, f.tbbModel5, f.tbbModel6, f.tbbModel7,
        f.tbbModel8, f.tbbModel9, f.tbbModel10, f.tbbModel11, f.tbbModel12, f.tbbModel13},
       "blank", ""},
      {{f.tbbToolSelect, f.miToolSelect}, "select", ""},
      {{f.tbbToolRotate, f.miToolRotate}, "rotate", ""},
      {{f.tbbToolShift, f.miToolShift}, "shift", ""},
      {{f.tbbToolScale, f.miToolScale}, "scale", ""},
      {{f.tbbSync}, "sync", ""},
      {{f.tbbTableSelect, f.miSelectingObjects}, "tableselect", ""},
      {{f.tbbWeights}, "weights", ""},
      {{f.tbbTableAnalize, f.miAnalysisOfObjects}, "objectanalysis", ""},
      {{f.tbbTableStatistic, f.miStatistics}, "statistics", ""},
      {{f.tbbAnnotate, f.miAnnotation}, "annotate", ""},
      {{f.tbbMapAnalyze, f.miMapAnalysis}, "mapanalysis", ""},
      {{f.tbbProjPursuit}, "projpursuit", ""},
      {{f.tbbLoadScript, f.miLoadScript}, "loadscript", ""},
      {{f.tbbAddTable, f.miLoadTable}, "loadtable", ""},
      {{f.tbbOpenData, f.miLoadDataset}, "loaddata", ""},
      {{f.tbbOpenMap, f.miLoadMap}, "loadmap", ""},
  };
  for (const auto& i : icons) {
    const QIcon icon = ButtonIcon(i.picture, i.theme);
    for (QAction* a : i.actions) a->setIcon(icon);
  }
  setWindowIcon(ProgramIcon());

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
  tbbZoom_->setIcon(ButtonIcon("zoom", "zoom-in"));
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

namespace {
constexpr int kKeptMessages = 20;
}  // namespace

void TfrmMainWnd::SetupStatusLine() {
  // A message longer than the line is read whole in the tooltip (rich text,
  // so that it wraps) and in the list of the last messages.
  QStatusBar* bar = ui_->StatusBar1;
  tbMessages_ = new QToolButton(bar);
  tbMessages_->setObjectName("tbMessages");
  tbMessages_->setText(QStringLiteral("Messages"));
  tbMessages_->setToolTip(QStringLiteral("The last messages of the status line"));
  tbMessages_->setAutoRaise(true);
  tbMessages_->setEnabled(false);
  bar->addPermanentWidget(tbMessages_);
  connect(tbMessages_, &QToolButton::clicked, this, [this] { ShowStatusMessages(); });
  connect(bar, &QStatusBar::messageChanged, this, [this, bar](const QString& text) {
    bar->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    if (text.isEmpty() || (!messages_.isEmpty() && messages_.back() == text)) return;
    messages_.append(text);
    while (messages_.size() > kKeptMessages) messages_.removeFirst();
    tbMessages_->setEnabled(true);
  });
}

void TfrmMainWnd::ShowStatusMessages() {
  if (messageList_ == nullptr) {
    messageList_ = new QFrame(this, Qt::Popup);
    messageList_->setObjectName("StatusMessageList");
    auto* layout = new QVBoxLayout(messageList_);
    layout->setContentsMargins(1, 1, 1, 1);
    auto* text = new QPlainTextEdit(messageList_);
    text->setObjectName("StatusMessages");
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // long file paths too
    layout->addWidget(text);
  }
  auto* text = messageList_->findChild<QPlainTextEdit*>("StatusMessages");
  text->setPlainText(messages_.join(QStringLiteral("\n\n")));
  text->moveCursor(QTextCursor::End);
  // Above the button, as wide as half the window, inside the screen.
  const QRect screen = QApplication::primaryScreen() != nullptr ? QApplication::primaryScreen()->availableGeometry()
                                                                : QRect(0, 0, 1024, 768);
  const QSize size(std::clamp(width() / 2, 320, std::max(320, screen.width())),
                   std::clamp(text->fontMetrics().lineSpacing() * 12, 120, std::max(120, screen.height() / 2)));
  messageList_->resize(size);
  const QPoint corner = tbMessages_->mapToGlobal(QPoint(tbMessages_->width(), 0));
  QRect placed(corner - QPoint(size.width(), size.height()), size);
  placed.moveLeft(std::clamp(placed.left(), screen.left(), std::max(screen.left(), screen.right() - size.width() + 1)));
  placed.moveTop(std::clamp(placed.top(), screen.top(), std::max(screen.top(), screen.bottom() - size.height() + 1)));
  messageList_->move(placed.topLeft());
  messageList_->show();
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
  Bind(ui_->miHelpPresentations, &TfrmMainWnd::tbbHelpClick);
  Bind(ui_->tbbHelp, &TfrmMainWnd::tbbHelpClick);
  for (QAction* tool : {ui_->tbbToolSelect, ui_->tbbToolRotate, ui_->tbbToolShift, ui_->tbbToolScale})
    connect(tool, &QAction::triggered, this, [this, tool] {
      RunCommand([&] { SetMapTool(tool->property("Tag").toInt()); });
    });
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
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) NoteUserInput();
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

void TfrmMainWnd::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const auto* change = static_cast<QWindowStateChangeEvent*>(event);
  if (change->oldState().testFlag(Qt::WindowMinimized) && !isMinimized()) {
    update();
    for (QWidget* child : findChildren<QWidget*>())
      if (!child->isWindow()) child->update();
  }
}

void TfrmMainWnd::closeEvent(QCloseEvent* event) {
  bool leave = true;
  if (Project != nullptr) {
    leave = false;
    RunCommand([&] { leave = SaveChangesFirst(QStringLiteral("Save changes in the project?")); });
  }
  if (!leave) {
    event->ignore();
    return;
  }
  // The program ends with its main window. Every fit and every worker on the
  // project stops first; then every other window of the program closes, as
  // one left on the screen (a tool window is no transient of this window)
  // would keep the program running, its commands on a project now gone.
  StopAndWait(Project);
  std::vector<QPointer<QWidget>> others;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this) others.emplace_back(w);
  for (const QPointer<QWidget>& w : others) {
    if (w == nullptr || !w->isVisible()) continue;
    // A floating dock window goes without its close box's command.
    if (qobject_cast<QDockWidget*>(w.data()) != nullptr) {
      w->hide();
      continue;
    }
    w->close();
    if (w->isVisible()) w->hide();
  }
  QMainWindow::closeEvent(event);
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
  // New map views take the desktop's button colour as their background.
  ButtonFaceColor = FromQColor(QApplication::palette().color(QPalette::Active, QPalette::Button));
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
  // A command of the user that succeeds takes an earlier failure away.
  SetCommandSuccessHandler([this] { ui_->StatusBar1->clearMessage(); });
  SetSceneMessages(&StatusSceneMessages);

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
