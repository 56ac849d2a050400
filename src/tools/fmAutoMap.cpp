/*
 * Edits and runs one map-creation preset for the automatic map window. Choosing a preset copies it
 * into the working copy alg_ (LoadAlg), puts it in the controls (ShowAlg), and reads the controls
 * back (ReadAlg) before every run or epoch edit. Epoch values are different: they go into alg_ as
 * they are typed, through seLaChange. StartClick hooks the current script's stage events to the
 * Script* handlers and starts the run. Those handlers add chart points and stage texts, and
 * ScriptFinish hands the map to the main window and closes the dialog. runScript_ marks a run in
 * progress, and Idle is the single point that clears it and re-enables Start and Save.
 */
#include "tools/fmAutoMap.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHideEvent>
#include <QShowEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "core/numtext.h"
#include "core/maps/automap.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "ui_fmAutoMap.h"
#include "controls/espinedit.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/errorcurves.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtdispatcher.h"
#include "workspace/workerstop.h"

namespace tessavo {

namespace {

// The items of the grid-type box stand for grid types 0, 1, 2, 3 and 5.
int GridItem(TGridType type) { return type == gtCircle ? 4 : (type <= gtTorus ? static_cast<int>(type) : -1); }
// Any item outside 0 to 4 falls back to gtRectangular, so a cleared box (index -1) still reads as
// a valid type.
TGridType ItemGrid(int item) {
  return item == 4 ? gtCircle : (item >= 0 && item <= 3 ? static_cast<TGridType>(item) : gtRectangular);
}

// Spin edits hold doubles; counts stored in the preset are rounded to whole numbers here, so a
// count of 2.6 becomes 3.
int Whole(double v) { return static_cast<int>(RoundToInt(v)); }

}  // namespace

TfmAutoMap::TfmAutoMap(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmAutoMap>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  cbAlgType = ui_->cbAlgType;
  Ui::fmAutoMap& f = *ui_;
  // 279 x 395, wide enough for every page's tab in the system font.
  const QMargins frame = layout()->contentsMargins();
  resize(std::max(width(), f.PageControl1->tabBar()->sizeHint().width() + frame.left() + frame.right() + 4), height());
  f.Chart1->setChart(MakeErrorChart("Chart1Chart"));
  f.Chart1->setRenderHint(QPainter::Antialiasing);
  f.Chart1->chart()->setTitle(QString());

  // Every button handler runs inside RunCommand. The inner lambda captures by reference only for
  // the length of that synchronous call.
  auto bind = [this](QPushButton* b, auto handler) {
    connect(b, &QPushButton::clicked, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  bind(f.sbStart, &TfmAutoMap::StartClick);
  bind(f.sbStop, &TfmAutoMap::StopClick);
  bind(f.sbClose, &TfmAutoMap::sbCloseClick);
  bind(f.btAddEpoch, &TfmAutoMap::btAddEpochClick);
  bind(f.btDelEpoch, &TfmAutoMap::btDelEpochClick);
  connect(f.cbAlgType, &QComboBox::activated, this, [this] { RunCommand([&] { cbAlgTypeChange(); }); });
  connect(f.lbEpochs, &QListWidget::itemClicked, this, [this] { RunCommand([&] { lbEpochsClick(); }); });
  // The change handlers are wired last, after the controls exist. FormCreate's ShowAlg then
  // switches them off and on around its own writes.
  ConnectChanges(true);
  FormCreate();
}

TfmAutoMap::~TfmAutoMap() = default;

void TfmAutoMap::ConnectChanges(bool on) {
  Ui::fmAutoMap& f = *ui_;
  // Calling twice with the same value does nothing, so there is never a duplicate connection that
  // would call seLaChange twice per keystroke.
  if (on == changesConnected_) return;
  changesConnected_ = on;
  // The extrapolation and interpolation edits also lead to seLaChange. Any edit in these four
  // rewrites the selected epoch's pair from seLa and seMu.
  for (TESpinEdit* e : {f.seLa, f.seMu, f.seExtrap, f.seInterp}) {
    if (on)
      connect(e, &QLineEdit::textChanged, this, [this] { RunCommand([&] { seLaChange(); }); });
    else
      disconnect(e, &QLineEdit::textChanged, this, nullptr);
  }
}

void TfmAutoMap::FormCreate() {
  Ui::fmAutoMap& f = *ui_;
  f.cbAlgType->clear();
  for (const TMapCreationAlg& a : Algorithms) f.cbAlgType->addItem(QString::fromStdString(a.Name));
  f.cbGridType->clear();
  if (frmMainWnd != nullptr) {
    const QComboBox* main = frmMainWnd->findChild<QComboBox*>("cbGridType");
    // The grid-type names are copied from the main window's box of the same name, so both lists
    // keep the same order. The built-in names are used only when that box is missing or empty.
    for (int i = 0; main != nullptr && i < main->count(); ++i) f.cbGridType->addItem(main->itemText(i));
  }
  if (f.cbGridType->count() == 0)
    f.cbGridType->addItems({"Rectangular", "Spherical", "Hexagonal", "Toroidal", "Circle"});
  // With no presets, alg_ stays default-constructed and the controls keep their designer values.
  if (!Algorithms.empty()) {
    f.cbAlgType->setCurrentIndex(0);
    LoadAlg(0);
    ShowAlg();
  }
}

// ---- the working copy ----

void TfmAutoMap::LoadAlg(int index) {
  // An index of -1 (nothing chosen) or past the end leaves the working copy as it was.
  if (index < 0 || index >= static_cast<int>(Algorithms.size())) return;
  // Every field is copied (the lists element by element, as vectors do);
  // the copy has no name, so nothing can take it for the preset itself.
  alg_ = Algorithms[static_cast<std::size_t>(index)];
  alg_.Name.clear();
}

void TfmAutoMap::ShowAlg() {
  Ui::fmAutoMap& f = *ui_;
  // Showing values is no edit of the epoch shown before.
  ConnectChanges(false);
  const TMapCreationAlg& a = alg_;
  (a.Init == mRandom ? f.rbmRandom : (a.Init == mCoord ? f.rbmCoord : f.rbmMainComp))->setChecked(true);
  f.cbGridType->setCurrentIndex(GridItem(a.GridType));
  f.seNumComp->SetValue(a.NumComps);
  f.seSigma->SetValue(a.Size);
  f.cbNoise->setChecked(a.Noise);
  f.seEpsilon->SetValue(a.Epsilon);
  f.seRNumNode->SetValue(a.NumRow);
  f.seCNumNode->SetValue(a.NumCol);
  f.seDNumNode->SetValue(a.NumDep);
  f.seExtrap->SetValue(a.ExtrNum);
  f.seInterp->SetValue(a.InterNum);
  f.seEps->SetValue(a.Eps);
  f.seQual->SetValue(a.AdaptStopQuality);
  f.seNIter->SetValue(a.AdaptStopNumIterations);
  f.lbEpochs->clear();
  // The epoch list takes its length from NumKm. NumKl may be longer or shorter, which is why
  // lbEpochsClick and seLaChange bound-check each list separately.
  for (std::size_t k = 0; k < a.NumKm.size(); ++k)
    f.lbEpochs->addItem(QStringLiteral("Эпоха ") + QString::number(k));
  if (f.lbEpochs->count() > 0) f.lbEpochs->setCurrentRow(0);
  // Loads the first epoch's pair into seLa and seMu, or leaves them unchanged when there is no
  // epoch.
  lbEpochsClick();
  f.cbAdapt->setCurrentIndex(a.AdaptType == atLinearFractalGrowth ? 1 : 0);
  (a.AdaptStopCondition != 0 ? f.rbNumIt : f.rbQual)->setChecked(true);
  ConnectChanges(true);
}

// Epoch values are not read here. They are already in alg_, written by seLaChange at each edit.
void TfmAutoMap::ReadAlg() {
  Ui::fmAutoMap& f = *ui_;
  TMapCreationAlg& a = alg_;
  a.Init = f.rbmRandom->isChecked() ? mRandom : (f.rbmCoord->isChecked() ? mCoord : mMainComp);
  a.GridType = ItemGrid(f.cbGridType->currentIndex());
  a.NumComps = Whole(f.seNumComp->Value());
  a.Size = f.seSigma->Value();
  a.Noise = f.cbNoise->isChecked();
  a.Epsilon = Whole(f.seEpsilon->Value());
  a.NumRow = Whole(f.seRNumNode->Value());
  a.NumCol = Whole(f.seCNumNode->Value());
  a.NumDep = Whole(f.seDNumNode->Value());
  a.ExtrNum = Whole(f.seExtrap->Value());
  a.InterNum = Whole(f.seInterp->Value());
  a.Eps = f.seEps->Value();
  a.AdaptType = f.cbAdapt->currentIndex() == 1 ? atLinearFractalGrowth : atNone;
  a.AdaptStopCondition = f.rbQual->isChecked() ? asmQuality : asmNumIterations;
  a.AdaptStopQuality = f.seQual->Value();
  a.AdaptStopNumIterations = Whole(f.seNIter->Value());
}

void TfmAutoMap::cbAlgTypeChange() {
  LoadAlg(ui_->cbAlgType->currentIndex());
  ShowAlg();
  // Save stays disabled until a run ends in Idle, so only a preset that has been run can be saved.
  ui_->sbSave->setEnabled(false);
}

void TfmAutoMap::lbEpochsClick() {
  Ui::fmAutoMap& f = *ui_;
  // The signals are blocked so that showing a row's values is not taken as an edit of that row.
  const QSignalBlocker la(f.seLa), mu(f.seMu);
  const int line = f.lbEpochs->currentRow();
  if (line < 0) return;
  const auto k = static_cast<std::size_t>(line);
  if (k < alg_.NumKl.size()) f.seLa->SetValue(alg_.NumKl[k]);
  if (k < alg_.NumKm.size()) f.seMu->SetValue(alg_.NumKm[k]);
}

void TfmAutoMap::seLaChange() {
  Ui::fmAutoMap& f = *ui_;
  const int line = f.lbEpochs->currentRow();
  if (line < 0) return;
  const auto k = static_cast<std::size_t>(line);
  if (k < alg_.NumKl.size()) alg_.NumKl[k] = f.seLa->Value();
  if (k < alg_.NumKm.size()) alg_.NumKm[k] = f.seMu->Value();
}

// ReadAlg runs first because ShowAlg below rewrites every control from alg_, and unread edits
// would be lost. The new epoch repeats the last one: NumKl {1, 0.5} becomes {1, 0.5, 0.5}. With an
// empty list the new epoch starts at 0.
void TfmAutoMap::btAddEpochClick() {
  ReadAlg();
  const double la = alg_.NumKl.empty() ? 0 : alg_.NumKl.back();
  const double mu = alg_.NumKm.empty() ? 0 : alg_.NumKm.back();
  alg_.NumKl.push_back(la);
  alg_.NumKm.push_back(mu);
  ShowAlg();
  ui_->lbEpochs->setCurrentRow(ui_->lbEpochs->count() - 1);
  lbEpochsClick();
}

void TfmAutoMap::btDelEpochClick() {
  ReadAlg();
  if (!alg_.NumKl.empty()) alg_.NumKl.pop_back();
  if (!alg_.NumKm.empty()) alg_.NumKm.pop_back();
  ShowAlg();
  // After the last epoch is removed the list is empty, count - 1 is -1, and lbEpochsClick returns
  // at once.
  ui_->lbEpochs->setCurrentRow(ui_->lbEpochs->count() - 1);
  lbEpochsClick();
}

// ---- the run ----

void TfmAutoMap::Idle() {
  // Idle is the only place that clears runScript_. It is reached on every way a run ends: refusal,
  // exception, nothing to fit, or ScriptFinish.
  runScript_ = nullptr;
  ui_->sbStart->setEnabled(true);
  ui_->sbSave->setEnabled(true);
}

void TfmAutoMap::SetStatus(const QString& text) {
  ui_->Chart1->chart()->setTitle(text);
  // Drawn at once: several stages follow one another without a return to
  // the event loop (the last epoch's end runs the grid steps and the
  // finish), and the scene's own redraw would only come after them.
  ui_->Chart1->viewport()->repaint();
}

bool TfmAutoMap::StartClick() {
  Ui::fmAutoMap& f = *ui_;
  // A second Start while running returns true, because a run is still in progress.
  if (runScript_ != nullptr) return true;  // one run at a time
  stopClicked_ = false;
  f.sbStart->setEnabled(false);
  f.sbSave->setEnabled(false);
  try {
    ReadAlg();
    f.Chart1->show();
    ClearErrorCurves(f.Chart1->chart());
    freshCurves_ = true;
    SetStatus(QStringLiteral("Processing..."));
    GetCurrentObjects();
    // Every throw in this block passes through the catch below. The window returns to idle and the
    // exception still reaches RunCommand.
    if (CurScript == nullptr || CurDataset == nullptr)
      throw TessavoError("Choose the data set to create the map for.");
    TScript& script = *CurScript;
    // Every stage shows from the first run on.
    script.OnFinish = [this](TScript& s) { ScriptFinish(s); };
    script.OnIteration = [this](TScript& s) { ScriptIteration(s); };
    script.OnExtrapolation = [this](TScript& s) { ScriptExtrapolation(s); };
    script.OnInterpolation = [this](TScript& s) { ScriptInterpolation(s); };
    script.OnEpoch = [this](TScript& s) { ScriptEpoch(s); };
    runScript_ = &script;
    // If the script finishes inside this call, ScriptFinish has already called Idle, so the return
    // below is false.
    if (script.RunAlgorithm(*CurDataset, alg_, newMap_, GuiDispatcher()) == nullptr) {
      // The component count was cancelled: nothing was made.
      SetStatus(QString());
      Idle();
    }
  } catch (...) {
    SetStatus(QString());
    Idle();
    throw;
  }
  return runScript_ != nullptr;
}

void TfmAutoMap::StopClick() {
  // This must be set before StopRun so that ScriptFinish counts the stop as this window's own, not
  // one from outside.
  stopClicked_ = true;
  GetCurrentObjects();
  if (CurMap != nullptr) CurMap->Stop = 1;
  if (runScript_ != nullptr) runScript_->StopRun();
}

void TfmAutoMap::sbCloseClick() { close(); }

void TfmAutoMap::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // During a run the chart keeps showing the run's live points rather than the stored curves.
  if (runScript_ == nullptr) RunCommand([this] { ShowCurrentCurves(); });
}

void TfmAutoMap::ShowCurrentCurves() {
  GetCurrentObjects();
  QChart* chart = ui_->Chart1->chart();
  if (!curvesMap_.Is(CurMap)) chart->setTitle(QString());
  curvesMap_.Set(CurMap);
  // A static empty vector gives a reference that stays valid when there is no current map.
  static const std::vector<TFitPoint> kNone;
  const std::vector<TFitPoint>& points = CurMap != nullptr ? CurMap->FitCurves : kNone;
  ShowErrorCurves(chart, points);
  if (!points.empty()) ui_->Chart1->show();
}

void TfmAutoMap::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A spontaneous hide, sent by the window system, does not stop the run.
  if (event->spontaneous() || runScript_ == nullptr) return;
  // Hiding the window ends its run, and the run's end is waited for.
  TMap* map = runScript_->RunMap;
  StopClick();
  StopAndWait(map);
}

void TfmAutoMap::ScriptIteration(TScript& script) {
  TMap* m = script.RunMap;
  if (m == nullptr) return;
  // The run's points are its map's curves, which the map panel shows too.
  if (freshCurves_) {
    m->FitCurves.clear();
    curvesMap_.Set(m);
    freshCurves_ = false;
  }
  const double x = m->Iteration;
  m->FitCurves.push_back({x, m->MSE, m->Stretching, m->Bending});
  AppendErrorPoint(ui_->Chart1->chart(), x, m->MSE, m->Stretching, m->Bending);
}

void TfmAutoMap::ScriptEpoch(TScript& script) {
  SetStatus(QStringLiteral("Epoch ") + QString::number(script.Epoch) + QStringLiteral("..."));
}

void TfmAutoMap::ScriptExtrapolation(TScript&) { SetStatus(QStringLiteral("Extrapolation...")); }

void TfmAutoMap::ScriptInterpolation(TScript&) { SetStatus(QStringLiteral("Interpolation...")); }

void TfmAutoMap::ScriptFinish(TScript& script) {
  // The finish is processed for any script that fires it. Only this window's own run goes past the
  // Idle call below.
  const bool mine = runScript_ == &script;
  // A run stopped by a command that changes or frees its map (or by the
  // program's end) only keeps the object tree in step with the data set and
  // lets the window go idle: that command deals with the map.
  const bool fromOutside = script.RunStopped && !stopClicked_;
  TMap* map = script.RunMap;
  Idle();
  if (!mine) return;
  GetCurrentObjects();
  SetStatus(fromOutside ? QString() : QStringLiteral("Almost ready..."));
  if (!script.RunFailure.empty()) ReportCommandError(QString::fromStdString(script.RunFailure));
  if (frmMainWnd != nullptr && map != nullptr) {
    RunCommand([&] {
      // The map is only added and shown when there is a main window and the script reports a map.
      if (newMap_) frmMainWnd->Add(4);
      if (!fromOutside) frmMainWnd->ShowRebuiltMap(*map);
    });
  }
  // The dialog closes with an accept result however the run ended.
  accept();
}

}  // namespace tessavo
