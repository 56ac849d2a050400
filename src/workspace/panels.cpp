// The object panels of the "Object manipulations" window and the menus and
// tool bars that follow the current objects: which panel is shown, refilling
// a panel from the current objects, the check boxes that switch panels and
// drawing elements on and off, the field list of a table with its use marks
// and normalisation flags, and which menu items and tool bars exist for the
// objects at hand.
//
// A refill only shows the model. Qt reports programmatic changes of check
// boxes, lists, spin boxes and sliders as if the user had made them, so every
// refill holds back the change signals of its panel's controls; the handlers
// run for the user's own clicks only.
#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "controls/espinedit.h"
#include "core/model/projpursuit.h"
#include "core/numtext.h"
#include "core/maps/elasticity.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/scene/viewtexts.h"
#include "core/scene/vismap.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"
#include "workspace/errorcurves.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/frmTable.h"
#include "workspace/qtcolor.h"

namespace tessavo {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Item texts of the view list.
const char* const kViewItems[] = {"On coordinate plane", "On principal components",
                                  "In internal coordinates"};
constexpr int kPursuitItem = 3;  // the first "PP" item

QString PursuitItem(int i) { return QString("PP%1 Projection Pursuit").arg(i); }

// Whether Qt reports changes of the widget as user actions: buttons, combo
// boxes, spin boxes and spin edits, sliders and item views (not the parts
// that scroll them or the parts inside combo and spin boxes).
bool IsControl(const QWidget* w) {
  if (qobject_cast<const QScrollBar*>(w) != nullptr) return false;
  for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(p) != nullptr)
      return false;
  return qobject_cast<const QAbstractButton*>(w) != nullptr ||
         qobject_cast<const QComboBox*>(w) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(w) != nullptr ||
         qobject_cast<const QLineEdit*>(w) != nullptr ||
         qobject_cast<const QAbstractSlider*>(w) != nullptr ||
         qobject_cast<const QAbstractItemView*>(w) != nullptr;
}

// Holds back the change signals of every control of a panel while it lives.
class TRefillGuard {
public:
  explicit TRefillGuard(QWidget* panel) {
    if (panel == nullptr) return;
    for (QWidget* w : panel->findChildren<QWidget*>())
      if (IsControl(w)) blockers_.emplace_back(w);
  }

private:
  std::vector<QSignalBlocker> blockers_;
};

// The flag of a field of a table in one of the script's flag lists, or null
// when the lists do not reach it.
std::uint8_t* FieldFlag(TArray2B& flags, int table, int field) {
  if (table < 0 || field < 0 || table >= static_cast<int>(flags.size())) return nullptr;
  TArray1B& row = flags[static_cast<size_t>(table)];
  if (field >= static_cast<int>(row.size())) return nullptr;
  return &row[static_cast<size_t>(field)];
}

bool FlagSet(TArray2B& flags, int table, int field) {
  const std::uint8_t* f = FieldFlag(flags, table, field);
  return f != nullptr && *f != 0;
}

void SetFlag(TArray2B& flags, int table, int field, bool on) {
  if (std::uint8_t* f = FieldFlag(flags, table, field)) *f = on ? 1 : 0;
}

TLayer* Layer(TMap* m, int i) {
  if (m == nullptr || i < 0 || i >= m->LayerCount()) return nullptr;
  return m->Layers[static_cast<size_t>(i)].get();
}

// Redraws the current view; a view without a window draws nothing.
void Render() {
  if (CurVisMap != nullptr) CurVisMap->Render();
}

// A small padlock for the lock pictures of the map panel.
QPixmap LockPicture(const QColor& color) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.6));
  p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
  p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
  p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
  p.fillRect(QRectF(3, 7.5, 10, 7.5), color);
  return pm;
}

// Fills a list with the names of the objects and picks the current one.
template <class T>
void FillNames(TECheckListBox* list, const std::vector<std::unique_ptr<T>>& objects, int current) {
  for (const auto& o : objects) list->AddItem(Q(o->Name));
  list->SetItemIndex(current);
}

// The object panel of the Tag in the stack, or null.
QWidget* PanelOfTag(QStackedWidget* stack, int tag) {
  for (int i = 0; i < stack->count(); ++i)
    if (tag >= 1 && stack->widget(i)->property("Tag").toInt() == tag) return stack->widget(i);
  return nullptr;
}

