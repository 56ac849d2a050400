/*
 * Runs FastICA on the current data set from the window's settings through a TPursuitRun, which
 * reports back through two callbacks: log lines go to the memo, and the end goes to RunEnded,
 * which keeps a finished result in ica_ together with the data set it came from. The window is
 * registered as a data-set worker for its whole life, giving the run's data set through WorkData
 * and stopping the run through StopWork. The log follows the current data set except while a run
 * is going. "Add to list" hands the shared result object to the data set it belongs to.
 */
#include "tools/fmProjectionPursuit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

#include "controls/espinedit.h"
#include "core/numtext.h"
#include "core/model/dataset.h"
#include "core/model/tablegrid.h"
#include "ui_fmProjectionPursuit.h"
#include "workspace/placement.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtdispatcher.h"

namespace tessavo {

namespace {

// Spin values are doubles; RoundToInt gives the nearest whole number, so 2.6 becomes 3.
int Whole(double v) { return static_cast<int>(RoundToInt(v)); }

}  // namespace

TfmProjectionPursuit::TfmProjectionPursuit(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::fmProjectionPursuit>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  Ui::fmProjectionPursuit& f = *ui_;
  // The loadings line up in columns.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(11);
  f.Memo->setFont(font);
  auto bind = [this](QPushButton* b, void (TfmProjectionPursuit::*handler)()) { BindCommand(this, b, &QPushButton::clicked, handler); };
  bind(f.sbCalculate, &TfmProjectionPursuit::sbCalculateClick);
  bind(f.sbStop, &TfmProjectionPursuit::sbStopClick);
  bind(f.sbAddToList, &TfmProjectionPursuit::sbAddToListClick);
  bind(f.sbClearLog, &TfmProjectionPursuit::sbClearLogClick);
  bind(f.sbClose, &TfmProjectionPursuit::sbCloseClick);
  // Undone first thing in the destructor.
  RegisterDataWorker(this);
}

TfmProjectionPursuit::~TfmProjectionPursuit() {
  UnregisterDataWorker(this);
  // Done in the body, so the run ends while the form's widgets still exist.
  run_.reset();  // stops the run and joins its thread
}

void TfmProjectionPursuit::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnFirstShow(this, placed_);
  // Only a show asked for by the program reloads the settings; a spontaneous show from the window
  // system, such as un-minimising, leaves them as the user set them.
  if (!event->spontaneous()) RunCommand([&] { FormShow(); });
}

void TfmProjectionPursuit::FormShow() {
  Ui::fmProjectionPursuit& f = *ui_;
  GetCurrentObjects();
  FollowCurrentObjects();
  f.cbMethod->setCurrentIndex(0);
  if (CurDataset != nullptr) f.seNewDim->SetValue(CurDataset->Dimension);
  // The empty object is made once and then kept. Its SamplePercent and MaxIterations seed the spin
  // boxes, and after a finished run these values come from that run's result.
  if (!ica_) ica_ = std::make_shared<EFastICA>();
  f.seSamplesize->SetValue(ica_->SamplePercent);
  f.seMaxIter->SetValue(ica_->MaxIterations);
  EnableButtons();
}

void TfmProjectionPursuit::FollowCurrentObjects() {
  GetCurrentObjects();
  // A running log stays, and so does the log of the same data set; only a switch to another data
  // set while idle clears it.
  if (Running() || logData_.Is(CurDataset)) return;
  ui_->Memo->clear();
  logData_.Set(CurDataset);
}

void TfmProjectionPursuit::EnableButtons() {
  Ui::fmProjectionPursuit& f = *ui_;
  const bool running = Running();
  f.sbCalculate->setEnabled(!running);
  f.sbStop->setEnabled(running);
  f.cbSameStart->setEnabled(!lastStarts_.empty());
  // Unchecked as well as disabled, so a check left from before cannot ask for start vectors that
  // are not there.
  if (lastStarts_.empty()) f.cbSameStart->setChecked(false);
}

void TfmProjectionPursuit::Log(const std::string& line) { ui_->Memo->appendPlainText(QString::fromStdString(line)); }

