#pragma once

class QWidget;

namespace platform::qt {

// Closes the window, as its close box would, when the process is asked to
// end (SIGTERM at logout or from kill, SIGINT, SIGHUP), so that what closing
// saves is saved. The signal only wakes the event loop; the window closes
// from there. For the program's one main window.
void CloseOnTerminationSignals(QWidget* window);

}  // namespace platform::qt
