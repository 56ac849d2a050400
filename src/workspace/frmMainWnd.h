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
#include <chrono>
#include <cstdint>
#include <string>
#include <memory>

#include "workspace/filedialogs.h"
#include "core/comtypes.h"

class QAction;
class QSlider;
class QCheckBox;
class QGroupBox;
class QRect;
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

class TMap;
class TProject;
class TFitFeed;
struct TFitPoint;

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
  QMenu* pmField() const { return pmField_; }
  QMenu* popMenuMark() const { return popMenuMark_; }

  // Shows a command's failure in the status bar (the application-wide
  // handler installed at the end of start-up).
  void IgnoreException(const QString& message);
  // The status line shows its whole message as its tooltip and keeps the
  // last messages, oldest first, which its "Messages" button (tbMessages)
  // lists in a popup (StatusMessages) that wraps every line.
  const QStringList& StatusMessages() const { return messages_; }
  void ShowStatusMessages();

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
  // Panels by Tag: 1 scripts, 2 tables, 3 table fields, 4 data sets, 5 maps,
  // 6 the map panel, 7 data points, 8 colouring, 9 selections and objects.
  // Refills and shows the object panel of the Tag.
  void SetObjPanel(int tag);
  // Refills panel Kind (1..9) from the current objects, and the menus. A
  // refill only shows the model: it never writes into it.
  void UpdateSB(int kind);
  void UpdateSBs();
  // Switches the controls of a panel (Kind 1..5) or a drawing element of the
  // current map (0 everything, 6 the net, 8 the colouring, 10..12 the axes,
  // 61 net nodes, 62 net lines, 71 and 72 the data points) on or off.
  void EnableSB(int kind, bool enable);
  // OnClick of every header and drawing check box: EnableSB with its Tag.
  void cbClick(QCheckBox* box);
  // Shows and hides menus, items and tool bars for the objects at hand.
  void UpdateMenus();

  // The field list of the table-fields panel and its popup.
  void clbFieldsClick();
  void clbFieldsClickCheck();
  void miCheckClick();
  void miUnCheckClick();
  void miInvCheckClick();
  void miSelectClick();
  void miUnSelectClick();
  void miInvSelectClick();
  // The normalisation boxes: each writes its state into its flag of every
  // selected field.
  void cbLogNormClick();
  void cbHypTanNormClick();
  void cbUnitIntNormClick();
  void cbSigNormClick();

  // ---- map computation (mapcommands.cpp) ----
  // Initialise the current map from the "Creation" page (its worker, if
  // any, stopped first); start a fit of it on a worker (never a second one
  // for a map being fitted); ask its run to stop after the iteration in
  // progress.
  void sbmInitClick();
  void sbnStartClick();
  void sbnStopClick();
  // A redraw of map's run, handed over by its worker between two passes
  // (the worker waits while the scene is brought up to date, whole or only
  // in what the fit changes; the drawing follows when the main thread gets
  // to it).
  void MapStepProgress(TMap* map, bool whole);
  // The points of the passes that feed has queued, added to map's error
  // curves in order and shown with the label when the map is current.
  void ShowFitPoints(TMap* map, TFitFeed& feed);
  // End of map's run: the points still queued added to the curves, the map
  // drawn as it ended, "Adjust map" enabled again, a failure in the status
  // bar.
  void MapThreadDone(TMap* map, const std::string& failure, TFitFeed& feed);
  // The "  EM" page shows the current map's own error curves and its last
  // approximation error; the page as at start-up for a map never fitted or
  // without a current map.
  void ShowFitCurves();
  void eLambdaChange();
  void eMuChange();
  void sChanged(QSlider* bar);
  void sbSupRigidClick();
  void sbRigidClick();
  void sbElasticClick();
  void sbSupElasticClick();
  // The map as initialised or rebuilt by a command: the main window's hover
  // and selection handlers, a fresh view with the main window's axis colours, its scene, its layer nodes, and the map
  // window showing it.
  void ShowRebuiltMap(TMap& map);

  // ---- resizing, growth, flat tuning, automatic creation (resizecommands.cpp) ----
  // "+" and "--" of the "Interpolation/Extrapolation" page (sender is the
  // button): the current map's grid enlarged or shrunk by the four counts,
  // or a circle map's outer ring added; grids that cannot be resized are
  // refused saying why.
  void sbExtrapOkClick(QObject* sender);
  // "+" of the Adaptation group: one growth step with "Linear fractal growth".
  void SpeedButton7Click();
  void sbFlatTuningClick();
  // "Autosetting" (a new map), "Autosetting..." (the current map reused)
  // and "See It!" (the tool bar's preset started at once) show the
  // automatic map creation window modally.
  void tbbAutoMapClick();
  void sbAutoMapClick();
  void tbbReplace2Click();

  // ---- project and file commands (projectcommands.cpp) ----
  // The shared open and save dialogs: each command sets their filter (and
  // the save dialog's default extension) before running them.
  TFileDialog dlgOpen{TFileDialogKind::Open};
  TFileDialog dlgSave{TFileDialogKind::Save};
  // Runs dlgOpen or dlgSave for Kind (0 project, 1 script, 2 data set, 3
  // table, 4 map; only the low 7 bits count, larger kinds give false without
  // a dialog); true when a file was chosen.
  bool OpenDialog(int kind);
  bool SaveDialog(int kind);
  // New, open and close ask whether to save an open project first; Cancel,
  // or a save that did not happen, ends them with nothing changed.
  void NewProject();
  void OpenProject();
  // Save writes to the project's own file, asking for one only when the
  // project has none yet; both answer whether the project was written.
  bool SaveProject();
  bool SaveProjectAs();
  void CloseProject();
  void sbAddScriptClick();
  void sbDelScriptClick();
  // The load commands add to the current script (a new project and script
  // when there are none); a load that fails takes back all it added.
  void sbAddTableClick();
  void sbDelTableClick();
  void tbbOpenDataClick();
  void tbbOpenMapClick();
  void sbAcceptDataClick();
  void sbmDelDataClick();
  void sbmAddMapClick();
  void sbmDelMapClick();
  // Save data set and save map, each with the data set's own table.
  void N46Click();
  void N50Click();
  // Additional objects and colour-and-size sets of the current data set.
  void sbsAddClick();
  void Loadobjects1Click();
  void sbsDeleteClick();
  void SpeedButton1Click();
  void cbAdditionalObjectsClickCheck();
  void RememberColorandSizes1Click();
  void cbSelectionsClick();
  void sbSaveSelClick();
  void sbLoadSelFromFileClick();

  // ---- tool windows, tool bars and child windows (toolcommands.cpp) ----
  // Keep the map window in step with the current objects.
  void ShowMapWindow();
  void RefreshMapWindow();
  // Shows the help window modally.
  void tbbHelpClick();

  // Toggle buttons of "Work with table" (GetCurrentObjects first): with the
  // objects the window needs, the window is shown while the button is down
  // and closed when it is up; without them the button springs back up and
  // nothing is shown. A window that closes raises its button.
  void tbbTableSelectClick();  // selection window: a current table
  void tbbWeightsClick();      // weights: a current table and data set
  void TableAnalizeClick();    // object analysis: a current data set
  void TableStatisticClick();  // statistics: a current data set
  void tbbPushPinClick();      // annotation: a current map
  void tbbMapAnalyzeClick();   // map analysis: a current map with a grid
  // Menu items: show the window (button pressed with it) whatever the state
  // of its button, when the objects it needs exist.
  void miSelectingObjectsClick();
  void miAnalysisOfObjectsClick();
  void miStatisticsClick();
  void tbbAnnotateClick();
  void miMapAnalysisClick();
  // Windows opened without a toggle.
  void tbbProjPursuitClick();  // shown, with a current data set
  void N28Click();             // linear machine, modal, with a current data set
  void N79Click();             // experiments, modal, with a current map with a grid
  void Button1Click();         // selection properties, modal
  void N70Click();             // About box, modal
  void tbbWizardClick();       // project wizard, shown
  // "Dataset properties" on the data-sets panel: the current table's node
  // and its fields panel.
  void sbmPropDataClick();

  // One routine per tool window shows it; a window with code of its own
  // refreshes itself from the current objects when it is shown.
  void ShowSelectData();
  void ShowWeights();
  void ShowColorPoints();
  void ShowDataStat();
  void ShowAnnot();
  void ShowMapAnalyze();
  void ShowProjectionPursuit();
  // The time-series window, modally (the statistics window's "TS analysis").
  void ShowTimeSerAnalysis();

  // Enables the tool-window buttons and items whose windows' objects exist
  // (run by UpdateMenus).
  void UpdateToolButtons();

  // Repaints the table window's active grid when the window exists, and
  // with Mode 1 refills it from the current table first (tool windows call
  // it with 1 after changing table columns, with another value after
  // changing marks).
  void RefreshTableWindow(int mode);

  // Child windows (the map and the table window): cascade; tile one above
  // the other (horizontal) or side by side (vertical); minimise or close
  // every one, last first; activate the next one ("Table/Map").
  void tbbCascadeClick();
  void tbbTileHorClick();
  void tbbTileVertClick();
  void NMinAllClick();
  void NCloseClick();
  void tbbChangeClick();

  // ---- map view commands (viewcommands.cpp) ----
  // The current view's mouse tool := Tool (0..3), shown by the map window
  // and the tool buttons; other values do nothing.
  void SetMapTool(int tool);
  // Gives the map the window's hover (MapPointsHint) and selection
  // (MapSelectPoints) handlers; its view takes them when it is re-created.
  void AttachMapHandlers(TMap& map);
  // Hover event of every map's view: a hint with the label fields of the
  // records Indices at the mouse, or none (and the annotation labels drawn
  // again) when Indices is empty.
  void MapPointsHint(const TArray1I& indices);
  // Select event of every map's view: toggles the records in the current
  // data set's selection with the colour and size of "Selection properties".
  void MapSelectPoints(const TArray1I& indices);
  // The text of the hint shown last (lines ended by "\r"), empty while none.
  const QString& HintText() const { return hintText_; }
  // 1 while no hint is shown and the labels have been drawn since the last.
  int HintCleared = 0;
  // Data-points panel: view list, axis boxes, projector, camera, time
  // series and node sizes, axis colours and smooth net lines.
  void lbViewTypeClick();
  void cbpAxis1Change();
  void cbProjectorTypeChange();
  void cbViewChange();
  void cbTimeSerClick();
  void cbTaxonSizeClick();
  void cbAxisMouseDown(QCheckBox* box);
  void cbpGridMouseDown();
  // Colouring panel.
  void tvLayersChange(QTreeWidgetItem* node);
  void seSmoothChange();
  void seRadCorChange();
  void rbContinuousClick();
  void seTintNumberChange();
  void tbReliefChange();
  void seReliefChange();
  void sbcOkClick();
  // Selections panel: the label fields of the current map, and the label
  // cells of its selected records written to a file chosen in the save
  // dialog (as the last command left it).
  void cbFieldLabelClickCheck();
  void Writeselectedtofile1Click();
  // Zoom box (on entering it and on Enter), zoom menu item of Position,
  // "Syncronize".
  void eZoomChange();
  void NZoomClick(int position);
  void tbbBlankClick();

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
  // Tells the tool windows that the current objects moved, so that none
  // keeps showing what belongs to a data set or table no longer current.
  void ToolWindowsFollow();
  // A dock window dropped in the other's place (or stacked, or tabbed with
  // it) goes back home: the dispatcher on the left, the manipulations
  // window on the right edge.
  void twObjDispDockChanged();
  void twObjMethDockChanged();

