/*
 * Builds the check list box on QListWidget. Qt's itemChanged becomes clickCheck with the item's
 * row, and itemClicked becomes itemClick, unless quiet_ is set. Each function that adds, removes
 * or clears items, or sets check marks, enabled state or selection, holds a Quiet guard, so
 * changes made in code reach no handler. Items are looked up through item(), which gives null
 * outside the list; readers then return an empty text or false, and setters do nothing.
 */
#include "controls/echecklistbox.h"

namespace tessavo {

namespace {
// Sets quiet for the lifetime of the guard.
class Quiet {
public:
  // Keeps the old value so the destructor restores it instead of clearing it. A guarded call made
  // inside another one leaves the flag set until the outer call ends.
  explicit Quiet(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~Quiet() { flag_ = old_; }

private:
  bool& flag_;
  bool old_;
};
}  // namespace

TECheckListBox::TECheckListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // itemChanged is raised for any change of an item's data. The guard stops changes made in code
  // from looking like the user's.
  connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (!quiet_) emit clickCheck(row(item));
  });
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    if (!quiet_) emit itemClick();
  });
}

bool TECheckListBox::MultiSelect() const {
  return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void TECheckListBox::setMultiSelect(bool on) {
  setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                      : QAbstractItemView::SingleSelection);
}

int TECheckListBox::AddItem(const QString& text) {
  Quiet q(quiet_);
  auto* item = new QListWidgetItem(text, this);
  item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  // Qt draws a check box only on an item that has a check state.
  item->setCheckState(Qt::Unchecked);
  return count() - 1;
}

void TECheckListBox::DeleteItem(int index) {
  Quiet q(quiet_);
  if (index >= 0 && index < count()) delete takeItem(index);
}

void TECheckListBox::Clear() {
  Quiet q(quiet_);
  clear();
}

QString TECheckListBox::ItemText(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr ? it->text() : QString();
}

bool TECheckListBox::Checked(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr && it->checkState() == Qt::Checked;
}

void TECheckListBox::SetChecked(int index, bool on) {
  Quiet q(quiet_);
  if (QListWidgetItem* it = item(index)) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool TECheckListBox::ItemEnabled(int index) const {
  const QListWidgetItem* it = item(index);
  // Enabled here means user-checkable, not ItemIsEnabled, so a disabled item still takes focus and
  // selection.
  return it != nullptr && (it->flags() & Qt::ItemIsUserCheckable);
}

void TECheckListBox::SetItemEnabled(int index, bool on) {
  Quiet q(quiet_);
  QListWidgetItem* it = item(index);
  if (it == nullptr) return;
  // A disabled item is greyed and keeps its check mark, but it can still be
  // picked and selected.
  it->setFlags(on ? (it->flags() | Qt::ItemIsUserCheckable) : (it->flags() & ~Qt::ItemIsUserCheckable));
  if (on)
    it->setData(Qt::ForegroundRole, QVariant());
  else
    it->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
}

int TECheckListBox::ItemIndex() const { return currentRow(); }

void TECheckListBox::SetItemIndex(int index) {
  Quiet q(quiet_);
  if (index < 0 || index >= count()) {
    setCurrentRow(-1);
    clearSelection();
    return;
  }
  // ClearAndSelect drops every other selected item, in multi-select mode too.
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

bool TECheckListBox::Selected(int index) const {
  const QListWidgetItem* it = item(index);
  return it != nullptr && it->isSelected();
}

void TECheckListBox::SetSelected(int index, bool on) {
  Quiet q(quiet_);
  if (QListWidgetItem* it = item(index)) it->setSelected(on);
}

int TECheckListBox::SelCount() const { return static_cast<int>(selectedItems().size()); }

}  // namespace tessavo
