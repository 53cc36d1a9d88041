#pragma once

// Puts the real message boxes, dialogs, shell and child process behind every seam.
void InstallDefaultSeams();