protected:
  QMenu* createPopupMenu() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Exit and the close box ask to save an open project as Close does;
  // Cancel keeps the program running. Otherwise every fit and worker stops
  // (StopAndWait) and every other window closes, so the program ends.
  void closeEvent(QCloseEvent* event) override;
  // Brought back from minimised: everything is drawn anew.
  void changeEvent(QEvent* event) override;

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
  void SetupStatusLine();
  void ConnectCommands();
  void SetupPanels();
  void ConnectPanels();
  void RefillFields();
  void RefillMapPanel();
  void RefillDataPoints();
  void RefillColoring();
  void RefillSelections();
  void ShowFieldFlags(int field);
  void SetFieldFlag(QCheckBox* box);
  void ListDoubleClick(int panel);
  void ConnectMapCommands();
  void ConnectResizeCommands();
  void AfterAutoMap();
  void ConnectProjectCommands();
  // Makes p the open project (the old one freed), shows the scripts panel
  // and docks the tool windows.
  void AdoptProject(std::unique_ptr<TProject> p);
  // Shows what a load command added: the project it made, if any, its new
  // script and table, and the data set with the map it made, if any.
  void ShowLoaded(std::unique_ptr<TProject> fresh, bool newScript, bool tableAdded, TMap* map);
  // OpenDialog; when no file was chosen the menus are refreshed.
  bool OpenDialogOrRefreshMenus(int kind);
  // Loads the map file File with a data set of its own (Load map).
  void OpenMapFile(const QString& file);
  // Asks whether to save the open project with Question; false when the
  // command must end (Cancel, or Yes and the save did not happen).
  bool SaveChangesFirst(const QString& question);
  // Shows a map just added to the current data set: handlers, view, maps
  // panel and map window, drawing boxes, scene.
  void ShowAddedMap(TMap& map);
  void ConnectViewCommands();
  void ViewTypeFromList();
  void ApplyZoom(int position);
  void SetElasticities(double value, int position);
  void ConnectToolCommands();
  void KeepDocksAtHome();
  void SizeDocks(bool always);
  void Bind(QAction* action, void (TfrmMainWnd::*handler)());
  void BindSwitch(QAction* action, void (TfrmMainWnd::*handler)());

  std::unique_ptr<Ui::frmMainWnd> ui_;
  // Adds points to the map's error curves (and to the page's when it is current).
  void AddFitPoints(TMap& map, const std::vector<TFitPoint>& points);
  QString approxAtStart_;  // the approximation label as the form has it
  QComboBox* cbAlgType_ = nullptr;
  QLineEdit* eZoom_ = nullptr;
  QToolButton* tbbZoom_ = nullptr;
  QMenu* pmZoom_ = nullptr;
  QMenu* pmField_ = nullptr;
  QMenu* popMenuMark_ = nullptr;
  QString hintText_;
  QStringList messages_;  // the status line's last messages, oldest first
  QToolButton* tbMessages_ = nullptr;
  QWidget* messageList_ = nullptr;
};

// Throws TessavoError, saying so, for a map that has not been initialised.
void RequireGrid(const TMap& map);

// The main window (form object of the first window created at start-up).
extern TfrmMainWnd* frmMainWnd;

// Sets the OpenGL surface format the views need; call before QApplication.
void SetDefaultGLFormat();

// Where the words of a panel group's caption are drawn: its label after the
// caption's leading blanks (a header check box sits in front of them).
QRect HeaderCaptionRect(const QGroupBox& group);

// Makes "." the decimal separator of every number the program formats or
// parses, whatever the user's locale (C library and Qt).
void UseDotDecimalSeparator();

}  // namespace tessavo
