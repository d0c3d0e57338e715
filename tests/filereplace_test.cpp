// Whole-file replacement through a temporary sibling, on real files in a folder of
// each test's own (natively and under Wine).
#include "FileReplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <sddl.h>
#include <winternl.h>

#include "FileExists.h"
#include "ImportSeam.h"
#include "Links.h"
#include "SysUtils.h"
#include "TestFiles.h"
#else
#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr uint32_t kNotFound = ERROR_FILE_NOT_FOUND;
constexpr uint32_t kNoFolder = ERROR_PATH_NOT_FOUND;
#else
constexpr uint32_t kNotFound = ENOENT;
constexpr uint32_t kNoFolder = ENOENT;
#endif

class FileReplace : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("filereplace-") + test->name();
    std::replace(name.begin(), name.end(), '/', '-');  // a parameterised test's name
    folder = fs::temp_directory_path() / name;
    RemoveAll();
    fs::create_directories(folder);
  }
  void TearDown() override { RemoveAll(); }

  void RemoveAll() const {
#ifdef _WIN32
    RemoveUnixLinks(folder.string());
#endif
    fs::remove_all(folder);
  }

  std::string PathOf(const std::string& name) const {
    return (folder / name).string();
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path folder;
};

TEST_F(FileReplace, ReplacesAnExistingFileAndLeavesNothingBeside) {
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old contents, longer than the new ones");
  const std::string data = "new";
  EXPECT_EQ(ReplaceFileContents(target, data.data(), data.size()), 0u);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
}

TEST_F(FileReplace, CreatesAMissingFileUnlessTheTargetMustExist) {
  const std::string data(70000, 'x');
  EXPECT_EQ(ReplaceFileContents(PathOf("made.bin"), data.data(), data.size()), 0u);
  EXPECT_EQ(Contents(PathOf("made.bin")), data);

  EXPECT_EQ(ReplaceFileContents(PathOf("gone.bin"), data.data(), data.size(),
                                TReplaceMode::ReplaceExisting),
            kNotFound);
  EXPECT_EQ(Names(), std::vector<std::string>{"made.bin"});
}

TEST_F(FileReplace, AnEmptyFileIsWritten) {
  const std::string target = PathOf("empty");
  Write(target, "something");
  EXPECT_EQ(ReplaceFileContents(target, nullptr, 0), 0u);
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(FileReplace, AMissingFolderIsAFailureAndNothingIsCreated) {
  const std::string data = "x";
  EXPECT_EQ(ReplaceFileContents((folder / "missing" / "file").string(), data.data(), data.size()),
            kNoFolder);
  EXPECT_TRUE(Names().empty());
}

TEST_F(FileReplace, TheLongestFileNameIsReplaced) {
  const std::string target = PathOf(std::string(255, 'n'));
  Write(target, "old");
  EXPECT_EQ(ReplaceFileContents(target, "new", 3), 0u);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names().size(), 1u);
}

// The replacement writes the file that its caller checked, or nothing: another file that
// took the name since is left as it is. The file written is the one read back.
TEST_F(FileReplace, OnlyTheCheckedFileIsReplacedAndReadBack) {
  const std::string target = PathOf("Stelvane.exe"), other = PathOf("other.bin");
  Write(target, "old");
  Write(other, "other");
  TReplacementTarget checked, elsewhere;
  ASSERT_EQ(LocateReplacement(target, checked), 0u);
  ASSERT_EQ(LocateReplacement(other, elsewhere), 0u);
  EXPECT_FALSE(checked.Link);
  EXPECT_NE(checked.Identity, elsewhere.Identity);

  EXPECT_EQ(
      ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting, {}, elsewhere.Identity),
      kTargetChanged);
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Stelvane.exe", "other.bin"}));

  std::optional<uint32_t> readBack;
  TReplaceNotices notices;
  notices.ReadBack = [&readBack](std::optional<uint32_t> crc) { readBack = crc; };
  EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting, notices,
                                checked.Identity),
            0u);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(readBack, std::optional<uint32_t>(0x6BE34445u)) << "the CRC-32 of \"new\"";
  EXPECT_EQ(Names(), (std::vector<std::string>{"Stelvane.exe", "other.bin"}));
}

