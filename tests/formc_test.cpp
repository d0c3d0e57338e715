// The form compiler: a window description compiles to exactly the bytes that the form
// writer makes of the same components, stored files become the component's container,
// and every mistake in a description is reported with its line.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileStorage.h"
#include "Filer.h"
#include "FormCompiler.h"
#include "TestComponents.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A folder of its own beside the test, for the files a description names.
class FormcTest : public testing::Test {
 protected:
  // Both registrations come before any test compiles or reads a form, since the descriptions name
  // TTestForm, TTestWidget and TFileStorage. The folder name carries the process id, so two test
  // processes running at once do not share a folder.
  void SetUp() override {
    RegisterTestComponents();
    RegisterFileStorage();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    FFolder = std::string(temp) + "formc_test_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(FFolder.c_str(), nullptr);
  }
  // Only files recorded by MakeFile are deleted, and RemoveDirectoryA removes only an empty
  // folder, so a file put there any other way leaves the folder behind.
  void TearDown() override {
    for (const std::string& name : FCreated) DeleteFileA((FFolder + "\\" + name).c_str());
    RemoveDirectoryA(FFolder.c_str());
  }
  // Binary mode lets bytes such as 0x00 and 0xFF land unchanged, and the name is recorded for
  // TearDown.
  void MakeFile(const std::string& name, const std::string& contents) {
    std::ofstream(FFolder + "\\" + name, std::ios::binary) << contents;
    FCreated.push_back(name);
  }
  // The test folder is where relative names in {file ...} and {stored ...} values are looked up,
  // and defines supply the ${NAME} substitutions.
  Bytes Compile(const std::string& description, const TDefines& defines = {}) {
    TMemoryStream out;
    CompileForm(description, FFolder, defines, out);
    return out.Bytes();
  }

  std::string FFolder;
  std::vector<std::string> FCreated;
};

TEST_F(FormcTest, CompilesToWhatTheWriterWrites) {
  // The explicit length 4 is needed because the contents begin with a NUL byte, which would
  // otherwise end the string at zero characters.
  MakeFile("data.bin", std::string("\x00\x01\x02\xFF", 4));
  // The description uses each value form once: '' inside a string is one quote, ${WHAT} is
  // replaced from the defines, $10 is hexadecimal 16, a set becomes a bit mask and {file ...}
  // embeds the bytes of data.bin.
  const Bytes compiled = Compile(R"(// a comment
object Main: TTestForm
  Width = 300
  Caption = 'It''s the ${WHAT}'
  object Widget1: TTestWidget
    Count = -11
    Visible = False
    Kind = wkLabel
    Options = [woBold, woBoxed]
    Text = 'x'
    Lines = ('one' '' 'three ')
    Style.Margin = $10
    Style.Shadow = True
    OnClick = WidgetClick
    Data = {file 'data.bin'}
  end
  object Widget2: TTestWidget
    Options = []
  end
end
)",
                                 {{"WHAT", "main form"}});

  // The same tree is then built by hand, with each widget given &root as its owner, and both must
  // give identical bytes, including the order of properties and children.
  TTestForm root(nullptr);
  root.SetName("Main");
  root.Width = 300;
  root.Caption = "It's the main form";
  auto* widget = new TTestWidget(&root);
  widget->SetName("Widget1");
  widget->Count = -11;
  widget->Visible = false;
  widget->Kind = TWidgetKind::wkLabel;
  widget->Options = 1u << woBold | 1u << woBoxed;
  widget->Text = "x";
  widget->Lines = {"one", "", "three "};
  widget->Style.Margin = 16;
  widget->Style.Shadow = true;
  widget->OnClick.MethodName = "WidgetClick";
  widget->Data = {0x00, 0x01, 0x02, 0xFF};
  auto* empty = new TTestWidget(&root);
  empty->SetName("Widget2");
  // Options = [] in the description must match an explicitly empty set, the value 0.
  empty->Options = 0;
  TMemoryStream written;
  TWriter(written).WriteRootComponent(root);
  EXPECT_EQ(compiled, written.Bytes());
}

