/*
 * Shows each table of the current script as a tab page holding a grid, and runs the table commands
 * of a right-click menu on the selected rows. TTableGridModel reads cells through TTableGrid and
 * gets selection colours through TRecordLookup. Before each read it checks that the table is still
 * in the project and that its serial is unchanged. TMyStringGrid is the view: it turns right
 * clicks on cells and headers into RightClicked signals, and it keeps moved rows in the grid's own
 * order instead of the header's. TfrmTable builds the pages and routes menu items and clicks
 * through RunCommand. The free functions at the end create, rebuild and free the single window
 * that the global frmTable points to.
 */
#include "workspace/frmTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QFontMetrics>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "controls/echecklistbox.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/model/tablecommands.h"
#include "core/scene/vismap.h"
#include "ui_frmMainWnd.h"
#include "ui_frmTable.h"
#include "workspace/command.h"
#include "workspace/placement.h"
#include "workspace/filedialogs.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtcolor.h"
#include "workspace/selectionstyle.h"
#include "workspace/workerstop.h"
#include "workspace/xlappl.h"

namespace tessavo {

// Set by the window's constructor and cleared by its destructor, so the free functions and the
// main window test it for nullptr before each use.
TfrmTable* frmTable = nullptr;

namespace {

// Point size shared by the grid's cells and the bold field names in the header.
constexpr int kFontPoints = 7;
constexpr int kDefaultColWidth = 60;
constexpr int kDefaultRowHeight = 17;
constexpr int kRowNumberWidth = 30;
// A table's ColWidths are in characters, so a width of 10 becomes 70 pixels.
constexpr int kPixelsPerChar = 7;

// Uses the explicit size because a string_view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The data set the window shows selections of: the current one while it exists.
TData* ShownDataSet() { return DataSetAlive(Project, CurDataset) ? CurDataset : nullptr; }

// A row counts as unmarked only when it has a mark array and its Marked entry is 0. Rows out of
// range and rows with an empty array are drawn as marked.
bool RowMarked(const TEDataSet& t, int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= t.Marks.size()) return true;
  const TArray1I& m = t.Marks[static_cast<std::size_t>(row)];
  return m.empty() || m[TPointMark::Marked] != 0;
}

// The colour of unmarked rows' text: the button face, as the fixed cells.
QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

// A wait cursor while a long command runs.
struct TWaitCursor {
  // Pairs the override with its restore in the destructor, so a command that throws still gets its
  // cursor back. Copying is deleted so that each push is popped exactly once.
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Adapts a callable to any signal signature: the signal's arguments, such as triggered's checked
// flag, are dropped and f runs through RunCommand. The lambda holds its own copy of f.
template <class F>
auto Command(F f) {
  return [f](auto&&...) { RunCommand(f); };
}

}  // namespace

// ---- the model ----

void TTableGridModel::Fill(const TEDataSet* table, const TData* data) {
  // The reset brackets the refill so that views drop every index and size they cached for the old
  // rows.
  beginResetModel();
  // A table that is no longer in the project is shown as an empty grid.
  const TEDataSet* shown = TableAlive(Project, table) ? table : nullptr;
  // A data set's added columns belong to the rows of its own table.
  const bool own = shown != nullptr && DataSetAlive(Project, data) && data->Table == shown;
  grid_.Fill(shown, own ? data : nullptr);
  // Remembered so that LiveTable can tell this table apart from another one later placed at the
  // same address. It is 0 for an empty grid.
  serial_ = grid_.Table() != nullptr ? grid_.Table()->Serial : 0;
  // Must come after serial_ is set, because PageDataSet goes through LiveTable, which compares the
  // serial.
  lookup_.Refresh(PageDataSet());
  endResetModel();
}

// The number of rows is unchanged, so a dataChanged over the whole rectangle and a header change
// are enough, without a model reset.
void TTableGridModel::RowsReordered() {
  const int rows = rowCount(), cols = columnCount();
  // With no rows, index(rows - 1, ...) would be invalid.
  if (rows == 0) return;
  if (cols > 0) emit dataChanged(index(0, 0), index(rows - 1, cols - 1));
  emit headerDataChanged(Qt::Vertical, 0, rows - 1);
}

// Runs before each paint and before the commands that read rows, so a deleted table is cleared
// before any of its cells is read.
void TTableGridModel::RefreshRecords() {
  // The test on grid_.Table() makes the reset happen once; after Clear the grid no longer refers
  // to the table.
  if (grid_.Table() != nullptr && LiveTable() == nullptr) {
    // The table is gone: nothing of it may be read any more.
    beginResetModel();
    grid_.Clear();
    endResetModel();
  }
  lookup_.Refresh(PageDataSet());
}

TEDataSet* TTableGridModel::LiveTable() const {
  // Still in the project, and not another table in the freed one's memory.
  const TEDataSet* t = grid_.Table();
  return TableAlive(Project, t) && t->Serial == serial_ ? const_cast<TEDataSet*>(t) : nullptr;
}

// Needs all three: a live current data set, a live table, and the data set's Table being that very
// table.
TData* TTableGridModel::PageDataSet() const {
  TData* d = ShownDataSet();
  const TEDataSet* t = LiveTable();
  return d != nullptr && t != nullptr && d->Table == t ? d : nullptr;
}

// Grid row 0 is the header row, so model row r is grid row r + 1. Columns are shifted the same way
// past grid column 0, which holds the row numbers.
int TTableGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.RowCount() - 1;
}

int TTableGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColCount() - 1;
}

QVariant TTableGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TEDataSet* t = LiveTable();
  // Once the table is gone, no cell text or colour is read from it.
  if (t == nullptr) return {};
  const int row = index.row() + 1;
  switch (role) {
    case Qt::DisplayRole:
      return Q(grid_.Text(row, index.column() + 1));
    case Qt::BackgroundRole: {
      // The lookup takes the table row, not the grid row, so the colours follow the records after
      // a sort or a moved row.
      const auto sel = lookup_.SelectionColorOfRow(grid_.TableRow(row));
      if (sel) return ToQColor(static_cast<TColor>(*sel));
      return {};
    }
    case Qt::ForegroundRole: {
      // A selected record shows its selection colour, the text in the
      // inverted colour, even when its row is unmarked.
      const int tr = grid_.TableRow(row);
      // XOR with 0xFFFFFF flips the low 24 bits, so each 8-bit channel c becomes 255 - c. For
      // example, 0x000080 gives 0xFFFF7F.
      if (const auto sel = lookup_.SelectionColorOfRow(tr)) return ToQColor(static_cast<TColor>(*sel ^ 0xFFFFFF));
      // Text of unmarked rows is drawn in the button face colour.
      if (!RowMarked(*t, tr)) return ButtonFace();
      return {};
    }
    default:
      return {};
  }
}

// The ground of a row number written in Text: none (the header's own) unless
// Text is light.
static QVariant RowNumberGround(const QColor& text) {
  // Weighted brightness. Yellow (255,255,0) gives 76.2 + 150.0 = 226.2, which is at least 150, so
  // it gets the dark grey ground. Pure red gives 76.2, below 150, so the header keeps its own
  // ground.
  const double luminance = 0.299 * text.red() + 0.587 * text.green() + 0.114 * text.blue();
  if (luminance < 150) return {};
  return QColor(64, 64, 64);
}

QVariant TTableGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const TEDataSet* t = LiveTable();
  // No header text or colour once the table is gone.
  if (t == nullptr || section < 0) return {};
  if (orientation == Qt::Horizontal) {
    if (section >= columnCount()) return {};
    // section + 1 skips grid column 0, the row numbers.
    const std::string_view name = grid_.HeaderText(section + 1);
    if (role == Qt::DisplayRole) return Q(name);
    if (role == Qt::FontRole) {
      // The fields the page's data set uses are bold (exact names).
      const TData* d = PageDataSet();
      // std::find compares the header's string_view with each FieldNames entry as an exact,
      // case-sensitive match.
      if (d == nullptr || std::find(d->FieldNames.begin(), d->FieldNames.end(), name) == d->FieldNames.end()) return {};
      QFont f = QApplication::font();
      f.setPointSize(kFontPoints);
      f.setBold(true);
      return f;
    }
    return {};
  }
  if (section >= rowCount()) return {};
  // The label is the table row + 1 of the grid row, so numbers travel with their records. For
  // example, grid row 1 holding table row 41 is labelled 42.
  const int tr = grid_.TableRow(section + 1);
  if (role == Qt::DisplayRole) return QString::number(tr + 1);
  if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
    // The mark's fill colour, white when the row is unmarked.
    if (!RowMarked(*t, tr)) return role == Qt::ForegroundRole ? QVariant(QColor(Qt::white)) : QVariant();
    QColor fill = ToQColor(static_cast<TColor>(TPointMark::kDefaultColor));
    // The default colour is used unless the row's mark array is long enough to hold a FillColor
    // entry.
    if (static_cast<std::size_t>(tr) < t->Marks.size() && t->Marks[static_cast<std::size_t>(tr)].size() > TPointMark::FillColor)
      fill = ToQColor(static_cast<TColor>(t->Marks[static_cast<std::size_t>(tr)][TPointMark::FillColor]));
    if (role == Qt::ForegroundRole) return fill;
    // A light mark colour (yellow, white) is written on a dark ground so
    // that the number stays readable.
    return RowNumberGround(fill);
  }
  return {};
}

// ---- the grid ----

