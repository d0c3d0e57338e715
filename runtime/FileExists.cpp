/*
 * Tells whether a path names something other than a folder, by its attributes on Windows and by
 * lstat elsewhere.
 */
#include "FileExists.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

bool FileExists(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  struct stat status;
  // lstat does not follow a link, so a link to a folder counts as a file.
  return lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
#endif
}
