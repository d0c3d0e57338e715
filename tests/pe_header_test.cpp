// The headers of the built executables, read from their files: the machine this build
// is for (the shipped `windows` build is 32-bit x86), a GUI program that Windows 7
// starts, hardened with ASLR (a movable image that keeps its relocations), DEP and, in
// the 64-bit build, high-entropy ASLR; and stripped: no symbol table, no debug section,
// no debug directory. The shipped ServicePack.exe also keeps to its size goal.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "FSSFPack.h"
#include "TestFiles.h"

namespace {

#ifdef _WIN64
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
using TOptionalHeader = IMAGE_OPTIONAL_HEADER64;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
constexpr WORD kMagic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
using TOptionalHeader = IMAGE_OPTIONAL_HEADER32;
#endif

// The headers of a PE file, each copied out of the file once its bounds are checked.
struct TPeHeaders {
  IMAGE_FILE_HEADER File = {};
  TOptionalHeader Optional = {};
  std::vector<IMAGE_SECTION_HEADER> Sections;
};

// Copies the structure at offset; false when the file ends before it does.
template <typename T>
bool CopyAt(const std::vector<uint8_t>& bytes, size_t offset, T& into) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof into) return false;
  std::memcpy(&into, bytes.data() + offset, sizeof into);
  return true;
}

// Reads the headers of the PE file of this build's machine; a failed assertion when the
// file is not one.
void ReadHeaders(const std::string& path, TPeHeaders& headers) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  IMAGE_DOS_HEADER dos;
  ASSERT_TRUE(CopyAt(bytes, 0, dos)) << path;
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE) << path;
  const size_t signatureAt = static_cast<size_t>(dos.e_lfanew);
  DWORD signature = 0;
  ASSERT_TRUE(CopyAt(bytes, signatureAt, signature)) << path;
  ASSERT_EQ(signature, IMAGE_NT_SIGNATURE) << path;
  const size_t fileAt = signatureAt + sizeof signature;
  ASSERT_TRUE(CopyAt(bytes, fileAt, headers.File)) << path;
  ASSERT_EQ(headers.File.Machine, kMachine) << path;
  ASSERT_EQ(headers.File.SizeOfOptionalHeader, sizeof(TOptionalHeader)) << path;
  const size_t optionalAt = fileAt + sizeof headers.File;
  ASSERT_TRUE(CopyAt(bytes, optionalAt, headers.Optional)) << path;
  ASSERT_EQ(headers.Optional.Magic, kMagic) << path;
  headers.Sections.resize(headers.File.NumberOfSections);
  for (size_t i = 0; i < headers.Sections.size(); ++i) {
    const size_t at = optionalAt + sizeof(TOptionalHeader) + i * sizeof(IMAGE_SECTION_HEADER);
    ASSERT_TRUE(CopyAt(bytes, at, headers.Sections[i])) << path;
  }
}

std::string NameOf(const IMAGE_SECTION_HEADER& section) {
  const char* name = reinterpret_cast<const char*>(section.Name);
  return std::string(name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
}

const struct TExecutable {
  const char* What;
  const char* Path;
} kExecutables[] = {
    {"ServicePack.exe", SERVICEPACK_FILE},
    {"the stand-in of the new Stelvane.exe", NEW_PROGRAM_FILE},
    {"the stand-in of the old Stelvane.exe", OLD_PROGRAM_FILE},
};

TEST(PeHeaders, ProgramsOfThisMachineForTheWindowsSubsystemFromWindows7On) {
  for (const TExecutable& executable : kExecutables) {
    SCOPED_TRACE(executable.What);
    TPeHeaders headers;
    ASSERT_NO_FATAL_FAILURE(ReadHeaders(executable.Path, headers));
    EXPECT_TRUE(headers.File.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE);
    EXPECT_FALSE(headers.File.Characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(headers.Optional.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    // Windows 7 is version 6.1; a program that asks for a later one does not start.
    const auto version = [](WORD major, WORD minor) { return major * 0x10000 + minor; };
    EXPECT_LE(
        version(headers.Optional.MajorSubsystemVersion, headers.Optional.MinorSubsystemVersion),
        version(6, 1));
    EXPECT_LE(version(headers.Optional.MajorOperatingSystemVersion,
                      headers.Optional.MinorOperatingSystemVersion),
              version(6, 1));
  }
}

TEST(PeHeaders, HardenedWithAslrAndDep) {
  for (const TExecutable& executable : kExecutables) {
    SCOPED_TRACE(executable.What);
    TPeHeaders headers;
    ASSERT_NO_FATAL_FAILURE(ReadHeaders(executable.Path, headers));
    const WORD flags = headers.Optional.DllCharacteristics;
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
#ifdef _WIN64
    EXPECT_TRUE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA);
#else
    // A 32-bit image has no room for high-entropy addresses.
    EXPECT_FALSE(flags & IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA);
#endif
    // Without its relocations a dynamic-base image cannot move, and Windows loads it
    // at its preferred address after all.
    EXPECT_FALSE(headers.File.Characteristics & IMAGE_FILE_RELOCS_STRIPPED);
    const IMAGE_DATA_DIRECTORY& relocations =
        headers.Optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC];
    EXPECT_GT(relocations.Size, 0u);
    EXPECT_NE(relocations.VirtualAddress, 0u);
  }
}

TEST(PeHeaders, StrippedOfSymbolsAndDebugInformation) {
  for (const TExecutable& executable : kExecutables) {
    SCOPED_TRACE(executable.What);
    TPeHeaders headers;
    ASSERT_NO_FATAL_FAILURE(ReadHeaders(executable.Path, headers));
    EXPECT_EQ(headers.File.PointerToSymbolTable, 0u);
    EXPECT_EQ(headers.File.NumberOfSymbols, 0u);
    EXPECT_EQ(headers.Optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG].Size, 0u);
    for (const IMAGE_SECTION_HEADER& section : headers.Sections) {
      const std::string name = NameOf(section);
      // A name of more than eight characters (such as .debug_info) is "/" and its offset
      // in the symbols' string table.
      EXPECT_NE(name.rfind(".debug", 0), 0u) << name;
      EXPECT_NE(name.rfind("/", 0), 0u) << name;
    }
  }
}

#ifndef _WIN64
// The shipped ServicePack.exe is its packed Stelvane.exe and at most 300 KiB besides.
TEST(PeHeaders, ShippedProgramIsThePackedPayloadAndAtMost300KiB) {
  const std::vector<uint8_t> payload = ReadBytes(PAYLOAD_FILE);
  ASSERT_FALSE(payload.empty()) << PAYLOAD_FILE;
  const int32_t size = static_cast<int32_t>(payload.size());
  std::vector<uint8_t> packed(static_cast<size_t>(PackBound(size)));
  const int64_t packedSize = PackBuffer(payload.data(), packed.data(), size);
  const int64_t programSize = static_cast<int64_t>(ReadBytes(SERVICEPACK_FILE).size());
  EXPECT_LE(programSize - packedSize, 300 * 1024)
      << "ServicePack.exe has " << programSize << " bytes, its packed payload " << packedSize;
}
#endif

}  // namespace