TEST_F(FormcTest, StoredFilesBecomeTheComponentsContainer) {
  MakeFile("a.txt", "alpha");
  // 100000 zero bytes followed by "end" give the 100003 bytes checked as Size below.
  MakeFile("b.bin", std::string(100000, '\0') + "end");
  // The strings after stored go in pairs of stored name and source file: A.TXT is read from a.txt
  // in the test folder and b.bin from the absolute path given through ${B}, so four strings give a
  // Count of 2.
  const Bytes form = Compile(R"(object Main: TTestForm
  Width = 1
  object FileSto: TFileStorage
    StoredData = {stored 'A.TXT' 'a.txt' 'b.bin' '${B}'}
  end
end
)",
                             {{"B", FFolder + "\\b.bin"}});
  TReadOnlyMemoryStream stream(form.data(), static_cast<int64_t>(form.size()));
  const auto root = TReader(stream).ReadComponent();
  // dynamic_cast yields null if no component has that name or it has another class, and the ASSERT
  // stops there before any dereference.
  const auto* storage = dynamic_cast<TFileStorage*>(root->FindComponent("FileSto"));
  ASSERT_NE(storage, nullptr);
  EXPECT_TRUE(storage->Packed());
  ASSERT_EQ(storage->Count(), 2);
  EXPECT_EQ(storage->Files().Items(0)->Name(), "A.TXT");
  EXPECT_EQ(storage->Files().Items(0)->Data().Bytes(), Bytes({'a', 'l', 'p', 'h', 'a'}));
  EXPECT_EQ(storage->Files().Items(1)->Name(), "b.bin");
  EXPECT_EQ(storage->Files().Items(1)->Size(), 100003);
}

TEST_F(FormcTest, MistakesNameTheirLine) {
  const struct {
    const char* description;
    const char* message;
  } cases[] = {
      {"object A: TTestForm\n  Width = 1\n", "line 3: expected end"},
      {"object A TTestForm\nend\n", "line 1: expected :"},
      {"object A: TTestForm\n  Caption = 'open\nend\n", "line 2: unterminated string"},
      {"object A: TTestForm\n  Width = 1\n  Width = 2\nend\n",
       "line 3: property Width is set twice"},
      {"object A: TTestForm\n  Caption = '${NOPE}'\nend\n", "line 2: no value given for ${NOPE}"},
      {"object A: TTestForm\n  Width = ?\nend\n", "line 2: expected a value"},
      {"object A: TTestForm\n  Data = {zip 'x'}\nend\n", "line 2: unknown binary value zip"},
      {"object A: TTestForm\nend\nend\n", "line 3: text after the last end"},
      {"object A: TTestForm\n  Data = {file 'missing.bin'}\nend\n", "cannot read"},
  };
  for (const auto& c : cases) {
    try {
      Compile(c.description);
      ADD_FAILURE() << "no error for: " << c.description;
    } catch (const std::runtime_error& e) {
      // find accepts the fragment anywhere in the message, so text around it may change.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << " for: " << c.description;
    }
  }
}

// What the description says well but the classes do not have is found by reading the
// form back, at the line where it stands.
TEST_F(FormcTest, ReadingBackNamesTheLineOfWhatTheClassesDoNotHave) {
  const struct {
    const char* description;
    const char* message;  // empty: the form reads back
  } cases[] = {
      {"object A: TTestForm\n  Width = 1\n  object W: TTestWidget\n    Count = 2\n"
       "    OnClick = NoSuchMethod\n  end\nend\n",
       ""},
      {"object A: TTestForm\n  Width = 1\n  object W: TTestWidget\n    Cuont = 2\n  end\nend\n",
       "line 4: Property TTestWidget.Cuont does not exist"},
      {"object A: TTestForm\n  Width = 1\n  object W: TTestWidget\n    Count = 2\n"
       "    Style.Margn = 3\n  end\nend\n",
       "line 5: "},
      {"object A: TTestForm\n  Width = 1\n  object W: TTestWidget\n    Kind = wkNope\n"
       "  end\nend\n",
       "line 4: "},
      {"object A: TTestForm\n  Width = 'wide'\nend\n", "line 2: "},
      {"object A: TTestForm\n  Width = 1\n\n  object W: TNoSuchWidget\n  end\nend\n", "line 4: "},
  };
  for (const auto& c : cases) {
    TMemoryStream form;
    TFormLines lines;
    // Passing &lines lets CompileForm record where parts of the form came from, which
    // CheckFormReadsBack uses to put a description line on the reader's error.
    CompileForm(c.description, FFolder, {}, form, &lines);
    try {
      // The factory ignores the class name it is given and makes a TTestForm as the root.
      CheckFormReadsBack(form, lines,
                         [](const std::string&) { return std::make_unique<TTestForm>(nullptr); });
      EXPECT_STREQ(c.message, "") << "no error for: " << c.description;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(c.message[0], '\0') << e.what() << " for: " << c.description;
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u)
          << e.what() << " for: " << c.description;
    }
  }
}

}  // namespace
