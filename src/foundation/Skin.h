#pragma once

#include <QString>

// Turns the program's look on: Fusion style plus the style sheet "OrvikDefault.qss" from the skins
// folder beside the executable. Each skinned window calls it when it is created; a missing skins
// folder leaves the plain Fusion look and changes nothing else.
void ActivateSkin(const QString& appFolder);