TMyStringGrid::TMyStringGrid(QWidget* parent) : QTableView(parent), model_(new TTableGridModel(this)) {
  setObjectName("TMyStringGrid");
  // The model was created with this view as parent, so it is deleted with the grid and its page.
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A contiguous selection is a single rectangle, which is what RangeRows and RangeLeftColumn
  // reduce it to.
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // The context menu is suppressed here and on both headers. Right clicks are caught in
  // mousePressEvent and eventFilter instead.
  setContextMenuPolicy(Qt::PreventContextMenu);
  QFont f = font();
  f.setPointSize(kFontPoints);
  setFont(f);
  QHeaderView* h = horizontalHeader();
  QHeaderView* v = verticalHeader();
  h->setSectionsMovable(true);  // columns may be moved
  h->setDefaultSectionSize(kDefaultColWidth);
  h->setMinimumSectionSize(8);
  h->setHighlightSections(false);
  v->setSectionsMovable(true);  // and rows: a moved row moves in the grid's order
  // Rows keep the fixed default height; only columns can be resized.
  v->setSectionResizeMode(QHeaderView::Fixed);
  v->setMinimumSectionSize(8);
  v->setDefaultSectionSize(kDefaultRowHeight);
  v->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  v->setHighlightSections(false);
  for (QHeaderView* header : {h, v}) {
    header->setContextMenuPolicy(Qt::PreventContextMenu);
    // The filter sits on the viewports, where the headers receive their mouse events.
    header->viewport()->installEventFilter(this);
  }
  // sectionMoved gives the logical index and the old and new visual indexes.
  connect(v, &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
    QHeaderView* vh = verticalHeader();
    {
      // The header stays in table order; the grid's order moves instead.
      const QSignalBlocker quiet(vh);
      // The move is undone with the header's signals blocked, so this handler does not run again.
      // Logical and visual order stay equal, and the labels follow the grid through TableRow.
      vh->moveSection(to, from);
    }
    // Header positions are 0-based and grid rows 1-based, hence the + 1 on both.
    model_->Grid().MoveRow(from + 1, to + 1);
    model_->RowsReordered();
  });
}

void TMyStringGrid::paintEvent(QPaintEvent* event) {
  // Clears a deleted table and updates the selection colours before any cell is painted.
  model_->RefreshRecords();
  QTableView::paintEvent(event);
}

void TMyStringGrid::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // A right click leaves the selection alone: the commands act on it.
    const QModelIndex at = indexAt(event->position().toPoint());
    // Sends grid coordinates: the logical row and column + 1, or -1 for both when the click is
    // outside every cell. The column is logical, not the one shown.
    emit RightClicked(at.isValid() ? at.column() + 1 : -1, at.isValid() ? at.row() + 1 : -1,
                      event->globalPosition().toPoint());
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

bool TMyStringGrid::eventFilter(QObject* watched, QEvent* event) {
  // Right presses and double clicks are both consumed so that the header does not act on them, but
  // only a press emits RightClicked.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::RightButton) {
      if (event->type() == QEvent::MouseButtonPress) {
        const QPoint p = e->position().toPoint();
        if (watched == verticalHeader()->viewport()) {
          const int section = verticalHeader()->logicalIndexAt(p);
          // Column 0 means the row-number column; GridMouseDown toggles that row's mark.
          if (section >= 0) emit RightClicked(0, section + 1, e->globalPosition().toPoint());
        } else if (watched == horizontalHeader()->viewport()) {
          const int section = horizontalHeader()->logicalIndexAt(p);
          // Row 0 means the header row; GridMouseDown opens the menu for it.
          if (section >= 0) emit RightClicked(section + 1, 0, e->globalPosition().toPoint());
        }
      }
      return true;
    }
  }
  return QTableView::eventFilter(watched, event);
}

// Takes the bounding rows of all selection ranges. For example, model rows 2 to 4 give grid rows
// 3, 4 and 5.
std::vector<int> TMyStringGrid::RangeRows() const {
  int top = -1, bottom = -1;
  const QItemSelection sel = selectionModel()->selection();
  for (const QItemSelectionRange& r : sel) {
    top = top < 0 ? r.top() : std::min(top, r.top());
    bottom = std::max(bottom, r.bottom());
  }
  // With no selection, the current cell's row is used alone.
  if (top < 0 && currentIndex().isValid()) top = bottom = currentIndex().row();
  std::vector<int> rows;
  if (top < 0) return rows;
  // Clamped so that the list never runs past the model's last row.
  bottom = std::min(bottom, model_->rowCount() - 1);
  for (int r = top; r <= bottom; ++r) rows.push_back(r + 1);
  return rows;
}