void SetFontColor(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  pal.setColor(QPalette::ButtonText, ToQColor(c));
  w->setPalette(pal);
}

}  // namespace

QRect HeaderCaptionRect(const QGroupBox& group) {
  QStyleOptionGroupBox opt;
  opt.initFrom(&group);
  opt.text = group.title();
  opt.lineWidth = 1;
  opt.midLineWidth = 0;
  opt.textAlignment = group.alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (group.isFlat()) opt.features |= QStyleOptionFrame::Flat;
  const QRect label = group.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &group);
  // The caption's blanks are its own room for the box; the words start after them.
  const QString title = group.title();
  qsizetype blanks = 0;
  while (blanks < title.size() && title[blanks] == QLatin1Char(' ')) ++blanks;
  const int skip = group.fontMetrics().horizontalAdvance(title.left(blanks));
  return label.adjusted(skip, 0, 0, 0);
}

namespace {

// A header box sits on its group's caption, in front of the words: a
// caption whose blanks leave too little room for the box is moved right.
void ClearCaption(QGroupBox& group, const QCheckBox& box) {
  // A style sheet may draw the caption otherwise than the style did, so the
  // room is measured again after each step.
  int padding = 0;
  for (int step = 0; step < 4; ++step) {
    const int room = HeaderCaptionRect(group).left() - (box.geometry().right() + 3);
    if (room >= 0) return;
    padding -= room;
    group.setStyleSheet(QString("QGroupBox::title { padding-left: %1px; }").arg(padding));
  }
}

}  // namespace

// ---- setting up ----

void TfrmMainWnd::SetupPanels() {
  Ui::frmMainWnd& f = *ui_;

  // The header check boxes sit on their group's caption, in front of it.
  for (QCheckBox* c : {f.cbScripts, f.cbTables, f.cbTable, f.cbDatum, f.cbData, f.cbGrid,
                       f.cbDataPoint}) {
    c->resize(c->sizeHint());
    c->raise();
    if (auto* group = qobject_cast<QGroupBox*>(c->parentWidget())) ClearCaption(*group, *c);
  }
  f.cbGrid->hide();

  // The axis boxes show the colours the axes are drawn in.
  SetFontColor(f.cbX, 0x0000FF);
  SetFontColor(f.cbY, 0x008000);
  SetFontColor(f.cbZ, 0xFF0000);

  // The error curves of a fit.
  QChart* chart = MakeErrorChart("Chart1Chart");
  f.Chart1->setChart(chart);
  f.Chart1->setRenderHint(QPainter::Antialiasing);

  f.imLock->setPixmap(LockPicture(palette().color(QPalette::WindowText)));
  f.imUnlock->setPixmap(LockPicture(palette().color(QPalette::Mid)));
  f.pcMap->setTabEnabled(f.pcMap->indexOf(f.tsSOM), false);
  // Every page's tab is readable: the panel is as wide as the four tabs.
  f.pcMap->tabBar()->setUsesScrollButtons(false);
  f.pcMap->tabBar()->setElideMode(Qt::ElideNone);

  // The tint grid: the upper bound of each band in percent, and its colour.
  f.sgTints->horizontalHeader()->hide();
  f.sgTints->verticalHeader()->hide();
  f.sgTints->verticalHeader()->setDefaultSectionSize(f.sgTints->fontMetrics().height() + 4);
  f.sgTints->horizontalHeader()->setStretchLastSection(true);
  f.sgTints->setEditTriggers(QAbstractItemView::NoEditTriggers);

  QStyle* st = style();
  f.sbsAdd->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  f.sbsDelete->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
  f.SpeedButton1->setIcon(st->standardIcon(QStyle::SP_TrashIcon));

  pmField_ = new QMenu(this);
  pmField_->setObjectName("pmField");
  const std::pair<const char*, const char*> fieldItems[] = {
      {"miCheck", "Mark"},          {"miUnCheck", "Clear marks"},
      {"miInvCheck", "Invert marks"}, {nullptr, nullptr},
      {"miSelect", "Select all"},   {"miUnSelect", "Clear selection"},
      {"miInvSelect", "Invert selection"}};
  for (const auto& [name, text] : fieldItems) {
    if (name == nullptr) {
      pmField_->addSeparator();
      continue;
    }
    pmField_->addAction(QString::fromLatin1(text))->setObjectName(QString::fromLatin1(name));
  }
  f.clbFields->setContextMenuPolicy(Qt::CustomContextMenu);

  // "Object manipulations" is never narrower than its widest panel, so no
  // panel has to be scrolled sideways.
  int width = 0;
  for (int i = 0; i < f.pObjMeth->count(); ++i)
    if (auto* panel = qobject_cast<QScrollArea*>(f.pObjMeth->widget(i)))
      width = std::max(width, panel->widget()->minimumSizeHint().width());
  f.pObjMeth->setMinimumWidth(width + st->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);

  popMenuMark_ = new QMenu(this);
  popMenuMark_->setObjectName("popMenuMark");
  popMenuMark_->addAction(QStringLiteral("Write selected to file"))
      ->setObjectName("Writeselectedtofile1");
}