TEST(TemporarySiblingName, IsNoLongerThanTheTargetsNameFromEightCharactersOn) {
  const struct {
    size_t nameLength;
    uint32_t attempt;
    const char* name;
  } cases[] = {
      {1, 0x1234, "~sp4.tmp"},     {8, 0xABC, "~spc.tmp"},        {9, 0xABC, "~spbc.tmp"},
      {12, 0x1234, "~sp1234.tmp"}, {255, 0x12345, "~sp2345.tmp"}, {11, 0x5, "~sp0005.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TemporarySiblingName(c.nameLength, c.attempt), c.name) << c.nameLength;
    EXPECT_TRUE(IsTemporarySiblingName(c.name)) << c.name;
  }
}

// Only the names that TemporarySiblingName gives count as temporary files: a killed
// run's leftovers are removed by that test alone.
TEST(IsTemporarySiblingName, TakesNoOtherName) {
  const char* others[] = {"~sp.tmp",       "~sp12345.tmp",
                          "~spABCD.tmp",   "~sp1g.tmp",
                          "~sp12.TMP",     "~SP12.tmp",
                          "~sp12.tmp.old", "x~sp12.tmp",
                          "~sp12.tmpx",    "sp12.tmp",
                          "~sp 12.tmp",    "~sp-1.tmp",
                          "Stelvane.exe",  ""};
  for (const char* name : others) EXPECT_FALSE(IsTemporarySiblingName(name)) << name;
}

// After a failed attempt of the final step: a held target is waited for, however the
// system says so (a sharing or lock violation, or access denied); a system without the
// POSIX rename gets the plain one at once; anything else is final.
TEST(NextAttempt, WaitsForAHolderAndFallsBackToThePlainRename) {
  using F = TAttemptFailure;
  using N = TNextAttempt;
  const struct {
    TAttemptFailure failure;
    bool posixRename;
    TNextAttempt next;
  } cases[] = {
      {F::Held, true, N::AfterPause},
      {F::Held, false, N::AfterPause},
      {F::Unsupported, true, N::PlainRenameAtOnce},
      {F::Unsupported, false, N::None},
      {F::Other, true, N::None},
      {F::Other, false, N::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextAttempt(c.failure, c.posixRename), c.next)
        << static_cast<int>(c.failure) << c.posixRename;
  }
}

#ifdef _WIN32
// As a virus scanner holds a file: reading, and sharing reading and writing.
constexpr DWORD kScannerSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Notices of which only the wait is heard.
TReplaceNotices OnWaiting(std::function<void()> waiting) {
  TReplaceNotices notices;
  notices.Waiting = std::move(waiting);
  return notices;
}

// The names in the folder that the replacement's temporary files have.
std::vector<std::string> TemporaryNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (IsTemporarySiblingName(name)) names.push_back(name);
  }
  return names;
}

// A target that another program holds open for a moment is replaced once it lets go:
// here as soon as the replacement tells that it waits.
TEST_F(FileReplace, TargetInUseForAMomentIsReplacedOnceFree) {
  for (const TReplaceMode mode : {TReplaceMode::CreateOrReplace, TReplaceMode::ReplaceExisting}) {
    const std::string target = PathOf("Stelvane.exe");
    Write(target, "old");
    HeldFile scanner(target, kScannerSharing);
    int waits = 0;
    EXPECT_EQ(ReplaceFileContents(target, "new", 3, mode, OnWaiting([&] {
                                    ++waits;
                                    scanner.Close();
                                  })),
              0u);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
  }
}

// Held for good, the target keeps its contents and nothing is left beside it; the
// replacement told once that it waited.
TEST_F(FileReplace, TargetInUseForGoodStaysAsItWas) {
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old");
  int waits = 0;
  {
    HeldFile scanner(target, kScannerSharing);
    EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting,
                                  OnWaiting([&] { ++waits; })),
              static_cast<uint32_t>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(Contents(target), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
}

// A virus scanner moves the target away (or deletes it) while the replacement waits for
// it to let go: the replacement fails with ERROR_FILE_NOT_FOUND and creates nothing.
TEST_F(FileReplace, TargetGoneWhileWaitedForIsNotCreated) {
  const std::string target = PathOf("Stelvane.exe"), quarantine = PathOf("quarantined");
  for (const bool moved : {true, false}) {
    Write(target, "old");
    HeldFile scanner(target, kScannerSharing);
    const uint32_t error =
        ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting, OnWaiting([&] {
                              scanner.Close();
                              EXPECT_TRUE(moved ? MoveFileA(target.c_str(), quarantine.c_str())
                                                : DeleteFileA(target.c_str()));
                            }));
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND)) << moved;
    EXPECT_EQ(Names(),
              moved ? std::vector<std::string>{"quarantined"} : std::vector<std::string>{});
    if (moved) {
      EXPECT_EQ(Contents(quarantine), "old");
    }
    fs::remove(quarantine);
  }
}