// Columns may have been moved, so the leftmost column is the one with the smallest visual index.
// The result is its logical index + 1.
int TMyStringGrid::RangeLeftColumn() const {
  int best = -1, bestVisual = 0;
  for (const QItemSelectionRange& r : selectionModel()->selection())
    for (int c = r.left(); c <= r.right(); ++c) {
      const int visual = horizontalHeader()->visualIndex(c);
      if (best < 0 || visual < bestVisual) {
        best = c;
        bestVisual = visual;
      }
    }
  if (best < 0 && currentIndex().isValid()) best = currentIndex().column();
  return best < 0 ? -1 : best + 1;
}

// The row numbers come first, then the columns as shown. For example, with the visual order being
// logical 2, 0, 1, the result is {0, 3, 1, 2}.
std::vector<int> TMyStringGrid::ShownColumns() const {
  std::vector<int> cols{0};
  const QHeaderView* h = horizontalHeader();
  for (int v = 0; v < h->count(); ++v) cols.push_back(h->logicalIndex(v) + 1);
  return cols;
}

// ---- the window ----

TfrmTable::TfrmTable(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::frmTable>()) {
  // Must run before anything below uses ui_.
  ui_->setupUi(this);
  frmTable = this;

  popupMenu1_ = new QMenu(this);
  popupMenu1_->setObjectName("PopupMenu1");
  QMenu* m = popupMenu1_;
  using Handler = void (TfrmTable::*)();
  // The three selection items share N1Click, which tells them apart.
  const struct {
    const char* name;
    const char* caption;  // "-": a separator
    Handler handler;
  } items[] = {
      {"N1", "Select", nullptr},
      {"N2", "Deselect", nullptr},
      {"N3", "Reverse selection", nullptr},
      {"N7", "-", nullptr},
      {"N8", "Mark", &TfrmTable::N8Click},
      {"N6", "Unmark", &TfrmTable::N6Click},
      {"N4", "-", nullptr},
      {"N10", "Sort ascending", &TfrmTable::N10Click},
      {"N11", "Sort descending", &TfrmTable::N11Click},
      {"itSelectedOnTop", "Sort by colors", &TfrmTable::itSelectedOnTopClick},
      {"N9", "-", nullptr},
      {"N5", "Syncronize", &TfrmTable::N5Click},
      {"N14", "Change table", &TfrmTable::N14Click},
      {"Addcolumns1", "Add columns", &TfrmTable::Addcolumns1Click},
      {"N12", "-", nullptr},
      {"N13", "Transpose", &TfrmTable::N13Click},
      {"Excel1", "In Excel", &TfrmTable::Excel1Click},
      {"CSV1", "In CSV", &TfrmTable::CSV1Click},
  };
  // Separators get object names too, so that PopupMenu1Popup can hide the separator N7 by name.
  // Items without a handler pass their own action, so that N1Click can read its caption.
  for (const auto& item : items) {
    if (std::string_view(item.caption) == "-") {
      QAction* separator = m->addSeparator();
      separator->setObjectName(QString::fromLatin1(item.name));
      continue;
    }
    QAction* a = m->addAction(QString::fromUtf8(item.caption));
    a->setObjectName(QString::fromLatin1(item.name));
    if (item.handler != nullptr)
      connect(a, &QAction::triggered, this, Command([this, h = item.handler] { (this->*h)(); }));
    else
      connect(a, &QAction::triggered, this, Command([this, a] { N1Click(a); }));
  }
  // The menu's item visibility is set each time just before it shows.
  connect(m, &QMenu::aboutToShow, this, Command([this] { PopupMenu1Popup(); }));
  // The caption is updated on every page change. DBPageControlChange is skipped while pages are
  // cleared or added, since removeTab and addTab change the current index on their own.
  connect(ui_->DBPageControl, &QTabWidget::currentChanged, this, [this](int index) {
    ShowPageCaption();
    if (!rebuilding_) RunCommand([&] { DBPageControlChange(index); });
  });

  // FormCreate
  setWindowTitle("Table - Noname:[Path]");
  // The main window's menus are updated once this window is registered. The destructor does the
  // same after unregistering it.
  if (frmMainWnd != nullptr) frmMainWnd->UpdateMenus();
}

TfrmTable::~TfrmTable() {
  // FormDestroy
  if (frmTable == this) frmTable = nullptr;
  if (frmMainWnd != nullptr) frmMainWnd->UpdateMenus();
}

void TfrmTable::closeEvent(QCloseEvent* event) {
  // FormClose: closing frees the window (its MDI frame deletes on close).
  event->accept();
  // Without an MDI frame the window deletes itself, deferred so that closeEvent returns first.
  // Inside a frame, WA_DeleteOnClose is set on the frame in RebuildTableWindow.
  if (qobject_cast<QMdiSubWindow*>(parentWidget()) == nullptr) deleteLater();
}

void TfrmTable::ShowPageCaption() {
  // The caption names the table whose page is shown.
  const QTabWidget* pages = ui_->DBPageControl;
  // Leaves the caption alone when there are no pages.
  if (pages->count() > 0 && pages->currentIndex() >= 0) setWindowTitle("Table - " + pages->tabText(pages->currentIndex()));
}

