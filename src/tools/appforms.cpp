/*
 * Creates the program's windows as children of the main window and keeps one global pointer per
 * window. Register clears that pointer again when its window is destroyed. Windows without a class
 * of their own are built by Shell as plain dialogs with a caption, a line of text and a Close
 * button. A small set of tool windows gets an event filter that cuts their transient link, so each
 * one minimises on its own. CreateAppForms also installs a TToolWindows implementation that reads
 * the pointers on every call, so a destroyed window is reported as null rather than left dangling.
 * AppForms lists the pointers in creation order, with the main window first.
 */
#include "tools/appforms.h"
#include "workspace/placement.h"

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QWindow>
#include <initializer_list>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

#include "tools/fmAnnot.h"
#include "tools/fmAutoMap.h"
#include "tools/fmColorPoints.h"
#include "tools/fmDataStat.h"
#include "tools/fmExperiment.h"
#include "tools/fmHTMLView.h"
#include "tools/fmLinearMachine.h"
#include "tools/fmMapAnalyze.h"
#include "tools/fmPSproperties.h"
#include "tools/fmProjectionPursuit.h"
#include "tools/fmSelectData.h"
#include "tools/fmSelectionNotification.h"
#include "tools/fmSelectionProperties.h"
#include "tools/fmTimeSerAnalysis.h"
#include "tools/fmWeights.h"
#include "workspace/fmHelp.h"
#include "workspace/fmMainCompCalc.h"
#include "workspace/frmMainWnd.h"
#include "workspace/toolwindows.h"

namespace tessavo {

QWidget* frmAbout = nullptr;
TfmSelectData* fmSelectData = nullptr;
TfmDataStat* fmDataStat = nullptr;
TfmSelectionProperties* fmSelectionProperties = nullptr;
TfmColorPoints* fmColorPoints = nullptr;
TfmMainCompCalc* fmMainCompCalc = nullptr;
QWidget* fmProgressForm = nullptr;
TfmAutoMap* fmAutoMap = nullptr;
TfmAnnot* fmAnnot = nullptr;
TfmExperiment* fmExperiment = nullptr;
TfmTimeSerAnalysis* fmTimeSerAnalysis = nullptr;
TfmLinearMachine* fmLinearMachine = nullptr;
TfmMapAnalyze* fmMapAnalyze = nullptr;
QWidget* frmWizard = nullptr;
TfmHelpLink* fmHelpLink = nullptr;
TfmWeights* fmWeights = nullptr;
TfmProjectionPursuit* fmProjectionPursuit = nullptr;
TfmSelectionNotification* fmSelectionNotification = nullptr;
TfmHTMLViewer* fmHTMLViewer = nullptr;
TfmPSproperties* fmPSproperties = nullptr;

namespace {

// A tool window that is no transient of the main window: a window manager
// minimises it on its own, not with the whole application (openbox
// minimises a window together with the windows it is a transient of). It
// stays on top by its own flag. The transient link Qt makes from the
// parent is cut before each showing maps the window.
class TOwnMinimising : public QObject {
public:
  // The filter is a child of the window, so it is deleted together with the window.
  explicit TOwnMinimising(QWidget* window) : QObject(window) { window->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt may set the transient parent again whenever a native window is made, so it is cut on
    // every Show and on every native handle change, not just once.
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
      if (auto* w = qobject_cast<QWidget*>(watched); w != nullptr && w->windowHandle() != nullptr)
        w->windowHandle()->setTransientParent(nullptr);
    // Returning false lets the event go on to the window as usual.
    return false;
  }
};

// Keeps the form object in step with the window's lifetime.
template <class T>
T* Register(T*& formObject, T* window) {
  formObject = window;
  // The lambda holds a reference to a namespace-scope pointer, which outlives the window, so
  // clearing it on destroyed is sound.
  QObject::connect(window, &QObject::destroyed, [&formObject] { formObject = nullptr; });
  return window;
}

// What each window whose own code comes later will hold, shown inside it.
const char* WhatItWillHold(const QString& name) {
  // Looked up by object name; any name not in the table gets an empty text.
  static const std::pair<const char*, const char*> texts[] = {
      {"frmAbout", "Tessavo: visual analysis of multidimensional data with elastic maps."},
      {"fmProgressForm", "Progress of a long computation."},
      {"frmWizard", "Step-by-step creation of a project."},
  };
  for (const auto& [window, text] : texts)
    if (name == QLatin1String(window)) return text;
  return "";
}

// A window whose own code comes later: its name, its caption and a line on
// what it will hold.
QWidget* Shell(QWidget*& formObject, TfrmMainWnd* mainWindow, const char* name, const char* caption) {
  // Parented to the main window, so Qt deletes the shell together with it.
  auto* w = new QDialog(mainWindow);
  w->setObjectName(QString::fromLatin1(name));
  w->setWindowTitle(QString::fromUtf8(caption));
  auto* layout = new QVBoxLayout(w);
  auto* text = new QLabel(QString::fromUtf8(WhatItWillHold(w->objectName())), w);
  text->setObjectName("lShellText");
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, w);
  // Close calls reject, which only hides the dialog; the window stays alive and registered.
  QObject::connect(buttons, &QDialogButtonBox::rejected, w, &QDialog::reject);
  layout->addWidget(buttons);
  w->resize(360, 140);
  // The cast makes T deduce as QWidget, matching the type of formObject.
  return Register(formObject, static_cast<QWidget*>(w));
}

// The workspace's way to the windows made here: it reads the form objects
// as they are now, so a window destroyed meanwhile is simply missing.
class TAppToolWindows final : public TToolWindows {
public:
  // fmMainCompCalc, fmProgressForm and fmSelectionNotification have no case here, so they cannot
  // be reached through this switch.
  QWidget* Window(TToolWindow which) const override {
    switch (which) {
      case TToolWindow::About: return frmAbout;
      case TToolWindow::SelectData: return fmSelectData;
      case TToolWindow::Weights: return fmWeights;
      case TToolWindow::ColorPoints: return fmColorPoints;
      case TToolWindow::DataStat: return fmDataStat;
      case TToolWindow::Annot: return fmAnnot;
      case TToolWindow::MapAnalyze: return fmMapAnalyze;
      case TToolWindow::ProjectionPursuit: return fmProjectionPursuit;
      case TToolWindow::TimeSerAnalysis: return fmTimeSerAnalysis;
      case TToolWindow::LinearMachine: return fmLinearMachine;
      case TToolWindow::Experiment: return fmExperiment;
      case TToolWindow::SelectionProperties: return fmSelectionProperties;
      case TToolWindow::Wizard: return frmWizard;
      case TToolWindow::HelpLink: return fmHelpLink;
      case TToolWindow::AutoMap: return fmAutoMap;
      case TToolWindow::HTMLViewer: return fmHTMLViewer;
      case TToolWindow::PSproperties: return fmPSproperties;
    }
    // Reached only for a value outside the listed cases.
    return nullptr;
  }

