#pragma once

class QWidget;

namespace Shotwright {

// Ctrl+W closes a secondary window (Preferences, the shotlist, a list, a form), and Escape too
// unless `escape` is false (a window whose Escape already has a meaning of its own), as both do
// for dialogs.
void closeWithKeys(QWidget *window, bool escape = true);

// Moves a window that is about to be shown so that it stands centred over `anchor`'s window,
// inside the screen's available area.
void placeOver(QWidget *window, const QWidget *anchor);

// Puts a tool window below `anchor`, or above it where the screen ends first, and always
// inside the screen's available area (panels and docks left out).
void placeBeside(QWidget *tool, const QWidget *anchor);

} // namespace Shotwright