// The target is swapped while the replacement waits for it: another file, or a link to a
// file outside the folder, takes its name. Nothing is written, and neither the checked
// file nor the one that took its place changes.
TEST_F(FileReplace, TargetSwappedWhileWaitedForIsNotWritten) {
  const std::string target = PathOf("Stelvane.exe"), aside = PathOf("aside.exe");
  TempFolder outside;
  const std::string decoy = outside / "decoy.dat";
  const TUnixLinksRemoved linksRemoved(folder.string());
  for (const bool byLink : {false, true}) {
    SCOPED_TRACE(byLink ? "a link to a file outside" : "another file");
    Write(target, "old");
    Write(decoy, "decoy");
    TReplacementTarget checked;
    ASSERT_EQ(LocateReplacement(target, checked), 0u);
    HeldFile scanner(target, kScannerSharing);
    const uint32_t error =
        ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting, OnWaiting([&] {
                              scanner.Close();
                              ASSERT_TRUE(MoveFileA(target.c_str(), aside.c_str()));
                              if (byLink) {
                                ASSERT_EQ(MakeSymbolicLink(NativeLinkKind(), decoy, target), "");
                              } else {
                                Write(target, "swapped");
                              }
                            }),
                            checked.Identity);
    EXPECT_EQ(error, kTargetChanged);
    EXPECT_EQ(Contents(aside), "old");
    EXPECT_EQ(Contents(decoy), "decoy");
    EXPECT_EQ(Contents(target), byLink ? "decoy" : "swapped");
    EXPECT_TRUE(TemporaryNames(folder).empty());
    RemoveUnixLinks(folder.string());
    DeleteFileA(target.c_str());
    DeleteFileA(aside.c_str());
  }
}

// The renames asked of NtSetInformationFile, by their information class, and the class
// of the rename with flags (POSIX semantics), which Wine 8 lacks.
std::vector<int> renamesAsked;
constexpr int kRenameWithFlags = 65;

NTSTATUS NTAPI SystemsRename(HANDLE file, PIO_STATUS_BLOCK status, PVOID information, ULONG length,
                             FILE_INFORMATION_CLASS kind) {
  static const auto rename =
      reinterpret_cast<decltype(&NtSetInformationFile)>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile")));
  return rename(file, status, information, length, kind);
}

// NtSetInformationFile as a system with the POSIX rename answers: done here as the plain
// rename, which replaces the target as well.
NTSTATUS NTAPI RenameWithPosixSemantics(HANDLE file, PIO_STATUS_BLOCK status, PVOID information,
                                        ULONG length, FILE_INFORMATION_CLASS kind) {
  renamesAsked.push_back(kind);
  return SystemsRename(file, status, information, length,
                       kind == kRenameWithFlags ? FileRenameInformation : kind);
}

// NtSetInformationFile as a system without it answers: an information class it does
// not know.
NTSTATUS NTAPI RenameWithoutPosixSemantics(HANDLE file, PIO_STATUS_BLOCK status, PVOID information,
                                           ULONG length, FILE_INFORMATION_CLASS kind) {
  renamesAsked.push_back(kind);
  constexpr auto kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
  return kind == kRenameWithFlags ? kInvalidInfoClass
                                  : SystemsRename(file, status, information, length, kind);
}

// The rename asks for POSIX semantics first, and a system without them gets the plain
// rename at once: either way the target is replaced.
TEST_F(FileReplace, RenamesWithPosixSemanticsWhereTheSystemHasThem) {
  const struct {
    const char* system;
    decltype(&RenameWithPosixSemantics) rename;
    std::vector<int> asked;
  } systems[] = {
      {"with the POSIX rename", &RenameWithPosixSemantics, {kRenameWithFlags}},
      {"without it", &RenameWithoutPosixSemantics, {kRenameWithFlags, FileRenameInformation}},
  };
  const std::string target = PathOf("Stelvane.exe");
  for (const auto& system : systems) {
    SCOPED_TRACE(system.system);
    const TImportReplaced seam("ntdll.dll", "NtSetInformationFile", system.rename);
    ASSERT_TRUE(seam.Replaced());
    renamesAsked.clear();
    Write(target, "old");
    EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting), 0u);
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(renamesAsked, system.asked);
    EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
  }
}

