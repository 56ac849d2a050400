/*
 * Holds the "table analysis" window and its four pages, all working on the current data set. The
 * clustering page colours records by cluster. The values page colours them by one value per
 * record. The discriminant page trains and tests a linear rule for one fill-colour class, and the
 * regression page fits one numeric field. Each result is stored in this window together with an
 * owner reference to the data set it was computed for. Buttons that use a result first check that
 * owner against the current data set, and SyncShown clears what is shown whenever the current data
 * set changes. The watch_ timer triggers that check while the window is visible. Long clusterings
 * run on a detached thread that shares a TRun with the window. The thread posts its outcome back,
 * and FinishClustering applies it only if it is still the window's current run and the data set
 * still matches.
 */
#include "tools/fmColorPoints.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <algorithm>
#include <thread>

#include "controls/echecklistbox.h"
#include "controls/espinedit.h"
#include "core/analysis/linrules.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/maps/calcthread.h"
#include "core/grids/grids.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/model/tablegrid.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "ui_fmColorPoints.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/colordialog.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/placement.h"
#include "workspace/frmMap.h"
#include "workspace/qtcolor.h"
#include "workspace/qtdispatcher.h"
#include "workspace/xlappl.h"

namespace tessavo {

namespace {

// Range of the clustering progress bar. The worker's Done share, read as 0 to 1, is scaled to it,
// so a Done of 0.25 is shown as 250 of 1000.
constexpr int kProgressSteps = 1000;
const QSize kColorIcon(60, 14);

// Converts a std::string to a QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The edit's value is passed through its CheckValue and rounded to an int.
int Rounded(const TESpinEdit* e) { return static_cast<int>(RoundToInt(e->CheckValue(e->Value()))); }

QPixmap ColorPicture(TColor c) {
  QPixmap pm(kColorIcon);
  pm.fill(Qt::transparent);
  QPainter painter(&pm);
  painter.setBrush(ToQColor(c));
  painter.setPen(Qt::black);
  // The pen adds one pixel, so a 57 x 11 rectangle covers pixels 1 to 58 and 1 to 12. That leaves
  // a one-pixel transparent border around the 60 x 14 swatch.
  painter.drawRect(1, 1, kColorIcon.width() - 3, kColorIcon.height() - 3);
  return pm;
}

// The k-means message of a clustering on the worker, shown by the main thread.
class TWorkerMessages : public ClusterMessages {
public:
  void ShowMessage(const std::string& text) override {
    const QString t = Q(text);
    // The text is copied into the posted lambda because the worker's string does not outlive this
    // call.
    GuiDispatcher().Post([t] { ShowErrorBox(t); });
  }
};

}  // namespace

// One clustering on the worker: the job (copies of what it reads), its
// control and its outcome. Shared by the window and the worker thread; the
// worker writes Outcome, Error and Stopped before it posts its end.
struct TfmColorPoints::TRun {
  TClusterJob Job;
  TClusterControl Control;
  TClusterOutcome Outcome;
  std::string Error;
  // Set only when the worker caught TClusteringStopped. Error holds the text of any other
  // exception, and when either is set Outcome is not applied.
  bool Stopped = false;
  TResultOwner Owner;
  TArray2I OldLinks;  // the data set's merge links before the run ("Show" draws the new ones)
};

namespace {

// "Show": after each merge the main thread draws the links made so far,
// while the worker waits.
class TMergeShow : public MergeRedraw {
public:
  // The window is held through a QPointer and the run through a weak pointer. Neither keeps its
  // target alive, so each redraw can tell whether they are gone.
  TMergeShow(QPointer<TfmColorPoints> window, std::weak_ptr<void> run, TData* data, std::uint64_t serial)
      : window_(std::move(window)), run_(std::move(run)), data_(data), serial_(serial) {}
  void Redraw(const TArray2I& links) override {
    // Invoke, unlike Post, keeps the worker waiting, which makes the by-reference capture of links
    // valid for the call.
    GuiDispatcher().Invoke([&] {
      // The links are dropped when the window, the run or the data set is gone, or when the data
      // set was replaced in place (its Serial differs from the one at start).
      if (window_ == nullptr || run_.expired() || !DataSetAlive(Project, data_) || data_->Serial != serial_) return;
      data_->MergeLinks = links;
      GetCurrentObjects();
      if (CurDataset == data_ && CurMap != nullptr && CurMap->LayerCount() > 0) {
        CurMap->UpdatePoints();
        if (frmMap != nullptr && CurVisMap != nullptr) CurVisMap->Render();
      }
    });
  }

private:
  QPointer<TfmColorPoints> window_;
  std::weak_ptr<void> run_;
  TData* data_;
  std::uint64_t serial_;
};

}  // namespace

TfmColorPoints::TfmColorPoints(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmColorPoints>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  Ui::fmColorPoints& f = *ui_;
  QFont bold = font();
  bold.setBold(true);
  bold.setPixelSize(12);
  // The colour table and the two function lists use a bold 12-pixel font.
  for (QWidget* w : {static_cast<QWidget*>(f.sgTints), static_cast<QWidget*>(f.cbFunc),
                     static_cast<QWidget*>(f.cbCoordList)})
    w->setFont(bold);
  f.cbColor->setIconSize(kColorIcon);
  auto* kinds = new QButtonGroup(this);
  // Grouping the five value-kind buttons makes exactly one of them checked across the page.
  for (QRadioButton* r : {f.rbMSE, f.rbMSPE, f.rbTE, f.rbPriz, f.rbWeight}) kinds->addButton(r);

  popup_ = new QMenu(this);
  popup_->setObjectName("PopupMenu1");
  QAction* sort = popup_->addAction("Sort");
  sort->setObjectName("N1");
  QAction* excel = popup_->addAction("In Excel");
  excel->setObjectName("InExcel1");
  // Sort is the only popup action not wrapped in RunCommand.
  connect(sort, &QAction::triggered, this, [this] { N1Click(); });
  connect(excel, &QAction::triggered, this, [this] { RunCommand([this] { InExcel1Click(); }); });
  for (TECheckListBox* list : {f.cbFunc, f.cbCoordList}) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this,
            [this, list](const QPoint& at) { popup_->popup(list->viewport()->mapToGlobal(at)); });
  }

  // Signals that carry arguments, such as textChanged, reach handlers that take none; Qt drops the
  // extra arguments.
  auto bind = [this](auto* sender, auto signal, void (TfmColorPoints::*handler)()) {
    connect(sender, signal, this, [this, handler] { RunCommand([&] { (this->*handler)(); }); });
  };
  bind(f.cbMethod, &QComboBox::activated, &TfmColorPoints::cbMethodChange);
  bind(f.seClustNum, &QLineEdit::textChanged, &TfmColorPoints::seClustNumChange);
  connect(f.sgTints, &QTableWidget::cellClicked, this,
          [this](int row, int column) { RunCommand([&] { sgTintsMouseDown(row, column); }); });
  bind(f.ClusterAnalize, &QPushButton::clicked, &TfmColorPoints::ClusterAnalizeClick);
  // The three cancel buttons share CancelClick, so each of them can stop a running clustering as
  // well as clear a finished one.
  for (QPushButton* b : {f.btCancel, f.btCancelValues, f.SpeedButton18})
    bind(b, &QPushButton::clicked, &TfmColorPoints::CancelClick);
  for (QPushButton* b : {f.NumToTable, f.NumToTable2}) bind(b, &QPushButton::clicked, &TfmColorPoints::NumToTableClick);
  for (QPushButton* b : {f.SpeedButton4, f.SpeedButton5})
    bind(b, &QPushButton::clicked, &TfmColorPoints::SpeedButton4Click);
  bind(f.RemCol, &QPushButton::clicked, &TfmColorPoints::RemColClick);
  bind(f.SpeedButton24, &QPushButton::clicked, &TfmColorPoints::SpeedButton24Click);
  for (QPushButton* b : {f.btClose, f.btCloseValues, f.btCloseLda, f.btCloseLr})
    bind(b, &QPushButton::clicked, &TfmColorPoints::btCloseClick);
  bind(f.rbPriz, &QRadioButton::clicked, &TfmColorPoints::rbPrizClick);
  for (QRadioButton* r : {f.rbMSE, f.rbMSPE, f.rbTE}) bind(r, &QRadioButton::clicked, &TfmColorPoints::rbMSEClick);
  bind(f.rbWeight, &QRadioButton::clicked, &TfmColorPoints::rbMSEClick);
  bind(f.cbPrizn, &QComboBox::activated, &TfmColorPoints::cbPriznChange);
  bind(f.ValueAnalize, &QPushButton::clicked, &TfmColorPoints::ValueAnalizeClick);
  bind(f.RemSize, &QPushButton::clicked, &TfmColorPoints::RemSizeClick);
  bind(f.ValToTable, &QPushButton::clicked, &TfmColorPoints::ValToTableClick);
  bind(f.SpeedButton12, &QPushButton::clicked, &TfmColorPoints::SpeedButton12Click);
  bind(f.SpeedButton13, &QPushButton::clicked, &TfmColorPoints::SpeedButton13Click);
  bind(f.SpeedButton14, &QPushButton::clicked, &TfmColorPoints::SpeedButton14Click);
  bind(f.SpeedButton15, &QPushButton::clicked, &TfmColorPoints::SpeedButton15Click);
  bind(f.SpeedButton17, &QPushButton::clicked, &TfmColorPoints::SpeedButton17Click);
  bind(f.seQual, &QLineEdit::textChanged, &TfmColorPoints::seQualChange);
  bind(f.SpeedButton19, &QPushButton::clicked, &TfmColorPoints::SpeedButton19Click);
  bind(f.SpeedButton20, &QPushButton::clicked, &TfmColorPoints::SpeedButton20Click);

  progress_.setInterval(100);
  connect(&progress_, &QTimer::timeout, this, [this] {
    // Only polls while a run exists. ShowRunning starts and stops this timer.
    if (run_ != nullptr) ui_->pbClustering->setValue(static_cast<int>(run_->Control.Done.load() * kProgressSteps));
  });

  watch_.setInterval(300);
  // Every 300 ms while the window is shown, the lists are refilled if the current data set has
  // changed.
  connect(&watch_, &QTimer::timeout, this, [this] { RunCommand([this] { SyncShown(); }); });

  // Lists as wide as their longest item, so that no method or distance
  // is shown cut; the window takes the room.
  for (QComboBox* box : {f.cbMethod, f.cbDistType, f.cbPrizn2}) box->setMinimumWidth(box->sizeHint().width());
  // Labels filled by a result keep their line while empty, so that nothing
  // under them moves when the result comes (the pointer stays on the button
  // it rested on).
  for (QLabel* l : {f.lNonEmpty, f.Label18, f.Label17, f.Panel5, f.Panel6, f.Panel7})
    l->setMinimumHeight(std::max(l->minimumHeight(), l->fontMetrics().height() + 2 * l->frameWidth()));

  // FormCreate.
  f.cbMethod->setCurrentIndex(cmKMeans);
  f.sgTints->setColumnWidth(2, 100);
  f.cbDistType->setCurrentIndex(0);
  // Run once so the page shows the controls for K-means before the first show.
  RunCommand([this] { cbMethodChange(); });
}

