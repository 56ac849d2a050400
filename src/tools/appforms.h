// The windows the program creates at start-up, after the main window and in
// this order, each reachable through its form object. They stay alive,
// hidden until shown, until the main window (their parent) is destroyed.
// Windows whose own code is not in yet are plain captioned windows.
//
// This is the registry of the program's windows: the tool windows and the
// modules that put the program together (main, the tests) use the form
// objects; the workspace reaches the windows only through the TToolWindows
// that CreateAppForms installs (workspace/toolwindows.h).
#pragma once

#include <QWidget>
#include <vector>

namespace tessavo {

class TfrmMainWnd;
class TfmMainCompCalc;
class TfmHelpLink;
class TfmAutoMap;
class TfmSelectData;
class TfmColorPoints;
class TfmDataStat;
class TfmSelectionProperties;
class TfmSelectionNotification;
class TfmTimeSerAnalysis;
class TfmWeights;
class TfmExperiment;
class TfmLinearMachine;
class TfmProjectionPursuit;
class TfmAnnot;
class TfmMapAnalyze;
class TfmHTMLViewer;
class TfmPSproperties;

extern QWidget* frmAbout;
extern TfmSelectData* fmSelectData;
extern TfmDataStat* fmDataStat;
extern TfmSelectionProperties* fmSelectionProperties;
extern TfmColorPoints* fmColorPoints;
extern TfmMainCompCalc* fmMainCompCalc;
extern QWidget* fmProgressForm;
extern TfmAutoMap* fmAutoMap;
extern TfmAnnot* fmAnnot;
extern TfmExperiment* fmExperiment;
extern TfmTimeSerAnalysis* fmTimeSerAnalysis;
extern TfmLinearMachine* fmLinearMachine;
extern TfmMapAnalyze* fmMapAnalyze;
extern QWidget* frmWizard;
extern TfmHelpLink* fmHelpLink;
extern TfmWeights* fmWeights;
extern TfmProjectionPursuit* fmProjectionPursuit;
extern TfmSelectionNotification* fmSelectionNotification;
extern TfmHTMLViewer* fmHTMLViewer;
extern TfmPSproperties* fmPSproperties;

// Creates windows 2 to 21 as children of the main window; the form objects
// are cleared again when their windows are destroyed.
void CreateAppForms(TfrmMainWnd* mainWindow);

// The form objects in creation order, main window first (for checks).
std::vector<QWidget*> AppForms();

}  // namespace tessavo
