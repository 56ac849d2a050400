/*
 * Marks rows of the current table with a marker style in one of three modes: rows meeting one or
 * two field conditions, a random percentage of rows, or the rows of a colour class taken from the
 * table's existing colours. Include styles rows with MarkStyle and reports their count, while
 * Exclude unmarks rows; both then refresh the table window and the current map. The field lists
 * remember their table in table_, and each command calls SyncTable first, so lists from another
 * table are refilled. The same MarkStyle serves the table window as its mark style source while
 * this window exists.
 */
#include "tools/fmSelectData.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

#include "controls/espinedit.h"
#include "core/numtext.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/numerics/random.h"
#include "tools/fmSelectionNotification.h"
#include "tools/fmSelectionProperties.h"
#include "ui_fmSelectData.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/placement.h"
#include "workspace/frmMap.h"
#include "workspace/qtcolor.h"
#include "workspace/selectionstyle.h"

namespace tessavo {

namespace {

// Seven drawn shapes; the shape list holds one more item, "nc", at index 7.
constexpr int kShapeCount = 7;
// Shape points are drawn around (10, 7), the middle of this 20 by 14 icon.
const QSize kShapeIcon(20, 14);
const QSize kColorIcon(120, 14);

std::string Text(const QComboBox* box) { return box->currentText().toStdString(); }

// The window's polygons of the marker shapes (rebuilt at every showing).
std::vector<std::vector<std::array<int, 2>>> Shapes = PointShapes();

// A shape index outside Shapes gives a blank icon in the window colour.
QPixmap ShapePicture(int shape, TColor fill, TColor border, const QColor& window) {
  QPixmap pm(kShapeIcon);
  pm.fill(window);
  if (shape < 0 || shape >= static_cast<int>(Shapes.size())) return pm;
  QPolygon polygon;
  for (const auto& p : Shapes[static_cast<size_t>(shape)]) polygon << QPoint(10 + p[0], 7 + p[1]);
  QPainter painter(&pm);
  painter.setBrush(ToQColor(fill));
  painter.setPen(ToQColor(border));
  painter.drawPolygon(polygon);
  return pm;
}

QPixmap ColorPicture(const TColorClass& c, const QColor& window) {
  QPixmap pm(kColorIcon);
  pm.fill(window);
  QPainter painter(&pm);
  painter.setBrush(ToQColor(static_cast<TColor>(c.Fill)));
  painter.setPen(ToQColor(static_cast<TColor>(c.Border)));
  // A frame from (1,1), 117 by 11, covers pixels 1 to 118 across and 1 to 12 down, leaving a
  // one-pixel margin in the 120 by 14 icon.
  painter.drawRect(1, 1, kColorIcon.width() - 3, kColorIcon.height() - 3);
  return pm;
}

}  // namespace

TfmSelectData::TfmSelectData(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::fmSelectData>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  Ui::fmSelectData& f = *ui_;
  // The group makes the three mode buttons exclusive.
  auto* modes = new QButtonGroup(this);
  for (QRadioButton* r : {f.RadioButton1, f.RadioButton2, f.RadioButton3}) modes->addButton(r);
  f.cbPointType->setIconSize(kShapeIcon);
  f.cbColor->setIconSize(kColorIcon);
  f.cbColor->setMinimumWidth(kColorIcon.width() + 40);
  // Both conditions start at their first entry, while fields, values and percentiles start with
  // nothing chosen.
  for (QComboBox* box : {f.cbsCond1, f.cbsCond2}) box->setCurrentIndex(0);
  for (QComboBox* box : {f.cbsFieldAttr1, f.cbsFieldAttr2, f.cbsValue1, f.cbsValue2, f.cbV1, f.cbV2})
    box->setCurrentIndex(-1);
  SetFillColor(clNavy);
  SetBorderColor(clNavy);
  // The shape list is empty until ShowShapes fills it, so the first shape can only be chosen after
  // this call.
  ShowShapes();
  f.cbPointType->setCurrentIndex(0);
  EnableModes();

  auto bind = [this](auto* sender, auto signal, void (TfmSelectData::*handler)()) {
    // The outer lambda copies the member pointer and the inner one refers to that copy, so each
    // handler runs inside RunCommand.
    connect(sender, signal, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  bind(f.RadioButton1, &QRadioButton::clicked, &TfmSelectData::RadioButton1Click);
  bind(f.RadioButton2, &QRadioButton::clicked, &TfmSelectData::RadioButton2Click);
  bind(f.RadioButton3, &QRadioButton::clicked, &TfmSelectData::RadioButton3Click);
  bind(f.cbsFieldAttr1, &QComboBox::activated, &TfmSelectData::cbsFieldAttr1Change);
  bind(f.cbsFieldAttr2, &QComboBox::activated, &TfmSelectData::cbsFieldAttr2Change);
  bind(f.cbV1, &QComboBox::currentTextChanged, &TfmSelectData::cbV1Change);
  bind(f.cbV2, &QComboBox::currentTextChanged, &TfmSelectData::cbV2Change);
  bind(f.Include, &QPushButton::clicked, &TfmSelectData::Include);
  bind(f.Exclude, &QPushButton::clicked, &TfmSelectData::Exclude);
  bind(f.sbAuto, &QPushButton::clicked, &TfmSelectData::sbAutoClick);
  bind(f.fillColor, &QToolButton::clicked, &TfmSelectData::Button3Click);
  bind(f.brdColor, &QToolButton::clicked, &TfmSelectData::SpeedButton5Click);
  bind(f.cbFillColor, &QCheckBox::clicked, &TfmSelectData::cbFillColorClick);
  bind(f.cbBrdColor, &QCheckBox::clicked, &TfmSelectData::cbBrdColorClick);
  bind(f.btClose, &QPushButton::clicked, &TfmSelectData::btClose);
  // The table window marks rows with these settings.
  SetMarkStyleSource([this] { return MarkStyle(); });
}

// Removes the source set in the constructor, so the table window no longer calls into this window.
TfmSelectData::~TfmSelectData() { SetMarkStyleSource(nullptr); }

// ---- settings ----

TMarkStyle TfmSelectData::MarkStyle() const {
  const Ui::fmSelectData& f = *ui_;
  TMarkStyle s;
  const int shape = f.cbPointType->currentIndex();
  // "nc" at index 7, or no choice at all, keeps each row's shape; Shape is then 0.
  s.KeepShape = shape < 0 || shape >= kShapeCount;
  s.Shape = s.KeepShape ? 0 : shape;
  s.Size = f.sePointSize->CheckValue(f.sePointSize->Value());
  s.FillColor = static_cast<std::int32_t>(fill_);
  s.BorderColor = static_cast<std::int32_t>(border_);
  s.FillNot = f.cbFillColor->isChecked();
  s.BorderNot = f.cbBrdColor->isChecked();
  s.TimeSeries = f.cbTimeSer->isChecked();
  return s;
}

void TfmSelectData::SetFillColor(TColor color) {
  fill_ = color;
  ShowSwatch(ui_->fillColor, color);
  // The shape icons use both colours, so every colour change redraws them.
  ShowShapes();
}

void TfmSelectData::SetBorderColor(TColor color) {
  border_ = color;
  ShowSwatch(ui_->brdColor, color);
  ShowShapes();
}

void TfmSelectData::ShowShapes() {
  // The shape box draws each shape in the swatch colours; "nc" draws none.
  QComboBox* box = ui_->cbPointType;
  const QColor window = palette().color(QPalette::Base);
  const int current = box->currentIndex();
  // Blocked so that rebuilding the items fires no signals of the shape box; the chosen index is
  // put back afterwards.
  const QSignalBlocker quiet(box);
  // Items are made only when the count is not the seven shapes plus "nc"; the icons are redrawn
  // every time.
  if (box->count() != kShapeCount + 1) {
    box->clear();
    for (int i = 0; i < kShapeCount; ++i) box->addItem(QString());
    box->addItem(QStringLiteral("nc"));
  }
  for (int i = 0; i < kShapeCount; ++i) box->setItemIcon(i, ShapePicture(i, fill_, border_, window));
  box->setCurrentIndex(current);
}

// ---- showing and closing ----

void TfmSelectData::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnFirstShow(this, placed_);
  // Runs at every showing, spontaneous or not.
  RunCommand([this] { FormShow(); });
}

void TfmSelectData::FormShow() {
  Ui::fmSelectData& f = *ui_;
  // Each showing turns notices back on and clears a stop left from an earlier automatic run.
  noticeOff_ = false;
  stopped_ = false;
  // Values and percentiles entered before are kept; only a different table clears them, through
  // SyncTable.
  FillFields(false);
  // The shapes are read afresh before the icons are drawn, so each showing draws what PointShapes
  // gives at that time.
  Shapes = PointShapes();
  ShowShapes();
  f.cbPointType->setCurrentIndex(0);
}

void TfmSelectData::FillFields(bool dropValues) {
  Ui::fmSelectData& f = *ui_;
  for (QComboBox* box : {f.cbsFieldAttr1, f.cbsFieldAttr2}) {
    const QSignalBlocker quiet(box);
    box->clear();
    if (CurTable != nullptr)
      for (const std::string& name : CurTable->FieldNames) box->addItem(QString::fromStdString(name));
    box->setCurrentIndex(-1);
  }
  // Recorded so SyncTable can tell when the current table has moved on.
  table_.Set(CurTable);
  // "Auto" waits for a first field to be chosen.
  f.sbAuto->setEnabled(false);
  if (!dropValues) return;
  // Values and percentiles of the table the lists came from mean nothing
  // for another one.
  for (QComboBox* box : {f.cbsValue1, f.cbsValue2, f.cbV1, f.cbV2}) {
    const QSignalBlocker quiet(box);
    // The value lists are emptied, while the percentile boxes keep their entries and lose only
    // their choice and text.
    if (box == f.cbsValue1 || box == f.cbsValue2) box->clear();
    box->setCurrentIndex(-1);
    box->clearEditText();
  }
  // -1 leaves no colour class chosen in the rebuilt list.
  RebuildColorList(-1);
}

void TfmSelectData::SyncTable() {
  // A changed table refills the field lists and drops the values; the same table leaves everything
  // as it is.
  if (!table_.Is(CurTable)) FillFields(true);
}

void TfmSelectData::closeEvent(QCloseEvent* event) {
  // The main window's button comes up with the window closed.
  if (frmMainWnd != nullptr) frmMainWnd->Form().tbbTableSelect->setChecked(false);
  QDialog::closeEvent(event);
}

// close, unlike hide, sends the close event, so the main window's button is unchecked as well.
void TfmSelectData::btClose() { close(); }

// ---- modes ----

void TfmSelectData::EnableModes() {
  Ui::fmSelectData& f = *ui_;
  const bool conditional = f.RadioButton1->isChecked();
  const bool random = f.RadioButton2->isChecked();
  const bool byColor = f.RadioButton3->isChecked();
  // Only the controls of the checked mode are enabled; with no mode checked, every mode's controls
  // are off.
  for (QWidget* w : {static_cast<QWidget*>(f.cbsFieldAttr1), static_cast<QWidget*>(f.cbsCond1),
                     static_cast<QWidget*>(f.cbsValue1), static_cast<QWidget*>(f.cbV1),
                     static_cast<QWidget*>(f.cbsFieldAttr2), static_cast<QWidget*>(f.cbsCond2),
                     static_cast<QWidget*>(f.cbsValue2), static_cast<QWidget*>(f.cbV2),
                     static_cast<QWidget*>(f.rbsAnd), static_cast<QWidget*>(f.rbsOr)})
    w->setEnabled(conditional);
  f.gbRandom->setEnabled(random);
  f.sePerc->setEnabled(random);
  f.cbIncChecked->setEnabled(random);
  f.cbColor->setEnabled(byColor);
}

void TfmSelectData::RadioButton1Click() { EnableModes(); }

void TfmSelectData::RadioButton2Click() { EnableModes(); }

void TfmSelectData::RadioButton3Click() {
  // The current table is fetched first, so the colour classes come from it.
  GetCurrentObjects();
  EnableModes();
  RebuildColorList(-1);
}

void TfmSelectData::RebuildColorList(int item) {
  QComboBox* box = ui_->cbColor;
  const QSignalBlocker quiet(box);
  box->clear();
  colors_.clear();
  if (CurTable == nullptr) return;
  colors_ = ColorClasses(*CurTable);
  const QColor window = palette().color(QPalette::Base);
  for (const TColorClass& c : colors_) box->addItem(QIcon(ColorPicture(c, window)), QString());
  // The kept index is clamped to the new list: item 5 with three classes chooses index 2, and -1
  // chooses none. colors_ matches the box item for item, which Include and Exclude rely on.
  box->setCurrentIndex(std::min(item, box->count() - 1));
}

TArray1I TfmSelectData::ConditionRows(const TEDataSet& table) const {
  const Ui::fmSelectData& f = *ui_;
  TArray1I rows;
  // Field names and values go as text, the conditions as their list indices, and "and" versus "or"
  // from the radio button.
  table.FindRows(Text(f.cbsFieldAttr1), Text(f.cbsFieldAttr2), Text(f.cbsValue1), Text(f.cbsValue2),
                 f.cbsCond1->currentIndex(), f.cbsCond2->currentIndex(), f.rbsAnd->isChecked(), rows);
  return rows;
}

// ---- value lists and the percentile fill-in ----

void TfmSelectData::cbsFieldAttr1Change() {
  SetValue1();
  // Enabled exactly when a first field is chosen; SetValue runs first, so its value list is
  // already filled.
  ui_->sbAuto->setEnabled(ui_->cbsFieldAttr1->currentIndex() >= 0);
}

void TfmSelectData::cbsFieldAttr2Change() { SetValue2(); }

void TfmSelectData::SetValue1() { SetValue(1); }

void TfmSelectData::SetValue2() { SetValue(2); }

void TfmSelectData::SetValue(int term) {
  GetCurrentObjects();
  // A change of table refills the field lists before the value list is built.
  SyncTable();
  QComboBox* values = term == 1 ? ui_->cbsValue1 : ui_->cbsValue2;
  const QComboBox* field = term == 1 ? ui_->cbsFieldAttr1 : ui_->cbsFieldAttr2;
  values->clear();
  if (CurTable == nullptr) return;
  const int index = CurTable->FieldIndex(Text(field));
  QStringList items;
  // The value list offers the field's distinct values, with none chosen.
  for (const std::string& v : DistinctValues(*CurTable, index)) items << QString::fromStdString(v);
  values->addItems(items);
  values->setCurrentIndex(-1);
}

void TfmSelectData::cbV1Change() { PercentFillIn(1); }

void TfmSelectData::cbV2Change() { PercentFillIn(2); }

void TfmSelectData::PercentFillIn(int term) {
  if (CurTable == nullptr) return;
  const Ui::fmSelectData& f = *ui_;
  const QComboBox* field = term == 1 ? f.cbsFieldAttr1 : f.cbsFieldAttr2;
  const QComboBox* cond = term == 1 ? f.cbsCond1 : f.cbsCond2;
  const QComboBox* percent = term == 1 ? f.cbV1 : f.cbV2;
  QComboBox* value = term == 1 ? f.cbsValue1 : f.cbsValue2;
  // The value's text is replaced only when PercentValue gives a value; otherwise what was typed
  // stays.
  if (const auto v = PercentValue(*CurTable, Text(field), Text(cond), Text(percent)))
    value->setEditText(QString::fromStdString(*v));
}

// ---- commands ----

void TfmSelectData::Include() {
  GetCurrentObjects();
  SyncTable();
  // Without a current table nothing is marked and no notice is shown.
  if (CurTable == nullptr) return;
  Ui::fmSelectData& f = *ui_;
  TEDataSet& table = *CurTable;
  Randomize();
  const TMarkStyle style = MarkStyle();
  int count = 0;
  if (f.RadioButton1->isChecked()) {
    const TArray1I rows = ConditionRows(table);
    StyleRows(table, rows, style);
    count = static_cast<int>(rows.size());
  } else if (f.RadioButton2->isChecked()) {
    const double percent = f.sePerc->CheckValue(f.sePerc->Value());
    TArray1I candidates;
    // With "include checked" every row is a candidate; otherwise only the rows RowsMarked gives
    // for false.
    if (f.cbIncChecked->isChecked()) {
      candidates.resize(table.Marks.size());
      for (size_t r = 0; r < candidates.size(); ++r) candidates[r] = static_cast<std::int32_t>(r);
    } else {
      candidates = RowsMarked(table, false);
    }
    // The number drawn is PercentCount of the candidates, and the draw takes from the candidates
    // only.
    const int n = PercentCount(static_cast<int>(candidates.size()), percent);
    const TArray1I drawn = DrawRandomRows(std::move(candidates), n);
    StyleRows(table, drawn, style);
    count = static_cast<int>(drawn.size());
  } else if (f.RadioButton3->isChecked()) {
    const int item = f.cbColor->currentIndex();
    if (item >= 0 && static_cast<size_t>(item) < colors_.size()) {
      // Rows are matched on the class's fill colour only.
      const TArray1I rows = RowsOfColor(table, colors_[static_cast<size_t>(item)].Fill);
      StyleRows(table, rows, style);
      count = static_cast<int>(rows.size());
      // Restyling can change the table's colour classes, so the list is rebuilt, keeping the
      // chosen position where it still exists.
      RebuildColorList(item);
    }
  }
  Refresh();
  // The count is of the rows styled in this call, 0 when no colour class was chosen.
  Notify(count);
}

void TfmSelectData::Exclude() {
  GetCurrentObjects();
  SyncTable();
  if (CurTable == nullptr) return;
  Ui::fmSelectData& f = *ui_;
  TEDataSet& table = *CurTable;
  Randomize();
  // The marked rows are taken first; the random mode draws its percentage from them.
  TArray1I marked = RowsMarked(table, true);
  if (f.RadioButton1->isChecked()) {
    const TArray1I rows = ConditionRows(table);
    UnmarkRows(table, rows);
  } else if (f.RadioButton2->isChecked()) {
    const double percent = f.sePerc->CheckValue(f.sePerc->Value());
    const int n = PercentCount(static_cast<int>(marked.size()), percent);
    UnmarkRows(table, DrawRandomRows(std::move(marked), n));
  } else if (f.RadioButton3->isChecked()) {
    const int item = f.cbColor->currentIndex();
    if (item >= 0 && static_cast<size_t>(item) < colors_.size()) {
      const TColorClass c = colors_[static_cast<size_t>(item)];
      // Unlike Include, this matches both the fill and the border of the class.
      UnmarkRows(table, RowsOfColor(table, c.Fill, c.Border));
      RebuildColorList(item);
    }
  }
  // Exclude shows no notice.
  Refresh();
}

void TfmSelectData::sbAutoClick() {
  Ui::fmSelectData& f = *ui_;
  GetCurrentObjects();
  SyncTable();
  // Runs only when the first field names a field of the current table.
  if (CurTable == nullptr || CurTable->FieldIndex(Text(f.cbsFieldAttr1)) < 0) return;
  // "Stop" ends the run it answered; this one starts afresh.
  stopped_ = false;
  const int n = f.cbsValue1->count();
  // Each distinct value of the first field in turn gets its own fill colour from AutoColor and is
  // included with an equal condition; a "Stop" answer to a notice ends the loop after that value.
  for (int i = 0; i < n && !stopped_; ++i) {
    f.cbsValue1->setCurrentIndex(i);
    // Only the fill changes; the border stays as set.
    SetFillColor(static_cast<TColor>(AutoColor(i, n)));
    f.cbsCond1->setCurrentIndex(cnEqual);
    Include();
  }
}

void TfmSelectData::Refresh() {
  // The table window shows the marks.
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
  GetCurrentObjects();
  // Map points are updated only when the current map has layers, and drawn only when the map
  // window and a visible map exist.
  if (CurMap != nullptr && CurMap->LayerCount() > 0) {
    CurMap->UpdatePoints();
    if (frmMap != nullptr && CurVisMap != nullptr) CurVisMap->Render();
  }
}

void TfmSelectData::Notify(int count) {
  // After a "no notice" answer, no more notices come until the next showing.
  if (noticeOff_ || fmSelectionNotification == nullptr) return;
  const int answer = fmSelectionNotification->Notify(QString::number(count) + " records marked", fill_, this);
  if (answer == TfmSelectionNotification::NoNotice) noticeOff_ = true;
  if (answer == TfmSelectionNotification::Stop) stopped_ = true;
}

// ---- swatches ----

void TfmSelectData::Button3Click() {
  if (const auto c = ChooseColor(ToQColor(fill_), this)) {
    SetFillColor(FromQColor(*c));
    // With the border check set, the border follows the new fill.
    if (ui_->cbBrdColor->isChecked()) SetBorderColor(fill_);
  }
}

void TfmSelectData::SpeedButton5Click() {
  if (const auto c = ChooseColor(ToQColor(border_), this)) {
    SetBorderColor(FromQColor(*c));
    // With the fill check set, the fill follows the new border.
    if (ui_->cbFillColor->isChecked()) SetFillColor(border_);
  }
}

void TfmSelectData::cbFillColorClick() {
  // Checking copies the border colour to the fill; unchecking changes nothing.
  if (ui_->cbFillColor->isChecked()) SetFillColor(border_);
}

void TfmSelectData::cbBrdColorClick() {
  // Checking copies the fill colour to the border; unchecking changes nothing.
  if (ui_->cbBrdColor->isChecked()) SetBorderColor(fill_);
}

}  // namespace tessavo