// A detached worker may still be running after the window is destroyed. Setting its stop flag lets
// it end, and the result it posts afterwards finds the QPointer null and is dropped.
TfmColorPoints::~TfmColorPoints() { StopRun(); }

// ---- showing and closing ----

void TfmColorPoints::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnFirstShow(this, placed_);
  RunCommand([this] { FormShow(); });
  // watch_ only runs while the window is visible, so hidden windows do not refill their lists.
  watch_.start();
}

void TfmColorPoints::hideEvent(QHideEvent* event) {
  watch_.stop();
  QDialog::hideEvent(event);
}

void TfmColorPoints::FormShow() {
  GetCurrentObjects();
  // Results of a data set that is no longer current leave the window first.
  SyncShown();
  // Runs before FillLists so the colour table matches the current count and method.
  seClustNumChange();
  FillLists();
}

void TfmColorPoints::FollowCurrentObjects() {
  GetCurrentObjects();
  // While a clustering runs, the lists are left as they are.
  if (!ClusteringRunning()) SyncShown();
}

void TfmColorPoints::closeEvent(QCloseEvent* event) {
  // Unchecks the main window's button so it does not stay pressed after the window closes.
  if (frmMainWnd != nullptr) frmMainWnd->Form().tbbTableAnalize->setChecked(false);
  QDialog::closeEvent(event);
}

