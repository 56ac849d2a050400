// The map window: a multiple-document child window that shows the maps of
// the current data set, one tab per map, with the current map's view filling
// it, two rotation track bars (top and left), a zoom track bar, the picture
// of the current mouse tool and a pop-up menu (background colour, exports).
//
// It exists at most once (form object frmMap, nullptr while it does not
// exist). The main window creates it and frees it (ShowMapWindow,
// RefreshMapWindow); closing it frees it as well. It holds no data: the maps
// and their views (with their cameras) live on after it is gone. One GL
// widget shows whichever view is current; switching maps only re-attaches.
// Main thread only.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <vector>

#include "workspace/filedialogs.h"

class QAction;
class QActionGroup;
class QMenu;
class QSlider;

namespace Ui {
class frmMap;
}

namespace tessavo {

class TData;
class TMapView;
class TVisMap;

class TfrmMap : public QWidget {
  Q_OBJECT
public:
  explicit TfrmMap(QWidget* parent = nullptr);  // FormCreate
  ~TfrmMap() override;                          // FormDestroy

  Ui::frmMap& Form() { return *ui_; }
  TMapView* View() const { return mapView_; }
  QMenu* PopupMenu1() const { return popupMenu1_; }
  QMenu* pmTools() const { return pmTools_; }

  // Removes all tabs and detaches the view shown.
  void ReleaseViews();
  // One tab per map of the data set; the current map's view attached and the
  // data set's current map's tab selected.
  void ShowMaps(TData* dataSet);
  // Shows the view of the current map (the caller has moved it) and selects
  // its tab.
  void AttachView();
  // Removes tab Index (of a deleted map) and shows the current map's view.
  void DeleteMapTab(int index);
  // Brings the tabs in line with the maps of the current data set (names,
  // count) and shows the current map's view; for maps added or renamed
  // outside the window's own commands.
  void SyncTabs();
  // Shows picture Tool and checks tool item Tool; other values do nothing.
  void SetToolIcon(int tool);
  // The zoom track bar's position.
  void SetZoomPosition(int position);
  // The main window's zoom box := the track bar's position.
  void ShowZoomInBox();

  // Handlers.
  void TabSetChange(int index);
  void tbChange(QSlider* sender);
  void tbZoomChange();
  void InitClick();
  void N1Click();
  void ToolClick(int tag);
  // The options dialog, then the file: the current map's data points as a
  // one-page PostScript plot.
  void MakePSPlot1Click();
  // The dialog that writes the current map's view as a web page.
  void MakeHTMLView1Click();
  // "Save as BMP ...": the frame the view shows, as a 24-bit BMP picture.
  void N2Click();
  // "Make rotation frames...": 21 pictures of the view turned about the X
  // axis from -180 to 180 degrees (base00.bmp .. base20.bmp); the view keeps
  // the last angle.
  void itDemoClick();
  // "Save as VRML...": the scene as a VRML 2.0 file and its gzip stream
  // beside it (name + ".wrz"), written on a worker after the scene is read.
  void SaveasVRML1Click();

  // The save dialogs of the pictures (default extension "BMP"), of the
  // VRML file ("WRL") and of the PostScript plot ("ps"); they keep their
  // settings while the window lives.
  TFileDialog SaveDialog1{TFileDialogKind::Save};
  TFileDialog SaveDialog2{TFileDialogKind::Save};
  TFileDialog SaveDialog3{TFileDialogKind::Save};

protected:
  void closeEvent(QCloseEvent* event) override;  // FormClose

private:
  void Show(TVisMap* view);
  void SelectTab(int index);
  void ShowSize();
  // The view shown; throws TessavoError when none is.
  TVisMap& ShownView() const;
  static std::vector<QPixmap> ToolPictures();

  std::unique_ptr<Ui::frmMap> ui_;
  TMapView* mapView_ = nullptr;
  QMenu* popupMenu1_ = nullptr;
  QMenu* pmTools_ = nullptr;
  QActionGroup* toolGroup_ = nullptr;
  std::vector<QAction*> toolItems_;
  std::vector<QPixmap> ilMode_;
};

// The map window, or nullptr.
extern TfrmMap* frmMap;

// Frees the map window (with its MDI frame) when it exists.
void FreeMapWindow();

}  // namespace tessavo
