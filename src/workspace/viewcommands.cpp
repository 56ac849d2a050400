// Map view commands: how the current map and its records are drawn (view
// type and axes, projector, camera, colourings, tints, relief), the zoom and
// mouse tool of the "Instruments" bar, and what hovering over and picking
// records in the view do (a hint with the label fields, toggling records in
// the data set's selection).
//
// Each command reads its control, writes the map or its view, rebuilds the
// parts of the scene that depend on it and redraws the view; without a
// current map they do nothing. A running fit goes on: while its worker
// writes the nodes the map's Update parts only ask for the scene, which the
// fit's next redraw builds (mapscene.h).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>

#include "controls/espinedit.h"
#include "core/numtext.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/scene/colorscales.h"
#include "core/scene/viewtexts.h"
#include "core/scene/vismap.h"
#include "ui_frmMainWnd.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"
#include "workspace/qtcolor.h"
#include "workspace/selectionstyle.h"
#include "workspace/toolwindows.h"

namespace tessavo {

namespace {

// Redraws the current view when the map window shows it.
void Render() {
  // Does nothing unless both the map window and the current view exist, so every command below can
  // call it without checking either.
  if (frmMap != nullptr && CurVisMap != nullptr) CurVisMap->Render();
}

// The right mouse button on the caption of a check box (right of the box
// itself) runs Handler with the box.
class TCaptionRightClick : public QObject {
public:
  // Parented to parent, so it lives as long as that object; one filter object can watch several
  // boxes, as the three axis boxes share one.
  TCaptionRightClick(QObject* parent, std::function<void(QCheckBox*)> handler)
      : QObject(parent), handler_(std::move(handler)) {}

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only mouse presses are looked at; every other event passes on unchanged.
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* box = qobject_cast<QCheckBox*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // A press on a watched object that is not a check box, or with a button other than the right
    // one, passes on to the widget.
    if (box == nullptr || mouse->button() != Qt::RightButton) return false;
    // Presses within 18 pixels of the left edge fall on the box itself and go on as usual; a right
    // press at x = 30 reaches the handler.
    if (mouse->position().x() < 18) return false;
    // The handler runs through RunCommand like the other commands; returning true keeps the press
    // from the box, so its check state does not change.
    RunCommand([&] { handler_(box); });
    return true;
  }

private:
  std::function<void(QCheckBox*)> handler_;
};

// Entering the zoom box applies its text, as Enter does.
class TZoomEnter : public QObject {
public:
  TZoomEnter(QObject* parent, std::function<void()> handler) : QObject(parent), handler_(std::move(handler)) {}

protected:
  // Returns false in every case, so the box still takes the focus normally; the text is applied
  // each time the box gains focus, even when unchanged.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) RunCommand([&] { handler_(); });
    return false;
  }

private:
  std::function<void()> handler_;
};

// The colour column of the tint grid: each band in its colour.
class TTintDelegate : public QStyledItemDelegate {
public:
  // scheme is the colour-scheme box, read at each paint, so a change of scheme shows at the grid's
  // next repaint.
  TTintDelegate(QObject* parent, QComboBox* scheme) : QStyledItemDelegate(parent), scheme_(scheme) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Columns other than the colour column, and any cell without a current map, are painted the
    // default way.
    if (index.column() != 1 || CurMap == nullptr) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const TArray2D& tones = CurMap->Tones;
    // A row outside Tones, or one with fewer than three entries, draws nothing at all, not even
    // the default background.
    if (index.row() < 0 || static_cast<size_t>(index.row()) >= tones.size() ||
        tones[static_cast<size_t>(index.row())].size() < 3)
      return;
    // The row's third entry is the band's level; scheme index 1 means gray.
    painter->fillRect(option.rect, TintColor(tones[static_cast<size_t>(index.row())][2], scheme_->currentIndex() == 1));
  }

  static QColor TintColor(double level, bool gray) {
    if (gray) {
      // Gray runs from white at level 0 to black at level 1: level 0.25 gives 255 -
      // RoundToInt(63.75) = 255 - 64 = 191.
      const int g = 255 - static_cast<int>(RoundToInt(255 * level));
      return QColor(g, g, g);
    }
    int r = 0, g = 0, b = 0;
    // RainbowColor writes the three components in place from the level.
    RainbowColor(r, g, b, level);
    return QColor(r, g, b);
  }

private:
  QComboBox* scheme_;
};

}  // namespace