// GetFinalPathNameByHandleA as the system answers where it can name no final path: a
// volume mounted in a folder without a drive letter, a share whose parent folders cannot
// be listed (before Windows 10 1709), some RAM disks and virtual drives.
DWORD WINAPI NoFinalPath(HANDLE, LPSTR, DWORD, DWORD) {
  SetLastError(ERROR_PATH_NOT_FOUND);
  return 0;
}

// Where the system can name no final path, a file that is no link is replaced where its
// path names it, and a killed replacement's leftover beside it is removed as ever. A
// Windows link, which cannot then be followed safely, is refused.
TEST_F(FileReplace, WithoutAFinalPathAFileIsReplacedWhereItsPathNamesIt) {
  const TImportReplaced noFinalPath("kernel32.dll", "GetFinalPathNameByHandleA", &NoFinalPath);
  ASSERT_TRUE(noFinalPath.Replaced());
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old");
  Write(PathOf("~sp0001.tmp"), "ne");
  TReplacementTarget found;
  EXPECT_EQ(LocateReplacement(target, found), 0u);
  EXPECT_FALSE(found.Link);
  EXPECT_EQ(found.File, target);
  EXPECT_EQ(
      ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting, {}, found.Identity), 0u);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});

  if (const std::string missing = LinkKindMissing(TLinkKind::Windows); !missing.empty()) {
    std::cout << "[          ] without a link to refuse: " << missing << "\n";
    return;
  }
  const std::string link = PathOf("link.exe");
  ASSERT_EQ(MakeSymbolicLink(TLinkKind::Windows, target, link), "");
  EXPECT_EQ(ReplaceFileContents(link, "other", 5, TReplaceMode::ReplaceExisting),
            static_cast<uint32_t>(ERROR_CANT_RESOLVE_FILENAME));
  EXPECT_EQ(Contents(target), "new");
}

// The replaced file keeps the old one's attributes, whichever of hidden and system it
// had (read-only too, where the system lets a read-only file be replaced at all).
TEST_F(FileReplace, ReplacedFileKeepsTheAttributes) {
  const std::string target = PathOf("Stelvane.exe");
  for (const DWORD attributes :
       {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
        DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE}}) {
    Write(target, "old");
    ASSERT_TRUE(SetFileAttributesA(target.c_str(), attributes));
    const DWORD former = GetFileAttributesA(target.c_str());
    ASSERT_EQ(former & attributes, attributes) << "the system keeps no attributes";
    EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting), 0u);
    EXPECT_EQ(GetFileAttributesA(target.c_str()), former) << attributes;
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

FILETIME CreationTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftCreationTime;
}

bool operator==(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// The replaced file keeps the old one's creation time.
TEST_F(FileReplace, ReplacedFileKeepsTheCreationTime) {
  if (UnderWine()) GTEST_SKIP() << "Wine keeps no creation time that a program sets";
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old");
  const FILETIME created{0x12345678, 0x01d00000};  // in 2014
  {
    const HANDLE file = CreateFileA(target.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file, &created, nullptr, nullptr));
    CloseHandle(file);
  }
  ASSERT_TRUE(CreationTime(target) == created) << "the file system keeps no creation time";
  EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting), 0u);
  EXPECT_TRUE(CreationTime(target) == created);
  EXPECT_EQ(Contents(target), "new");
}

// The owner and the DACL of a file as text (SDDL).
std::string SecurityText(const std::string& path) {
  const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  DWORD needed = 0;
  GetFileSecurityA(path.c_str(), parts, nullptr, 0, &needed);
  std::vector<uint8_t> descriptor(needed);
  if (!GetFileSecurityA(path.c_str(), parts, descriptor.data(), needed, &needed)) return "none";
  char* text = nullptr;
  ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1, parts,
                                                       &text, nullptr);
  const std::string result = text ? text : "none";
  LocalFree(text);
  return result;
}

// Gives the file these rights: the system and administrators in full, nobody else,
// nothing inherited.
void RestrictRights(const std::string& path) {
  PSECURITY_DESCRIPTOR rights = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
      "D:P(A;;FA;;;SY)(A;;FA;;;BA)", SDDL_REVISION_1, &rights, nullptr));
  const BOOL set = SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, rights);
  LocalFree(rights);
  ASSERT_TRUE(set) << GetLastError();
}

