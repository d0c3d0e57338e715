// A program that ends as ServicePack.exe ends when something escapes every handler:
// "terminate" lets an exception leave a noexcept function, "abort" calls abort().
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "AbnormalEnd.h"

namespace {

void Throw() {
  throw std::runtime_error("escaped");
}

void Guarded(void (*step)()) noexcept {
  step();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  HandleAbnormalEnds();
  if (std::strcmp(commandLine, "terminate") == 0) Guarded(Throw);
  if (std::strcmp(commandLine, "abort") == 0) std::abort();
  return 0;
}
