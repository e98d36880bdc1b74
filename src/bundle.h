#pragma once
// The game's resource bundle, compiled into the program: the two window
// descriptions and the application icon in each of its sizes.
#include <string>

// The text of the bundle's file `name`, a window description; a missing one is
// a start-up error.
std::string bundleText(const char* name);
// The bundle's folder of application icons, one image for each size.
std::string bundleIconFolder();