void TfmProjectionPursuit::sbCalculateClick() {
  Ui::fmProjectionPursuit& f = *ui_;
  if (Running()) throw TessavoError("Projection pursuit is running; stop it first.");
  GetCurrentObjects();
  if (CurDataset == nullptr) throw TessavoError("There is no current data set.");
  TPursuitSettings s;
  // Index 1 picks the second contrast; 0, and -1 when nothing is chosen, both give kind 0.
  s.ContrastKind = f.cbMethod->currentIndex() == 1 ? 1 : 0;
  s.NewDim = Whole(f.seNewDim->Value());
  s.VecNum = Whole(f.seVecNum->Value());
  s.SamplePercent = Whole(f.seSamplesize->Value());
  s.MaxIterations = Whole(f.seMaxIter->Value());
  s.OnlyWhite = f.cbOnlyWhite->isChecked();
  // Start vectors are reused only when the run does more than whitening; otherwise the run starts
  // without them.
  if (f.cbSameStart->isChecked() && !s.OnlyWhite) s.StartVectors = lastStarts_;
  const TData& data = *CurDataset;
  // A negative dimension is passed as 0; any non-empty reason refuses the run before a thread
  // starts.
  if (std::string why = PursuitSettingsRefusal(s, static_cast<std::size_t>(std::max(data.Dimension, 0)),
                                               data.Values.size());
      !why.empty())
    throw TessavoError(why);

  // No run is going at this point, so this only drops the previous finished run object before the
  // new one replaces it.
  run_.reset();
  // The callbacks hold a guarded pointer, so a report arriving after the window is destroyed is
  // dropped.
  QPointer<TfmProjectionPursuit> self(this);
  // runData_ is what WorkData reports while the run lasts; runDataRef_ lets RunEnded check that
  // the same object is still there.
  runData_ = CurDataset;
  runDataRef_.Set(CurDataset);
  logData_.Set(CurDataset);
  run_ = std::make_unique<TPursuitRun>(
      data.Values, s, GuiDispatcher(),
      [self](const std::string& line) {
        if (self) self->Log(line);
      },
      [self](std::shared_ptr<EFastICA> result, const std::string& failure, bool stopped) {
        if (self) RunCommand([&] { self->RunEnded(std::move(result), failure, stopped); });
      });
  EnableButtons();
}

void TfmProjectionPursuit::RunEnded(std::shared_ptr<EFastICA> result, const std::string& failure, bool stopped) {
  const TData* data = runData_;
  // Commands that free a data set stop the run first; checked all the same.
  const bool alive = data != nullptr && DataSetAlive(Project, data) && runDataRef_.Is(data);
  // Cleared before anything else, so the worker no longer reports a data set and the buttons show
  // the idle state.
  runData_ = nullptr;
  EnableButtons();
  if (stopped) {
    Log("Stopped...");
    return;
  }
  // Thrown after the buttons are re-enabled, so a failed run leaves the window ready for another.
  if (!failure.empty()) throw TessavoError(failure);
  // A result is kept only when its data set is still in the project and still the referenced one;
  // otherwise it is dropped without a message.
  if (!result || !alive) return;
  ica_ = std::move(result);
  icaData_.Set(const_cast<TData*>(data));
  // Replaced only when the run reports start vectors; otherwise "Same start" keeps the earlier
  // ones.
  if (!ica_->StartVectors.empty()) lastStarts_ = ica_->StartVectors;
  EnableButtons();
  Log("Finished...");
  for (const std::string& line : PursuitLoadingLines(*ica_, *data)) Log(line);
}

void TfmProjectionPursuit::sbStopClick() { StopWork(); }

void TfmProjectionPursuit::StopWork() {
  if (run_ != nullptr) run_->Stop();
}

void TfmProjectionPursuit::sbAddToListClick() {
  GetCurrentObjects();
  if (CurDataset == nullptr) throw TessavoError("There is no current data set.");
  if (!ica_) ica_ = std::make_shared<EFastICA>();
  // An empty object, with no data set recorded, can be added to any data set.
  if (icaData_.Object != nullptr && !icaData_.Is(CurDataset))
    throw TessavoError("The result was found on another data set; make that data set current to add it.");
  // The data set's list and the window share this one object.
  CurDataset->PursuitResults.push_back(ica_);
  // The view list of the data-points panel shows the new item.
  if (frmMainWnd != nullptr && CurMap != nullptr) frmMainWnd->UpdateSB(7);
}

void TfmProjectionPursuit::sbClearLogClick() { ui_->Memo->clear(); }

// Only hidden; the window and its result stay for the next showing.
void TfmProjectionPursuit::sbCloseClick() { hide(); }

}  // namespace tessavo