void TfrmTable::ClearPages() {
  rebuilding_ = true;
  QTabWidget* pages = ui_->DBPageControl;
  while (pages->count() > 0) {
    // removeTab does not delete the page, so each page is deleted here, taking its grid and model
    // with it.
    QWidget* page = pages->widget(pages->count() - 1);
    pages->removeTab(pages->count() - 1);
    delete page;
  }
  rebuilding_ = false;
}

void TfrmTable::AddTablePage(TEDataSet* table) {
  rebuilding_ = true;
  auto* page = new QWidget(this);
  // A null table gives an empty caption and tab text.
  const QString caption = table != nullptr ? Q(table->Name) : QString();
  setWindowTitle("Table - " + caption);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new TMyStringGrid(page);
  layout->addWidget(grid);
  // The grid that was clicked is captured, so the handler acts on that page's grid rather than on
  // whichever page is current.
  connect(grid, &TMyStringGrid::RightClicked, this, [this, grid](int col, int row, QPoint at) {
    RunCommand([&] { GridMouseDown(grid, col, row, at); });
  });
  FillGrid(grid, table);
  QTabWidget* pages = ui_->DBPageControl;
  // addTab returns the new index. Each added page becomes the current one while rebuilding_ holds
  // back DBPageControlChange.
  pages->setCurrentIndex(pages->addTab(page, caption));
  pages->setVisible(true);
  rebuilding_ = false;
}

void TfrmTable::FillGrid(TMyStringGrid* grid, TEDataSet* table) {
  // Refreshes CurDataset, which Fill checks against the table.
  GetCurrentObjects();
  if (grid == nullptr) return;
  TTableGridModel* model = grid->GridModel();
  model->Fill(table, CurDataset);
  // Column c of the table is as wide as its width in characters times 7
  // pixels; added columns keep the default width.
  const TTableGrid& g = model->Grid();
  // The most common width becomes the header's default, so that a table of
  // very many fields (a transposed data set) resizes only the exceptions.
  QHeaderView* h = grid->horizontalHeader();
  // One width per model column, table fields first; added columns keep 60.
  std::vector<int> widths(static_cast<std::size_t>(model->columnCount()), kDefaultColWidth);
  if (const TEDataSet* t = model->LiveTable())
    for (int c = 0; c < g.FieldColumns() && c < static_cast<int>(t->ColWidths.size()); ++c)
      widths[static_cast<std::size_t>(c)] = std::max(0, t->ColWidths[static_cast<std::size_t>(c)]) * kPixelsPerChar;
  std::map<int, int> counts;
  for (int w : widths) ++counts[w];
  // The most frequent width becomes the default. For example, widths {70, 70, 60} make 70 the
  // default, and only the 60 column is resized. On a tie, 60 is kept if it is among the tied
  // widths; otherwise the narrowest tied width wins.
  int common = kDefaultColWidth;
  for (const auto& [w, n] : counts)
    if (n > counts[common]) common = w;
  h->setDefaultSectionSize(common);
  for (std::size_t c = 0; c < widths.size(); ++c)
    if (widths[c] != common) h->resizeSection(static_cast<int>(c), widths[c]);
  // A column of short values is still wide enough for them in the grid's
  // font with the cell's margins, so that no value is cut to "...".
  if (const TEDataSet* t = model->LiveTable()) {
    const QFontMetrics cells(grid->font());
    // For example, a focus-frame margin of 2 gives 2 * 3 + 2 = 8 pixels.
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 2;
    for (int c = 0; c < g.FieldColumns() && c < static_cast<int>(t->ColWidths.size()); ++c) {
      // Columns of width 0 or less stay as they are.
      if (t->ColWidths[static_cast<std::size_t>(c)] <= 0) continue;
      // The first rows tell the width of the texts the column really holds.
      int text = 0;
      // At most 2000 grid rows are measured, so a large table costs a bounded time.
      for (int r = 1; r <= std::min(g.RowCount() - 1, 2000); ++r)
        text = std::max(text, cells.horizontalAdvance(QString::fromStdString(g.Text(r, c + 1))));
      const int needed = text + margins;
      if (h->sectionSize(c) < needed) h->resizeSection(c, needed);
    }
  }
  // The row numbers' column: 30 pixels, wider only when the numbers need it.
  const QFontMetrics fm(grid->verticalHeader()->font());
  // Measures the grid's RowCount, one more than the largest label, so the width is never short of
  // it.
  const int needed = fm.horizontalAdvance(QString::number(g.RowCount())) + 8;
  grid->verticalHeader()->setFixedWidth(std::max(kRowNumberWidth, needed));
}

