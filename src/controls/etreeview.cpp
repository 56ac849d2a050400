/*
 * Implements the tree view on QTreeWidget. The two integer tags are stored as item data in column
 * 0 under two user roles, so they stay with the node. In-place caption edits pass through
 * TreeEditDelegate, which lets edited handlers rewrite the text before it is stored. The clearing_
 * flag hides the currentItemChanged that Qt raises while nodes are deleted or cleared, and
 * DeleteNode reports the settled selection afterwards. Lookups by position or kind walk all nodes
 * in depth-first order.
 */
#include "controls/etreeview.h"

#include <QLineEdit>
#include <QStyledItemDelegate>

namespace tessavo {

namespace {
// Roles from Qt::UserRole up are free for program data. The two roles differ, so one tag never
// overwrites the other.
constexpr int kSelectedIndexRole = Qt::UserRole + 1;
constexpr int kStateIndexRole = Qt::UserRole + 2;
}  // namespace

// Hands the typed caption to the tree's edit handlers before it is stored.
class TreeEditDelegate : public QStyledItemDelegate {
public:
  explicit TreeEditDelegate(TETreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    // Only a line-edit editor gets the edited hook. Any other editor is stored the standard way.
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
      QStyledItemDelegate::setModelData(editor, model, index);
      return;
    }
    // Handlers run during the emit and may change this copy. The text stored afterwards is
    // whatever they left.
    QString text = line->text();
    if (QTreeWidgetItem* node = tree_->itemFromIndex(index)) tree_->EmitEdited(node, text);
    model->setData(index, text, Qt::EditRole);
  }

private:
  TETreeView* tree_;
};

TETreeView::TETreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIndentation(19);
  setMouseTracking(true);  // hot tracking of the node under the mouse
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Editing starts with a click on the node that is already selected, or with the edit key, not
  // with a double click.
  setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  setItemDelegate(new TreeEditDelegate(this));
  // When the tree empties, the current item becomes null, and that is not forwarded.
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
            if (current != nullptr && !clearing_) emit changed(current);
          });
}

int TETreeView::SelectedIndex(const QTreeWidgetItem* node) {
  // Data that was never set converts to 0, which is why an untagged node reads 0.
  return node->data(0, kSelectedIndexRole).toInt();
}
void TETreeView::SetSelectedIndex(QTreeWidgetItem* node, int value) {
  node->setData(0, kSelectedIndexRole, value);
}
int TETreeView::StateIndex(const QTreeWidgetItem* node) {
  return node->data(0, kStateIndexRole).toInt();
}
void TETreeView::SetStateIndex(QTreeWidgetItem* node, int value) {
  node->setData(0, kStateIndexRole, value);
}

QTreeWidgetItem* TETreeView::AddChild(QTreeWidgetItem* parent, const QString& text) {
  auto* node = new QTreeWidgetItem(QStringList{text});
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  if (parent != nullptr)
    parent->addChild(node);
  else
    addTopLevelItem(node);
  return node;
}

QTreeWidgetItem* TETreeView::AddSibling(QTreeWidgetItem* node, const QString& text) {
  return AddChild(node != nullptr ? node->parent() : nullptr, text);
}

void TETreeView::DeleteNode(QTreeWidgetItem* node) {
  if (node == nullptr) return;
  // The selection moves while the node is being taken out of the model;
  // the change is reported once the tree is whole again.
  QTreeWidgetItem* before = currentItem();
  // Deleting an item makes Qt move the current item and report it while the item is still being
  // removed. clearing_ hides that report.
  clearing_ = true;
  delete node;
  clearing_ = false;
  QTreeWidgetItem* after = currentItem();
  // changed is emitted only when the current node differs from before. Deleting a node that is not
  // current emits nothing.
  if (after != nullptr && after != before) emit changed(after);
}

void TETreeView::ClearNodes() {
  clearing_ = true;
  clear();
  clearing_ = false;
}

int TETreeView::NodeCount() const {
  int n = 0;
  for (QTreeWidgetItemIterator it(const_cast<TETreeView*>(this)); *it; ++it) ++n;
  return n;
}

QTreeWidgetItem* TETreeView::NodeAt(int absoluteIndex) const {
  // A negative index, and one past the end, reach the throw. With three nodes, NodeAt(3) raises
  // ETreeViewError.
  if (absoluteIndex >= 0) {
    int n = 0;
    for (QTreeWidgetItemIterator it(const_cast<TETreeView*>(this)); *it; ++it, ++n)
      if (n == absoluteIndex) return *it;
  }
  throw ETreeViewError("Invalid index");
}

QTreeWidgetItem* TETreeView::FindByKind(int kind) const {
  for (QTreeWidgetItemIterator it(const_cast<TETreeView*>(this)); *it; ++it)
    if (SelectedIndex(*it) == kind) return *it;
  return nullptr;
}

QTreeWidgetItem* TETreeView::ChildByKind(const QTreeWidgetItem* parent, int kind) {
  if (parent == nullptr) return nullptr;
  for (int i = 0; i < parent->childCount(); ++i)
    if (SelectedIndex(parent->child(i)) == kind) return parent->child(i);
  return nullptr;
}

QTreeWidgetItem* TETreeView::Selected() const { return currentItem(); }

void TETreeView::SelectNode(QTreeWidgetItem* node) {
  setCurrentItem(node);
  if (node != nullptr) scrollToItem(node);
}

void TETreeView::ExpandNode(QTreeWidgetItem* node, bool all) {
  if (node == nullptr) return;
  node->setExpanded(true);
  if (all)
    for (int i = 0; i < node->childCount(); ++i) ExpandNode(node->child(i), true);
}

}  // namespace tessavo