void TfrmMainWnd::ConnectPanels() {
  Ui::frmMainWnd& f = *ui_;
  for (QCheckBox* box : {f.cbScripts, f.cbTables, f.cbTable, f.cbDatum, f.cbData, f.cbGrid,
                         f.cbDataPoint, f.cbColoring, f.cbSelect, f.cbpAll, f.cbpColorings,
                         f.cbpGrid, f.cbpNode, f.cbpData, f.cbX, f.cbY, f.cbZ, f.cbpSelect})
    connect(box, &QCheckBox::clicked, this, [this, box] { RunCommand([&] { cbClick(box); }); });

  auto bind = [this](auto* sender, auto signal, void (TfrmMainWnd::*handler)()) {
    connect(sender, signal, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  bind(f.clbFields, &TECheckListBox::itemClick, &TfrmMainWnd::clbFieldsClick);
  bind(f.clbFields, &TECheckListBox::clickCheck, &TfrmMainWnd::clbFieldsClickCheck);
  bind(f.cbLogNorm, &QCheckBox::clicked, &TfrmMainWnd::cbLogNormClick);
  bind(f.cbHypTanNorm, &QCheckBox::clicked, &TfrmMainWnd::cbHypTanNormClick);
  bind(f.cbUnitIntNorm, &QCheckBox::clicked, &TfrmMainWnd::cbUnitIntNormClick);
  bind(f.cbSigNorm, &QCheckBox::clicked, &TfrmMainWnd::cbSigNormClick);
  const std::pair<const char*, void (TfrmMainWnd::*)()> popup[] = {
      {"miCheck", &TfrmMainWnd::miCheckClick},       {"miUnCheck", &TfrmMainWnd::miUnCheckClick},
      {"miInvCheck", &TfrmMainWnd::miInvCheckClick}, {"miSelect", &TfrmMainWnd::miSelectClick},
      {"miUnSelect", &TfrmMainWnd::miUnSelectClick}, {"miInvSelect", &TfrmMainWnd::miInvSelectClick}};
  for (const auto& [name, handler] : popup)
    bind(pmField_->findChild<QAction*>(QString::fromLatin1(name)), &QAction::triggered, handler);

  connect(f.clbFields, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmField_->popup(ui_->clbFields->viewport()->mapToGlobal(at)); });
  connect(f.cbFieldLabel, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    popMenuMark_->popup(ui_->cbFieldLabel->viewport()->mapToGlobal(at));
  });

  // A double click in a list shows the panel of the object below.
  const std::pair<QListWidget*, int> lists[] = {
      {f.clbProject, 2}, {f.lbTable, 3}, {f.clbData, 5}, {f.clbMaps, 6}};
  for (const auto& [list, panel] : lists)
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this, panel] { RunCommand([&] { ListDoubleClick(panel); }); });
}

void TfrmMainWnd::ListDoubleClick(int panel) {
  ShownPanelTag = -1;
  KeepObjPanel = 0;
  SetObjPanel(panel);
}

// ---- showing and refilling ----

void TfrmMainWnd::SetObjPanel(int tag) {
  UpdateSB(tag);
  if (ShownPanelTag != tag && KeepObjPanel == 0) {
    if (QWidget* panel = PanelOfTag(ui_->pObjMeth, tag)) ui_->pObjMeth->setCurrentWidget(panel);
  }
  ShownPanelTag = tag;
  KeepObjPanel = 0;
}

