// Message boxes and dialogs open above the window that raised them, also
// when that window stays on top of the others (the tool windows do): a
// dialog shown while such a window is active stays on top as well and is
// kept above it by the window manager. A modal dialog or message box shown
// while any such window is on the screen stays on top too, whichever window
// raised it: every dialog the user must answer opens above the tool windows.
#pragma once

class QObject;

namespace tessavo {

// Watches every dialog the application shows from now on; the watcher is a
// child of Owner and ends with it.
void KeepDialogsAboveTheirRaisers(QObject* owner);

}  // namespace tessavo