TMyStringGrid* TfrmTable::CurrentGrid() const {
  // The grid is a child of the page widget, not the page itself, so it is found by type.
  QWidget* page = ui_->DBPageControl->currentWidget();
  return page != nullptr ? page->findChild<TMyStringGrid*>() : nullptr;
}

// Both headers are updated along with the cells, because the row numbers' colours depend on the
// marks.
void TfrmTable::Repaint(TMyStringGrid* grid) {
  if (grid == nullptr) return;
  grid->viewport()->update();
  grid->verticalHeader()->viewport()->update();
  grid->horizontalHeader()->viewport()->update();
}

// Only mode 1 refills; any other mode just repaints.
void TfrmTable::RefreshGrid(int mode) {
  GetCurrentObjects();
  TMyStringGrid* grid = CurrentGrid();
  if (grid == nullptr) return;
  if (mode == 1) FillGrid(grid, CurTable);
  Repaint(grid);
}

// Turns the selected grid rows into table rows through the grid's current order.
std::vector<int> TfrmTable::RangeTableRows(TMyStringGrid* grid) const {
  std::vector<int> rows;
  if (grid == nullptr) return rows;
  // Refreshed first, so a deleted table yields no rows.
  grid->GridModel()->RefreshRecords();
  const TTableGrid& g = grid->GridModel()->Grid();
  for (int r : grid->RangeRows())
    if (r >= 1 && r < g.RowCount()) rows.push_back(g.TableRow(r));
  return rows;
}

void TfrmTable::GridMouseDown(TMyStringGrid* grid, int col, int row, QPoint globalPos) {
  if (grid == nullptr) return;
  // A right click on a row number toggles that row's mark.
  if (col == 0 && row > 0) {
    grid->GridModel()->RefreshRecords();
    TEDataSet* t = grid->GridModel()->LiveTable();
    const TTableGrid& g = grid->GridModel()->Grid();
    // Nothing happens if the table is gone or the row no longer exists.
    if (t == nullptr || row >= g.RowCount()) return;
    ToggleRowMark(*t, g.TableRow(row), CurrentMarkStyle());
    Repaint(grid);
  } else if (col > 0) {
    // A click on a column header or a cell opens the menu. A click outside every cell, with col
    // -1, does nothing.
    popupMenu1_->popup(globalPos);
  }
}

// Passes the new page to the main window's table list and records it as the current script's
// CurrentTable.
void TfrmTable::DBPageControlChange(int index) {
  if (frmMainWnd == nullptr || index < 0) return;
  Ui::frmMainWnd& f = frmMainWnd->Form();
  f.lbTable->setCurrentRow(index);
  frmMainWnd->TDMClick(3, index);
  // The project list's item index is used as the script index, after a bounds check.
  const int s = f.clbProject->ItemIndex();
  if (Project != nullptr && s >= 0 && s < Project->ScriptCount()) {
    TScript& script = *Project->Scripts[static_cast<std::size_t>(s)];
    const int t = f.lbTable->currentRow();
    // Reads the row back from the list and checks it against the script's tables before storing
    // it.
    if (t >= 0 && t < script.TableCount()) script.CurrentTable = t;
  }
}

void TfrmTable::PopupMenu1Popup() {
  GetCurrentObjects();
  const TMyStringGrid* grid = CurrentGrid();
  const bool data = grid != nullptr && grid->GridModel()->PageDataSet() != nullptr;
  // The selection items, their separator and Syncronize are shown only when the page's table
  // belongs to the current data set.
  for (const char* name : {"N1", "N2", "N3", "N7", "N5"})
    if (QAction* a = popupMenu1_->findChild<QAction*>(name)) a->setVisible(data);
}

void TfrmTable::N1Click(QAction* item) {
  GetCurrentObjects();
  TMyStringGrid* grid = CurrentGrid();
  // The item's caption decides: "Select" adds, "Deselect" removes, the
  // other toggles.
  const QString caption = item != nullptr ? item->text().remove('&') : QString();
  // The ampersand is stripped first. For example, "&Deselect" becomes "Deselect" and gives
  // smRemove; any other caption toggles.
  const int mode = caption == "Select" ? smAdd : caption == "Deselect" ? smRemove : smToggle;
  // Only the records of the page's own table are selected.
  if (TData* d = grid != nullptr ? grid->GridModel()->PageDataSet() : nullptr) {
    // A fresh lookup maps table rows to record indexes. Rows that have no record (-1) are left out
    // of the list.
    TRecordLookup records;
    records.Refresh(d);
    TArray1I list;
    for (int row : RangeTableRows(grid))
      if (const int rec = records.RecordOfRow(row); rec >= 0) list.push_back(rec);
    const TPickStyle pick = CurrentPickStyle();
    d->SelectRecords(list, pick.Color, pick.Size, mode);
  }
  // Runs even when nothing was selected; Repaint ignores a null grid.
  Repaint(grid);
}

