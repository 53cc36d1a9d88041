#pragma once

// 0 when the main window was created; -1 when its creation failed (already shown to the operator).
int CreateMainWindow();

// The whole start-up: install-folder check, main window, the two dialogs, the message loop.
int RunTolmarsh(int argc, char** argv);
