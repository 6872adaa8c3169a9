#pragma once

// Lets the windows repaint while a device operation holds the event loop, without taking user
// input: a click handled then could start a second operation. Qt holds that input back and, on
// X11, hands it over only when the event loop is next woken; this wakes it, so that the held input
// (a window manager's close request among it) comes as soon as the program waits for events again.
void RepaintWithoutInput();
