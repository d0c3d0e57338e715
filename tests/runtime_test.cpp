/*
 * Tests the stream, component and form-streaming runtime. The three stream kinds share one
 * parameterised suite for reads, exact reads, seeking and in-place reads, and the memory and
 * read-only streams get their own write and size checks. Component tests build owner trees of
 * logging components and compare destruction order, removal on hand deletion, inherited designing
 * state and lookup by name. Form tests register the test classes in SetUp, write forms built by
 * NewForm or FullForm, compare the bytes with layouts assembled from FormBytes, then read them
 * back and expect the same bytes when writing again. Hand-made and swept damaged forms must raise
 * EFilerError with an exact text, or else read consistently.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes.h"
#include "DamageSweep.h"
#include "Errors.h"
#include "Filer.h"
#include "FormBytes.h"
#include "FormWalk.h"
#include "HexDigits.h"
#include "Streams.h"
#include "TestComponents.h"
#include "TestForms.h"
#include "TestStreams.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------
// Streams

const char kTen[] = "0123456789";

// One stream kind for the parameterised suite. make builds a fresh stream for every test, so a
// position left by one test never reaches another. inPlace says whether ReadInPlace is expected to
// leave its copy vector empty.
struct StreamKind {
  const char* name;
  std::function<std::unique_ptr<TStream>()> make;  // a stream over kTen, at position 0
  bool inPlace;                                    // ReadInPlace copies nothing
};

// gtest finds this overload and prints the parameter by its name in failure messages, instead of
// dumping the struct's bytes.
void PrintTo(const StreamKind& k, std::ostream* os) {
  *os << k.name;
}

// The memory stream is filled by writing, which leaves it at position 10, so it is rewound to 0.
// The other two wrap kTen's 10 characters directly, without the terminating zero. Only the
// read-only kind is marked inPlace.
const StreamKind kStreamKinds[] = {
    {"memory",
     [] {
       auto s = std::make_unique<TMemoryStream>();
       s->WriteBuffer(kTen, 10);
       s->SetPosition(0);
       return std::unique_ptr<TStream>(std::move(s));
     },
     false},
    {"read_only", [] { return std::unique_ptr<TStream>(new TReadOnlyMemoryStream(kTen, 10)); },
     true},
    {"outside_memory", [] { return std::unique_ptr<TStream>(new TStreamOutsideMemory(kTen, 10)); },
     false},
};

// Each TEST_P below runs once for every entry of kStreamKinds.
class StreamReads : public testing::TestWithParam<StreamKind> {};

// From position 7 only 3 of the 10 bytes remain. Read returns 3, fills three slots and leaves the
// '#' fill behind them. At the end a further Read gives 0, and counts of 0 or below read nothing.
TEST_P(StreamReads, PlainReadCopiesAtMostWhatIsThere) {
  auto s = GetParam().make();
  char buffer[8];
  // The '#' fill makes any byte written beyond the returned count visible in the comparison.
  std::memset(buffer, '#', sizeof buffer);
  s->SetPosition(7);
  EXPECT_EQ(s->Read(buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 8), "789#####");
  EXPECT_EQ(s->Position(), 10);
  EXPECT_EQ(s->Read(buffer, 8), 0);
  s->SetPosition(2);
  EXPECT_EQ(s->Read(buffer, 0), 0);
  // A negative count gives 0 here, where ReadBuffer below raises for the same count.
  EXPECT_EQ(s->Read(buffer, -5), 0);
  EXPECT_EQ(s->Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "2345");
  EXPECT_EQ(s->Position(), 6);
  EXPECT_EQ(s->Size(), 10);
  EXPECT_EQ(s->Remaining(), 4);
}

// ReadBuffer must deliver exactly the count asked. Four bytes from 6 succeed, but four from 7 find
// only three and raise EReadError with its fixed text. A count of -1 also raises instead of
// reading nothing.
TEST_P(StreamReads, ExactReadRaisesStreamReadErrorWhenShort) {
  auto s = GetParam().make();
  char buffer[8];
  s->SetPosition(6);
  s->ReadBuffer(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  s->ReadBuffer(buffer, 0);  // nothing asked, nothing missing

  s->SetPosition(7);
  try {
    s->ReadBuffer(buffer, 4);
    FAIL() << "a short exact read succeeded";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  EXPECT_THROW(s->ReadBuffer(buffer, -1), EReadError);
}

// Seek returns the new position: -3 from the end of 10 gives 7, and +2 from there gives 9. A
// target before the start is clamped to 0, whether it is taken from the current position or from
// the beginning, and nothing is raised.
TEST_P(StreamReads, SeekStaysWithinTheStart) {
  auto s = GetParam().make();
  EXPECT_EQ(s->Seek(-3, TSeekOrigin::soEnd), 7);
  EXPECT_EQ(s->Seek(2, TSeekOrigin::soCurrent), 9);
  EXPECT_EQ(s->Seek(-20, TSeekOrigin::soCurrent), 0);
  EXPECT_EQ(s->Seek(-1, TSeekOrigin::soBeginning), 0);
}

// ReadInPlace returns a pointer to the next count bytes and moves past them. The vector is left
// empty only for the kind marked inPlace; the other kinds put bytes into it.
TEST_P(StreamReads, ReadInPlaceGivesTheBytesThatFollowAndMovesPastThem) {
  auto s = GetParam().make();
  s->SetPosition(3);
  std::vector<uint8_t> copy;
  const uint8_t* bytes = s->ReadInPlace(4, copy);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 4), "3456");
  EXPECT_EQ(s->Position(), 7);
  EXPECT_EQ(copy.empty(), GetParam().inPlace) << "copied from a read-only area, or not copied";

  // More than remains, or a negative count: nothing moved, nothing copied.
  std::vector<uint8_t> none;
  // At position 7, four bytes overrun by one and -1 is no count at all. Both raise, and the two
  // checks below confirm that neither moved the position nor filled the vector.
  EXPECT_THROW(s->ReadInPlace(4, none), EReadError);
  EXPECT_THROW(s->ReadInPlace(-1, none), EReadError);
  EXPECT_EQ(s->Position(), 7);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->ReadInPlace(3, none)), 3), "789");
  // A count of 0 at the very end is accepted, and the position stays at 10.
  s->ReadInPlace(0, none);
  EXPECT_EQ(s->Position(), 10);
}

// The generator makes each kind's name the test suffix, so names must keep to letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Kinds, StreamReads, testing::ValuesIn(kStreamKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Seeking 3 past the end of 5 bytes puts the position at 8. The write then zero-fills 5 to 7 and
// appends at 8, so the size becomes 10. A write at position 1 replaces bytes without growing.
// Write returns 0 for a count of 0 or -1, but WriteBuffer raises EWriteError for -1 and leaves the
// size at 10.
TEST(MemoryStream, WriteGrowsAndFillsGapsWithZeros) {
  TMemoryStream s;
  s.WriteBuffer("abcde", 5);
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Position(), 5);
  s.Seek(3, TSeekOrigin::soEnd);  // past the end: the gap is zero-filled on writing
  EXPECT_EQ(s.Write("XY", 2), 2);
  EXPECT_EQ(s.Bytes(), (Bytes{'a', 'b', 'c', 'd', 'e', 0, 0, 0, 'X', 'Y'}));
  s.SetPosition(1);
  s.WriteBuffer("12", 2);  // overwrites in place
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 4), "a12d");
  EXPECT_EQ(s.Write("Z", 0), 0);
  EXPECT_EQ(s.Write("Z", -1), 0);
  EXPECT_THROW(s.WriteBuffer("Z", -1), EWriteError);
  EXPECT_EQ(s.Size(), 10);
}

// Shrinking from 8 to 3 pulls the position back to the new end. Growing to 6 zero-fills bytes 3 to
// 5 and leaves the position at 3.
TEST(MemoryStream, SetSizeTruncatesOrZeroFillsAndKeepsPositionInside) {
  TMemoryStream s;
  s.WriteBuffer("abcdefgh", 8);
  s.SetSize(3);
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(s.Position(), 3);
  s.SetSize(6);
  EXPECT_EQ(s.Bytes(), (Bytes{'a', 'b', 'c', 0, 0, 0}));
  EXPECT_EQ(s.Position(), 3);

  s.SetSize(-1);  // nothing left, and no position before the start
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
  char c = '#';
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_EQ(c, '#');
}

// Memory grows to exactly the size set, so that a caller that grows in steps of its own
// (the unpacking of stored contents, doubling) ends in an area of exactly the final size.
TEST(MemoryStream, SetSizeTakesExactlyTheMemoryOfTheSize) {
  // capacity() is compared after each step, including uneven steps such as 1500 to 2999. Any
  // growth beyond the size asked would fail.
  TMemoryStream s;
  for (const int64_t size : {1000, 1500, 2999, 3000}) {
    s.SetSize(size);
    EXPECT_EQ(s.Bytes().capacity(), static_cast<size_t>(size));
  }
}

// The area is a local array. Write returns 0, WriteBuffer raises EWriteError with its fixed text,
// and the four bytes stay as they were. Seeking to 10 is clamped to the area's size 4, where the
// memory stream would let the position pass its end.
TEST(ReadOnlyMemoryStream, RefusesWrites) {
  char area[4] = {'a', 'b', 'c', 'd'};
  TReadOnlyMemoryStream s(area, 4);
  EXPECT_EQ(s.Write("XY", 2), 0);
  try {
    s.WriteBuffer("XY", 2);
    FAIL() << "a read-only stream took a write";
  } catch (const EWriteError& e) {
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  EXPECT_EQ(std::string(area, 4), "abcd");
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Seek(10, TSeekOrigin::soBeginning), 4);  // no position past the area
}

// ---------------------------------------------------------------------------------
// Components

// Logs its name when it is destroyed.
class TLogged : public TComponent {
 public:
  // The owner goes to the TComponent base, and the name is set afterwards. log is held by
  // reference, so every test declares its log before any component that writes to it.
  TLogged(TComponent* owner, const std::string& name, std::vector<std::string>& log)
      : TComponent(owner), FLog(log) {
    SetName(name);
  }
  // A derived destructor runs before the TComponent one, so a component logs its own name before
  // its owned components are freed. This is why the owner comes first in the expected logs.
  ~TLogged() override { FLog.push_back(Name()); }
  const char* ClassName() const override { return "TLogged"; }

 private:
  // A reference, not a copy: all components of a test append to the one vector that the test
  // checks.
  std::vector<std::string>& FLog;
};

// Frees a sibling from its destructor.
class TSiblingFreer : public TLogged {
 public:
  TSiblingFreer(TComponent* owner, const std::string& name, std::vector<std::string>& log,
                TComponent* sibling)
      : TLogged(owner, name, log), FSibling(sibling) {}
  // This delete runs while the owner's destructor is freeing its list. The sibling must leave that
  // list, so that the owner does not free it a second time.
  ~TSiblingFreer() override { delete FSibling; }

 private:
  TComponent* FSibling;
};

class TFailing : public TComponent {
 public:
  explicit TFailing(TComponent* owner) : TComponent(owner) {
    // The throw comes after the base constructor has been given the owner. The FailedConstructor
    // test checks that the owner is left with no components.
    throw std::runtime_error("constructor failed");
  }
  const char* ClassName() const override { return "TFailing"; }
};

// The owner logs first, and then C, B and A follow, newest first. A1 is owned by A, so it is freed
// after A has logged.
TEST(Component, OwnedComponentsAreFreedWithTheOwnerNewestFirst) {
  std::vector<std::string> log;
  auto* owner = new TLogged(nullptr, "Owner", log);
  auto* a = new TLogged(owner, "A", log);
  new TLogged(a, "A1", log);
  new TLogged(owner, "B", log);
  new TLogged(owner, "C", log);
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(a->Owner(), owner);
  EXPECT_TRUE(log.empty());

  delete owner;
  EXPECT_EQ(log, (std::vector<std::string>{"Owner", "C", "B", "A", "A1"}));
}

// Deleting B by hand takes it out of the owner's list, and A and C keep their order. Deleting the
// owner later frees only C and A, newest first.
TEST(Component, ComponentFreedByHandLeavesItsOwnersList) {
  std::vector<std::string> log;
  auto* owner = new TLogged(nullptr, "Owner", log);
  auto* a = new TLogged(owner, "A", log);
  auto* b = new TLogged(owner, "B", log);
  auto* c = new TLogged(owner, "C", log);

  delete b;
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(owner->Components(1), c);
  EXPECT_EQ(owner->FindComponent("B"), nullptr);

  delete owner;  // B is not freed a second time
  EXPECT_EQ(log, (std::vector<std::string>{"B", "Owner", "C", "A"}));
}

// Created in the order X, F, Y, freed newest first. Y goes first. F's own destructor deletes X
// before F's TLogged destructor logs, so X appears before F. The owner must then skip X.
TEST(Component, SiblingFreedWhileTheOwnerIsFreedIsFreedOnce) {
  std::vector<std::string> log;
  auto* owner = new TLogged(nullptr, "Owner", log);
  auto* x = new TLogged(owner, "X", log);
  new TSiblingFreer(owner, "F", log, x);
  new TLogged(owner, "Y", log);

  delete owner;
  EXPECT_EQ(log, (std::vector<std::string>{"Owner", "Y", "X", "F"}));
}

// The exception escapes new, so the language releases the memory. The owner's count must still be
// 0 afterwards.
TEST(Component, FailedConstructorLeavesNothingInTheOwner) {
  std::vector<std::string> log;
  TLogged owner(nullptr, "Owner", log);
  EXPECT_THROW(new TFailing(&owner), std::runtime_error);
  EXPECT_EQ(owner.ComponentCount(), 0);
}

// Components made before and after the root is set designing both report it, down to two levels.
// Clearing the flag reaches the existing descendants too.
TEST(Component, DesigningIsInheritedFromTheOwner) {
  std::vector<std::string> log;
  TLogged running(nullptr, "Running", log);
  EXPECT_FALSE((new TLogged(&running, "R1", log))->Designing());

  TLogged designed(nullptr, "Designed", log);
  auto* early = new TLogged(&designed, "Early", log);
  auto* grandchild = new TLogged(early, "Grandchild", log);
  designed.SetDesigning(true);
  EXPECT_TRUE(early->Designing());
  EXPECT_TRUE(grandchild->Designing());
  EXPECT_TRUE((new TLogged(&designed, "Late", log))->Designing());
  EXPECT_TRUE((new TLogged(grandchild, "Deep", log))->Designing());

  designed.SetDesigning(false);
  EXPECT_FALSE(early->Designing());
  EXPECT_FALSE(grandchild->Designing());
}

// The owner's empty-named component is real, so the empty lookup shows that an empty name matches
// nothing.
TEST(Component, FindComponentSearchesTheOwnedComponentsByName) {
  std::vector<std::string> log;
  TLogged owner(nullptr, "Owner", log);
  auto* alpha = new TLogged(&owner, "Alpha", log);
  auto* beta = new TLogged(&owner, "Beta", log);
  new TLogged(&owner, "", log);
  new TLogged(beta, "Gamma", log);

  EXPECT_EQ(owner.FindComponent("Alpha"), alpha);
  EXPECT_EQ(owner.FindComponent("Beta"), beta);
  EXPECT_EQ(owner.FindComponent("Gamma"), nullptr);  // owned by Beta, not by Owner
  EXPECT_EQ(owner.FindComponent(""), nullptr);       // a nameless component is not found
  EXPECT_EQ(owner.FindComponent("Delta"), nullptr);
  EXPECT_NE(beta->FindComponent("Gamma"), nullptr);
}

// All three list kinds raise EListError with the rejected index in the text, for indexes just past
// the end and for negative ones alike.
TEST(Lists, BadIndexRaisesTheListIndexError) {
  std::vector<std::string> log;
  TLogged owner(nullptr, "Owner", log);
  new TLogged(&owner, "A", log);
  TObjectList<TObject> objects;
  objects.Add(std::make_unique<TObject>());
  TStringList strings;
  strings.Add("one");
  EXPECT_EQ(strings.Strings(0), "one");

  // Each entry pairs an index with an access that must reject it. The index is used only to build
  // the expected message.
  const std::pair<int, std::function<void()>> cases[] = {
      {1, [&] { owner.Components(1); }}, {-1, [&] { owner.Components(-1); }},
      {1, [&] { objects.Items(1); }},    {-1, [&] { objects.Items(-1); }},
      {1, [&] { strings.Strings(1); }},  {-7, [&] { strings.Strings(-7); }},
  };
  for (const auto& [index, access] : cases) {
    try {
      access();
      ADD_FAILURE() << "index " << index << " was accepted";
    } catch (const EListError& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

// ---------------------------------------------------------------------------------
// Form streaming

// A whole form: the root "Form1" of width 640 holding one widget "W" whose property
// entries (and child objects) are given.
Bytes WidgetForm(const FormBytes& widgetProps, const FormBytes& widgetChildren = {}) {
  // The layout is the signature, then the root's class and name and its Width entry, with an End
  // closing its properties. Then come the widget's class and name, the given entries and an End.
  // After the given children, one End closes the widget's children and a last End closes the
  // root's children.
  return FormBytes()
      .Signature()
      .Name("TTestForm")
      .Name("Form1")
      .Prop("Width", vaInt32)
      .Int(640)
      .End()
      .Name("TTestWidget")
      .Name("W")
      .Raw(widgetProps.bytes())
      .End()
      .Raw(widgetChildren.bytes())
      .End()
      .End()
      .bytes();
}

// Throws instead of returning null, so a missing widget fails the test with a message instead of
// crashing it. The lookup covers only components the form owns directly.
TTestWidget& Widget(TComponent& form, const std::string& name) {
  auto* widget = dynamic_cast<TTestWidget*>(form.FindComponent(name));
  if (!widget) throw std::runtime_error("no widget " + name);
  return *widget;
}

class FormStreaming : public testing::Test {
 protected:
  // SetUp registers the classes so the reader can create them by name. TearDown clears the global
  // Loaded hook, so a lambda holding one test's locals is never called after that test.
  void SetUp() override { RegisterTestComponents(); }
  void TearDown() override { TestLoadedHook = nullptr; }

  // Form1 (width 640) holding widget W with all its defaults.
  std::unique_ptr<TTestForm> NewForm() {
    // The widget is owned by the form through its owner pointer, so the unique_ptr to the form
    // frees both.
    auto form = std::make_unique<TTestForm>(nullptr);
    form->SetName("Form1");
    form->Width = 640;
    (new TTestWidget(form.get()))->SetName("W");
    return form;
  }
};

// set moves the widget away from its defaults, and expected holds only the widget's property
// entries; WidgetForm wraps them into a whole form.
struct EncodingCase {
  const char* name;
  std::function<void(TTestWidget&)> set;
  FormBytes expected;  // the widget's property entries
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
  *os << c.name;
}

class PropertyEncoding : public FormStreaming, public testing::WithParamInterface<EncodingCase> {};

// Each kind of property is written exactly as the layout says, only when it differs from
// its form default, and reads back to the same form.
TEST_P(PropertyEncoding, WritesOnlyWhatDiffersAndReadsItBack) {
  // Equality with the hand-built layout proves both the encoding and that unchanged properties are
  // left out. Reading back and writing again must give the same bytes.
  auto form = NewForm();
  GetParam().set(Widget(*form, "W"));
  const Bytes written = WriteForm(*form);
  EXPECT_EQ(written, WidgetForm(GetParam().expected));

  auto read = ReadForm(written);
  EXPECT_EQ(WriteForm(*read), written);
}

// Count stays vaInt32 even at -70000. Visible appears only as vaFalse, since true is its default.
// The empty set is written because Options defaults to woBold. Text keeps an embedded zero and so
// relies on the length prefix. Style writes only the changed Shadow inside a vaObject closed by
// End.
const EncodingCase kEncodingCases[] = {
    {"all_defaults_and_no_binary_data", [](TTestWidget&) {}, FormBytes()},
    {"integer", [](TTestWidget& w) { w.Count = 7; }, FormBytes().Prop("Count", vaInt32).Int(7)},
    {"negative_integer", [](TTestWidget& w) { w.Count = -70000; },
     FormBytes().Prop("Count", vaInt32).Int(-70000)},
    {"boolean_false", [](TTestWidget& w) { w.Visible = false; },
     FormBytes().Prop("Visible", vaFalse)},
    {"enumeration", [](TTestWidget& w) { w.Kind = TWidgetKind::wkLabel; },
     FormBytes().Prop("Kind", vaIdent).Name("wkLabel")},
    {"set", [](TTestWidget& w) { w.Options = 1u << woItalic | 1u << woBoxed; },
     FormBytes().Prop("Options", vaSet).Name("woItalic").Name("woBoxed").End()},
    {"empty_set_against_a_non_empty_default", [](TTestWidget& w) { w.Options = 0; },
     FormBytes().Prop("Options", vaSet).End()},
    {"string", [](TTestWidget& w) { w.Text = std::string("two\0words", 9); },
     FormBytes().Prop("Text", vaString).Long(std::string("two\0words", 9))},
    {"strings",
     [](TTestWidget& w) {
       w.Lines = {"first", "", "third"};
     },
     FormBytes().Prop("Lines", vaStrings).Int(3).Long("first").Long("").Long("third")},
    {"nested_object", [](TTestWidget& w) { w.Style.Shadow = true; },
     FormBytes().Prop("Style", vaObject).Prop("Shadow", vaTrue).End()},
    {"event", [](TTestWidget& w) { w.OnClick.MethodName = "WidgetClick"; },
     FormBytes().Prop("OnClick", vaIdent).Name("WidgetClick")},
    {"binary_with_data",
     [](TTestWidget& w) {
       // Zero bytes at both ends show that binary values are counted by length, not ended by a
       // terminator.
       w.Data = {0, 1, 0xFF, 0};
     },
     FormBytes().Prop("Data", vaBinary).Int(4).Raw(Bytes{0, 1, 0xFF, 0})},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PropertyEncoding, testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A form with every property away from its default, and a second widget at defaults.
std::unique_ptr<TTestForm> FullForm() {
  // Every widget property is away from its default, so one round trip covers every encoding. Plain
  // stays at its defaults to catch values leaking from one widget into the next.
  auto form = std::make_unique<TTestForm>(nullptr);
  form->SetName("MainForm");
  form->Width = 800;
  form->Caption = "Main window";
  auto* w = new TTestWidget(form.get());
  w->SetName("Button1");
  w->Count = 42;
  w->Visible = false;
  w->Kind = TWidgetKind::wkButton;
  w->Options = 1u << woBoxed;
  w->Text = "Press";
  w->Lines = {"line one", "line two"};
  w->Style.Margin = 12;
  w->Style.Shadow = true;
  w->OnClick.MethodName = "WidgetClick";
  w->Data = {'S', 'F', 'P', '1', 0, 0, 0, 0};
  (new TTestWidget(form.get()))->SetName("Plain");
  return form;
}

// Reading creates the form and its widgets in stream order. Button1 gets the form as both Owner
// and Parent.
TEST_F(FormStreaming, FormReadsBackIntoFreshComponentsAndWritesTheSameBytes) {
  const Bytes written = WriteForm(*FullForm());
  auto read = ReadForm(written);

  auto* form = dynamic_cast<TTestForm*>(read.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Name(), "MainForm");
  EXPECT_EQ(form->Width, 800);
  EXPECT_EQ(form->Caption, "Main window");
  ASSERT_EQ(form->ComponentCount(), 2);

  TTestWidget& w = Widget(*form, "Button1");
  EXPECT_EQ(form->Components(0), &w);
  EXPECT_EQ(w.Owner(), form);
  EXPECT_EQ(w.Parent, form);
  EXPECT_EQ(w.Count, 42);
  EXPECT_FALSE(w.Visible);
  EXPECT_EQ(w.Kind, TWidgetKind::wkButton);
  EXPECT_EQ(w.Options, 1u << woBoxed);
  EXPECT_EQ(w.Text, "Press");
  EXPECT_EQ(w.Lines, (std::vector<std::string>{"line one", "line two"}));
  EXPECT_EQ(w.Style.Margin, 12);
  EXPECT_TRUE(w.Style.Shadow);
  EXPECT_EQ(w.Data, (Bytes{'S', 'F', 'P', '1', 0, 0, 0, 0}));
  EXPECT_EQ(w.OnClick.MethodName, "WidgetClick");
  // OnClick converts to true once reading has bound its name to a method. Plain's unset event
  // converts to false.
  ASSERT_TRUE(w.OnClick);
  w.OnClick(&w);  // bound to the root's method of that name
  EXPECT_EQ(form->Clicked, (std::vector<TObject*>{&w}));

  TTestWidget& plain = Widget(*form, "Plain");
  EXPECT_EQ(plain.Count, 0);
  EXPECT_TRUE(plain.Visible);
  EXPECT_EQ(plain.Options, 1u << woBold);
  EXPECT_FALSE(plain.OnClick);
  EXPECT_TRUE(plain.Data.empty());

  EXPECT_EQ(WriteForm(*form), written);
}

// A binary value reaches its reader in place from a form in memory: the filer itself
// copies only the small fields around it. From a stream that does not lie in memory it
// is copied once, to the same form.
TEST_F(FormStreaming, BinaryValuesAreHandedOnInPlaceFromAFormInMemory) {
  auto form = NewForm();
  Bytes data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  Widget(*form, "W").Data = data;
  const Bytes written = WriteForm(*form);

  // TCountingMemoryStream counts the bytes copied out of it. Fewer than 100 shows that the
  // 100000-byte value was not among them.
  TCountingMemoryStream inMemory(written.data(), static_cast<int64_t>(written.size()));
  auto read = TReader(inMemory).ReadComponent();
  EXPECT_EQ(Widget(*read, "W").Data, data);
  EXPECT_LT(inMemory.Copied, 100) << "the filer copied the binary value";

  // A stream that is not in memory must hand the value out by copying, yet the form must still
  // read and write back to the same bytes.
  TStreamOutsideMemory outsideMemory(written.data(), static_cast<int64_t>(written.size()));
  EXPECT_EQ(WriteForm(*TReader(outsideMemory).ReadComponent()), written);
}

// ReadRootComponent fills the given root instead of creating one, taking its name and components
// from the form. A root of another class is refused with an EFilerError that names both classes.
TEST_F(FormStreaming, ReadsIntoAnExistingRootOfTheSameClass) {
  const Bytes written = WriteForm(*FullForm());
  TTestForm root(nullptr);
  TReadOnlyMemoryStream s(written.data(), static_cast<int64_t>(written.size()));
  TReader(s).ReadRootComponent(root);
  EXPECT_EQ(root.Name(), "MainForm");
  EXPECT_EQ(Widget(root, "Button1").Count, 42);
  EXPECT_EQ(WriteForm(root), written);

  TTestWidget other(nullptr);
  // The first read consumed the form, so the stream is rewound before the second attempt.
  s.SetPosition(0);
  try {
    TReader(s).ReadRootComponent(other);
    FAIL() << "a form was read into a root of another class";
  } catch (const EFilerError& e) {
    EXPECT_STREQ(e.what(), "Form of class TTestForm cannot be read into TTestWidget");
  }
}

// The four bytes after the form's last End stay unread, so the position stops exactly at the
// form's size.
TEST_F(FormStreaming, ReadingStopsAtTheEndOfTheForm) {
  Bytes bytes = WriteForm(*FullForm());
  const int64_t formSize = static_cast<int64_t>(bytes.size());
  bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  TReader(s).ReadComponent();
  EXPECT_EQ(s.Position(), formSize);
}

// The hook records each name and writes out the whole form at each Loaded call. All snapshots
// equal the written bytes, so no Loaded runs before every component's properties are set. The
// order is the root, then the components as created.
TEST_F(FormStreaming, LoadedIsSentToEveryComponentOnceTheWholeFormIsRead) {
  const Bytes written = WriteForm(*FullForm());
  std::vector<std::string> order;
  std::vector<Bytes> snapshots;  // the whole form as each Loaded() saw it
  TestLoadedHook = [&](TComponent& c) {
    order.push_back(c.Name());
    // A component with an owner writes its owner's whole form. The root has none, so it writes
    // itself.
    snapshots.push_back(WriteForm(c.Owner() ? *c.Owner() : c));
  };

  auto form = ReadForm(written);
  EXPECT_EQ(order, (std::vector<std::string>{"MainForm", "Button1", "Plain"}));
  for (const Bytes& snapshot : snapshots) EXPECT_EQ(snapshot, written);
}

// Inner lies among W's children in the stream, yet the root owns it and owns two components. Only
// Parent follows the nesting.
TEST_F(FormStreaming, ChildObjectsAreOwnedByTheRootAndPlacedOnTheEnclosingObject) {
  const FormBytes inner = FormBytes().Name("TTestWidget").Name("Inner").End().End();
  auto form = ReadForm(WidgetForm(FormBytes(), inner));
  ASSERT_EQ(form->ComponentCount(), 2);
  TTestWidget& outer = Widget(*form, "W");
  TTestWidget& nested = Widget(*form, "Inner");
  EXPECT_EQ(outer.Parent, form.get());
  EXPECT_EQ(nested.Parent, &outer);
  EXPECT_EQ(nested.Owner(), form.get());
}

// With a designing root, a method name the root lacks is kept as text and left unbound. It is
// written back unchanged instead of raising as unknown_method does.
TEST_F(FormStreaming, UnknownMethodIsKeptByNameWhenTheRootIsDesigning) {
  const Bytes bytes = WidgetForm(FormBytes().Prop("OnClick", vaIdent).Name("NotWrittenYet"));
  TTestForm root(nullptr);
  root.SetDesigning(true);
  TReadOnlyMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  TReader(s).ReadRootComponent(root);
  TTestWidget& w = Widget(root, "W");
  EXPECT_TRUE(w.Designing());
  EXPECT_EQ(w.OnClick.MethodName, "NotWrittenYet");
  EXPECT_FALSE(w.OnClick);
  EXPECT_EQ(WriteForm(root), bytes);
}

TEST_F(FormStreaming, AFailedReadLeavesNothingForTheNextRead) {
  // The first form fails at its second widget, after the first was created and freed.
  const Bytes bad = FormBytes()
                        .Signature()
                        .Name("TTestForm")
                        .Name("Bad")
                        .Prop("Width", vaInt32)
                        .Int(1)
                        .End()
                        .Name("TTestWidget")
                        .Name("A")
                        .End()
                        .End()
                        .Name("TTestWidget")
                        .Name("B")
                        .Prop("Colour", vaInt32)
                        .Int(1)
                        .End()
                        .End()
                        .End()
                        .bytes();
  // The good form follows the bad one in one buffer, so a single reader meets both.
  const Bytes good = WriteForm(*FullForm());
  Bytes both = bad;
  both.insert(both.end(), good.begin(), good.end());

  std::vector<std::string> loaded;
  TestLoadedHook = [&](TComponent& c) { loaded.push_back(c.Name()); };
  TReadOnlyMemoryStream s(both.data(), static_cast<int64_t>(both.size()));
  TReader reader(s);
  // No Loaded ran for Bad or A, so a failed read sends none. The later log holds only the good
  // form's names, so nothing from the failed read was kept to be loaded with the next one.
  EXPECT_THROW(reader.ReadComponent(), EFilerError);
  EXPECT_TRUE(loaded.empty());
  // The failed read may stop anywhere inside the bad form, so the position is moved to the good
  // form's start by hand.
  s.SetPosition(static_cast<int64_t>(bad.size()));
  auto form = reader.ReadComponent();
  EXPECT_EQ(loaded, (std::vector<std::string>{"MainForm", "Button1", "Plain"}));
}

// 9 is outside the enumeration's names, so the writer has no identifier to put in the form.
TEST_F(FormStreaming, WritingAnEnumerationOutsideItsNamesRaisesFilerError) {
  auto form = NewForm();
  Widget(*form, "W").Kind = static_cast<TWidgetKind>(9);
  EXPECT_THROW(WriteForm(*form), EFilerError);
}

struct ErrorCase {
  const char* name;
  Bytes form;
  std::string message;  // the error's whole text
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class FormErrors : public FormStreaming, public testing::WithParamInterface<ErrorCase> {};

// The whole message is compared, so any change to an error's wording breaks its case.
TEST_P(FormErrors, RaiseFilerErrorNamingWhatWasNotUnderstood) {
  try {
    ReadForm(GetParam().form);
    FAIL() << "the form was read";
  } catch (const EFilerError& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// The first loop opens depth widgets, each inside the one before (N0 outermost), each with class,
// name and an End for its properties. The second loop closes their child lists. At a depth of 40
// the reader refuses with the nesting error.
Bytes Nested(int depth) {
  FormBytes children;
  for (int i = 0; i < depth; ++i) children.Name("TTestWidget").Name("N" + std::to_string(i)).End();
  for (int i = 0; i < depth; ++i) children.End();
  return WidgetForm(FormBytes(), children);
}

// Drops the last drop bytes, so the form ends in the middle of its closing markers or values.
Bytes Truncated(Bytes form, size_t drop) {
  form.resize(form.size() - drop);
  return form;
}

// unknown_tag puts 0x7F where a value tag belongs and is reported as Count's type mismatch.
// Too-long and negative lengths share one message for each kind of length. An empty stream counts
// as a missing signature.
const ErrorCase kErrorCases[] = {
    {"unknown_class",
     WidgetForm(FormBytes(), FormBytes().Name("TNoSuchControl").Name("X").End().End()),
     "Class TNoSuchControl not found"},
    {"unknown_root_class",
     FormBytes().Signature().Name("TNoSuchForm").Name("F").End().End().bytes(),
     "Class TNoSuchForm not found"},
    {"unknown_property", WidgetForm(FormBytes().Prop("Colour", vaInt32).Int(3)),
     "Property TTestWidget.Colour does not exist"},
    {"unknown_nested_property",
     WidgetForm(FormBytes().Prop("Style", vaObject).Prop("Padding", vaInt32).Int(1).End()),
     "Property TTestStyle.Padding does not exist"},
    {"string_for_integer", WidgetForm(FormBytes().Prop("Count", vaString).Long("7")),
     "Property Count needs an integer"},
    {"integer_for_boolean", WidgetForm(FormBytes().Prop("Visible", vaInt32).Int(1)),
     "Property Visible needs a boolean"},
    {"string_for_enumeration", WidgetForm(FormBytes().Prop("Kind", vaString).Long("wkLabel")),
     "Property Kind needs an enumeration value"},
    {"identifier_for_set", WidgetForm(FormBytes().Prop("Options", vaIdent).Name("woBold")),
     "Property Options needs a set"},
    {"integer_for_string", WidgetForm(FormBytes().Prop("Text", vaInt32).Int(1)),
     "Property Text needs a string"},
    {"string_for_strings", WidgetForm(FormBytes().Prop("Lines", vaString).Long("x")),
     "Property Lines needs a list of strings"},
    {"integer_for_object", WidgetForm(FormBytes().Prop("Style", vaInt32).Int(1)),
     "Property Style needs an object"},
    {"string_for_event", WidgetForm(FormBytes().Prop("OnClick", vaString).Long("WidgetClick")),
     "Property OnClick needs a method name"},
    {"string_for_binary", WidgetForm(FormBytes().Prop("Data", vaString).Long("abc")),
     "Property Data needs binary data"},
    {"unknown_tag", WidgetForm(FormBytes().Name("Count").Byte(0x7F).Int(1)),
     "Property Count needs an integer"},
    {"unknown_enumeration_identifier", WidgetForm(FormBytes().Prop("Kind", vaIdent).Name("wkHuge")),
     "Invalid value wkHuge for property Kind"},
    {"unknown_set_member",
     WidgetForm(FormBytes().Prop("Options", vaSet).Name("woBold").Name("woUnderlined").End()),
     "Invalid value woUnderlined for property Options"},
    {"unknown_method", WidgetForm(FormBytes().Prop("OnClick", vaIdent).Name("NoSuchMethod")),
     "Method NoSuchMethod not found"},
    {"method_of_another_signature",
     WidgetForm(FormBytes().Prop("OnClick", vaIdent).Name("FormResize")),
     "Method FormResize does not fit event OnClick"},
    {"no_signature", FormBytes().Raw("SFRX").Name("TTestForm").Name("F").End().End().bytes(),
     "Not a form: the signature is missing"},
    {"empty_stream", Bytes{}, "Not a form: the signature is missing"},
    {"empty_root_class", FormBytes().Signature().End().Name("F").End().End().bytes(),
     "The form is damaged (class name)"},
    {"truncated", Truncated(WidgetForm(FormBytes().Prop("Count", vaInt32).Int(5)), 5),
     "The form is damaged (end of data)"},
    {"truncated_name", FormBytes().Signature().Byte(20).Raw("TTest").bytes(),
     "The form is damaged (end of data)"},
    {"string_longer_than_the_form",
     WidgetForm(FormBytes().Prop("Text", vaString).Int(1000).Raw("abc")),
     "The form is damaged (string length)"},
    {"negative_string_length", WidgetForm(FormBytes().Prop("Text", vaString).Int(-1)),
     "The form is damaged (string length)"},
    {"more_strings_than_the_form_holds",
     WidgetForm(FormBytes().Prop("Lines", vaStrings).Int(0x10000000).Long("a")),
     "The form is damaged (string count)"},
    {"negative_string_count", WidgetForm(FormBytes().Prop("Lines", vaStrings).Int(-2)),
     "The form is damaged (string count)"},
    {"binary_longer_than_the_form",
     WidgetForm(FormBytes().Prop("Data", vaBinary).Int(0x7FFFFFFF).Raw("ab")),
     "The form is damaged (length of property Data)"},
    {"negative_binary_length", WidgetForm(FormBytes().Prop("Data", vaBinary).Int(-4)),
     "The form is damaged (length of property Data)"},
    {"nesting_too_deep", Nested(40), "The form is damaged (nesting)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FormErrors, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the walk of tools (FormWalk.h) ends on form, or what it raises.
std::string WalkedEnd(const Bytes& form) {
  // A default TFormVisitor walks the form. The result is either the error text or the position
  // where the walk stopped, so comparing two results compares both outcome and end.
  TFormVisitor passing;
  TReadOnlyMemoryStream stream(form.data(), static_cast<int64_t>(form.size()));
  TFormLexer lexer(stream);
  try {
    WalkForm(lexer, passing);
  } catch (const EFilerError& e) {
    return e.what();
  }
  return "ends at " + std::to_string(stream.Position());
}

// Reads a damaged form: it either reads (and then writes back to a form that reads to
// the same bytes, and the walk of tools takes it and ends where the reader ended) or
// raises a filer or read error; anything else is a failure.
void ReadDamaged(const Bytes& form, const TDamage& what, int& read, int& refused) {
  // Each stream is local, so the position read afterwards is where this reader stopped.
  TReadOnlyMemoryStream stream(form.data(), static_cast<int64_t>(form.size()));
  std::unique_ptr<TComponent> root;
  try {
    root = TReader(stream).ReadComponent();
  } catch (const EFilerError&) {
    ++refused;
    return;
  } catch (const EReadError&) {
    ++refused;
    return;
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << ": unexpected " << typeid(e).name() << ": " << e.what();
    return;
  }
  ++read;
  // The reader stops at the form's end, so its position is a fair comparison for the walk's end.
  EXPECT_EQ(WalkedEnd(form), "ends at " + std::to_string(stream.Position())) << what;
  const Bytes again = WriteForm(*root);
  EXPECT_EQ(WriteForm(*ReadForm(again)), again) << what;
}

// Every cut variant must raise EFilerError through ReadForm. Each other variant goes through
// ReadDamaged. Both counters must end above 0, so the sweep must meet forms that read as well as
// forms that are refused.
TEST_F(FormStreaming, DamageSweepReadsOrRaisesFilerErrorNeverAnythingElse) {
  int read = 0, refused = 0;
  SweepDamage(WriteForm(*FullForm()), [&](const Bytes& damaged, const TDamage& damage) {
    if (damage.Kind == TDamage::Cut) {
      EXPECT_THROW(ReadForm(damaged), EFilerError) << damage;
    } else {
      ReadDamaged(damaged, damage, read, refused);
    }
  });
  // Flips inside values read; flips in names, tags and lengths are refused.
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}

// The last digits of a value, lower case, with leading zeros; into a buffer, 64 bits too.
TEST(HexDigits, LastDigitsWithLeadingZeros) {
  // Only the last n digits are kept: 0xABCDE with 2 gives "de", and 0x1F with 4 is padded to
  // "001f". PutHexDigits writes exactly 16 characters and no terminator, so the closing bracket
  // survives.
  EXPECT_EQ(HexDigits(0xE2C3DB1F, 8), "e2c3db1f");
  EXPECT_EQ(HexDigits(0x1F, 4), "001f");
  EXPECT_EQ(HexDigits(0xABCDE, 2), "de");
  char buffer[] = "[----------------]";
  PutHexDigits(buffer + 1, 0x00401A2BC0000005ull, 16);
  EXPECT_STREQ(buffer, "[00401a2bc0000005]");
}

}  // namespace
