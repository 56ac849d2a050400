// The program's pictures: the window icon, and the icons of the tool-bar
// buttons and menu items. A button's icon comes from the desktop's icon
// theme when the theme has one under the button's name there, and otherwise
// from the pictures shipped with the program (icons.qrc, drawn by
// scripts/make_icons.py at 16, 24 and 32 pixels).
#pragma once

#include <QIcon>

namespace tessavo {

// The window icon of every window of the program.
QIcon ProgramIcon();

// The icon of a button: the theme's icon named themeName when there is one
// (an empty name asks no theme), else the shipped picture.
QIcon ButtonIcon(const char* picture, const char* themeName = "");

}  // namespace tessavo