void TfrmMainWnd::UpdateSB(int kind) {
  GetCurrentObjects();
  UpdateMenus();
  Ui::frmMainWnd& f = *ui_;
  {
    const TRefillGuard quiet(PanelOfTag(f.pObjMeth, kind));
    switch (kind) {
      case 1:
        f.clbProject->Clear();
        if (CurScript != nullptr) FillNames(f.clbProject, Project->Scripts, Project->CurrentScript);
        break;
      case 2:
        f.lbTable->clear();
        if (CurTable == nullptr) {
          FreeTableWindow();
          break;
        }
        for (const auto& t : CurScript->Tables) f.lbTable->addItem(Q(t->Name));
        f.lbTable->setCurrentRow(CurScript->CurrentTable);
        RebuildTableWindow();
        break;
      case 3:
        RefillFields();
        break;
      case 4:
        f.clbData->Clear();
        if (CurScript != nullptr) FillNames(f.clbData, CurScript->DataSets, CurScript->CurrentData);
        break;
      case 5:
        f.clbMaps->Clear();
        if (CurMap != nullptr) FillNames(f.clbMaps, CurDataset->Maps, CurDataset->CurrentMap);
        break;
      case 6:
        RefillMapPanel();
        break;
      case 7:
        RefillDataPoints();
        break;
      case 8:
        RefillColoring();
        break;
      case 9:
        RefillSelections();
        break;
      default:
        break;
    }
  }
  if (kind == 5) {
    // The map window is rebuilt for the current data set, or closed.
    PrevDataset.Set(nullptr);
    ShowMapWindow();
  }
  UpdateMenus();
}

void TfrmMainWnd::UpdateSBs() {
  for (int k = 1; k <= 9; ++k) UpdateSB(k);
}

void TfrmMainWnd::RefillFields() {
  Ui::frmMainWnd& f = *ui_;
  f.clbFields->Clear();
  if (CurTable == nullptr) return;
  const int t = CurScript->CurrentTable;
  for (int i = 0; i < CurTable->FieldCount; ++i) {
    f.clbFields->AddItem(Q(CurTable->FieldNames[static_cast<size_t>(i)]));
    f.clbFields->SetChecked(i, FlagSet(CurScript->UseFlags, t, i));
    const int type = i < static_cast<int>(CurTable->FieldTypes.size())
                         ? static_cast<int>(CurTable->FieldTypes[static_cast<size_t>(i)])
                         : static_cast<int>(ftUnknown);
    f.clbFields->SetItemEnabled(i, IsNumericFieldType(type));
  }
  f.gbFieldNorm->setTitle("Field normal. : ...");
  ShowFieldFlags(0);
}

void TfrmMainWnd::ShowFieldFlags(int field) {
  Ui::frmMainWnd& f = *ui_;
  const int t = CurScript->CurrentTable;
  const std::pair<QCheckBox*, TArray2B*> boxes[] = {{f.cbLogNorm, &CurScript->LogFlags},
                                                    {f.cbHypTanNorm, &CurScript->HypTanFlags},
                                                    {f.cbUnitIntNorm, &CurScript->UnitIntFlags},
                                                    {f.cbSigNorm, &CurScript->SigFlags}};
  for (const auto& [box, flags] : boxes) {
    const QSignalBlocker quiet(box);
    box->setChecked(FlagSet(*flags, t, field));
  }
}

void TfrmMainWnd::RefillMapPanel() {
  Ui::frmMainWnd& f = *ui_;
  // The curves of a map that is no longer current never stay on the page.
  ShowFitCurves();
  if (CurMap == nullptr) return;
  f.sbnStart->setEnabled(CurMap->Stop != 0);
  // A map that was never initialised has no elasticities yet: the boxes
  // then show the values a new map starts from.
  // A value set during the running fit and not yet taken by it is shown
  // (and kept) instead of the one the fit still uses.
  const double mapMu = CurMap->AskedMu.value_or(CurMap->Mu);
  const double mapLambda = CurMap->AskedLambda.value_or(CurMap->Lambda);
  const double mu = mapMu > 0 ? mapMu : 1.0;
  const double lambda = mapLambda > 0 ? mapLambda : 1.0;
  f.eMu->SetValue(mu);
  f.eLambda->SetValue(lambda);
  f.sl->setValue(ElasticityPosition(lambda));
  f.sm->setValue(ElasticityPosition(mu));
  const int type = static_cast<int>(CurMap->GridType);
  f.cbGridType->setCurrentIndex(type == gtCircle ? 4 : (type >= 0 && type <= 3 ? type : -1));
  // The sizes the map was made with; a map read from a file knows only its
  // grid's. A map never initialised leaves the boxes as the user set them.
  const TMap& m = *CurMap;
  int rows = m.NumRow, cols = m.NumCol, depth = m.NumDep;
  if (m.Grid != nullptr && (rows < 1 || cols < 1)) rows = m.Grid->NumRow, cols = m.Grid->NumCol;
  if (m.Grid != nullptr && depth < 1) depth = m.Grid->NumDep;
  if (rows >= 1 && cols >= 1) {
    f.seRNumNode->SetValue(rows);
    f.seCNumNode->SetValue(cols);
    f.seDNumNode->SetValue(std::max(depth, 1));
  }
}

