// The program's main window: a multiple-document frame for the map and table
// windows, with its menus, tool bars, the "Object dispatcher" (object tree)
// and "Object manipulations" (object panels) tool windows, and the status
// bar in which failed commands report their message.
//
// Every command runs through RunCommand (workspace/command.h), so an
// exception ends that command only.
//
// The window is one class whose commands live in one file per family:
// frmMainWnd.cpp (creating and closing the window), objecttree.cpp (the
// object tree), panels.cpp (object panels and menus), toolcommands.cpp
// (tool windows, tool bars and child windows); docs/ARCHITECTURE.md names
// the files of the families still to come.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QMdiArea;
class QMenu;
class QToolButton;
class QTreeWidgetItem;

namespace Ui {
class frmMainWnd;
}

namespace tessavo {

class TfrmMainWnd : public QMainWindow {
  Q_OBJECT
public:
  explicit TfrmMainWnd(QWidget* parent = nullptr);
  ~TfrmMainWnd() override;  // FormDestroy

  Ui::frmMainWnd& Form() { return *ui_; }
  QMdiArea* mdiArea() const;
  QComboBox* cbAlgType() const { return cbAlgType_; }
  QLineEdit* eZoom() const { return eZoom_; }
  QMenu* pmZoom() const { return pmZoom_; }

  // Shows a command's failure in the status bar (the application-wide
  // handler installed at the end of start-up).
  void IgnoreException(const QString& message);

  // ---- object tree (objecttree.cpp) ----
  // Node kinds: 10000 + i script i, 1 tables folder, 2 data-sets folder,
  // 20000 + j table j, 30000 + j data set j, 40000 + k map k, 50000 and
  // 50002 layers 0 and 2, 60000 + n the objects layers (layer 3 + n).
  static int Kind(const QTreeWidgetItem* node);

  // Rebuilds the tree from Project.
  void BuildObjectTree();
  // Kind 0 creates the project; 1 to 5 add the nodes and list entries of
  // the script, data set, table, map or map layers just added to the model.
  void Add(std::uint8_t kind);
  // Kind 0 frees the project; 1 to 4 delete script Index or the current
  // data set, table or map from the model, the tree and the lists; 5
  // removes the layer nodes of the current map.
  void Del(std::uint8_t kind, int index);
  void tvObjectsChange(QTreeWidgetItem* node);
  void tvObjectsEdited(QTreeWidgetItem* node, QString& text);
  // Selects the node of script (1), data set (2), table (3) or map (4) Index.
  void TDMClick(std::uint8_t kind, int index);

  // ---- object panels and menus (panels.cpp) ----
  // Refills and shows the object panel of the Tag.
  void SetObjPanel(int tag);
  // Refills panel Kind (1..9) and the menus.
  void UpdateSB(int kind);
  void UpdateSBs();
  // Shows and hides menus, items and tool bars for the objects at hand.
  void UpdateMenus();

  // ---- tool windows, tool bars and child windows (toolcommands.cpp) ----
  // Keep the map window in step with the current objects.
  void ShowMapWindow();
  void RefreshMapWindow();

  // Tool windows and tool bars of the View menu.
  void mObjDispClick();
  void mObjMethClick();
  void NMainPanelClick();
  void NOpenFilesClick();
  void NTableClick();
  void NMapClick();
  void NAutoMapClick();
  // Docks both tool windows at home and shows them.
  void ResetToolWindows();

protected:
  QMenu* createPopupMenu() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void ConnectObjectTree();
  QTreeWidgetItem* ScriptNode() const;
  QTreeWidgetItem* FolderNode(int folderKind) const;
  QTreeWidgetItem* DatasetNode() const;
  QTreeWidgetItem* MapNode() const;
  void FormCreate();
  void FormCreateSteps();
  void FillColoringTree();
  void SetupToolBarWidgets();
  void SetupFixedVisibility();
  void ConnectCommands();
  void Bind(QAction* action, void (TfrmMainWnd::*handler)());
  void BindSwitch(QAction* action, void (TfrmMainWnd::*handler)());

  std::unique_ptr<Ui::frmMainWnd> ui_;
  QComboBox* cbAlgType_ = nullptr;
  QLineEdit* eZoom_ = nullptr;
  QToolButton* tbbZoom_ = nullptr;
  QMenu* pmZoom_ = nullptr;
};

// The main window (form object of the first window created at start-up).
extern TfrmMainWnd* frmMainWnd;

// Sets the OpenGL surface format the views need; call before QApplication.
void SetDefaultGLFormat();

// Makes "." the decimal separator of every number the program formats or
// parses, whatever the user's locale (C library and Qt).
void UseDotDecimalSeparator();

}  // namespace tessavo
