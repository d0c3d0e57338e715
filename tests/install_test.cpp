// The Install command's checks that need no window: the help-file listing, the
// typed-file layer that measures the target, and the base of the error code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "Errors.h"
#include "Install.h"
#include "SysUtils.h"
#include "TestFiles.h"

namespace {

TEST(ErrorCodeBase, Examples) {
  EXPECT_EQ(ErrorCodeBaseOf(305441741, "OBSERVA", 498139398), 2470);
  EXPECT_EQ(ErrorCodeBaseOf(0, "", 0), 1810);
  // Only the first character's code and the length of the name count.
  EXPECT_EQ(ErrorCodeBaseOf(305441741, "Oxxxxxx", 498139398), 2470);
  // The sum wraps around in 32 bits.
  EXPECT_EQ(ErrorCodeBaseOf(0xFFFFFFFF, "", 1), 1810);
}

TEST(ErrorCodeBase, OfThisMachineIsInRangeAndStable) {
  const int32_t base = ErrorCodeBase();
  EXPECT_GE(base, 1000);
  EXPECT_LE(base, 3550);
  EXPECT_EQ(base % 10, 0);
  EXPECT_EQ(ErrorCodeBase(), base);
}

// A temporary folder of the test's own.
class Folder : public testing::Test {
 protected:
  void MakeFile(const std::string& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL,
                int64_t size = 0) {
    const std::string path = FPath + name;
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER at;
    at.QuadPart = size;
    SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    CloseHandle(h);
  }

  TempFolder FTemp;
  std::string FPath = FTemp.path() + "\\";
};

TEST_F(Folder, ListFolderFindsEveryHelpFileButNoFolder) {
  EXPECT_EQ(ListFolder(FPath, "*.chm", false), "");
  CreateDirectoryA((FPath + "folder.chm").c_str(), nullptr);
  EXPECT_EQ(ListFolder(FPath, "*.chm", false), "") << "a folder is no help file";
  MakeFile("hidden.chm", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ListFolder(FPath, "*.chm", false), "hidden.chm");
  MakeFile("system.chm", FILE_ATTRIBUTE_SYSTEM);
  MakeFile("plain.txt");
  const std::string both = ListFolder(FPath, "*.chm", false);
  EXPECT_TRUE(both == "hidden.chm\r\nsystem.chm" || both == "system.chm\r\nhidden.chm") << both;
  // Without the trailing backslash the same.
  EXPECT_EQ(ListFolder(FPath.substr(0, FPath.size() - 1), "*.chm", false), both);
}

TEST_F(Folder, ListFolderOfFoldersSkipsDotsHiddenAndFiles) {
  CreateDirectoryA((FPath + "sub").c_str(), nullptr);
  CreateDirectoryA((FPath + "hid").c_str(), nullptr);
  SetFileAttributesA((FPath + "hid").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
  MakeFile("file.txt");
  EXPECT_EQ(ListFolder(FPath, "*", true), "sub");
}

TEST_F(Folder, ListFolderOfNothing) {
  EXPECT_EQ(ListFolder("", "*.chm", false), "");
  EXPECT_EQ(ListFolder(FPath + "missing", "*", false), "");
}

TEST_F(Folder, TypedFileMeasuresWithoutTouching) {
  MakeFile("Stelvane.exe", FILE_ATTRIBUTE_NORMAL, 5000000000LL);
  TTypedFile file;
  file.Reset(FPath + "Stelvane.exe");
  EXPECT_EQ(file.FileSize(), 5000000000LL) << "sizes beyond 4 GiB are measured whole";
  file.Close();
}

TEST_F(Folder, TypedFileFailuresCarryTheSystemText) {
  TTypedFile file;
  try {
    file.Reset(FPath + "missing.exe");
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(std::string(e.what()), SysErrorMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  // A file that another holds open without sharing cannot be opened for writing.
  MakeFile("busy.exe");
  HANDLE holder = CreateFileA((FPath + "busy.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_THROW(file.Reset(FPath + "busy.exe"), EInOutError);
  CloseHandle(holder);
  // Sharing reading and writing, the measuring works.
  holder = CreateFileA((FPath + "busy.exe").c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  file.Reset(FPath + "busy.exe");
  EXPECT_EQ(file.FileSize(), 0);
  file.Close();
  CloseHandle(holder);
}

}  // namespace