void TfrmMainWnd::RefillDataPoints() {
  Ui::frmMainWnd& f = *ui_;
  if (CurMap == nullptr) return;
  TMap& m = *CurMap;

  f.lbViewType->clear();
  for (const char* text : kViewItems) f.lbViewType->addItem(QString::fromLatin1(text));
  const int pursuits = static_cast<int>(CurDataset->PursuitResults.size());
  for (int i = 0; i < pursuits; ++i) f.lbViewType->addItem(PursuitItem(i));
  // The item of this map's view, so that a map never shows the view of the
  // map shown before it.
  int view = -1;
  if (m.ViewType < 3) view = m.ViewType;
  else if (m.ViewType == kViewPursuit && m.PPIndex >= 0 && m.PPIndex < pursuits)
    view = kPursuitItem + m.PPIndex;
  f.lbViewType->setCurrentRow(view);

  QComboBox* axes[] = {f.cbpAxis1, f.cbpAxis2, f.cbpAxis3};
  for (QComboBox* a : axes) a->clear();
  QStringList names;
  bool showAxes = true;
  const QString item = view >= 0 ? f.lbViewType->item(view)->text() : QString();
  if (view == 0) {
    for (const std::string& n : CurDataset->FieldNames) names << Q(n);
  } else if (view == 1) {
    for (int i = 1; i <= CurDataset->Dimension; ++i) names << QString::number(i);
  } else if (view == 2) {
    showAxes = false;
  } else if (const auto number = PursuitItemNumber(item.toStdString())) {
    const int k = *number;
    if (k < pursuits) {
      const int comps = static_cast<int>(CurDataset->PursuitResults[static_cast<size_t>(k)]->Vectors.size());
      for (int i = 1; i <= comps; ++i) names << QString::number(i);
    }
  }
  f.SelectAxis->setVisible(showAxes);
  for (int i = 0; i < 3; ++i) {
    axes[i]->addItems(names);
    axes[i]->setCurrentIndex(m.Axes[static_cast<size_t>(i)] < axes[i]->count() ? m.Axes[static_cast<size_t>(i)] : -1);
  }
  f.cbProjectorType->setCurrentIndex(m.Projector <= 1 ? m.Projector : -1);
  if (m.VisMap != nullptr) f.cbView->setCurrentIndex(m.VisMap->Orthogonal != 0 ? 1 : 0);
  f.cbTimeSer->setChecked(m.TimeSeries != 0);
  f.cbTaxonSize->setChecked(m.TaxonSizeMarks != 0);

  if (TLayer* l0 = Layer(&m, 0)) {
    f.cbpData->setChecked(l0->Visible != 0);
    f.cbDataPoint->setChecked(l0->Visible != 0);
  }
  if (TLayer* l1 = Layer(&m, 1)) {
    f.cbpNode->setChecked(l1->Points != nullptr && l1->Points->Visible != 0);
    f.cbpGrid->setChecked(l1->Lines != nullptr && l1->Lines->Visible != 0);
  }
  if (TLayer* l2 = Layer(&m, 2)) f.cbpColorings->setChecked(l2->Visible != 0);
  if (TLayer* l3 = Layer(&m, 3)) f.cbpSelect->setChecked(l3->Visible != 0);
  if (m.VisMap != nullptr) {
    f.cbX->setChecked(m.VisMap->ShowAxisX != 0);
    f.cbY->setChecked(m.VisMap->ShowAxisY != 0);
    f.cbZ->setChecked(m.VisMap->ShowAxisZ != 0);
  }
}

