/*
 * Runs a series of random fit starts on the current map from the experiment window. "Run" copies
 * the spin boxes and check boxes into TExperimentSettings and clears the three lists. It then
 * registers a fit-chain stop for the map and starts the experiment on the GUI dispatcher with this
 * window as its event sink. The private overrides receive run counts, minima and the series' end,
 * and update the lists, buttons and caption. map_ holds the series' map from a successful start
 * until SeriesEnded; hiding or destroying the window stops the series and waits for it.
 */
#include "tools/fmExperiment.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "controls/kvedits.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "ui_fmExperiment.h"
#include "workspace/command.h"
#include "workspace/qtdispatcher.h"
#include "workspace/workerstop.h"

namespace tessavo {

namespace {
const QString kMinimaCaption = QString::fromUtf8("Минимумов = ");
}

TfmExperiment::TfmExperiment(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmExperiment>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  Ui::fmExperiment& f = *ui_;
  f.seL->SetValue(1.0);
  f.seM->SetValue(1.0);
  f.seQ->SetValue(1.0);
  f.seN->SetValue(8.0);
  connect(f.btRun1, &QPushButton::clicked, this, [this] { RunCommand([this] { btRun1Click(); }); });
  connect(f.btStop, &QPushButton::clicked, this, [this] { RunCommand([this] { StopClick(); }); });
}

// The running series holds this window as its event sink, so it is stopped and waited for before
// the window goes.
TfmExperiment::~TfmExperiment() { StopAndWaitSeries(); }

void TfmExperiment::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RunCommand([this] { FormShow(); });
}

void TfmExperiment::hideEvent(QHideEvent* event) {
  StopAndWaitSeries();
  QDialog::hideEvent(event);
}

void TfmExperiment::FormShow() {
  GetCurrentObjects();
  if (CurMap != nullptr) ui_->seQ->SetValue(CurMap->Eps);
}

void TfmExperiment::StopAndWaitSeries() {
  // Without map_ there is no registered chain to stop through, so nothing is waited for.
  if (!experiment_.Running() || map_ == nullptr) return;
  // The chain's stop is registered for the map: the shared routine ends the
  // series and waits for its fit.
  StopAndWait(map_);
}

void TfmExperiment::StopClick() { experiment_.Stop(); }

void TfmExperiment::btRun1Click() {
  // A click while a series runs is ignored rather than starting a second one.
  if (experiment_.Running()) return;
  GetCurrentObjects();
  if (CurMap == nullptr || !CurMap->Grid) throw TessavoError("The experiment needs a current map with a grid.");
  Ui::fmExperiment& f = *ui_;
  TExperimentSettings s;
  s.Lambda = f.seL->Value();
  s.Mu = f.seM->Value();
  s.Eps = f.seQ->Value();
  s.Starts = f.seN->Value();
  s.ShowStart = f.cbShowS->isChecked();
  s.OnScreen = f.cbOnScreen->isChecked();
  f.MinList->clear();
  f.DistList->clear();
  f.EdgeList->clear();
  f.Label3->setText(kMinimaCaption);
  TMap* map = CurMap;
  map_ = map;
  f.btRun1->setEnabled(false);
  f.btStop->setEnabled(true);
  // Registered before Start so that any command stopping the map ends the series; the catch below
  // undoes it and restores the buttons if Start throws.
  SetFitChain(map, [this] { experiment_.Stop(); });
  try {
    experiment_.Start(*map, GuiDispatcher(), s, this);
  } catch (...) {
    ClearFitChain(map);
    map_ = nullptr;
    f.btRun1->setEnabled(true);
    f.btStop->setEnabled(false);
    throw;
  }
}

// While a series runs, the disabled "Run" button shows the count of finished runs; SeriesEnded
// puts "Run" back.
void TfmExperiment::RunCounted(int counter) { ui_->btRun1->setText(QString::number(counter)); }

void TfmExperiment::MinimumFound(const TMinimumEntry& entry) {
  Ui::fmExperiment& f = *ui_;
  f.MinList->addItem(QString::fromStdString(entry.Energy));
  f.DistList->addItem(QString::fromStdString(entry.Distance));
  f.EdgeList->addItem(QString::fromStdString(entry.EdgeLength));
}

void TfmExperiment::SeriesEnded(int minima, bool, const std::string& failure) {
  Ui::fmExperiment& f = *ui_;
  // The chain is cleared before a failure is reported, so a later stop of the map no longer
  // reaches this finished series.
  if (map_ != nullptr) ClearFitChain(map_);
  map_ = nullptr;
  f.btRun1->setText("Run");
  f.btRun1->setEnabled(true);
  f.btStop->setEnabled(false);
  f.Label3->setText(kMinimaCaption + QString::number(minima));
  if (!failure.empty()) ReportCommandError(QString::fromStdString(failure));
}

}  // namespace tessavo
