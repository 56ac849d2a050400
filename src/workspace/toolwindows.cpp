/*
 * Keeps the one installed registry in a file-local pointer; ToolWindow forwards to it, or gives
 * nullptr when none is installed.
 */
#include "workspace/toolwindows.h"

namespace tessavo {

namespace {
TToolWindows* installed = nullptr;
}  // namespace

void SetToolWindows(TToolWindows* windows) { installed = windows; }

TToolWindows* ToolWindows() { return installed; }

QWidget* ToolWindow(TToolWindow which) { return installed != nullptr ? installed->Window(which) : nullptr; }

}  // namespace tessavo
