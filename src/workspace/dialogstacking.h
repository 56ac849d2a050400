// Message boxes and dialogs open above the window that raised them, also
// when that window stays on top of the others (the tool windows do): a
// dialog shown while such a window is active stays on top as well and is
// kept above it by the window manager. A modal dialog or message box shown
// while any such window is on the screen stays on top too, whichever window
// raised it: every dialog the user must answer opens above the tool windows.
// While a modal dialog is open it stays above every window of the program:
// a window it blocks that gets the focus or is activated (a click on it, a
// pick from the window manager) hands the activation back to the dialog and
// raises it; a modal dialog that gets minimised is restored at once.
#pragma once

class QObject;

namespace tessavo {

// Watches every dialog the application shows from now on; the watcher is a
// child of Owner and ends with it.
void KeepDialogsAboveTheirRaisers(QObject* owner);

}  // namespace tessavo