void TfrmMainWnd::RefillColoring() {
  Ui::frmMainWnd& f = *ui_;
  if (CurMap == nullptr) return;
  TMap& m = *CurMap;
  LayerTreeArmed = 0;

  TETreeView* tv = f.tvLayers;
  QTreeWidgetItem* fields = tv->topLevelItemCount() > 0 ? tv->topLevelItem(0) : nullptr;
  if (fields != nullptr) {
    while (fields->childCount() > 0) tv->DeleteNode(fields->child(fields->childCount() - 1));
    for (size_t i = 0; i < CurDataset->FieldNames.size(); ++i) {
      QTreeWidgetItem* node = tv->AddChild(fields, Q(CurDataset->FieldNames[i]));
      TETreeView::SetSelectedIndex(node, 1001 + static_cast<int>(i));
      TETreeView::SetStateIndex(node, 1001 + static_cast<int>(i));
    }
    TETreeView::ExpandNode(fields, false);
  }
  // The node of this map's colouring, or none for a map not coloured yet.
  QTreeWidgetItem* colouring = m.ColoringMode != 0 ? tv->FindByKind(m.ColoringMode) : nullptr;
  if (colouring != nullptr) {
    tv->SelectNode(colouring);
  } else {
    tv->setCurrentItem(nullptr);
    tv->clearSelection();
  }

  if (m.Grid != nullptr) {
    f.seSmooth->SetValue(m.Smoothness);
    f.seRadCor->SetValue(m.CorrRadius);
    f.cbPalette->setCurrentIndex(m.Discrete != 0 ? 1 : 0);
    f.cbColorScheme->setCurrentIndex(m.GrayScheme != 0 ? 1 : 0);
    const int relief = static_cast<int>(RoundToInt(m.Relief * 100));
    f.tbRelief->setValue(relief);
    f.seRelief->SetValue(relief);
    const int n = static_cast<int>(m.Tones.size());
    f.seTintNumber->SetValue(n);
    f.sgTints->setRowCount(n);
    for (int i = 0; i < n; ++i) {
      const TArray1D& tone = m.Tones[static_cast<size_t>(i)];
      const double upper = tone.size() > 1 ? tone[1] : 0.0;
      f.sgTints->setItem(i, 0, new QTableWidgetItem(QString::number(RoundToInt(100 * upper))));
      if (f.sgTints->item(i, 1) == nullptr) f.sgTints->setItem(i, 1, new QTableWidgetItem);
    }
  }
  LayerTreeArmed = 1;
  if (TLayer* l2 = Layer(&m, 2)) f.cbColoring->setChecked(l2->Visible != 0);
}

void TfrmMainWnd::RefillSelections() {
  Ui::frmMainWnd& f = *ui_;
  f.cbFieldLabel->Clear();
  f.cbAdditionalObjects->Clear();
  f.cbSelections->clear();
  if (CurMap != nullptr && CurDataset->Table != nullptr) {
    const TEDataSet& table = *CurDataset->Table;
    for (const std::string& name : table.FieldNames) f.cbFieldLabel->AddItem(Q(name));
    // Every label field of the map is ticked, every other field cleared.
    for (int i = 0; i < f.cbFieldLabel->Count(); ++i)
      f.cbFieldLabel->SetChecked(
          i, std::find(CurMap->LabelFields.begin(), CurMap->LabelFields.end(), i) !=
                 CurMap->LabelFields.end());
  }
  if (CurDataset != nullptr) {
    for (size_t i = 0; i < CurDataset->Objects.size(); ++i) {
      const TAddObject& obj = *CurDataset->Objects[i];
      const int row = f.cbAdditionalObjects->AddItem(Q(obj.Name));
      f.cbAdditionalObjects->SetChecked(row, obj.Visible != 0);
    }
    for (size_t i = 0; i < CurDataset->ColorSizeSets.size(); ++i)
      f.cbSelections->addItem(QString("Colors and sizes %1").arg(i));
  }
}

// ---- switching panels and drawing elements ----

void TfrmMainWnd::cbClick(QCheckBox* box) {
  EnableSB(box->property("Tag").toInt(), box->isChecked());
}