void TfmColorPoints::btCloseClick() { close(); }

// ---- shared pieces ----

int TfmColorPoints::Method() const { return ui_->cbMethod->currentIndex(); }

// A negative or empty count is treated as zero clusters.
int TfmColorPoints::ClusterCount() const { return std::max(Rounded(ui_->seClustNum), 0); }

void TfmColorPoints::SetClusterCount(int n) {
  // The change handler rebuilds the colour table, also when the text stays.
  const QString text = QString::number(n);
  if (ui_->seClustNum->text() == text)
    seClustNumChange();
  else
    ui_->seClustNum->setText(text);
}

void TfmColorPoints::Redraw() {
  GetCurrentObjects();
  if (CurMap != nullptr && CurMap->LayerCount() > 0) {
    CurMap->UpdatePoints();
    if (frmMap != nullptr && CurVisMap != nullptr) CurVisMap->Render();
  }
}

void TfmColorPoints::AddColumn(const std::string& name, TArray1S cells) {
  CurDataset->AddedNames.push_back(name);
  CurDataset->AddedValues.push_back(std::move(cells));
  // Callers must have checked that CurDataset is not null.
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(1);
}

// True only when the stored clusters were computed for the data set that is current now.
bool TfmColorPoints::CurrentResults() { return CurDataset != nullptr && clusterOwner_.Holds(CurDataset); }

// ---- colour table ----

void TfmColorPoints::seClustNumChange() {
  GetCurrentObjects();
  int n = ClusterCount();
  // The node method ignores the typed count and uses one row per grid node with the grid's own
  // colours. Without a current grid the table is left unchanged.
  if (Method() == cmByNodes) {
    if (CurMap == nullptr || CurMap->Grid == nullptr) return;
    n = CurMap->Grid->NodeCount();
    ClusterColors = NodeClusterColors(*CurMap->Grid);
  } else {
    ClusterColors = RainbowClusterColors(n);
  }
  ui_->sgTints->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    ui_->sgTints->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    ui_->sgTints->setItem(i, 1, new QTableWidgetItem());
    // Rebuilding the rows also clears the statistics column, because it belonged to the old row
    // count.
    ui_->sgTints->setItem(i, 2, new QTableWidgetItem());
  }
  PaintTints();
}

void TfmColorPoints::PaintTints() {
  QTableWidget* g = ui_->sgTints;
  // Stops at whichever is shorter, the rows or the colour list.
  for (int i = 0; i < g->rowCount() && static_cast<std::size_t>(i) < ClusterColors.size(); ++i)
    if (QTableWidgetItem* item = g->item(i, 1))
      item->setBackground(ToQColor(static_cast<TColor>(ClusterColors[static_cast<std::size_t>(i)])));
}