// The replaced file keeps the old one's DACL, where a new file in the folder would get
// other rights.
TEST_F(FileReplace, ReplacedFileKeepsTheDacl) {
  const std::string target = PathOf("Stelvane.exe"), fresh = PathOf("fresh.bin");
  Write(target, "old");
  Write(fresh, "fresh");
  ASSERT_NO_FATAL_FAILURE(RestrictRights(target));
  const std::string former = SecurityText(target);
  ASSERT_NE(former, SecurityText(fresh)) << "the file system shows no other rights";

  EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting), 0u);
  EXPECT_EQ(SecurityText(target), former);
  EXPECT_EQ(Contents(target), "new");
}

// The owner of a file, as text (a SID).
std::string OwnerOf(const std::string& path) {
  const std::string text = SecurityText(path);
  return text.substr(0, text.find("D:"));
}

// The replaced file keeps the old one's owner, where a new file in the folder gets
// another: the descriptors, owner and DACL, are the same before and after. The old file
// gets the owner that the elevated test may give and a new file does not get: the
// account of the user, or the administrators (the default owner of an elevated
// administrator's new files, unless a policy makes it the account).
TEST_F(FileReplace, ReplacedFileKeepsTheOwner) {
  if (UnderWine()) GTEST_SKIP() << "Wine stores no owner of a file: every file shows the same";
  const std::string target = PathOf("Stelvane.exe"), fresh = PathOf("fresh.bin");
  Write(target, "old");
  Write(fresh, "fresh");
  HANDLE opened = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened));
  const TOwnedHandle token(opened);
  std::vector<uint8_t> user(256);
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, user.data(),
                                  static_cast<DWORD>(user.size()), &size));
  char* userText = nullptr;
  ASSERT_TRUE(
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &userText));
  const std::string userSid = userText;
  LocalFree(userText);
  const std::string owner = OwnerOf(fresh) == "O:" + userSid ? "O:BA" : "O:" + userSid;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(owner.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr));
  const BOOL set = SetFileSecurityA(target.c_str(), OWNER_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  ASSERT_TRUE(set) << "cannot give the file the owner " << owner << ": error " << GetLastError();
  ASSERT_NO_FATAL_FAILURE(RestrictRights(target));
  const std::string former = SecurityText(target);
  ASSERT_EQ(OwnerOf(target), owner);
  ASSERT_NE(OwnerOf(fresh), owner);

  EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting), 0u);
  EXPECT_EQ(SecurityText(target), former);
  EXPECT_EQ(Contents(target), "new");
}

// A denial is waited for as a holder is, whatever denies the rename: here a handle that
// reads no data and takes no part in the sharing checks, and still keeps the target from
// being replaced. Once it goes, the target is replaced.
TEST_F(FileReplace, DenialIsWaitedForWhateverHoldsTheTarget) {
  const std::string target = PathOf("Stelvane.exe");
  Write(target, "old");
  std::optional<HeldFile> attributesOnly(std::in_place, target, 0, FILE_READ_ATTRIBUTES);
  int waits = 0;
  EXPECT_EQ(ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting, OnWaiting([&] {
                                  ++waits;
                                  attributesOnly.reset();
                                })),
            0u);
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(Contents(target), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"Stelvane.exe"});
}