void TfrmTable::N8Click() {
  GetCurrentObjects();
  TMyStringGrid* grid = CurrentGrid();
  if (grid == nullptr) return;
  const std::vector<int> rows = RangeTableRows(grid);
  if (TEDataSet* t = grid->GridModel()->LiveTable()) {
    const TMarkStyle style = CurrentMarkStyle();
    for (int r : rows)
      if (static_cast<std::size_t>(r) < t->Marks.size()) ApplyMarkStyle(t->Marks[static_cast<std::size_t>(r)], style);
  }
  Repaint(grid);
}

void TfrmTable::N6Click() {
  GetCurrentObjects();
  TMyStringGrid* grid = CurrentGrid();
  if (grid == nullptr) return;
  const std::vector<int> rows = RangeTableRows(grid);
  if (TEDataSet* t = grid->GridModel()->LiveTable())
    for (int r : rows)
      if (static_cast<std::size_t>(r) < t->Marks.size() && !t->Marks[static_cast<std::size_t>(r)].empty())
        t->Marks[static_cast<std::size_t>(r)][TPointMark::Marked] = 0;
  Repaint(grid);
}

void TfrmTable::SortByColumn(int col, bool ascending) {
  TMyStringGrid* grid = CurrentGrid();
  // -1 means there was no selection and no current cell.
  if (grid == nullptr || col < 0) return;
  grid->GridModel()->RefreshRecords();
  if (grid->GridModel()->LiveTable() == nullptr) return;
  const TWaitCursor wait;
  // The current table is passed only while it still exists.
  grid->GridModel()->Grid().SortByColumn(col, ascending, TableAlive(Project, CurTable) ? CurTable : nullptr);
  // Reordering keeps the model's shape, so no reset is needed.
  grid->GridModel()->RowsReordered();
}

void TfrmTable::SortByColor() {
  TMyStringGrid* grid = CurrentGrid();
  if (grid == nullptr) return;
  grid->GridModel()->RefreshRecords();
  if (grid->GridModel()->LiveTable() == nullptr) return;
  const TWaitCursor wait;
  grid->GridModel()->Grid().SortByColor();
  grid->GridModel()->RowsReordered();
}

void TfrmTable::N10Click() {
  if (TMyStringGrid* grid = CurrentGrid()) SortByColumn(grid->RangeLeftColumn(), true);
}

void TfrmTable::N11Click() {
  if (TMyStringGrid* grid = CurrentGrid()) SortByColumn(grid->RangeLeftColumn(), false);
}

void TfrmTable::itSelectedOnTopClick() { SortByColor(); }

void TfrmTable::N5Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr) return;
  // The data set's work is stopped before it is synchronised.
  StopAndWait(CurDataset);
  const TWaitCursor wait;
  const int dropped = SyncDataFromTable(*CurDataset);
  // The current objects are read again before CurMap is used.
  GetCurrentObjects();
  if (CurMap != nullptr && !CurMap->Layers.empty()) {
    CurMap->UpdatePoints();
    // Redrawn only when the map has a VisMap.
    if (CurMap->VisMap) CurMap->VisMap->Render();
  }
  Repaint(CurrentGrid());
  // Reported only when at least one label was dropped.
  if (dropped > 0)
    ReportCommandError(QString("%1 labels of records that are no longer in the data set were removed.").arg(dropped));
}

namespace {

// The dialogs of the window, without filter or default extension; they keep
// the last file between commands.
TFileDialog& OpenDialog1() {
  // Function-local statics are created on first use and keep their file name for the program's
  // lifetime.
  static TFileDialog dialog(TFileDialogKind::Open);
  return dialog;
}
TFileDialog& SaveDialog1() {
  static TFileDialog dialog(TFileDialogKind::Save);
  return dialog;
}

// The kind of a table file by its extension, as the main window loads tables.
int TableKindOf(const QString& fileName) {
  // Case-insensitive match: "Wells.DAT" gives tkDataFile, while any other or missing extension
  // gives tkDatabase.
  const QString ext = QFileInfo(fileName).suffix().toLower();
  if (ext == "dat") return tkDataFile;
  if (ext == "tvt") return tkTableFile;
  return tkDatabase;
}

}  // namespace

void TfrmTable::N14Click() {
  if (!OpenDialog1().Execute(this)) return;
  GetCurrentObjects();
  // Checked after the dialog, so without a current table the chosen file is ignored.
  if (CurScript == nullptr || CurTable == nullptr) return;
  const QString name = OpenDialog1().FileName;
  // Replaces the current table in place, at its own index in the script.
  ChangeTable(*CurScript, CurScript->IndexOfTable(CurTable), name.toStdString(), TableKindOf(name));
  FillGrid(CurrentGrid(), CurTable);
  if (frmMainWnd != nullptr) frmMainWnd->UpdateSB(3);  // the table's fields
}