void TfrmMainWnd::EnableSB(int kind, bool enable) {
  GetCurrentObjects();
  Ui::frmMainWnd& f = *ui_;

  auto panelControls = [&](QListWidget* list, std::initializer_list<QWidget*> others) {
    list->setEnabled(enable);
    QPalette pal = list->palette();
    const QPalette app = QApplication::palette();
    pal.setColor(QPalette::Base, enable ? app.color(QPalette::Base) : app.color(QPalette::Button));
    list->setPalette(pal);
    for (QWidget* w : others) w->setEnabled(enable);
  };

  switch (kind) {
    case 1:
      panelControls(f.clbProject,
                    {f.sbAddScript, f.sbDelScript, f.sbRunScript, f.sbStopScript, f.sbEditScript});
      return;
    case 2:
      panelControls(f.lbTable, {f.sbAddTable, f.sbDelTable});
      return;
    case 3:
      panelControls(f.clbFields, {f.sbAcceptData, f.sbAddField, f.sbDelField, f.sbTableStructure,
                                  f.cbIncGaps, f.cbLogNorm, f.cbHypTanNorm, f.cbUnitIntNorm,
                                  f.cbSigNorm});
      return;
    case 4:
      panelControls(f.clbData, {f.sbmPropData, f.sbmDelData});
      return;
    case 5:
      panelControls(f.clbMaps, {f.sbmAddMap, f.sbmDelMap});
      return;
    default:
      break;
  }

  if (CurMap == nullptr) return;
  TMap& m = *CurMap;
  const std::uint8_t on = enable ? 1 : 0;
  TLayer* net = Layer(&m, 1);
  switch (kind) {
    case 0:
      if (enable) {
        for (auto& l : m.Layers) l->SetVisible(0);
      } else {
        if (TLayer* l0 = Layer(&m, 0)) l0->SetVisible(f.cbpData->isChecked() ? 1 : 0);
        if (net != nullptr) {
          if (net->Points != nullptr) net->Points->Visible = f.cbpNode->isChecked() ? 1 : 0;
          if (net->Lines != nullptr) net->Lines->Visible = f.cbpGrid->isChecked() ? 1 : 0;
        }
        if (TLayer* l2 = Layer(&m, 2)) l2->SetVisible(f.cbpColorings->isChecked() ? 1 : 0);
        for (int i = 3; i < m.LayerCount(); ++i)
          Layer(&m, i)->SetVisible(f.cbpSelect->isChecked() ? 1 : 0);
      }
      Render();
      break;
    case 6:
      if (net != nullptr) net->SetVisible(on);
      Render();
      break;
    case 8:
      if (TLayer* l2 = Layer(&m, 2)) l2->SetVisible(on);
      Render();
      break;
    case 10:
    case 11:
    case 12: {
      if (m.VisMap == nullptr) break;
      TVisMap& v = *m.VisMap;
      QCheckBox* box = kind == 10 ? f.cbX : kind == 11 ? f.cbY : f.cbZ;
      const std::uint8_t shown = box->isChecked() ? 1 : 0;
      const TColor color = FromQColor(box->palette().color(QPalette::WindowText));
      if (kind == 10) {
        v.ShowAxisX = shown;
        v.AxisColorX = color;
      } else if (kind == 11) {
        v.ShowAxisY = shown;
        v.AxisColorY = color;
      } else {
        v.ShowAxisZ = shown;
        v.AxisColorZ = color;
      }
      Render();
      break;
    }
    case 61:
      if (net != nullptr && net->Points != nullptr) net->Points->Visible = on;
      Render();
      break;
    case 62:
      if (net != nullptr && net->Lines != nullptr) net->Lines->Visible = on;
      Render();
      break;
    case 71:
      if (TLayer* l0 = Layer(&m, 0)) l0->SetVisible(on);
      f.cbDataPoint->setChecked(enable);
      Render();
      break;
    case 72:
      if (TLayer* l0 = Layer(&m, 0)) l0->SetVisible(on);
      f.cbpData->setChecked(enable);
      Render();
      break;
    default:
      break;
  }
}

// ---- the field list ----

void TfrmMainWnd::clbFieldsClick() {
  GetCurrentObjects();
  if (CurTable == nullptr) return;
  Ui::frmMainWnd& f = *ui_;
  int selected = 0;
  int last = -1;
  for (int i = 0; i < f.clbFields->Count(); ++i)
    if (f.clbFields->Selected(i)) {
      ++selected;
      last = i;
    }
  if (selected >= 2) {
    f.gbFieldNorm->setTitle("Normalizing selected fields");
    return;
  }
  const int field = last >= 0 ? last : 0;
  if (field >= CurTable->FieldCount) return;
  f.gbFieldNorm->setTitle("Normalizing field : " + Q(CurTable->FieldNames[static_cast<size_t>(field)]));
  ShowFieldFlags(field);
}