void TfmColorPoints::sgTintsMouseDown(int row, int column) {
  // Only the colour column, column 1, opens the colour chooser. Clicks on other columns are
  // ignored.
  if (column != 1 || row < 0 || static_cast<std::size_t>(row) >= ClusterColors.size()) return;
  // If the chooser returns no colour, the row keeps its old one.
  if (const auto c = ChooseColor(ToQColor(static_cast<TColor>(ClusterColors[static_cast<std::size_t>(row)])), this)) {
    ClusterColors[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(FromQColor(*c));
    PaintTints();
  }
}

void TfmColorPoints::cbMethodChange() {
  GetCurrentObjects();
  Ui::fmColorPoints& f = *ui_;
  // Methods not listed below keep this panel hidden and the count editable.
  f.Panel12->hide();
  f.seClustNum->setEnabled(true);
  switch (Method()) {
    case cmKMeans:
      f.Panel12->show();
      f.tbSens->hide();
      f.cbShow->hide();
      f.cbDistType->show();
      f.lDistType->show();
      break;
    case cmByColors: {
      const TEDataSet* table = ShownTable();
      if (table == nullptr || CurDataset == nullptr) break;
      const TArray1I classes = ClassList(table->Marks, CurDataset->RecordRows);
      // The count is set first because it rebuilds ClusterColors as a rainbow. The class colours
      // then overwrite that: three fill colours give three rows painted in those colours.
      SetClusterCount(static_cast<int>(classes.size()));
      for (std::size_t i = 0; i < classes.size() && i < ClusterColors.size(); ++i) ClusterColors[i] = classes[i];
      PaintTints();
      f.seClustNum->setEnabled(false);
      break;
    }
    case cmByNodes:
      if (CurMap != nullptr && CurMap->Grid != nullptr) SetClusterCount(CurMap->Grid->NodeCount());
      PaintTints();
      f.seClustNum->setEnabled(false);
      break;
    case cmHierarchical:
    case cmHierarchicalByCount:
      f.Panel12->show();
      for (QWidget* w : {static_cast<QWidget*>(f.tbSens), static_cast<QWidget*>(f.cbShow),
                         static_cast<QWidget*>(f.cbDistType), static_cast<QWidget*>(f.lDistType)})
        w->show();
      break;
    default:
      break;
  }
}

// ---- clustering ----

void TfmColorPoints::ClusterAnalizeClick() {
  GetCurrentObjects();
  // Only one clustering at a time. A click while one runs is ignored.
  if (CurDataset == nullptr || run_ != nullptr) return;
  TData& d = *CurDataset;
  const int method = Method();
  TClusterJob job;
  job.Method = method;
  job.Count = ClusterCount();
  job.Metric = ui_->cbDistType->currentIndex() == 1 ? 1 : 0;
  job.Show = ui_->cbShow->isChecked();
  switch (method) {
    case cmKMeans:
      job.Weights = d.Weights;
      break;
    case cmByColors:
      if (d.Table == nullptr) return;
      job.Marks = d.Table->Marks;
      job.RecordRows = d.RecordRows;
      break;
    case cmByNodes:
      if (CurMap == nullptr || CurMap->Grid == nullptr) return;
      if (IsBeingFitted(*CurMap)) throw TessavoError("The current map is being fitted: stop it first.");
      job.Grid = CurMap->Grid.get();
      break;
    case cmHierarchical:
      // The slider value divided by 100 is the threshold, so 35 gives 0.35. It is stored before
      // the run.
      ClusterThreshold = ui_->tbSens->value() / 100.0;
      job.Threshold = ClusterThreshold;
      break;
    case cmBySelectedObjects:
      job.Centres = SelectedObjectCentres(d);
      if (job.Centres.empty()) throw TessavoError("The data set has no visible additional object.");
      break;
    case cmSeparateSelected:
      // The earlier centres are passed on only when they were computed for this data set;
      // otherwise an empty set is passed.
      job.Centres = SeparateSelectedCentres(d.Values, d.SelRecords, clusterOwner_.Holds(&d) ? Centres : TArray2D{});
      break;
    default:
      break;
  }
  // K-means reads its copy of the records from one block, which is quicker
  // to make and to read than a copy of the rows.
  if (method != cmKMeans || !job.Block.CopyFrom(d.Values)) job.Data = d.Values;
  // ClusteringRunsLong decides whether the job goes to the worker or runs here and is applied at
  // once.
  if (ClusteringRunsLong(method)) {
    StartClustering(std::move(job));
    return;
  }
  ApplyClustering(RunClustering(job));
}

void TfmColorPoints::StartClustering(TClusterJob job) {
  auto run = std::make_shared<TRun>();
  run->Job = std::move(job);
  // The owner and its Serial are recorded so FinishClustering can tell whether the data set is
  // still the same one.
  run->Owner.Set(CurDataset);
  // Kept so the links can be restored, because with Show on the worker's redraws overwrite
  // MergeLinks during the run.
  run->OldLinks = CurDataset->MergeLinks;
  run_ = run;
  ShowRunning(true);
  auto redraw = std::make_shared<TMergeShow>(QPointer<TfmColorPoints>(this), std::weak_ptr<void>(run), CurDataset,
                                             CurDataset->Serial);
  QPointer<TfmColorPoints> self(this);
  std::thread([run, redraw, self] {
    TWorkerMessages messages;
    // Every exception is caught inside the thread, so none can escape a detached thread and end
    // the program.
    try {
      run->Outcome = RunClustering(run->Job, &messages, redraw.get(), &run->Control);
    } catch (const TClusteringStopped&) {
      run->Stopped = true;
    } catch (const std::exception& e) {
      run->Error = e.what();
    } catch (...) {
      run->Error = "Unknown error";
    }
    // The run is captured by value, so its outcome stays alive until FinishClustering has read it,
    // even after run_ is reset.
    GuiDispatcher().Post([self, run] {
      if (self != nullptr) self->FinishClustering(run);
    });
  }).detach();
}

void TfmColorPoints::ShowRunning(bool running) {
  Ui::fmColorPoints& f = *ui_;
  // K-means cannot tell how many passes are left: the bar only shows it runs.
  f.pbClustering->setMaximum(running && run_ != nullptr && run_->Job.Method == cmKMeans ? 0 : kProgressSteps);
  f.pbClustering->setValue(0);
  f.pbClustering->setVisible(running);
  f.ClusterAnalize->setEnabled(!running);
  if (running)
    progress_.start();
  else
    progress_.stop();
}

void TfmColorPoints::StopRun() {
  // Only sets the flag. The run ends when the worker checks it, and its end still arrives through
  // FinishClustering.
  if (run_ != nullptr) run_->Control.Stop = true;
}

void TfmColorPoints::FinishClustering(const std::shared_ptr<TRun>& run) {
  // A run that is no longer run_ is stale, for example because a newer run has started. It is
  // dropped.
  if (run != run_) return;
  run_.reset();
  ShowRunning(false);
  GetCurrentObjects();
  TData* owner = const_cast<TData*>(run->Owner.Data);
  // The data set counts as alive only if it still exists and has the Serial it had at start.
  const bool alive = DataSetAlive(Project, owner) && owner->Serial == run->Owner.Serial;
  auto restoreLinks = [&] {
    // Links are restored only if Show was on, because only then were they changed during the run.
    if (alive && run->Job.Show) {
      owner->MergeLinks = run->OldLinks;
      if (owner == CurDataset) Redraw();
    }
  };
  if (run->Stopped) {
    restoreLinks();
    ReportCommandError("The clustering was cancelled; the marks are as they were.");
    return;
  }
  if (!run->Error.empty()) {
    restoreLinks();
    ReportCommandError(Q(run->Error));
    return;
  }
  // The data set that is current now must be the run's owner. Otherwise the outcome is dropped,
  // even if its owner still exists.
  if (!run->Owner.Holds(CurDataset)) {
    restoreLinks();
    ReportCommandError("The data set changed while its records were clustered; the result was dropped.");
    return;
  }
  RunCommand([&] { ApplyClustering(std::move(run->Outcome)); });
}

void TfmColorPoints::ApplyClustering(TClusterOutcome outcome) {
  TData& d = *CurDataset;
  const int method = Method();
  // Separating selected records builds on the existing selection and links, so those are kept.
  // Every other method clears them first.
  if (method != cmSeparateSelected) {
    d.ClearSelection();
    d.MergeLinks.clear();
  }
  Clusters = std::move(outcome.Members);
  Centres = std::move(outcome.Centres);
  clusterOwner_.Set(&d);
  switch (method) {
    case cmHierarchical:
      d.MergeLinks = std::move(outcome.MergeLinks);
      ClusterThreshold = outcome.Threshold;
      SetClusterCount(outcome.Count);
      break;
    case cmHierarchicalByCount:
      d.MergeLinks = std::move(outcome.MergeLinks);
      ClusterThreshold = outcome.Threshold;
      // Shows the threshold the count produced on the slider, so 0.427 sets 43.
      ui_->tbSens->setValue(static_cast<int>(RoundToInt(ClusterThreshold * 100)));
      seClustNumChange();
      break;
    case cmBySelectedObjects:
    case cmSeparateSelected:
      SetClusterCount(outcome.Count);
      break;
    default:
      break;
  }
  // Only as many clusters as the count edit shows get marks and colours. With a count of 5 and 7
  // clusters, the last 2 stay unmarked.
  const std::size_t shown = std::min(static_cast<std::size_t>(ClusterCount()), Clusters.size());
  ApplyMarks(d, ClusterMarks(TArray2I(Clusters.begin(), Clusters.begin() + static_cast<std::ptrdiff_t>(shown)),
                             ClusterColors));
  Redraw();
  ShowStatistics();
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
}

void TfmColorPoints::ShowStatistics() {
  const TClusterStatistics s =
      ClusterStatistics(CurDataset->Values, Clusters, ui_->cbDistType->currentIndex() == 1 ? 1 : 0);
  QTableWidget* g = ui_->sgTints;
  for (int i = 0; i < g->rowCount(); ++i)
    if (QTableWidgetItem* item = g->item(i, 2))
      item->setText(static_cast<std::size_t>(i) < s.RowTexts.size() ? Q(s.RowTexts[static_cast<std::size_t>(i)])
                                                                     : QString());
  ui_->Label4->setText(Q(s.DeviationText));
  ui_->lNonEmpty->setText(Q(NonEmptyText(s.NonEmpty, static_cast<int>(Clusters.size()))));
}

void TfmColorPoints::ClearClusterResult() {
  Clusters.clear();
  Centres.clear();
  clusterOwner_.Clear();
  QTableWidget* g = ui_->sgTints;
  for (int i = 0; i < g->rowCount(); ++i)
    if (QTableWidgetItem* item = g->item(i, 2)) item->setText(QString());
  ui_->Label4->setText("Class-class deviation =");
  ui_->lNonEmpty->clear();
}

void TfmColorPoints::CancelClick() {
  // A running clustering is stopped; its marks never arrive.
  if (run_ != nullptr) {
    StopRun();
    return;
  }
  // With no run, Cancel clears the finished result: selection, links, clusters and statistics.
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  CurDataset->ClearSelection();
  CurDataset->MergeLinks.clear();
  ClearClusterResult();
  Redraw();
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
}

void TfmColorPoints::NumToTableClick() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  if (!CurrentResults()) throw TessavoError("The data set has no clusters: run Analyze first.");
  // One cell per record of the data set, holding its cluster number.
  AddColumn("Class", ClusterNumberColumn(Clusters, CurDataset->RecordCount));
}

