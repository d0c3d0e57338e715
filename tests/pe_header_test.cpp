// The built executables as this build makes them, read from their files: of the machine
// this build is for (the shipped `windows` build is 32-bit x86), and stripped: no symbol
// table, no debug section, no debug directory. The shipped ServicePack.exe also keeps to
// its size goal. What Windows' loader reads of them (headers, imports, the manifest),
// loader_test checks.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "FSSFPack.h"
#include "KitFiles.h"
#include "PeImage.h"

namespace {

#ifdef _WIN64
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
constexpr size_t kOptionalHeaderSize = sizeof(IMAGE_OPTIONAL_HEADER64);
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
constexpr size_t kOptionalHeaderSize = sizeof(IMAGE_OPTIONAL_HEADER32);
#endif

// A PE file of this build's machine, read from its bytes (PeImage.h).
class TPeFile {
 public:
  explicit TPeFile(const std::string& path)
      : Bytes(ReadBytes(path)), Image(Bytes.data(), Bytes.size(), TPeLayout::File) {}

  // A failed assertion when the file is not such a file.
  void ExpectOfThisMachine(const std::string& path) const {
    ASSERT_TRUE(Image.Sound()) << path;
    ASSERT_EQ(Image.Machine(), kMachine) << path;
    ASSERT_EQ(Image.SizeOfOptionalHeader(), kOptionalHeaderSize) << path;
    ASSERT_EQ(Image.Magic(), kMagic) << path;
    ASSERT_EQ(Image.DirectoryCount(), size_t{IMAGE_NUMBEROF_DIRECTORY_ENTRIES}) << path;
  }

  const std::vector<uint8_t> Bytes;
  const TPeImage Image;
};

const struct TExecutable {
  const char* What;
  std::string Path;
} kExecutables[] = {
    {"ServicePack.exe", ServicePackFile()},
    {"the stand-in of the new Stelvane.exe", KitFile("stelvane_new.exe")},
    {"the stand-in of the old Stelvane.exe", KitFile("stelvane_old.exe")},
};

TEST(PeHeaders, ProgramsOfThisBuildsMachine) {
  for (const TExecutable& executable : kExecutables) {
    SCOPED_TRACE(executable.What);
    const TPeFile file(executable.Path);
    ASSERT_NO_FATAL_FAILURE(file.ExpectOfThisMachine(executable.Path));
  }
}

TEST(PeHeaders, StrippedOfSymbolsAndDebugInformation) {
  for (const TExecutable& executable : kExecutables) {
    SCOPED_TRACE(executable.What);
    const TPeFile file(executable.Path);
    ASSERT_NO_FATAL_FAILURE(file.ExpectOfThisMachine(executable.Path));
    const TPeImage& image = file.Image;
    EXPECT_EQ(image.PointerToSymbolTable(), 0u);
    EXPECT_EQ(image.NumberOfSymbols(), 0u);
    EXPECT_EQ(image.Directory(IMAGE_DIRECTORY_ENTRY_DEBUG).Size, 0u);
    for (size_t i = 0; i < image.SectionCount(); ++i) {
      const std::string name(image.Section(i).Name());
      // A name of more than eight characters (such as .debug_info) is "/" and its offset
      // in the symbols' string table.
      EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
      EXPECT_NE(name.rfind("/", 0), 0u) << name;
    }
  }
}

#ifndef _WIN64
// The shipped ServicePack.exe is its packed Stelvane.exe and at most 336 KiB besides.
TEST(PeHeaders, ShippedProgramIsThePackedPayloadAndAtMost336KiB) {
  const std::vector<uint8_t> payload = ReadBytes(CarriedStelvaneFile());
  ASSERT_FALSE(payload.empty()) << CarriedStelvaneFile();
  const int32_t size = static_cast<int32_t>(payload.size());
  std::vector<uint8_t> packed(static_cast<size_t>(PackBound(size)));
  const int64_t packedSize = PackBuffer(payload.data(), packed.data(), size);
  const int64_t programSize = static_cast<int64_t>(ReadBytes(ServicePackFile()).size());
  EXPECT_LE(programSize - packedSize, 336 * 1024)
      << "ServicePack.exe has " << programSize << " bytes, its packed payload " << packedSize;
}
#endif

}  // namespace
