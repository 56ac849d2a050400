#include "workspace/fmMainCompCalc.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

#include "controls/espinedit.h"
#include "ui_fmMainCompCalc.h"

namespace tessavo {

TfmMainCompCalc::TfmMainCompCalc(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::fmMainCompCalc>()) {
  ui_->setupUi(this);
  // A small prompt with a close box only, wide enough for its whole caption
  // beside the window manager's buttons and icon.
  QFont caption = font();
  caption.setBold(true);
  const int title = QFontMetrics(caption).horizontalAdvance(windowTitle()) + 160;
  setMinimumWidth(std::max(minimumWidth(), title));
  resize(std::max(width(), title), height());
  connect(ui_->Btn1, &QPushButton::clicked, this, &TfmMainCompCalc::CalculateClick);
  connect(ui_->seNum, &QLineEdit::textChanged, this, &TfmMainCompCalc::CountEdited);
  SetComponentPrompt(this);
}

TfmMainCompCalc::~TfmMainCompCalc() {
  if (GetComponentPrompt() == this) SetComponentPrompt(nullptr);
}

void TfmMainCompCalc::CalculateClick() {
  // What is computed is what the box shows: a count outside the box's range
  // (or no number) is brought within it first, as leaving the box does; a
  // count typed above the fields stays said in the note.
  ui_->seNum->ApplyRange();
  done(1);
}

void TfmMainCompCalc::showEvent(QShowEvent* event) {
  setResult(0);
  ui_->Btn1->setFocus();
  QDialog::showEvent(event);
}

bool TfmMainCompCalc::AskCount(int fieldCount) {
  ui_->ProgressBar->setValue(0);
  // The box keeps its last count, brought within this data set's fields;
  // a count typed above the fields of an earlier one is not carried over
  // (the next prompt may be for another data set).
  ui_->seNum->SetMaxValue(fieldCount);
  ui_->seNum->SetValue(ui_->seNum->Value());
  typed_ = 0;
  ShowNote();
  ui_->lNumComp->setText(QString::number(fieldCount));
  return exec() == 1;
}

void TfmMainCompCalc::ShowRunning() {
  show();
  repaint();
}

void TfmMainCompCalc::SetProgress(int percent) { ui_->ProgressBar->setValue(percent); }

int TfmMainCompCalc::CurrentLimit() {
  // The box holds whole numbers; a typed fraction goes to the nearest one,
  // halves to the even neighbour.
  const double v = std::nearbyint(ui_->seNum->Value());
  if (std::isnan(v)) return 0;
  return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

void TfmMainCompCalc::ProcessEvents() { QCoreApplication::processEvents(); }

void TfmMainCompCalc::Hide() { hide(); }

int TfmMainCompCalc::AskedCount() { return std::max(CurrentLimit(), typed_); }

void TfmMainCompCalc::CountEdited() {
  const int v = CurrentLimit();
  const int most = static_cast<int>(std::lround(ui_->seNum->MaxValue()));
  // The box bringing a count down to the fields keeps what was typed.
  if (v > most)
    typed_ = v;
  else if (v < most)
    typed_ = 0;
  ShowNote();
}

void TfmMainCompCalc::ShowNote() {
  const int most = static_cast<int>(std::lround(ui_->seNum->MaxValue()));
  const std::string note = typed_ > most ? ComponentLimitNote(typed_, most) : std::string();
  ui_->lNote->setText(QString::fromStdString(note));
  ui_->lNote->setVisible(!note.empty());
}

}  // namespace tessavo
