// The handler that ends ServicePack.exe when an exception escapes everything (which the
// noexcept seam of every window procedure and callback is there to prevent). The run-time
// library's own writes the exception's demangled type to stderr, which a GUI program does
// not have, and brings in its demangler and printf: some 75 KB of the shipped executable.
// Defined here, it takes the library's place; it ends the program the same way.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
