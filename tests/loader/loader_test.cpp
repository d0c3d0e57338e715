// The programs of a Windows build read from their files as Windows' loader reads them
// before any of their code runs, where Wine forgives what Windows checks: the headers
// (a GUI program that Windows 7 starts, hardened with ASLR and DEP, no section both
// writable and executable), the imports (only DLLs that the loader takes from the system
// folder, and only functions that Windows 7 SP1 has) and, for ServicePack.exe, its
// manifest (well-formed XML, the identity of the program's architecture, one requested
// execution level, the systems it supports, the Common-Controls 6 dependency, the
// resolution and code page that it asks Windows for).
//
// A host program (this folder's CMakeLists.txt): it runs natively, reads each image with
// the program's own PE reader (PeImage.h, PeResources.h, PeImports.h) and the manifest
// with expat.
//   loader_test SERVICEPACK_EXE [PROGRAM...]
#include <expat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LetterCase.h"
#include "PeImage.h"
#include "PeImports.h"
#include "PeResources.h"
#include "ReviewedImports.h"

namespace {

// The values of winnt.h, which the host does not have.
constexpr uint16_t kMachineI386 = 0x014C, kMachineAmd64 = 0x8664;
constexpr uint16_t kRelocationsStripped = 0x0001, kExecutableImage = 0x0002, kDll = 0x2000;
constexpr uint16_t kWindowsGui = 2;
constexpr uint16_t kHighEntropyVa = 0x0020, kDynamicBase = 0x0040, kNxCompatible = 0x0100,
                   kTerminalServerAware = 0x8000;
constexpr uint32_t kSectionExecutable = 0x20000000, kSectionWritable = 0x80000000;
constexpr size_t kRelocationDirectory = 5, kDelayImportDirectory = 13;
constexpr uint32_t kManifestType = 24, kProcessManifest = 1;  // RT_MANIFEST, its number

// The programs to read, from the command line: ServicePack.exe first.
std::vector<std::string> Programs;

// A program's file and its image.
struct TProgramFile {
  explicit TProgramFile(const std::string& path)
      : Path(path),
        Bytes(std::istreambuf_iterator<char>(std::ifstream(path, std::ios::binary).rdbuf()), {}),
        Image(Bytes.data(), Bytes.size(), TPeLayout::File) {}

  // A failed assertion unless the file is a PE image of x86 (PE32) or x86-64 (PE32+).
  void ExpectSound() const {
    ASSERT_TRUE(Image.Sound()) << Path << " is no PE image";
    ASSERT_TRUE((Image.Machine() == kMachineI386 && Image.Magic() == kPe32Magic) ||
                (Image.Machine() == kMachineAmd64 && Image.Magic() == kPe32PlusMagic))
        << Path << ": machine " << Image.Machine() << ", magic " << Image.Magic();
  }
  bool Is64Bit() const { return Image.Magic() == kPe32PlusMagic; }

