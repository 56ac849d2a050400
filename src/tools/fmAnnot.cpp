/*
 * Runs the dialog that puts text labels on map points. One radio group picks which points are
 * labelled, another picks the text; a checklist picks the fields, and a combo lists the class
 * colours found in the current data set's marks. Settings gathers the controls into a
 * TAnnotSettings, which btApplyClick passes to BuildAnnotations; the built rows are added to the
 * current map's annotations and drawn. Each handler calls GetCurrentObjects before it reads
 * CurMap. Closing the dialog unchecks the main window's annotate button.
 */
#include "tools/fmAnnot.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include "controls/echecklistbox.h"
#include "controls/espinedit.h"
#include "core/analysis/clustering.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/random.h"
#include "core/scene/vismap.h"
#include "ui_fmAnnot.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/placement.h"
#include "workspace/qtcolor.h"

namespace tessavo {

namespace {

const QSize kColorIcon(120, 14);

QPixmap ColorPicture(TColor c) {
  QPixmap pm(kColorIcon);
  pm.fill(ToQColor(c));
  return pm;
}

// The value is first limited by CheckValue and then rounded to an int.
int SpinValue(const TESpinEdit* e) { return static_cast<int>(RoundToInt(e->CheckValue(e->Value()))); }

// The table whose fields and rows the labels are made of: the current map's
// data set's own.
TEDataSet* LabelTable() {
  // Returns null when there is no current map or the map has no data set.
  return CurMap != nullptr && CurMap->Data != nullptr ? CurMap->Data->Table : nullptr;
}

}  // namespace

TfmAnnot::TfmAnnot(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmAnnot>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  Ui::fmAnnot& f = *ui_;
  // The two button groups keep the point choice and the text choice exclusive each within its own
  // set.
  auto* points = new QButtonGroup(this);
  for (QRadioButton* r : {f.rbRand, f.rbColor, f.rbSelected}) points->addButton(r);
  auto* texts = new QButtonGroup(this);
  for (QRadioButton* r : {f.rbAll, f.rbMax, f.rbMin, f.rbMAlover, f.rbMaloverClass}) texts->addButton(r);
  f.cbColor->setIconSize(kColorIcon);

  auto bind = [this](auto* sender, auto signal, void (TfmAnnot::*handler)()) { BindCommand(this, sender, signal, handler); };
  bind(f.rbRand, &QRadioButton::clicked, &TfmAnnot::rbRandClick);
  bind(f.rbColor, &QRadioButton::clicked, &TfmAnnot::rbColorClick);
  bind(f.rbSelected, &QRadioButton::clicked, &TfmAnnot::rbSelectedClick);
  bind(f.cbFields, &QListWidget::itemDoubleClicked, &TfmAnnot::cbFieldsDblClick);
  bind(f.btApply, &QPushButton::clicked, &TfmAnnot::btApplyClick);
  bind(f.btClear, &QPushButton::clicked, &TfmAnnot::btClearClick);
  bind(f.btToTable, &QPushButton::clicked, &TfmAnnot::AnnoToTable);
  connect(f.btClose, &QPushButton::clicked, this, &QDialog::close);
}

TfmAnnot::~TfmAnnot() = default;

void TfmAnnot::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnFirstShow(this, placed_);
  RunCommand([this] { FormShow(); });
}

void TfmAnnot::closeEvent(QCloseEvent* event) {
  if (frmMainWnd != nullptr) frmMainWnd->Form().tbbAnnotate->setChecked(false);
  QDialog::closeEvent(event);
}

