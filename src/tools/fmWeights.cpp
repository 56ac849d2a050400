/*
 * Gives weights to the records of the current data set, clears them, writes them to the table and
 * uses them for the map's principal axes. Each button handler runs as a command and reads the
 * current objects. The assignment builds the new weights aside by the chosen rule and checks them.
 * Before anything is written, the data set's or map's fits are stopped with StopAndWait and the
 * current objects are read again; if the data set or map changed meanwhile, nothing is written.
 * Showing fills the colour list from the table's marks, and each activation refills the numeric
 * field list, keeping the chosen field while it still exists.
 */
#include "tools/fmWeights.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include "core/analysis/clustering.h"
#include "core/analysis/weights.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/numerics/pca.h"
#include "tools/fmColorPoints.h"
#include "ui_fmColorPoints.h"
#include "ui_fmWeights.h"
#include "tools/appforms.h"
#include "workspace/placement.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtcolor.h"
#include "workspace/workerstop.h"

namespace tessavo {

TfmWeights::TfmWeights(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmWeights>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  Ui::fmWeights& f = *ui_;
  f.cbFunction->setCurrentIndex(0);
  f.cbColor->setIconSize(QSize(48, 12));
  auto bind = [this](QPushButton* b, void (TfmWeights::*handler)()) { BindCommand(this, b, &QPushButton::clicked, handler); };
  bind(f.SpeedButton1, &TfmWeights::SpeedButton1Click);
  bind(f.SpeedButton2, &TfmWeights::SpeedButton2Click);
  bind(f.SpeedButton3, &TfmWeights::SpeedButton3Click);
  bind(f.Button1, &TfmWeights::Button1Click);
  bind(f.SpeedButton6, &TfmWeights::SpeedButton6Click);
  connect(f.SpeedButton4, &QPushButton::clicked, this, &QDialog::close);
  for (QRadioButton* r : {f.rbAutomat, f.rbUseField})
    connect(r, &QRadioButton::toggled, this, [this] { UpdateGroup(); });
}

TfmWeights::~TfmWeights() = default;

void TfmWeights::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnFirstShow(this, placed_);
  RunCommand([this] {
    FormShow();
    FormActivate();
  });
}

void TfmWeights::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The isActiveWindow test keeps only the activation half of the change, so the field list is
  // refreshed when the window gains focus.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) RunCommand([this] { FormActivate(); });
}

void TfmWeights::UpdateGroup() { ui_->GroupBox2->setVisible(!ui_->rbUseField->isChecked()); }

void TfmWeights::FormShow() {
  GetCurrentObjects();
  QComboBox* box = ui_->cbColor;
  box->clear();
  // colors_ matches the cbColor items index for index; SpeedButton1Click maps the chosen item back
  // through it.
  colors_ = CurTable != nullptr ? ClassList(CurTable->Marks) : TArray1I{};
  for (std::int32_t c : colors_) {
    QPixmap swatch(box->iconSize());
    swatch.fill(ToQColor(static_cast<TColor>(c)));
    box->addItem(QIcon(swatch), QString());
  }
  // Nothing is chosen at first, so "one class only" passes OneClassWeights no colour until an item
  // is picked.
  box->setCurrentIndex(-1);
}

void TfmWeights::FormActivate() {
  GetCurrentObjects();
  QComboBox* box = ui_->cbFields;
  const QString chosen = box->currentText();
  box->clear();
  if (CurTable != nullptr)
    for (const std::string& name : NumericFieldNames(*CurTable)) box->addItem(QString::fromStdString(name));
  // The earlier choice is restored only if that field still exists; otherwise the box keeps the
  // first field it was filled with.
  const int again = box->findText(chosen);
  if (again >= 0) box->setCurrentIndex(again);
  UpdateGroup();
}

