// formc DESCRIPTION OUTPUT [NAME=VALUE ...]
// Writes the form resource of a window description: the binary form stream followed
// by its CRC-32, by which the program knows at start-up that the form is intact.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Crc32.h"
#include "FileReplace.h"
#include "FormCompiler.h"
#include "LittleEndian.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: formc DESCRIPTION OUTPUT [NAME=VALUE ...]\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  TDefines defines;
  for (int i = 3; i < argc; ++i) {
    const std::string define = argv[i];
    const size_t eq = define.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "formc: %s is not NAME=VALUE\n", argv[i]);
      return 2;
    }
    defines[define.substr(0, eq)] = define.substr(eq + 1);
  }
  try {
    std::ifstream in(input, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the description");
    const std::string description((std::istreambuf_iterator<char>(in)), {});
    TMemoryStream form;
    CompileForm(description, FolderOf(input), defines, form);
    uint8_t trailer[4];
    PutLE32(trailer, Crc32(form.Memory(), static_cast<size_t>(form.Size())));
    form.WriteBuffer(trailer, 4);
    const uint32_t error =
        ReplaceFileContents(output, form.Memory(), static_cast<size_t>(form.Size()));
    if (error != 0)
      throw std::runtime_error("cannot write " + output + ": " + SysErrorMessage(error));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "formc: %s: %s\n", input.c_str(), e.what());
    return 1;
  }
  return 0;
}