  const std::string Path;
  const std::vector<uint8_t> Bytes;
  const TPeImage Image;
};

TEST(Loader, HeadersOfAHardenedGuiProgramThatWindows7Starts) {
  for (const std::string& path : Programs) {
    SCOPED_TRACE(path);
    const TProgramFile file(path);
    ASSERT_NO_FATAL_FAILURE(file.ExpectSound());
    const TPeImage& image = file.Image;
    EXPECT_TRUE(image.Characteristics() & kExecutableImage);
    EXPECT_FALSE(image.Characteristics() & kDll);
    EXPECT_EQ(image.Subsystem(), kWindowsGui);
    // Windows 7 is version 6.1; a program that asks for a later one does not start there.
    const auto version = [](uint16_t major, uint16_t minor) { return major * 0x10000 + minor; };
    EXPECT_LE(version(image.MajorSubsystemVersion(), image.MinorSubsystemVersion()), version(6, 1));
    EXPECT_LE(version(image.MajorOperatingSystemVersion(), image.MinorOperatingSystemVersion()),
              version(6, 1));
    const uint16_t flags = image.DllCharacteristics();
    EXPECT_TRUE(flags & kDynamicBase) << "ASLR";
    EXPECT_TRUE(flags & kNxCompatible) << "DEP";
    // Else Windows gives the program a view of the system made for older programs in a
    // Remote Desktop session.
    EXPECT_TRUE(flags & kTerminalServerAware);
    // A 32-bit image has no room for high-entropy addresses.
    EXPECT_EQ(bool(flags & kHighEntropyVa), file.Is64Bit()) << "high-entropy ASLR";
    // Without its relocations a dynamic-base image cannot move, and Windows loads it at
    // its preferred address after all.
    EXPECT_FALSE(image.Characteristics() & kRelocationsStripped);
    EXPECT_NE(image.Directory(kRelocationDirectory).Size, 0u);
  }
}

TEST(Loader, NoSectionIsBothWritableAndExecutable) {
  for (const std::string& path : Programs) {
    SCOPED_TRACE(path);
    const TProgramFile file(path);
    ASSERT_NO_FATAL_FAILURE(file.ExpectSound());
    for (size_t i = 0; i < file.Image.SectionCount(); ++i) {
      const TPeSection section = file.Image.Section(i);
      const uint32_t both = kSectionWritable | kSectionExecutable;
      EXPECT_NE(section.Characteristics() & both, both) << section.Name();
    }
  }
}

// The KnownDLLs of every Windows from 7 to 11, and ntdll.dll, which every process has
// loaded first: for these names the loader never searches a folder, so none can come
// from the program's folder (for a download, the Downloads folder) before the program
// can restrict the search.
const std::set<std::string> kKnownDlls = {
    "advapi32.dll", "clbcatq.dll",  "comdlg32.dll", "difxapi.dll", "gdi32.dll",    "imagehlp.dll",
    "imm32.dll",    "kernel32.dll", "msctf.dll",    "msvcrt.dll",  "normaliz.dll", "nsi.dll",
    "ntdll.dll",    "ole32.dll",    "oleaut32.dll", "psapi.dll",   "rpcrt4.dll",   "sechost.dll",
    "setupapi.dll", "shell32.dll",  "shlwapi.dll",  "user32.dll",  "wldap32.dll",  "ws2_32.dll"};
// Not a KnownDLL, but the manifest's Common-Controls 6 dependency has the loader take it
// from the system's side-by-side store (ManifestOfTheProgramsArchitecture checks that
// ServicePack.exe has it).
const char* const kCommonControls = "comctl32.dll";

bool Reviewed(const std::string& dll, std::string_view function, bool is64Bit) {
  for (const TReviewedImports& reviewed : kReviewedImports) {
    if (reviewed.Dll != dll || reviewed.Builds == (is64Bit ? TBuilds::X86 : TBuilds::X64)) continue;
    for (const char* name : reviewed.Functions) {
      if (function == name) return true;
    }
  }
  return false;
}

TEST(Loader, ImportsOnlyKnownDllsAndReviewedFunctions) {
  for (const std::string& path : Programs) {
    SCOPED_TRACE(path);
    const TProgramFile file(path);
    ASSERT_NO_FATAL_FAILURE(file.ExpectSound());
    const std::optional<std::vector<TPeImportedDll>> dlls = ReadPeImports(file.Image);
    ASSERT_TRUE(dlls.has_value()) << "the import directory is damaged";
    EXPECT_FALSE(dlls->empty());
    // A DLL loaded later by name would escape this check.
    EXPECT_EQ(file.Image.Directory(kDelayImportDirectory).Size, 0u) << "delay-loaded imports";
    for (const TPeImportedDll& dll : *dlls) {
      const std::string name = LowerCaseLetters(std::string(dll.Name));
      EXPECT_TRUE(kKnownDlls.count(name) || name == kCommonControls)
          << dll.Name << " is imported but is not a KnownDLL of Windows 7 to 11: the loader "
          << "would search for it in the program's folder first, before any code of the "
          << "program could restrict the search. Load it at run time from the system folder.";
      for (const TPeImportedFunction& function : dll.Functions) {
        EXPECT_FALSE(function.Name.empty())
            << dll.Name << " #" << function.Ordinal << " is imported by number: import it by name";
        EXPECT_TRUE(function.Name.empty() || Reviewed(name, function.Name, file.Is64Bit()))
            << dll.Name << " " << function.Name << " is a new import of the "
            << (file.Is64Bit() ? "64" : "32") << "-bit build. It is not in the reviewed table "
            << "of functions that Windows 7 SP1 has (tests/loader/ReviewedImports.h): check "
            << "that Windows 7 SP1 exports it from " << dll.Name << " (else the program does "
            << "not start there), then add it to the table.";
      }
    }
  }
}

// The manifest as expat reads it, with namespaces: each element with its path from the
// root, every name "NAMESPACE|NAME", and the text in it.
struct TElement {
  std::vector<std::string> Path;
  std::map<std::string, std::string> Attributes;
  std::string Text;
};

struct TManifest {
  std::string Error;  // empty when the manifest is well-formed XML
  std::vector<TElement> Elements;