void TfrmMainWnd::ConnectViewCommands() {
  Ui::frmMainWnd& f = *ui_;
  // Wraps a parameterless member so that any signal's arguments are dropped; each handler reads
  // its control's state itself.
  auto bind = [this](auto* sender, auto signal, void (TfrmMainWnd::*handler)()) {
    connect(sender, signal, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  // The user's own changes only: refills hold these signals back.
  bind(f.lbViewType, &QListWidget::itemClicked, &TfrmMainWnd::lbViewTypeClick);
  BindKeyboardChoice(this, f.lbViewType, &TfrmMainWnd::lbViewTypeClick);
  // All three axis boxes run the same handler, which reads all three at once, so a change in any
  // one rewrites the whole axis triple.
  for (QComboBox* axis : {f.cbpAxis1, f.cbpAxis2, f.cbpAxis3})
    bind(axis, &QComboBox::activated, &TfrmMainWnd::cbpAxis1Change);
  bind(f.cbProjectorType, &QComboBox::activated, &TfrmMainWnd::cbProjectorTypeChange);
  bind(f.cbView, &QComboBox::activated, &TfrmMainWnd::cbViewChange);
  bind(f.cbTimeSer, &QCheckBox::clicked, &TfrmMainWnd::cbTimeSerClick);
  bind(f.cbTaxonSize, &QCheckBox::clicked, &TfrmMainWnd::cbTaxonSizeClick);
  // Each axis box's Tag property is read by cbAxisMouseDown and passed on with the box's check
  // state.
  auto* axisClick = new TCaptionRightClick(this, [this](QCheckBox* box) { cbAxisMouseDown(box); });
  for (QCheckBox* box : {f.cbX, f.cbY, f.cbZ}) box->installEventFilter(axisClick);
  f.cbpGrid->installEventFilter(new TCaptionRightClick(this, [this](QCheckBox*) { cbpGridMouseDown(); }));

  connect(f.tvLayers, &TETreeView::changed, this,
          [this](QTreeWidgetItem* node) { RunCommand([&] { tvLayersChange(node); }); });
  bind(f.seSmooth, &TESpinEdit::textChanged, &TfrmMainWnd::seSmoothChange);
  bind(f.seRadCor, &TESpinEdit::textChanged, &TfrmMainWnd::seRadCorChange);
  // The slider and the spin edit are tied: seReliefChange moves the slider, and tbReliefChange
  // writes the spin edit with its signals blocked, so the pair never loops.
  bind(f.tbRelief, &QSlider::valueChanged, &TfrmMainWnd::tbReliefChange);
  bind(f.seRelief, &TESpinEdit::textChanged, &TfrmMainWnd::seReliefChange);
  bind(f.seTintNumber, &TESpinEdit::textChanged, &TfrmMainWnd::seTintNumberChange);
  // The scheme box runs the tint-count handler, which reads the scheme too and rebuilds the tones
  // and the grid.
  bind(f.cbColorScheme, &QComboBox::activated, &TfrmMainWnd::seTintNumberChange);
  bind(f.cbPalette, &QComboBox::activated, &TfrmMainWnd::rbContinuousClick);
  bind(f.sbcOk, &QAbstractButton::clicked, &TfrmMainWnd::sbcOkClick);
  // The delegate is parented to the grid and reads the scheme box when it paints.
  f.sgTints->setItemDelegate(new TTintDelegate(f.sgTints, f.cbColorScheme));

  bind(f.cbFieldLabel, &TECheckListBox::clickCheck, &TfrmMainWnd::cbFieldLabelClickCheck);
  // The action is looked up by its object name in the mark pop-up menu.
  bind(popMenuMark_->findChild<QAction*>("Writeselectedtofile1"), &QAction::triggered,
       &TfrmMainWnd::Writeselectedtofile1Click);

  bind(eZoom_, &QLineEdit::returnPressed, &TfrmMainWnd::eZoomChange);
  // The zoom box applies its text both on Enter and on gaining focus.
  eZoom_->installEventFilter(new TZoomEnter(this, [this] { eZoomChange(); }));
  for (QAction* item : pmZoom_->actions()) {
    if (!item->property("Tag").isValid()) continue;  // "Fit to Screen" does nothing
    // Each item's Tag is the zoom position handed to NZoomClick.
    connect(item, &QAction::triggered, this,
            [this, item] { RunCommand([&] { NZoomClick(item->property("Tag").toInt()); }); });
  }
  // The sync button runs tbbBlankClick, which rebuilds only the points.
  bind(f.tbbSync, &QAction::triggered, &TfrmMainWnd::tbbBlankClick);
}

void TfrmMainWnd::AttachMapHandlers(TMap& map) {
  // The map calls these back for hovering and picking; each is run as a command, like a control's
  // handler.
  map.OnHoverHandler = [this](const TArray1I& indices) { RunCommand([&] { MapPointsHint(indices); }); };
  map.OnSelectHandler = [this](const TArray1I& indices) { RunCommand([&] { MapSelectPoints(indices); }); };
}

// ---- views and projection ----

void TfrmMainWnd::ViewTypeFromList() {
  // Callers have already checked CurMap; rows 0 to 2 are the three fixed view types, stored as the
  // row number itself.
  QListWidgetItem* item = ui_->lbViewType->currentItem();
  const int row = ui_->lbViewType->currentRow();
  // Without a current row the map keeps its view type.
  if (item == nullptr) return;
  if (row >= 0 && row <= 2) {
    CurMap->ViewType = static_cast<std::uint8_t>(row);
  } else if (const auto number = PursuitItemNumber(item->text().toStdString())) {
    CurMap->ViewType = kViewPursuit;
    CurMap->PPIndex = *number;
  }
}

void TfrmMainWnd::lbViewTypeClick() {
  // Each command first calls GetCurrentObjects and then checks CurMap, so with no current map it
  // changes nothing.
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  ViewTypeFromList();
  UpdateSB(7);
  // The view type affects the whole scene, so the full Update runs rather than one of the partial
  // ones.
  CurMap->Update();
  Render();
}

void TfrmMainWnd::cbpAxis1Change() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  // The boxes' indices are stored in X, Y, Z order; an empty box gives -1.
  CurMap->Axes = {ui_->cbpAxis1->currentIndex(), ui_->cbpAxis2->currentIndex(), ui_->cbpAxis3->currentIndex()};
  CurMap->Update();
  Render();
}

void TfrmMainWnd::cbProjectorTypeChange() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  // The view type is read again from the list before the projector changes, so the map carries
  // both current settings.
  ViewTypeFromList();
  const int projector = ui_->cbProjectorType->currentIndex();
  // Index 1 picks the nearest node; every other index, including -1 with nothing chosen, picks
  // projection.
  CurMap->Projector = static_cast<std::uint8_t>(projector == 1 ? kProjectorNearestNode : kProjectorProject);
  // Cleared before Update, so the projections kept for the old projector are not taken as current.
  CurMap->ProjectionsValid = 0;
  CurMap->Update();
  Render();
}