void TfrmTable::Addcolumns1Click() {
  if (!OpenDialog1().Execute(this)) return;
  TEDataSet columns;
  // Loaded as a table file whatever the extension, before the data set is checked.
  columns.LoadFromFile(OpenDialog1().FileName.toStdString(), tkTableFile);
  GetCurrentObjects();
  // Unlike the other commands, a missing data set is an error here rather than a silent return.
  if (CurDataset == nullptr) throw TessavoError("Add columns: there is no current data set to add them to");
  AddColumnsFromTable(*CurDataset, columns);
  FillGrid(CurrentGrid(), CurTable);
}

void TfrmTable::N13Click() {
  GetCurrentObjects();
  if (CurDataset == nullptr || CurScript == nullptr) return;
  std::unique_ptr<TEDataSet> t = CurDataset->TransposeToTable();
  // Named after the data set's table, in the current directory.
  const std::string name = (CurDataset->Table != nullptr ? CurDataset->Table->Name : std::string()) + "_T.tvt";
  // A file of that name already there is not replaced without a question.
  if (AskToReplace({QFileInfo(QString::fromStdString(name)).absoluteFilePath()}, this) != TAnswer::Yes) return;
  t->SaveToFile(name);
  // The saved file is registered in the script, then the main window is told about the new table.
  CurScript->AddTable(name, tkTableFile);
  if (frmMainWnd != nullptr) {
    frmMainWnd->Add(3);
    frmMainWnd->UpdateSB(2);
  }
}

void TfrmTable::Excel1Click() {
  TMyStringGrid* grid = CurrentGrid();
  if (grid == nullptr) return;
  grid->GridModel()->RefreshRecords();
  const TTableGrid& g = grid->GridModel()->Grid();
  const std::vector<int> cols = grid->ShownColumns();
  const TWaitCursor wait;
  TXLApplication xl;
  // Grid row 0 is the header row and column 0 the row numbers; each goes to the sheet shifted to
  // 1-based cells.
  for (int r = 0; r < g.RowCount(); ++r)
    for (std::size_t k = 0; k < cols.size(); ++k) xl.SetCell(r + 1, static_cast<int>(k) + 1, g.Text(r, cols[k]));
  xl.Show();
}

void TfrmTable::CSV1Click() {
  // The dialog comes first, so cancelling leaves everything alone.
  if (!SaveDialog1().Execute(this)) return;
  TMyStringGrid* grid = CurrentGrid();
  if (grid == nullptr) return;
  grid->GridModel()->RefreshRecords();
  const TWaitCursor wait;
  // The columns follow the order shown, the row numbers first.
  WriteFileAtomic(SaveDialog1().FileName.toStdString(), grid->GridModel()->Grid().CsvText(grid->ShownColumns()));
}

// ---- the main window's side ----

void FreeTableWindow() {
  if (frmTable == nullptr) return;
  QWidget* frame = frmTable->parentWidget();
  // Deleting the frame deletes the window with it, and the window's destructor clears frmTable.
  if (qobject_cast<QMdiSubWindow*>(frame) != nullptr)
    delete frame;  // takes the window with it
  else
    delete frmTable;
}

void RebuildTableWindow() {
  GetCurrentObjects();
  // Without a current script or table there is no window at all.
  if (CurScript == nullptr || CurTable == nullptr) {
    FreeTableWindow();
    return;
  }
  if (frmTable == nullptr) {
    // The constructor sets frmTable, which the lines below rely on.
    auto* window = new TfrmTable();
    if (frmMainWnd != nullptr) {
      QMdiSubWindow* frame = frmMainWnd->mdiArea()->addSubWindow(window);
      // Closing the frame deletes it and the window inside it.
      frame->setAttribute(Qt::WA_DeleteOnClose);
      frame->resize(window->size());
    }
  } else {
    frmTable->ClearPages();
  }
  // Each added page becomes current in turn; the next line then selects the script's own current
  // table.
  for (const auto& t : CurScript->Tables) frmTable->AddTablePage(t.get());
  // Goes through ShowTablePage so that the main window is not told back about the choice.
  ShowTablePage(CurScript->CurrentTable);
  frmTable->show();
  if (QWidget* frame = frmTable->parentWidget()) {
    frame->show();
    KeepInsideArea(qobject_cast<QMdiSubWindow*>(frame));
  }
  if (frmMainWnd != nullptr) frmMainWnd->update();
}

void ShowTablePage(int index) {
  if (frmTable == nullptr) return;
  QTabWidget* pages = frmTable->Form().DBPageControl;
  if (index < 0 || index >= pages->count()) return;
  {
    // Blocking the signal keeps DBPageControlChange from running, and with it the caption update,
    // which is done explicitly below.
    const QSignalBlocker quiet(pages);
    pages->setCurrentIndex(index);
  }
  frmTable->ShowPageCaption();
}

}  // namespace tessavo
