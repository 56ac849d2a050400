/*
 * Creates the program's secondary windows as children of the main window and keeps one global
 * pointer per window, which goes back to nullptr when that window is destroyed. Most windows are
 * bare dialogs with only a name and caption; two are built from their own classes. CreateAppForms
 * must run after the main window exists. Until it runs, AppForms lists nullptr for every form.
 */
#include "workspace/appforms.h"

#include <QDialog>

#include "workspace/fmHelp.h"
#include "workspace/fmMainCompCalc.h"
#include "workspace/frmMainWnd.h"

namespace tessavo {

QWidget* frmAbout = nullptr;
QWidget* fmSelectData = nullptr;
QWidget* fmDataStat = nullptr;
QWidget* fmSelectionProperties = nullptr;
QWidget* fmColorPoints = nullptr;
TfmMainCompCalc* fmMainCompCalc = nullptr;
QWidget* fmProgressForm = nullptr;
QWidget* fmAutoMap = nullptr;
QWidget* fmAnnot = nullptr;
QWidget* fmExperiment = nullptr;
QWidget* fmTimeSerAnalysis = nullptr;
QWidget* fmLinearMachine = nullptr;
QWidget* fmMapAnalyze = nullptr;
QWidget* frmWizard = nullptr;
TfmHelpLink* fmHelpLink = nullptr;
QWidget* fmWeights = nullptr;
QWidget* fmProjectionPursuit = nullptr;
QWidget* fmSelectionNotification = nullptr;
QWidget* fmHTMLViewer = nullptr;
QWidget* fmPSproperties = nullptr;

namespace {

// Keeps the form object in step with the window's lifetime.
template <class T>
T* Register(T*& formObject, T* window) {
  formObject = window;
  // The lambda captures the global pointer variable itself, so when the window is destroyed that
  // global becomes nullptr.
  QObject::connect(window, &QObject::destroyed, [&formObject] { formObject = nullptr; });
  return window;
}

// A window whose own code comes later: its name and caption only.
QWidget* Shell(QWidget*& formObject, TfrmMainWnd* mainWindow, const char* name, const char* caption) {
  auto* w = new QDialog(mainWindow);
  w->setObjectName(QString::fromLatin1(name));
  w->setWindowTitle(QString::fromUtf8(caption));
  // The cast makes T deduce as QWidget, matching formObject; a QDialog* would conflict with the
  // QWidget*& argument.
  return Register(formObject, static_cast<QWidget*>(w));
}

}  // namespace

// Each window gets m as its parent, so it is destroyed with the main window.
void CreateAppForms(TfrmMainWnd* m) {
  Shell(frmAbout, m, "frmAbout", "About");
  Shell(fmSelectData, m, "fmSelectData", "Points and classes selection");
  Shell(fmDataStat, m, "fmDataStat", "Calc Statistics");
  Shell(fmSelectionProperties, m, "fmSelectionProperties", "Selection properties");
  Shell(fmColorPoints, m, "fmColorPoints", "Object analysis");
  // Register deduces T as TfmMainCompCalc here, so the typed global is kept.
  Register(fmMainCompCalc, new TfmMainCompCalc(m));
  Shell(fmProgressForm, m, "fmProgressForm", "Progress");
  Shell(fmAutoMap, m, "fmAutoMap", "Auto-create map");
  Shell(fmAnnot, m, "fmAnnot", "Annotation");
  Shell(fmExperiment, m, "fmExperiment", "Уголок экспериментатора");
  Shell(fmTimeSerAnalysis, m, "fmTimeSerAnalysis", "Data Analysis as Time Series");
  Shell(fmLinearMachine, m, "fmLinearMachine", "Linear separation machine");
  Shell(fmMapAnalyze, m, "fmMapAnalyze", "Map/value analyze");
  Shell(frmWizard, m, "frmWizard", "Project wizard");
  Register(fmHelpLink, new TfmHelpLink(m));
  Shell(fmWeights, m, "fmWeights", "Weights");
  Shell(fmProjectionPursuit, m, "fmProjectionPursuit", "Projection Pursuit methods");
  Shell(fmSelectionNotification, m, "fmSelectionNotification", "Selected points");
  Shell(fmHTMLViewer, m, "fmHTMLViewer", "generating an HTML Viewer");
  Shell(fmPSproperties, m, "fmPSproperties", "Specify PS import properties");
}

std::vector<QWidget*> AppForms() {
  // The list holds 21 entries: the main window, then the 20 forms. An entry is nullptr before
  // CreateAppForms runs or after its window is destroyed.
  return {frmMainWnd,          frmAbout,          fmSelectData,        fmDataStat,
          fmSelectionProperties, fmColorPoints,   fmMainCompCalc,      fmProgressForm,
          fmAutoMap,           fmAnnot,           fmExperiment,        fmTimeSerAnalysis,
          fmLinearMachine,     fmMapAnalyze,      frmWizard,           fmHelpLink,
          fmWeights,           fmProjectionPursuit, fmSelectionNotification, fmHTMLViewer,
          fmPSproperties};
}

}  // namespace tessavo
