// The program's tree view: a QTreeWidget whose nodes carry two integer tags
// (the selected-image index and the state index) that the main window uses to
// say what a node stands for, with the node operations the windows need, a
// change signal for the selected node and an edit signal that lets the
// handler replace the caption the user typed.
#pragma once

#include <QTreeWidget>

#include "core/comtypes.h"

class QStyledItemDelegate;

namespace tessavo {

// Raised when a node is looked up by an index that does not exist.
class ETreeViewError : public TessavoError {
public:
  using TessavoError::TessavoError;
};

class TETreeView : public QTreeWidget {
  Q_OBJECT
public:
  explicit TETreeView(QWidget* parent = nullptr);

  // Integer tags of a node (any 32-bit value; 0 on a node never tagged).
  static int SelectedIndex(const QTreeWidgetItem* node);
  static void SetSelectedIndex(QTreeWidgetItem* node, int value);
  static int StateIndex(const QTreeWidgetItem* node);
  static void SetStateIndex(QTreeWidgetItem* node, int value);

  // Adds a node with the text as the last child of parent, or as the last
  // root node when parent is null. The node's caption can be edited in place.
  QTreeWidgetItem* AddChild(QTreeWidgetItem* parent, const QString& text);
  // Adds a node after the last sibling of node (a root node when node is null).
  QTreeWidgetItem* AddSibling(QTreeWidgetItem* node, const QString& text);
  // Deletes the node with all its descendants; when that moves the
  // selection, changed is emitted after the node is gone.
  void DeleteNode(QTreeWidgetItem* node);
  // Removes every node; emits no change signal.
  void ClearNodes();

  // Number of all nodes, and a node by its position in depth-first order
  // from the first root node; an index out of range raises ETreeViewError.
  int NodeCount() const;
  QTreeWidgetItem* NodeAt(int absoluteIndex) const;
  // The first node in depth-first order whose selected-image index is kind.
  QTreeWidgetItem* FindByKind(int kind) const;
  // The child of parent whose selected-image index is kind.
  static QTreeWidgetItem* ChildByKind(const QTreeWidgetItem* parent, int kind);

  // The selected node, or null.
  QTreeWidgetItem* Selected() const;
  // Makes the node selected and focused; emits changed when it moves.
  void SelectNode(QTreeWidgetItem* node);
  // Expands the node, and with all set its descendants too.
  static void ExpandNode(QTreeWidgetItem* node, bool all);

signals:
  // The selection moved to another node.
  void changed(QTreeWidgetItem* node);
  // The user confirmed a new caption; a handler may replace text, which then
  // becomes the node's caption.
  void edited(QTreeWidgetItem* node, QString& text);

private:
  friend class TreeEditDelegate;
  void EmitEdited(QTreeWidgetItem* node, QString& text) { emit edited(node, text); }
  bool clearing_ = false;
};

}  // namespace tessavo