TAnnotSettings TfmAnnot::Settings() const {
  const Ui::fmAnnot& f = *ui_;
  TAnnotSettings s;
  // When none of the three is checked, the points choice is None.
  s.Points = f.rbRand->isChecked()       ? TAnnotPoints::Random
             : f.rbColor->isChecked()    ? TAnnotPoints::ByColor
             : f.rbSelected->isChecked() ? TAnnotPoints::Selected
                                         : TAnnotPoints::None;
  s.Percent = f.sePerc->CheckValue(f.sePerc->Value());
  const int item = f.cbColor->currentIndex();
  // An empty combo gives index -1, so HasColor is false and Color keeps its default.
  s.HasColor = item >= 0 && item < static_cast<int>(colors_.size());
  if (s.HasColor) s.Color = colors_[static_cast<std::size_t>(item)];
  s.Text = f.rbMax->isChecked()            ? TAnnotText::MaxValues
           : f.rbMin->isChecked()          ? TAnnotText::MinValues
           : f.rbMAlover->isChecked()      ? TAnnotText::Unexpected
           : f.rbMaloverClass->isChecked() ? TAnnotText::UnexpectedInClass
                                           : TAnnotText::AllFields;
  for (int i = 0; i < f.cbFields->Count(); ++i)
    if (f.cbFields->Checked(i)) s.Fields.push_back(i);
  s.Depth = SpinValue(f.seDepth);
  s.FontSize = SpinValue(f.seFontSize);
  s.Border = f.cbBorder->isChecked();
  return s;
}

void TfmAnnot::FormShow() {
  GetCurrentObjects();
  Ui::fmAnnot& f = *ui_;
  f.cbFields->Clear();
  if (const TEDataSet* t = LabelTable())
    for (const std::string& name : t->FieldNames) f.cbFields->AddItem(QString::fromStdString(name));
  // The colour list is rebuilt on each showing, since the current data set's classes may have
  // changed.
  if (f.rbColor->isChecked()) rbColorClick();
}

void TfmAnnot::rbRandClick() {
  ui_->sePerc->setEnabled(true);
  ui_->cbColor->setEnabled(false);
}

void TfmAnnot::rbSelectedClick() {
  ui_->sePerc->setEnabled(false);
  ui_->cbColor->setEnabled(false);
}

void TfmAnnot::rbColorClick() {
  Ui::fmAnnot& f = *ui_;
  f.sePerc->setEnabled(false);
  f.cbColor->setEnabled(true);
  GetCurrentObjects();
  // The earlier choice is kept by position and clamped to the new list: with item 3 and only two
  // classes it becomes 1, and with no classes it becomes -1.
  const int item = f.cbColor->currentIndex();
  f.cbColor->clear();
  colors_.clear();
  if (const TEDataSet* t = LabelTable()) colors_ = ClassList(t->Marks);
  for (std::int32_t c : colors_) f.cbColor->addItem(ColorPicture(static_cast<TColor>(c)), QString());
  f.cbColor->setCurrentIndex(std::min(item, f.cbColor->count() - 1));
}

void TfmAnnot::cbFieldsDblClick() {
  TECheckListBox* list = ui_->cbFields;
  // A double-click inverts every check mark at once.
  for (int i = 0; i < list->Count(); ++i) list->SetChecked(i, !list->Checked(i));
}

void TfmAnnot::btApplyClick() {
  GetCurrentObjects();
  if (CurMap == nullptr || CurMap->Data == nullptr) return;
  Randomize();
  TArray2S rows;
  // rows_ keeps the last build result even when it fails, but the rows are added to the map only
  // when the build succeeds.
  const bool built = BuildAnnotations(*CurMap->Data, CurMap->Annotations, Settings(), rows);
  rows_ = std::move(rows);
  if (!built) return;
  // New labels are appended, so applying again adds to the existing annotations; use Clear to
  // start over.
  CurMap->Annotations.insert(CurMap->Annotations.end(), rows_.begin(), rows_.end());
  if (CurMap->VisMap) CurMap->VisMap->Render();
  CurMap->PaintAnnotations();
}

void TfmAnnot::btClearClick() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  CurMap->Annotations.clear();
  // Clearing only re-renders the map; PaintAnnotations is not called because nothing is left to
  // draw.
  if (CurMap->VisMap) CurMap->VisMap->Render();
}

void TfmAnnot::AnnoToTable() {
  GetCurrentObjects();
  if (CurMap == nullptr || CurMap->Data == nullptr) return;
  AnnotationsToTable(*CurMap->Data, CurMap->Annotations);
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(1);
}

}  // namespace tessavo