void TfrmMainWnd::cbViewChange() {
  GetCurrentObjects();
  if (CurMap == nullptr || CurVisMap == nullptr) return;
  // Index 1 is orthogonal; only the view changes, so no map Update is needed, just a redraw.
  CurVisMap->Orthogonal = ui_->cbView->currentIndex() == 1 ? 1 : 0;
  Render();
}

void TfrmMainWnd::cbTimeSerClick() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  CurMap->TimeSeries = ui_->cbTimeSer->isChecked() ? 1 : 0;
  // The time-series setting touches only the points, so only they are rebuilt.
  CurMap->UpdatePoints();
  Render();
}

void TfrmMainWnd::cbTaxonSizeClick() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  CurMap->TaxonSizeMarks = ui_->cbTaxonSize->isChecked() ? 1 : 0;
  // The taxon size marks belong to the net, so only the net is rebuilt.
  CurMap->UpdateNet();
  Render();
}

void TfrmMainWnd::cbAxisMouseDown(QCheckBox* box) {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  // A cancelled colour dialog leaves the caption colour as it was; a chosen colour goes into both
  // text roles, so the caption shows it in either.
  if (const auto c = ChooseColor(box->palette().color(QPalette::WindowText), this)) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::WindowText, *c);
    pal.setColor(QPalette::ButtonText, *c);
    box->setPalette(pal);
  }
  // Runs whether or not a colour was chosen.
  EnableSB(box->property("Tag").toInt(), box->isChecked());
}

void TfrmMainWnd::cbpGridMouseDown() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  QFont font = ui_->cbpGrid->font();
  // The grid caption's bold font is the smoothing state, toggled by each right click.
  font.setBold(!font.bold());
  ui_->cbpGrid->setFont(font);
  // The grid lines are layer 1; with one layer or without lines only the caption font changes.
  if (CurMap->LayerCount() > 1 && CurMap->Layers[1]->Lines != nullptr)
    CurMap->Layers[1]->Lines->SetSmooth(font.bold());
  Render();
}

// ---- colouring ----