void TfmColorPoints::SpeedButton4Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  if (!CurrentResults()) throw TessavoError("The data set has no clusters: run Analyze first.");
  AddColumn("Dist.", ClusterDistanceColumn(CurDataset->Values, Clusters, Centres));
}

void TfmColorPoints::RemColClick() {
  GetCurrentObjects();
  if (CurDataset == nullptr || CurDataset->Table == nullptr) return;
  TData& d = *CurDataset;
  // SelRecords and SelColors are paired by index. A record with no table row, or a row outside the
  // marks, is skipped.
  for (std::size_t i = 0; i < d.SelRecords.size() && i < d.SelColors.size(); ++i) {
    const std::int32_t r = d.SelRecords[i];
    if (r < 0 || static_cast<std::size_t>(r) >= d.RecordRows.size()) continue;
    const std::int32_t row = d.RecordRows[static_cast<std::size_t>(r)];
    if (row >= 0 && static_cast<std::size_t>(row) < d.Table->Marks.size())
      d.Table->Marks[static_cast<std::size_t>(row)][TPointMark::FillColor] = d.SelColors[i];
  }
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
}

void TfmColorPoints::SpeedButton24Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  if (!CurrentResults() || Centres.empty()) throw TessavoError("The data set has no cluster centres: run Analyze first.");
  // Adds one sphere object per centroid to the data set, in the cluster colours.
  for (TSphereSpec& s : CentroidSpheres(*CurDataset, Clusters, Centres, ClusterColors))
    CurDataset->Objects.push_back(std::make_unique<TAddObjectSphere>(s.Name, s.Centre, s.Radius, s.Color));
  // Objects are redrawn only when the current map has layers.
  if (CurMap != nullptr && CurMap->LayerCount() > 0) {
    CurMap->UpdateObjects();
    if (frmMap != nullptr && CurVisMap != nullptr) CurVisMap->Render();
  }
}

// ---- lists of the other pages ----

const TEDataSet* TfmColorPoints::ShownTable() const {
  // Uses the data set's own table when it has one, otherwise the current table.
  return CurDataset != nullptr && CurDataset->Table != nullptr ? CurDataset->Table : CurTable;
}