  std::vector<const TElement*> At(const std::vector<std::string>& path) const {
    std::vector<const TElement*> found;
    for (const TElement& element : Elements) {
      if (element.Path == path) found.push_back(&element);
    }
    return found;
  }
  // The elements of that name (without namespace) wherever they are.
  size_t CountNamed(const std::string& name) const {
    return std::count_if(Elements.begin(), Elements.end(), [&name](const TElement& element) {
      const std::string& last = element.Path.back();
      return last.substr(last.find('|') + 1) == name;
    });
  }
};

TManifest ReadManifest(std::string_view xml) {
  struct TReading {
    TManifest Manifest;
    std::vector<std::string> Path;
    std::vector<size_t> Open;  // the elements that the path names, by their index
  } reading;
  const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
      XML_ParserCreateNS(nullptr, '|'), XML_ParserFree);
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& r = *static_cast<TReading*>(data);
        r.Path.push_back(name);
        TElement element{r.Path, {}, {}};
        for (const XML_Char** a = attributes; *a; a += 2) element.Attributes[a[0]] = a[1];
        r.Open.push_back(r.Manifest.Elements.size());
        r.Manifest.Elements.push_back(std::move(element));
      },
      [](void* data, const XML_Char*) {
        auto& r = *static_cast<TReading*>(data);
        r.Path.pop_back();
        r.Open.pop_back();
      });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
    auto& r = *static_cast<TReading*>(data);
    if (!r.Open.empty()) r.Manifest.Elements[r.Open.back()].Text.append(text, length);
  });
  if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) !=
      XML_STATUS_OK) {
    reading.Manifest.Error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) +
                             " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get()));
  }
  return reading.Manifest;
}

const std::string kAssembly = "urn:schemas-microsoft-com:asm.v1|";
const std::string kTrust = "urn:schemas-microsoft-com:asm.v3|";
const std::string kCompatibility = "urn:schemas-microsoft-com:compatibility.v1|";

// The supportedOS identifiers of Windows 7, 8, 8.1, and 10 and 11.
const std::set<std::string> kWindows7To11 = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};

// The manifest of a sound program; a failed assertion when it has none or when it is no
// well-formed XML.
void ReadProgramManifest(const TProgramFile& file, TManifest& manifest) {
  ASSERT_NO_FATAL_FAILURE(file.ExpectSound());
  const std::optional<TPeResource> resource =
      FindPeResource(file.Image, kManifestType, kProcessManifest);
  ASSERT_TRUE(resource.has_value()) << file.Path << " has no manifest";
  manifest = ReadManifest(
      std::string_view(reinterpret_cast<const char*>(resource->Bytes), resource->Size));
  ASSERT_EQ(manifest.Error, "") << "the manifest is not well-formed XML";
}

