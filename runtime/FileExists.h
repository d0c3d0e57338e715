// The one test whether a file exists: a file of that name, not a folder. Paths are text
// of the system code page on Windows; elsewhere a link counts as the file it is.
#pragma once

#include <string>

bool FileExists(const std::string& path);