void TfmColorPoints::FillLists() {
  Ui::fmColorPoints& f = *ui_;
  const TEDataSet* table = ShownTable();
  {
    // Signals are blocked while the list is refilled, so the handlers do not run for the
    // intermediate indices.
    const QSignalBlocker quiet(f.cbColor);
    f.cbColor->clear();
    ClassColors = table != nullptr ? ClassList(table->Marks) : TArray1I{};
    for (std::int32_t c : ClassColors) f.cbColor->addItem(QIcon(ColorPicture(static_cast<TColor>(c))), QString());
    // Index -1 means no class is chosen until the user picks one.
    f.cbColor->setCurrentIndex(-1);
  }
  {
    const QSignalBlocker quiet(f.cbPrizn2);
    f.cbPrizn2->clear();
    if (table != nullptr)
      for (int j = 0; j < table->FieldCount; ++j)
        if (IsNumericFieldType(table->FieldTypes[static_cast<std::size_t>(j)]))
          f.cbPrizn2->addItem(Q(table->FieldNames[static_cast<std::size_t>(j)]));
    f.cbPrizn2->setCurrentIndex(f.cbPrizn2->count() > 0 ? 0 : -1);
  }
  for (TECheckListBox* list : {f.cbCoordList, f.cbFunc}) {
    list->Clear();
    if (CurDataset != nullptr)
      for (const std::string& name : CurDataset->FieldNames) list->SetChecked(list->AddItem(Q(name)), true);
    list->SetChecked(list->AddItem("A0"), false);
  }
  for (QLabel* l : {f.Label7, f.Label11, f.Label12, f.lbLdaLeftOut, f.Label18, f.lbLrLeftOut, f.Panel5, f.Panel6, f.Panel7})
    l->clear();
  f.Label17->setText("error number =");
  {
    const QSignalBlocker quiet(f.seQual);
    // Set with signals blocked, so no regression is recomputed with the default tolerance.
    f.seQual->setText("0.01");
  }
  FillValueFields();
  // Records which data set the lists were built for; SyncShown compares against it.
  shown_.Set(CurDataset);
}

void TfmColorPoints::SyncShown() {
  // The clusters themselves are not cleared here. Their owner check keeps them from being used
  // with another data set.
  if (shown_.Holds(CurDataset)) return;
  QTableWidget* g = ui_->sgTints;
  for (int i = 0; i < g->rowCount(); ++i)
    if (QTableWidgetItem* item = g->item(i, 2)) item->setText(QString());
  ui_->Label4->setText("Class-class deviation =");
  ui_->lNonEmpty->clear();
  FillLists();
}

TArray1I TfmColorPoints::ChosenFields(TECheckListBox* list) const {
  TArray1I fields;
  // Only the first Dimension items count, and never the last item. With Dimension 4 and 5 items,
  // only items 0 to 3 are read, so "A0" is never returned.
  const int n = CurDataset != nullptr ? std::min(CurDataset->Dimension, list->Count() - 1) : 0;
  for (int j = 0; j < n; ++j)
    if (list->Checked(j)) fields.push_back(j);
  return fields;
}

// ---- values analysis ----

int TfmColorPoints::ValueKind() const {
  const Ui::fmColorPoints& f = *ui_;
  if (f.rbMSPE->isChecked()) return vkProjectionDistance;
  if (f.rbTE->isChecked()) return vkInstability;
  if (f.rbPriz->isChecked()) return vkField;
  if (f.rbWeight->isChecked()) return vkWeight;
  // rbMSE, or no checked button, gives the node distance.
  return vkNodeDistance;
}

void TfmColorPoints::rbPrizClick() {
  GetCurrentObjects();
  ui_->cbPrizn->setEnabled(true);
  FillValueFields();
}

void TfmColorPoints::FillValueFields() {
  QComboBox* box = ui_->cbPrizn;
  const QSignalBlocker quiet(box);
  // The current choice is remembered by name so that refilling keeps it when the field still
  // exists.
  const QString chosen = box->currentText();
  box->clear();
  ValueFieldIndices.clear();
  const TEDataSet* table = ShownTable();
  if (table == nullptr) return;
  for (int j = 0; j < table->FieldCount; ++j)
    if (IsNumericFieldType(table->FieldTypes[static_cast<std::size_t>(j)])) {
      box->addItem(Q(table->FieldNames[static_cast<std::size_t>(j)]));
      // Maps each item to its table field. Fields [name (text), age, height] give items age and
      // height, with indices {1, 2}.
      ValueFieldIndices.push_back(j);
    }
  const int again = box->findText(chosen);
  box->setCurrentIndex(again >= 0 ? again : (box->count() > 0 ? 0 : -1));
}

void TfmColorPoints::rbMSEClick() { ui_->cbPrizn->setEnabled(false); }

void TfmColorPoints::cbPriznChange() {
  GetCurrentObjects();
  const int item = ui_->cbPrizn->currentIndex();
  if (CurMap == nullptr || item < 0 || static_cast<std::size_t>(item) >= ValueFieldIndices.size()) return;
  // The chosen field becomes the current map's only label field.
  CurMap->LabelFields = {ValueFieldIndices[static_cast<std::size_t>(item)]};
}