TEST(Loader, ManifestOfTheProgramsArchitecture) {
  const TProgramFile file(Programs.front());
  TManifest manifest;
  ASSERT_NO_FATAL_FAILURE(ReadProgramManifest(file, manifest));

  // Windows builds the program's activation context from this identity: its
  // architecture must be the program's.
  const std::vector<const TElement*> identity =
      manifest.At({kAssembly + "assembly", kAssembly + "assemblyIdentity"});
  ASSERT_EQ(identity.size(), 1u);
  EXPECT_EQ(identity[0]->Attributes.at("processorArchitecture"),
            file.Image.Machine() == kMachineAmd64 ? "amd64" : "x86");

  EXPECT_EQ(manifest.CountNamed("requestedExecutionLevel"), 1u);
  const std::vector<const TElement*> level =
      manifest.At({kAssembly + "assembly", kTrust + "trustInfo", kTrust + "security",
                   kTrust + "requestedPrivileges", kTrust + "requestedExecutionLevel"});
  ASSERT_EQ(level.size(), 1u) << "no requested execution level where Windows reads it";
  EXPECT_EQ(level[0]->Attributes.at("level"), "requireAdministrator");
  EXPECT_EQ(level[0]->Attributes.at("uiAccess"), "false");

  std::set<std::string> systems;
  for (const TElement* system :
       manifest.At({kAssembly + "assembly", kCompatibility + "compatibility",
                    kCompatibility + "application", kCompatibility + "supportedOS"})) {
    systems.insert(LowerCaseLetters(system->Attributes.at("Id")));
  }
  EXPECT_EQ(systems, kWindows7To11);

  // Common Controls 6 of every architecture, which also stands for comctl32.dll among
  // the imports.
  const std::vector<const TElement*> dependencies =
      manifest.At({kAssembly + "assembly", kAssembly + "dependency",
                   kAssembly + "dependentAssembly", kAssembly + "assemblyIdentity"});
  ASSERT_EQ(dependencies.size(), 1u);
  const std::map<std::string, std::string> commonControls = {
      {"type", "win32"},
      {"name", "Microsoft.Windows.Common-Controls"},
      {"version", "6.0.0.0"},
      {"processorArchitecture", "*"},
      {"publicKeyToken", "6595b64144ccf1df"},
      {"language", "*"}};
  EXPECT_EQ(dependencies[0]->Attributes, commonControls);
}

// The window at each monitor's resolution: Windows 10 1607 and later read dpiAwareness
// (per monitor, version 2 where Windows has it); Windows 7 and 8.1 read dpiAware, "true"
// (system resolution), not "true/pm", which would make 8.1 scale per monitor without the
// functions the program asks for it. Paths in UTF-8 on Windows 10 1903 and later. Wine
// scales per monitor with or without them, and these settings only show here.
TEST(Loader, ManifestAsksForEachMonitorsResolutionAndTheUtf8CodePage) {
  const TProgramFile file(Programs.front());
  TManifest manifest;
  ASSERT_NO_FATAL_FAILURE(ReadProgramManifest(file, manifest));
  const std::vector<std::string> settings = {kAssembly + "assembly", kTrust + "application",
                                             kTrust + "windowsSettings"};
  const struct {
    const char* Namespace;
    const char* Name;
    const char* Value;
  } cases[] = {
      {"http://schemas.microsoft.com/SMI/2005/WindowsSettings", "dpiAware", "true"},
      {"http://schemas.microsoft.com/SMI/2016/WindowsSettings", "dpiAwareness",
       "PerMonitorV2, PerMonitor"},
      {"http://schemas.microsoft.com/SMI/2019/WindowsSettings", "activeCodePage", "UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(manifest.CountNamed(c.Name), 1u);
    std::vector<std::string> path = settings;
    path.push_back(std::string(c.Namespace) + "|" + c.Name);
    const std::vector<const TElement*> found = manifest.At(path);
    ASSERT_EQ(found.size(), 1u) << "not where Windows reads it, or in another namespace";
    EXPECT_EQ(found[0]->Text, c.Value);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: loader_test SERVICEPACK_EXE [PROGRAM...]\n");
    return 2;
  }
  Programs.assign(argv + 1, argv + argc);
  return RUN_ALL_TESTS();
}
