// The console's --picture FILE.png: the picture of the page's newest instance, as it was when the
// page destroyed it or when the run ended, written as PNG through the same capture the companion uses.
#pragma once

#include <windows.h>

#include <string>

namespace console {

void setPictureFile(const std::string& path);
// Instance `number` (1, 2, ...) is about to be destroyed; its window is still there.
void instanceEnding(int number, HWND window);
// Writes the file if one was asked for; false with a reason when there was no picture or no file.
bool writePictureFile(std::string* error);

}  // namespace console