void TfrmMainWnd::clbFieldsClickCheck() {
  GetCurrentObjects();
  if (CurTable == nullptr) return;
  Ui::frmMainWnd& f = *ui_;
  const int t = CurScript->CurrentTable;
  // A field whose mark changed is used or not used from now on, and its
  // standardisation follows the mark; the flags of the other fields stay
  // as the user left them.
  for (int i = 0; i < f.clbFields->Count(); ++i) {
    const bool ticked = f.clbFields->Checked(i);
    if (FlagSet(CurScript->UseFlags, t, i) == ticked) continue;
    SetFlag(CurScript->UseFlags, t, i, ticked);
    SetFlag(CurScript->SigFlags, t, i, ticked);
  }
}

void TfrmMainWnd::miCheckClick() {
  TECheckListBox* l = ui_->clbFields;
  for (int i = 0; i < l->Count(); ++i)
    if (l->Selected(i) && l->ItemEnabled(i)) l->SetChecked(i, true);
  clbFieldsClickCheck();
}

void TfrmMainWnd::miUnCheckClick() {
  TECheckListBox* l = ui_->clbFields;
  for (int i = 0; i < l->Count(); ++i)
    if (l->Selected(i)) l->SetChecked(i, false);
  clbFieldsClickCheck();
}

void TfrmMainWnd::miInvCheckClick() {
  TECheckListBox* l = ui_->clbFields;
  for (int i = 0; i < l->Count(); ++i)
    if (l->Selected(i) && l->ItemEnabled(i)) l->SetChecked(i, !l->Checked(i));
  clbFieldsClickCheck();
}

void TfrmMainWnd::miSelectClick() {
  TECheckListBox* l = ui_->clbFields;
  for (int i = 0; i < l->Count(); ++i) l->SetSelected(i, true);
}

void TfrmMainWnd::miUnSelectClick() {
  TECheckListBox* l = ui_->clbFields;
  for (int i = 0; i < l->Count(); ++i) l->SetSelected(i, false);
}

void TfrmMainWnd::miInvSelectClick() {
  TECheckListBox* l = ui_->clbFields;
  for (int i = 0; i < l->Count(); ++i) l->SetSelected(i, !l->Selected(i));
}

void TfrmMainWnd::SetFieldFlag(QCheckBox* box) {
  GetCurrentObjects();
  if (CurTable == nullptr) return;
  Ui::frmMainWnd& f = *ui_;
  TArray2B& flags = box == f.cbLogNorm      ? CurScript->LogFlags
                    : box == f.cbHypTanNorm ? CurScript->HypTanFlags
                    : box == f.cbUnitIntNorm ? CurScript->UnitIntFlags
                                             : CurScript->SigFlags;
  const int t = CurScript->CurrentTable;
  for (int i = 0; i < f.clbFields->Count(); ++i)
    if (f.clbFields->Selected(i)) SetFlag(flags, t, i, box->isChecked());
}

void TfrmMainWnd::cbLogNormClick() { SetFieldFlag(ui_->cbLogNorm); }
void TfrmMainWnd::cbHypTanNormClick() { SetFieldFlag(ui_->cbHypTanNorm); }
void TfrmMainWnd::cbUnitIntNormClick() { SetFieldFlag(ui_->cbUnitIntNorm); }
void TfrmMainWnd::cbSigNormClick() { SetFieldFlag(ui_->cbSigNorm); }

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
    const bool grid = CurMap->Grid != nullptr;
    if (grid)
      show({f.N50, f.miMapDelete, f.miMapProperties, f.sepMap2, f.miMapAdjust, f.miMapInterrupt},
           true);
    for (QCheckBox* box : {f.cbpNode, f.cbpGrid, f.cbpColorings, f.cbpSelect}) box->setEnabled(grid);
  }

  // The "Instruments" bar follows the map window.
  const bool mapWindow = frmMap != nullptr;
  const bool tableWindow = frmTable != nullptr;
  f.tbMap->setVisible(mapWindow);
  f.NMap->menuAction()->setCheckable(true);
  f.NMap->menuAction()->setChecked(mapWindow);

  const bool children = mapWindow || tableWindow;
  for (QAction* a : {f.tbbCascade, f.tbbTileHor, f.tbbTileVert, f.tbbChange, f.miCascade,
                     f.miTileHor, f.miTileVert, f.miTableMap, f.NMinAll, f.NClose})
    a->setEnabled(children);
  UpdateToolButtons();
}

}  // namespace tessavo