// While the replacement waits, its folder cannot be moved away with the temporary file
// in it, and its temporary file can be neither opened nor removed: a failure then
// removes it where it is, and the folder moves freely afterwards.
TEST_F(FileReplace, FolderAndTemporaryFileStayWhileTheReplacementRuns) {
  const fs::path inner = folder / "Stelvane", moved = folder / "Moved";
  fs::create_directory(inner);
  const std::string target = (inner / "Stelvane.exe").string();
  Write(target, "old");
  HeldFile scanner(target, kScannerSharing);
  const auto whileWaiting = [&] {
    EXPECT_FALSE(MoveFileA(inner.string().c_str(), moved.string().c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const std::vector<std::string> temporary = TemporaryNames(inner);
    ASSERT_EQ(temporary.size(), 1u);
    const HANDLE other = CreateFileA((inner / temporary[0]).string().c_str(), DELETE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    scanner.Close();
    EXPECT_TRUE(DeleteFileA(target.c_str()));
  };
  const uint32_t error =
      ReplaceFileContents(target, "new", 3, TReplaceMode::ReplaceExisting, OnWaiting(whileWaiting));
  EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(fs::is_empty(inner));
  EXPECT_TRUE(MoveFileA(inner.string().c_str(), moved.string().c_str()));
}

// The replacement's notices, with what the clean-up kept: the names and the reasons.
struct TNoticesHeard {
  std::map<std::string, TLeftoverKept> kept;
  TReplaceNotices notices;
  TNoticesHeard(const TNoticesHeard&) = delete;
  TNoticesHeard& operator=(const TNoticesHeard&) = delete;
  TNoticesHeard() {
    notices.LeftoverKept = [this](const std::string& name, TLeftoverKept why, uint32_t error) {
      EXPECT_EQ(kept.count(name), 0u) << name << " told twice";
      EXPECT_EQ(error != 0, why == TLeftoverKept::Unreadable) << name;
      kept[name] = why;
    };
  }
};

const std::string kNewBytes = "the new contents of Stelvane.exe";

// What a killed replacement of the same bytes left beside the target goes before the
// replacement, read-only or not: the whole new file, a part of it from its start, or an
// empty file. Every other file of the temporary naming stays with its bytes, and the
// replacement says why; names outside that naming are not looked at.
TEST_F(FileReplace, OnlyLeftoversOfTheSameBytesAreRemoved) {
  const std::string other = PathOf("other.bin");
  const struct {
    const char* name;
    std::string bytes;  // as written; a folder when "<folder>"
    std::optional<TLeftoverKept> kept;
  } decoys[] = {
      {"~sp0001.tmp", kNewBytes, std::nullopt},
      {"~sp0002.tmp", kNewBytes.substr(0, 9), std::nullopt},
      {"~sp0003.tmp", kNewBytes.substr(0, 3), std::nullopt},  // read-only and hidden
      {"~sp4.tmp", "", std::nullopt},
      {"~sp0000.tmp", "data", TLeftoverKept::OtherBytes},
      {"~sp0005.tmp", kNewBytes + "!", TLeftoverKept::OtherBytes},
      {"~sp0006.tmp", "the new contents of Stelvane.EXE", TLeftoverKept::OtherBytes},
      {"~sp0007.tmp", "<folder>", TLeftoverKept::Folder},
      {"~sp0008.tmp", "<hard link to other.bin>", TLeftoverKept::OtherNames},
      {"~sp0009.tmp", kNewBytes.substr(0, 2), TLeftoverKept::Held},
      {"~sp12345.tmp", "not of the naming", std::nullopt},
      {"~spAB.tmp", "not of the naming", std::nullopt},
      {"~sp12.tmp.bak", "not of the naming", std::nullopt},
  };
  for (const TReplaceMode mode : {TReplaceMode::CreateOrReplace, TReplaceMode::ReplaceExisting}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::string target = PathOf("Stelvane.exe");
    Write(target, "old");
    Write(other, kNewBytes.substr(0, 4));
    std::vector<std::string> expected = {"Stelvane.exe", "other.bin"};
    for (const auto& decoy : decoys) {
      const std::string path = PathOf(decoy.name);
      if (decoy.bytes == "<folder>") {
        fs::create_directory(path);
      } else if (decoy.bytes == "<hard link to other.bin>") {
        ASSERT_TRUE(CreateHardLinkA(path.c_str(), other.c_str(), nullptr));
      } else {
        Write(path, decoy.bytes);
      }
      const bool removed = mode == TReplaceMode::ReplaceExisting && !decoy.kept &&
                           IsTemporarySiblingName(decoy.name);
      if (!removed) expected.push_back(decoy.name);
    }
    SetFileAttributesA(PathOf("~sp0003.tmp").c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    HeldFile running(PathOf("~sp0009.tmp"), 0, GENERIC_WRITE | DELETE);
    TNoticesHeard heard;

    EXPECT_EQ(ReplaceFileContents(target, kNewBytes.data(), kNewBytes.size(), mode, heard.notices),
              0u);

    running.Close();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    std::map<std::string, TLeftoverKept> kept;
    for (const auto& decoy : decoys) {
      if (decoy.kept && mode == TReplaceMode::ReplaceExisting) kept[decoy.name] = *decoy.kept;
      if (decoy.bytes[0] != '<' && (decoy.kept || mode == TReplaceMode::CreateOrReplace)) {
        EXPECT_EQ(Contents(PathOf(decoy.name)), decoy.bytes) << decoy.name;
      }
    }
    EXPECT_EQ(heard.kept, kept);
    EXPECT_EQ(Contents(target), kNewBytes);
    EXPECT_EQ(Contents(other), kNewBytes.substr(0, 4));
    SetFileAttributesA(PathOf("~sp0003.tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
}

// Links named like leftovers stay, whatever their bytes, and nothing is removed through
// them: a link to the target, to the help file, and to a file elsewhere that holds a part
// of the new bytes. Made as Windows links where the system makes them, and as Unix links
// under Wine, where a Windows call sees a plain file and only the final path tells.
class LeftoverLinks : public FileReplace, public testing::WithParamInterface<TLinkKind> {};

TEST_P(LeftoverLinks, AreKeptAndNothingIsRemovedThroughThem) {
  const fs::path outside = folder / "outside";
  fs::create_directory(outside);
  const std::string target = PathOf("Stelvane.exe"), help = PathOf("Stelvane.chm");
  const std::string elsewhere = (outside / "part.bin").string();
  Write(target, "old");
  Write(help, "help");
  Write(elsewhere, kNewBytes.substr(0, 6));
  const struct {
    const char* name;
    std::string leadsTo;
  } links[] = {{"~sp0001.tmp", target},
               {"~sp0002.tmp", help},
               {"~sp0003.tmp", elsewhere},
               {"~sp0004.tmp", outside.string()}};
  if (const std::string missing = LinkKindMissing(GetParam()); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  for (const auto& link : links) {
    ASSERT_EQ(MakeSymbolicLink(GetParam(), link.leadsTo, PathOf(link.name)), "");
  }
  TNoticesHeard heard;

  EXPECT_EQ(ReplaceFileContents(target, kNewBytes.data(), kNewBytes.size(),
                                TReplaceMode::ReplaceExisting, heard.notices),
            0u);

  EXPECT_EQ(Contents(target), kNewBytes);
  EXPECT_EQ(Contents(help), "help");
  EXPECT_EQ(Contents(elsewhere), kNewBytes.substr(0, 6));
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Stelvane.chm", "Stelvane.exe", "outside", "~sp0001.tmp",
                                      "~sp0002.tmp", "~sp0003.tmp", "~sp0004.tmp"}));
  const std::map<std::string, TLeftoverKept> kept = {{"~sp0001.tmp", TLeftoverKept::Link},
                                                     {"~sp0002.tmp", TLeftoverKept::Link},
                                                     {"~sp0003.tmp", TLeftoverKept::Link},
                                                     {"~sp0004.tmp", TLeftoverKept::Folder}};
  EXPECT_EQ(heard.kept, kept);
  EXPECT_EQ(Contents(PathOf("~sp0001.tmp")), kNewBytes) << "still a link to the target";
}

// A target that is a link: the file that it leads to is replaced, as Windows' own
// replacement does, in that file's folder, and the link stays a link to it.
TEST_P(LeftoverLinks, ALinkInTheTargetsPlaceLeadsToTheFileReplaced) {
  const fs::path real = folder / "real";
  fs::create_directory(real);
  const std::string file = (real / "Stelvane.exe").string(), link = PathOf("Stelvane.exe");
  Write(file, "old");
  if (const std::string missing = LinkKindMissing(GetParam()); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  ASSERT_EQ(MakeSymbolicLink(GetParam(), file, link), "");

  EXPECT_EQ(ReplaceFileContents(link, "new", 3, TReplaceMode::ReplaceExisting), 0u);

  EXPECT_EQ(Contents(file), "new");
  EXPECT_EQ(Contents(link), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Stelvane.exe", "real"}));
  EXPECT_TRUE(TemporaryNames(real).empty());
  // Still a link: removing the file leaves the link with nothing to lead to.
  ASSERT_TRUE(DeleteFileA(file.c_str()));
  EXPECT_EQ(Contents(link), "") << "the link still leads to the removed file";
  EXPECT_FALSE(FileExists(link));
}

INSTANTIATE_TEST_SUITE_P(FileReplace, LeftoverLinks,
                         testing::Values(TLinkKind::Windows, TLinkKind::Unix),
                         [](const auto& info) {
                           return info.param == TLinkKind::Windows ? "WindowsLink" : "UnixLink";
                         });

// Every form of path that Windows resolves names the target, the "\\?\" forms included:
// nothing is added to them, and a dry run's look at the folder agrees with the install.
TEST_F(FileReplace, TargetsOfTheLiteralPathFormsAreReplaced) {
  TUncFolder share;
  const std::string target = PathOf("Stelvane.exe");
  std::vector<std::pair<std::string, std::string>> forms = {{target, "\\\\?\\" + target},
                                                            {target, "\\\\.\\" + target}};
  if (share.Missing().empty()) {
    forms.push_back({share.Local() + "\\Stelvane.exe",
                     "\\\\?\\UNC\\" + share.Unc().substr(2) + "\\Stelvane.exe"});
    forms.push_back({share.Local() + "\\Stelvane.exe", share.Unc() + "\\Stelvane.exe"});
  } else {
    std::cout << "[          ] without UNC paths: " << share.Missing() << "\n";
  }
  for (const auto& [local, form] : forms) {
    SCOPED_TRACE(form);
    Write(local, "old");
    Write(local.substr(0, local.rfind('\\') + 1) + "~sp0001.tmp", "ne");
    TReplacementTarget found;
    EXPECT_EQ(LocateReplacement(form, found), 0u);
    EXPECT_FALSE(found.Link) << found.File;
    EXPECT_EQ(found.Identity, FileIdentityOf(local));
    EXPECT_EQ(ReplaceFileContents(form, "new", 3, TReplaceMode::ReplaceExisting), 0u);
    EXPECT_EQ(Contents(local), "new");
    EXPECT_FALSE(FileExists(local.substr(0, local.rfind('\\') + 1) + "~sp0001.tmp"));
    EXPECT_EQ(LocateReplacement(form + ".missing", found),
              static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  }
}

// A name without a folder is replaced in the current folder, where the clean-up looks
// too.
TEST_F(FileReplace, ANameWithoutFolderIsReplacedInTheCurrentFolder) {
  WorkingDirectory current(folder.string());
  Write(PathOf("Stelvane.exe"), "old");
  Write(PathOf("~sp1.tmp"), "ne");  // a killed replacement's part of "new"
  EXPECT_EQ(ReplaceFileContents("Stelvane.exe", "new", 3, TReplaceMode::ReplaceExisting), 0u);
  EXPECT_EQ(ReplaceFileContents("made.bin", "made", 4), 0u);
  EXPECT_EQ(Contents(PathOf("Stelvane.exe")), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Stelvane.exe", "made.bin"}));
}

// A second replacement in the same folder while the first waits (as another copy of
// the updater would run) leaves the first one's temporary file alone.
TEST_F(FileReplace, AnotherReplacementLeavesARunningOnesTemporaryFile) {
  const std::string first = PathOf("Stelvane.exe"), second = PathOf("Stelvane.chm");
  Write(first, "old");
  Write(second, "old help");
  HeldFile scanner(first, kScannerSharing);
  const auto whileWaiting = [&] {
    EXPECT_EQ(TemporaryNames(folder).size(), 1u);
    EXPECT_EQ(ReplaceFileContents(second, "new help", 8, TReplaceMode::ReplaceExisting), 0u);
    EXPECT_EQ(TemporaryNames(folder).size(), 1u);
    scanner.Close();
  };
  EXPECT_EQ(
      ReplaceFileContents(first, "new", 3, TReplaceMode::ReplaceExisting, OnWaiting(whileWaiting)),
      0u);
  EXPECT_EQ(Contents(first), "new");
  EXPECT_EQ(Contents(second), "new help");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Stelvane.chm", "Stelvane.exe"}));
}
#else
// Every temporary name that a short target can get is taken, some by dangling links
// into another folder: nothing is written through them and the links stay links.
TEST_F(FileReplace, NeverWritesThroughAPlantedLink) {
  const fs::path outside = folder / "outside";
  fs::create_directory(outside);
  const std::string target = PathOf("t");
  for (uint32_t digit = 0; digit < 16; ++digit) {
    const std::string name = TemporarySiblingName(1, digit);
    if (digit % 2) {
      fs::create_symlink(outside / name, folder / name);
    } else {
      Write(PathOf(name), "taken");
    }
  }
  EXPECT_EQ(ReplaceFileContents(target, "data", 4), static_cast<uint32_t>(EEXIST));
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(target));

  fs::remove(folder / TemporarySiblingName(1, 3));  // one link goes: its name is free again
  EXPECT_EQ(ReplaceFileContents(target, "data", 4), 0u);
  EXPECT_EQ(Contents(target), "data");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_TRUE(fs::is_empty(outside));
  for (uint32_t digit = 1; digit < 16; digit += 2) {
    if (digit != 3) EXPECT_TRUE(fs::is_symlink(folder / TemporarySiblingName(1, digit)));
  }
}
#endif

}  // namespace