void TfrmMainWnd::tvLayersChange(QTreeWidgetItem* node) {
  GetCurrentObjects();
  // A change while LayerTreeArmed is not 1 is ignored and only sets the flag back to 1, so exactly
  // one change is skipped each time the flag is cleared.
  if (LayerTreeArmed == 1 && CurMap != nullptr && node != nullptr) {
    // The coloring mode changes points, colouring and net, so all three are rebuilt before the map
    // window is refreshed.
    CurMap->ColoringMode = TETreeView::SelectedIndex(node);
    CurMap->UpdatePoints();
    CurMap->UpdateColoring();
    CurMap->UpdateNet();
    RefreshMapWindow();
    Render();
  }
  LayerTreeArmed = 1;
}

void TfrmMainWnd::seSmoothChange() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  const TESpinEdit* e = ui_->seSmooth;
  // The edit's value goes through CheckValue and is then rounded, as the smoothness is a whole
  // number.
  CurMap->Smoothness = static_cast<std::int32_t>(RoundToInt(e->CheckValue(e->Value())));
  CurMap->UpdateColoring();
  RefreshMapWindow();
  Render();
}

void TfrmMainWnd::seRadCorChange() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  const TESpinEdit* e = ui_->seRadCor;
  const double value = e->Value();
  if (value == 0) return;  // the radius is never 0
  CurMap->CorrRadius = e->CheckValue(value);
  CurMap->UpdateColoring();
  RefreshMapWindow();
  Render();
}

void TfrmMainWnd::rbContinuousClick() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  // Index 1 is the discrete palette; any other index is continuous.
  CurMap->Discrete = ui_->cbPalette->currentIndex() == 1 ? 1 : 0;
  CurMap->UpdateColoring();
  RefreshMapWindow();
  Render();
}

void TfrmMainWnd::seTintNumberChange() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  Ui::frmMainWnd& f = *ui_;
  // n is the tint count; the tones, the grid's row count and the percentages all follow it.
  const int n = static_cast<int>(RoundToInt(f.seTintNumber->CheckValue(f.seTintNumber->Value())));
  CurMap->Tones = ToneRows(n);
  CurMap->GrayScheme = f.cbColorScheme->currentIndex() == 1 ? 1 : 0;
  {
    // Blocks the grid's signals while its rows are refilled, so the refill runs no handler of its
    // own.
    const QSignalBlocker quiet(f.sgTints);
    f.sgTints->setRowCount(n);
    for (int i = 0; i < n; ++i) {
      // The first column holds each band's upper percentage: n = 4 gives 25, 50, 75, 100; n = 3
      // gives 33, 67, 100.
      f.sgTints->setItem(i, 0, new QTableWidgetItem(QString::number(RoundToInt(100.0 * (i + 1) / n))));
      // Colour cells are created only when missing; their look comes from the delegate, not their
      // content.
      if (f.sgTints->item(i, 1) == nullptr) f.sgTints->setItem(i, 1, new QTableWidgetItem);
    }
  }
  // Repaints the grid so the delegate draws the new tones and scheme.
  f.sgTints->viewport()->update();
  CurMap->UpdateColoring();
  RefreshMapWindow();
  Render();
}

void TfrmMainWnd::tbReliefChange() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  Ui::frmMainWnd& f = *ui_;
  const int position = f.tbRelief->value();
  {
    const QSignalBlocker quiet(f.seRelief);
    // Signals blocked so this echo does not run seReliefChange, which would set the slider again.
    f.seRelief->SetValue(position);
  }
  // The coloring mode is also taken from the tree's selected node, since the relief is drawn on
  // the current colouring.
  if (QTreeWidgetItem* node = f.tvLayers->Selected()) CurMap->ColoringMode = TETreeView::SelectedIndex(node);
  // The slider position is a percentage: 150 gives relief 1.5.
  CurMap->Relief = position / 100.0;
  CurMap->UpdatePoints();
  CurMap->UpdateColoring();
  CurMap->UpdateNet();
  Render();
}

void TfrmMainWnd::seReliefChange() {
  // Neither GetCurrentObjects nor the map check is needed here: tbReliefChange does both.
  const TESpinEdit* e = ui_->seRelief;
  // Setting the bar runs tbReliefChange when its position moves.
  ui_->tbRelief->setValue(static_cast<int>(RoundToInt(e->CheckValue(e->Value()))));
}

void TfrmMainWnd::sbcOkClick() {
  // CurMap is used as the last command left it, without calling GetCurrentObjects.
  if (CurMap == nullptr) return;
  CurMap->UpdateColoring();
  Render();
}

// ---- labels and picking ----

void TfrmMainWnd::cbFieldLabelClickCheck() {
  GetCurrentObjects();
  if (CurMap == nullptr) return;
  TArray1I fields;
  for (int i = 0; i < ui_->cbFieldLabel->Count(); ++i)
    if (ui_->cbFieldLabel->Checked(i)) fields.push_back(i);
  // Nothing is redrawn; the fields are read by the next hover hint.
  CurMap->LabelFields = fields;
}