void TfmWeights::SpeedButton1Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) throw TessavoError("There is no current data set to give weights to.");
  TData& d = *CurDataset;
  Ui::fmWeights& f = *ui_;
  // Every rule works aside; the weights change only when the new ones are
  // usable.
  TArray1D w;
  if (f.rbUseField->isChecked()) {
    if (d.Table == nullptr) throw TessavoError("The data set has no table.");
    const std::string name = f.cbFields->currentText().toStdString();
    std::optional<TArray1D> got = FieldWeights(*d.Table, d.RecordRows, name);
    if (!got) {
      // The weights stay as they are, one per record, and the map uses them.
      StopAndWait(&d);
      GetCurrentObjects();
      // The wait can let the current data set change; in that case the old reference must not be
      // written.
      if (CurDataset != &d) return;
      if (!d.Weights.empty()) d.Weights.resize(static_cast<std::size_t>(d.RecordCount), 0.0);
      if (CurMap != nullptr) CurMap->UseWeights = 1;
      throw TessavoError("The table has no numeric field \"" + name + "\": the weights were not changed.");
    }
    w = std::move(*got);
  } else if (f.rbClassProportional->isChecked()) {
    if (d.Table == nullptr) throw TessavoError("The data set has no table.");
    w = ClassProportionalWeights(d.Table->Marks, d.RecordRows);
  } else if (f.rbOnlyOneClass->isChecked()) {
    if (d.Table == nullptr) throw TessavoError("The data set has no table.");
    const int item = f.cbColor->currentIndex();
    std::optional<std::int32_t> color;
    // An index of -1 or one past colors_ leaves the colour empty.
    if (item >= 0 && static_cast<std::size_t>(item) < colors_.size()) color = colors_[static_cast<std::size_t>(item)];
    w = OneClassWeights(d.Table->Marks, d.RecordRows, color);
  } else if (f.rbRadCentrDistrib->isChecked()) {
    const std::string text = f.eAValue->text().toStdString();
    // The text is trimmed before parsing, so surrounding blanks do not make it fail.
    const std::optional<double> a = ParseDouble(TrimText(text));
    if (!a) throw TessavoError("\"A = " + text + "\" is not a number: the weights were not changed.");
    w = RadialWeights(d.Values, *a,
                      f.cbFunction->currentIndex() == 1 ? TRadialFunction::Exponential : TRadialFunction::Power);
  } else {
    return;  // "Density proportional" assigns nothing
  }
  // The check runs before any fit is stopped, so weights that are refused leave the data set and
  // its fits as they were.
  CheckWeights(w);
  // The fits of the data set read its weights.
  StopAndWait(&d);
  GetCurrentObjects();
  if (CurDataset != &d) return;
  // One weight per record: 12 field weights for 10 records keep the first 10, and 8 are padded
  // with two zeros.
  w.resize(static_cast<std::size_t>(d.RecordCount), 0.0);
  d.Weights = std::move(w);
  if (CurMap != nullptr) CurMap->UseWeights = 1;
}

void TfmWeights::SpeedButton2Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  TData& d = *CurDataset;
  StopAndWait(&d);
  GetCurrentObjects();
  if (CurDataset != &d) return;
  // UseWeights is turned off before the weights are emptied.
  if (CurMap != nullptr) CurMap->UseWeights = 0;
  d.Weights.clear();
  if (fmColorPoints != nullptr) fmColorPoints->CancelClick();
}

void TfmWeights::SpeedButton3Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  TData& d = *CurDataset;
  // Each click appends a further column named "Weights", built from the present weights and the
  // record count.
  d.AddedNames.push_back("Weights");
  d.AddedValues.push_back(WeightsColumn(d.Weights, d.RecordCount));
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(1);
}

void TfmWeights::Button1Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr || CurMap == nullptr)
    throw TessavoError("There is no current map whose principal axes could be recomputed.");
  TMap& m = *CurMap;
  // The map's fits are stopped before its components and mean are overwritten.
  StopAndWait(&m);
  GetCurrentObjects();
  if (CurMap != &m) return;
  // Three principal components are recomputed with the data set's current weights; the map is then
  // updated and its view rendered.
  PrincipalComponents(CurDataset->Values, m.Components, m.Mean, 3, CurDataset->Weights);
  m.Update();
  if (m.VisMap) m.VisMap->Render();
}

void TfmWeights::SpeedButton6Click() {
  GetCurrentObjects();
  if (fmColorPoints == nullptr) return;
  // The weight radio and the values page are selected first, so the analysis that follows shows
  // the weights.
  fmColorPoints->Form().rbWeight->setChecked(true);
  // The values page shows the result.
  fmColorPoints->Form().PageControl1->setCurrentWidget(fmColorPoints->Form().tsValues);
  if (fmColorPoints->isVisible()) fmColorPoints->raise();
  fmColorPoints->ValueAnalizeClick();
}

}  // namespace tessavo