void TfmColorPoints::ValueAnalizeClick() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  TData& d = *CurDataset;
  const int kind = ValueKind();
  const TNetGrid* grid = nullptr;
  if (kind == vkNodeDistance || kind == vkProjectionDistance || kind == vkInstability) {
    if (CurMap == nullptr || CurMap->Grid == nullptr) throw TessavoError("The data set has no current map.");
    if (IsBeingFitted(*CurMap)) throw TessavoError("The current map is being fitted: stop it first.");
    grid = CurMap->Grid.get();
  }
  int column = -1;
  if (kind == vkField) {
    const int item = ui_->cbPrizn->currentIndex();
    // For the field kind, nothing is done unless a field is chosen.
    if (item < 0 || static_cast<std::size_t>(item) >= ValueFieldIndices.size()) return;
    column = ValueFieldIndices[static_cast<std::size_t>(item)];
  }
  RecordValues = RecordValuesOf(d, kind, grid, column);
  valuesOwner_.Set(&d);
  // The values are stored with their data set and kind, so later buttons can check what they
  // belong to.
  valuesKind_ = kind;
  d.ClearSelection();
  // The scale is built from the values and the min and max edits. The panels below show its
  // minimum, maximum and mean to four decimals.
  const TValueScale s = ValueScale(RecordValues, ui_->seMin->CheckValue(ui_->seMin->Value()),
                                   ui_->seMax->CheckValue(ui_->seMax->Value()));
  ui_->Panel5->setText(Q(FormatFixed(s.Min, 4, 6)));
  ui_->Panel6->setText(Q(FormatFixed(s.Max, 4, 6)));
  ui_->Panel7->setText(Q(FormatFixed(s.Mean, 4, 6)));
  ApplyMarks(d, ValueMarks(RecordValues, s));
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
  Redraw();
}

void TfmColorPoints::RemSizeClick() {
  GetCurrentObjects();
  if (CurDataset == nullptr || CurDataset->Table == nullptr) return;
  TData& d = *CurDataset;
  // Same pairing as the colour copy, with SelSizes written into the size mark.
  for (std::size_t i = 0; i < d.SelRecords.size() && i < d.SelSizes.size(); ++i) {
    const std::int32_t r = d.SelRecords[i];
    if (r < 0 || static_cast<std::size_t>(r) >= d.RecordRows.size()) continue;
    const std::int32_t row = d.RecordRows[static_cast<std::size_t>(r)];
    if (row >= 0 && static_cast<std::size_t>(row) < d.Table->Marks.size())
      d.Table->Marks[static_cast<std::size_t>(row)][TPointMark::Size] = d.SelSizes[i];
  }
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
}

void TfmColorPoints::ValToTableClick() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  if (!valuesOwner_.Holds(CurDataset)) throw TessavoError("The data set has no values: run Analyze first.");
  // The column name comes from the value kind checked now.
  AddColumn(ValueColumnName(ValueKind()), ValueColumn(RecordValues));
}

// ---- discriminant ----

void TfmColorPoints::SpeedButton12Click() {
  GetCurrentObjects();
  // Brings the lists up to date with the current data set before anything is read from them.
  SyncShown();
  const int item = ui_->cbColor->currentIndex();
  if (CurDataset == nullptr || item < 0 || static_cast<std::size_t>(item) >= ClassColors.size()) return;
  TData& d = *CurDataset;
  TECheckListBox* list = ui_->cbFunc;
  // If the list no longer has one item per field plus "A0", it is rebuilt.
  if (list->Count() != d.Dimension + 1) FillLists();
  list->SetChecked(list->Count() - 1, false);
  const TColor color = static_cast<TColor>(ClassColors[static_cast<std::size_t>(item)]);
  const TArray1I targets = ClassTargets(d, color);
  const TArray1I fields = ChosenFields(list);
  // A refused training leaves nothing of an earlier rule on show, neither
  // its scores nor its coefficients, and nothing to test.
  for (QLabel* l : {ui_->Label7, ui_->Label11, ui_->Label12, ui_->lbLdaLeftOut}) l->clear();
  // The items go back to bare field names, so a training that throws shows no old coefficients.
  for (int j = 0; j < d.Dimension; ++j) list->item(j)->setText(Q(d.FieldNames[static_cast<std::size_t>(j)]));
  list->item(list->Count() - 1)->setText(QStringLiteral("A0"));
  // Cleared before training, so a throwing TrainDiscriminant leaves no rule that testing could
  // use.
  ldaOwner_.Clear();
  const TDiscriminant r = TrainDiscriminant(d, targets, fields, Rounded(ui_->seNumIt),
                                            ui_->seStep->CheckValue(ui_->seStep->Value()));
  LdaCoefs = r.Coefs;
  ldaOwner_.Set(&d);
  for (std::size_t i = 0; i < fields.size(); ++i)
    list->item(fields[i])->setText(Q(FunctionItemText(d.FieldNames[static_cast<std::size_t>(fields[i])],
                                                      LdaCoefs[static_cast<std::size_t>(fields[i]) + 1])));
  list->item(list->Count() - 1)->setText(Q(FunctionItemText("A0", LdaCoefs[0])));
  const auto texts = DiscriminantTrainTexts(r.TP, r.TN, r.FP, r.FN);
  ui_->Label7->setText(Q(texts[0]));
  ui_->Label11->setText(Q(texts[1]));
  ui_->Label12->setText(Q(texts[2]));
  ui_->lbLdaLeftOut->setText(Q(LeftOutText(d.RecordCount, r.Used)));
  d.ClearSelection();
  ApplyMarks(d, DiscriminantMarks(d, LdaCoefs, targets, color));
  d.DiscriminantFunction = LdaCoefs;
  // The map's colouring is refreshed only in mode 211.
  if (CurMap != nullptr && CurMap->LayerCount() > 0 && CurMap->ColoringMode == 211) CurMap->UpdateColoring();
  Redraw();
}

void TfmColorPoints::SpeedButton14Click() {
  GetCurrentObjects();
  const int item = ui_->cbColor->currentIndex();
  if (CurDataset == nullptr || item < 0 || static_cast<std::size_t>(item) >= ClassColors.size()) return;
  TData& d = *CurDataset;
  if (!ldaOwner_.Holds(&d)) throw TessavoError("The data set has no separating function: run Analyze first.");
  const TColor color = static_cast<TColor>(ClassColors[static_cast<std::size_t>(item)]);
  const TArray1I targets = ClassTargets(d, color);
  int tp = 0, tn = 0, fp = 0, fn = 0;
  // The rule trained earlier is tested against the class now chosen in cbColor.
  TestDiscriminant(d, LdaCoefs, targets, tp, tn, fp, fn);
  const auto texts = DiscriminantTestTexts(tp, tn, fp, fn);
  ui_->Label7->setText(Q(texts[0]));
  ui_->Label11->setText(Q(texts[1]));
  ui_->Label12->setText(Q(texts[2]));
  d.ClearSelection();
  ApplyMarks(d, DiscriminantMarks(d, LdaCoefs, targets, color));
  Redraw();
}