  void SyncSelectData() override {
    if (fmSelectData != nullptr) fmSelectData->SyncTable();
  }

  // Only these three windows follow the current objects; any other value does nothing.
  void FollowCurrentObjects(TToolWindow which) override {
    switch (which) {
      case TToolWindow::ColorPoints:
        if (fmColorPoints != nullptr) fmColorPoints->FollowCurrentObjects();
        break;
      case TToolWindow::DataStat:
        if (fmDataStat != nullptr) fmDataStat->FollowCurrentObjects();
        break;
      case TToolWindow::ProjectionPursuit:
        if (fmProjectionPursuit != nullptr) fmProjectionPursuit->FollowCurrentObjects();
        break;
      default:
        break;
    }
  }

  // The map analysis window follows the mouse while it is shown.
  void MapPointsHovered(const TArray1I& records) override {
    // A hidden map analysis window receives no hover updates.
    if (fmMapAnalyze != nullptr && fmMapAnalyze->isVisible()) fmMapAnalyze->SetPoints(records);
  }

  // Default options are used once the properties window is gone.
  TPSOptions PSOptions() const override { return fmPSproperties != nullptr ? fmPSproperties->Options() : TPSOptions{}; }

  // Returns false when the auto-map window no longer exists; otherwise returns the result of
  // StartClick.
  bool StartAutoMap(int algorithm) override {
    if (fmAutoMap == nullptr) return false;
    fmAutoMap->cbAlgType->setCurrentIndex(algorithm);
    // The change handler is called directly, so it runs even when the index was already selected,
    // in which case setCurrentIndex emits no signal.
    fmAutoMap->cbAlgTypeChange();
    return fmAutoMap->StartClick();
  }
};

}  // namespace

// The order of creation here matches AppForms and the numbering 2 to 21 used in the header.
void CreateAppForms(TfrmMainWnd* m) {
  Shell(frmAbout, m, "frmAbout", "About");
  Register(fmSelectData, new TfmSelectData(m));
  Register(fmDataStat, new TfmDataStat(m));
  Register(fmSelectionProperties, new TfmSelectionProperties(m));
  Register(fmColorPoints, new TfmColorPoints(m));
  Register(fmMainCompCalc, new TfmMainCompCalc(m));
  Shell(fmProgressForm, m, "fmProgressForm", "Progress");
  Register(fmAutoMap, new TfmAutoMap(m));
  Register(fmAnnot, new TfmAnnot(m));
  Register(fmExperiment, new TfmExperiment(m));
  Register(fmTimeSerAnalysis, new TfmTimeSerAnalysis(m));
  Register(fmLinearMachine, new TfmLinearMachine(m));
  Register(fmMapAnalyze, new TfmMapAnalyze(m));
  Shell(frmWizard, m, "frmWizard", "Project wizard");
  Register(fmHelpLink, new TfmHelpLink(m));
  Register(fmWeights, new TfmWeights(m));
  Register(fmProjectionPursuit, new TfmProjectionPursuit(m));
  Register(fmSelectionNotification, new TfmSelectionNotification(m));
  Register(fmHTMLViewer, new TfmHTMLViewer(m));
  Register(fmPSproperties, new TfmPSproperties(m));
  // Only these seven tool windows get their own minimising.
  for (QWidget* w : std::initializer_list<QWidget*>{fmSelectData, fmDataStat, fmColorPoints, fmAnnot, fmMapAnalyze,
                                                    fmWeights, fmProjectionPursuit})
    new TOwnMinimising(w);
  // No caption is cut short by the window manager.
  for (QWidget* w : AppForms())
    if (w != nullptr && w != m) WideEnoughForCaption(w);
  // The object is static so that the address passed to SetToolWindows stays valid after this
  // function returns.
  static TAppToolWindows toolWindows;
  SetToolWindows(&toolWindows);
}

// Entries are null for windows that have been destroyed, and for all windows before CreateAppForms
// has run.
std::vector<QWidget*> AppForms() {
  return {frmMainWnd,          frmAbout,          fmSelectData,        fmDataStat,
          fmSelectionProperties, fmColorPoints,   fmMainCompCalc,      fmProgressForm,
          fmAutoMap,           fmAnnot,           fmExperiment,        fmTimeSerAnalysis,
          fmLinearMachine,     fmMapAnalyze,      frmWizard,           fmHelpLink,
          fmWeights,           fmProjectionPursuit, fmSelectionNotification, fmHTMLViewer,
          fmPSproperties};
}

}  // namespace tessavo
