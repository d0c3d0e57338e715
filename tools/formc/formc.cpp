// formc DESCRIPTION OUTPUT [NAME=VALUE ...]
// Writes the form resource of a window description: the binary form stream followed
// by its CRC-32, by which the program knows at start-up that the form is intact. The
// form is read back with the program's controls first, so that a class or property
// they do not have fails the build at its line.
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "ControlClasses.h"
#include "FileReplace.h"
#include "FileStorage.h"
#include "FormCheckValue.h"
#include "FormCompiler.h"
#include "Forms.h"
#include "PathSplit.h"
#include "SysErrorMessage.h"
#include "ToolFiles.h"

namespace {

// The window class that a description names lives in the program that the form is
// for; a form of that class name with the published properties of every form stands
// in for it.
class TDescribedForm : public TForm {
 public:
  explicit TDescribedForm(std::string className)
      : TForm(nullptr), FClassName(std::move(className)) {}
  const char* ClassName() const override { return FClassName.c_str(); }

 private:
  std::string FClassName;
};

std::string FolderOf(const std::string& path) {
  const size_t nameStart = FileNameStart(path, "/\\");
  return nameStart == 0 ? "." : path.substr(0, nameStart - 1);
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
    std::vector<uint8_t> text;
    std::string problem;
    if (!ReadWholeFile(input, text, problem))
      throw std::runtime_error("cannot read the description");
    const std::string description(text.begin(), text.end());
    TMemoryStream form;
    TFormLines lines;
    CompileForm(description, FolderOf(input), defines, form, &lines);
    RegisterControls();
    RegisterFileStorage();
    CheckFormReadsBack(form, lines, [](const std::string& className) {
      return std::make_unique<TDescribedForm>(className);
    });
    const std::vector<uint8_t> resource =
        WithFormCheckValue(form.Memory(), static_cast<size_t>(form.Size()));
    const uint32_t error = ReplaceFileContents(output, resource.data(), resource.size());
    if (error != 0)
      throw std::runtime_error("cannot write " + output + ": " + SysErrorMessage(error));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "formc: %s: %s\n", input.c_str(), e.what());
    return 1;
  }
  return 0;
}