void TfmColorPoints::SpeedButton13Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  CurDataset->ClearSelection();
  Redraw();
  if (frmMainWnd != nullptr) frmMainWnd->RefreshTableWindow(0);
}

void TfmColorPoints::SpeedButton15Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  if (!ldaOwner_.Holds(CurDataset)) throw TessavoError("The data set has no separating function: run Analyze first.");
  AddColumn("LDA", ScoreColumn(*CurDataset, LdaCoefs));
}

// ---- regression ----

void TfmColorPoints::SpeedButton17Click() {
  GetCurrentObjects();
  SyncShown();
  const int item = ui_->cbPrizn2->currentIndex();
  if (CurDataset == nullptr || ShownTable() == nullptr || item < 0) return;
  TData& d = *CurDataset;
  TECheckListBox* list = ui_->cbCoordList;
  if (list->Count() != d.Dimension + 1) FillLists();
  const std::string target = ui_->cbPrizn2->currentText().toStdString();
  // The target field is unchecked among the inputs so it cannot predict itself. With target price
  // and checked fields [area, price, rooms], price is unchecked.
  for (int j = 0; j < d.Dimension && j < list->Count(); ++j)
    if (list->Checked(j) && d.FieldNames[static_cast<std::size_t>(j)] == target) list->SetChecked(j, false);
  list->SetChecked(list->Count() - 1, false);
  const TArray1I fields = ChosenFields(list);
  const TArray1D targets = RegressionTargets(d, ShownTable()->FieldIndex(target));
  const TArray1D coefs = FitRegression(d, targets, fields, d.FieldNames);
  ui_->lbLrLeftOut->setText(Q(LeftOutText(d.RecordCount, CompleteRecordCount(d, fields))));
  LrCoefs = coefs;
  LrTargets = targets;
  lrOwner_.Set(&d);
  for (std::int32_t j : fields)
    list->item(j)->setText(Q(FunctionItemText(d.FieldNames[static_cast<std::size_t>(j)],
                                              LrCoefs[static_cast<std::size_t>(j) + 1])));
  list->item(list->Count() - 1)->setText(Q(FunctionItemText("A0", LrCoefs[0])));
  {
    const QSignalBlocker quiet(ui_->seQual);
    // The default tolerance for these targets is written with signals blocked. The error count and
    // marks are then computed explicitly below.
    ui_->seQual->setText(Q(FormatGeneral(DefaultQuality(LrTargets))));
  }
  CalcRegressionError();
  MarkRegression();
  d.RegressionFunction = LrCoefs;
  // The map is recoloured and redrawn only in colouring mode 212.
  if (CurMap != nullptr && CurMap->LayerCount() > 0 && CurMap->ColoringMode == 212) {
    CurMap->UpdateColoring();
    Redraw();
  }
}

int TfmColorPoints::CalcRegressionError() {
  // Returns 0 errors when there is no regression for the current data set.
  if (!lrOwner_.Holds(CurDataset)) return 0;
  const TRegressionQuality q =
      RegressionQuality(RegressionErrors(*CurDataset, LrCoefs, LrTargets), ui_->seQual->CheckValue(ui_->seQual->Value()),
                        TargetRange(LrTargets));
  ui_->Label18->setText(Q(q.RangeText));
  ui_->Label17->setText(Q(q.ErrorText));
  return q.Errors;
}

double TfmColorPoints::CalcRegressionFunc(const TArray1D& x) const { return LinearScore(LrCoefs, x); }

void TfmColorPoints::MarkRegression() {
  TData& d = *CurDataset;
  d.ClearSelection();
  ApplyMarks(d, RegressionMarks(d, RegressionErrors(d, LrCoefs, LrTargets),
                                ui_->seQual->CheckValue(ui_->seQual->Value()), TargetRange(LrTargets)));
  Redraw();
}

void TfmColorPoints::seQualChange() {
  // An empty tolerance, for example while typing, is ignored.
  if (ui_->seQual->text().trimmed().isEmpty()) return;
  GetCurrentObjects();
  if (CurDataset == nullptr || !lrOwner_.Holds(CurDataset)) return;
  CalcRegressionError();
  MarkRegression();
}

void TfmColorPoints::SpeedButton19Click() { seQualChange(); }

void TfmColorPoints::SpeedButton20Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  if (!lrOwner_.Holds(CurDataset)) throw TessavoError("The data set has no regression function: run Analyze first.");
  AddColumn("ЛР", ScoreColumn(*CurDataset, LrCoefs));
}

// ---- spreadsheet ----

void TfmColorPoints::InExcel1Click() {
  const QWidget* page = ui_->PageControl1->currentWidget();
  // Only the discriminant and regression pages have a list to export; other pages do nothing.
  TECheckListBox* list = page == ui_->tsLDA ? ui_->cbFunc : page == ui_->tsLR ? ui_->cbCoordList : nullptr;
  if (list == nullptr) return;
  TXLApplication xl;
  for (int i = 0; i < list->Count(); ++i) {
    if (!list->Checked(i)) continue;
    const auto [name, value] = SplitFunctionItem(list->ItemText(i).toStdString());
    // Rows follow item positions, so unchecked items leave blank rows: items 0 and 2 go to rows 1
    // and 3.
    xl.SetCell(i + 1, 1, name);
    xl.SetCell(i + 1, 2, value);
  }
  xl.Show();
}

}  // namespace tessavo