void TfrmMainWnd::Writeselectedtofile1Click() {
  // The save dialog as the last command left it; the file chosen is the
  // one written.
  dlgSave.Writes = nullptr;
  // A cancelled dialog writes nothing; without a current map the dialog is still shown but nothing
  // is written.
  if (!dlgSave.Execute(this)) return;
  if (CurMap != nullptr) CurMap->WriteSelectedToFile(dlgSave.FileName.toStdString());
}

void TfrmMainWnd::MapPointsHint(const TArray1I& indices) {
  GetCurrentObjects();
  if (CurMap == nullptr || CurVisMap == nullptr) return;
  // Without the map window the view is null; the hint is then shown at the cursor with no widget.
  QWidget* view = frmMap != nullptr ? static_cast<QWidget*>(frmMap->View()) : nullptr;
  if (!indices.empty()) {
    std::string text;
    if (CurDataset != nullptr && CurDataset->Table != nullptr)
      text = PointsHintText(*CurDataset->Table, CurDataset->RecordRows, CurMap->LabelFields, indices);
    hintText_ = QString::fromStdString(text);
    // Lines of a hint end with a carriage return; the hint window breaks
    // lines at line feeds.
    QString shown = hintText_;
    shown.replace('\r', '\n');
    if (view != nullptr) view->setToolTip(shown);
    QToolTip::showText(QCursor::pos(), shown, view);
    HintCleared = 0;
  } else {
    if (view != nullptr) view->setToolTip(QString());
    QToolTip::hideText();
    hintText_.clear();
    // HintCleared makes the annotations repaint once when the mouse leaves the records, not on
    // every empty hover that follows.
    if (HintCleared == 0) {
      CurMap->PaintAnnotations();
      HintCleared = 1;
    }
  }
  // The map analysis window follows the mouse while it is shown.
  if (TToolWindows* tools = ToolWindows()) tools->MapPointsHovered(indices);
}

void TfrmMainWnd::MapSelectPoints(const TArray1I& indices) {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  // The colour and size of "Selection properties".
  const TPickStyle pick = CurrentPickStyle();
  // The selection is changed even without a current map; only the rebuild and the redraw need one.
  CurDataset->SelectRecords(indices, pick.Color, pick.Size, smToggle);
  if (CurMap == nullptr) return;
  CurMap->UpdatePoints();
  Render();
}

// ---- the "Instruments" bar ----

void TfrmMainWnd::SetMapTool(int tool) {
  // A tool number outside the range is ignored before anything is read or changed.
  if (tool < kToolSelect || tool > kToolScale) return;
  GetCurrentObjects();
  if (CurVisMap == nullptr) return;
  CurVisMap->Tool = static_cast<std::uint8_t>(tool);
  if (frmMap != nullptr) frmMap->SetToolIcon(tool);
  // Button t is checked exactly when tool equals t, so this order must follow the tool numbering
  // starting at kToolSelect.
  QAction* buttons[] = {ui_->tbbToolSelect, ui_->tbbToolRotate, ui_->tbbToolShift, ui_->tbbToolScale};
  for (int t = 0; t < 4; ++t) {
    buttons[t]->setCheckable(true);
    buttons[t]->setChecked(t == tool);
  }
}

void TfrmMainWnd::eZoomChange() {
  GetCurrentObjects();
  if (CurVisMap == nullptr || frmMap == nullptr) return;
  const auto zoom = ZoomFromText(eZoom_->text().toStdString());
  if (!zoom) return;  // not a whole number: nothing changes
  ApplyZoom(*zoom);
}

void TfrmMainWnd::NZoomClick(int position) {
  GetCurrentObjects();
  if (CurVisMap == nullptr || frmMap == nullptr) return;
  ApplyZoom(position);
}

void TfrmMainWnd::ApplyZoom(int position) {
  // The camera, the track bar and the box all take the value itself.
  CurVisMap->Distance = DistanceFromZoom(position);
  // Callers have checked frmMap and CurVisMap, so neither is tested here.
  frmMap->SetZoomPosition(position);
  eZoom_->setText(QString::number(position));
  // The markers are rescaled after the camera distance changes, before the redraw.
  CurVisMap->ScaleMarkers();
  CurVisMap->Render();
}

void TfrmMainWnd::tbbBlankClick() {
  GetCurrentObjects();
  // A map with no layers has no points to rebuild.
  if (CurMap == nullptr || CurMap->LayerCount() == 0) return;
  CurMap->UpdatePoints();
  Render();
}

}  // namespace tessavo
