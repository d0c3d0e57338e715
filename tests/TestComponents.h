// Component classes for the form-streaming tests and the form fuzzer: one published
// property of every kind, a nested persistent object, an event bound by name through
// the root's method table and a binary property declared in DefineProperties.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes.h"
#include "Filer.h"
#include "Streams.h"

// Called from every test component's Loaded(), when set.
inline std::function<void(TComponent&)> TestLoadedHook;

// Names for TWidgetKind, listed in the order of its enumerators and handed to Enum for Kind.
enum class TWidgetKind { wkPlain, wkButton, wkLabel };
inline constexpr const char* WidgetKindNames[] = {"wkPlain", "wkButton", "wkLabel"};

// Each option is a bit position in Options: woBold alone is 1, and woItalic with woBoxed is 2 | 4
// = 6.
enum TWidgetOption { woBold, woItalic, woBoxed };
inline constexpr const char* WidgetOptionNames[] = {"woBold", "woItalic", "woBoxed"};

// A nested persistent object reached through the widget's Style property; each default passed to
// the visitor equals the field's initial value.
class TTestStyle : public TPersistent {
 public:
  const char* ClassName() const override { return "TTestStyle"; }
  void Published(TPropertyVisitor& v) override {
    v.Integer("Margin", Margin, 4);
    v.Boolean("Shadow", Shadow, false);
  }

  int32_t Margin = 4;
  bool Shadow = false;
};

// A widget that also takes a parent: SetParentComponent only records it in Parent.
class TTestWidget : public TComponent, public TParentedComponent {
 public:
  static constexpr const char* StaticClassName = "TTestWidget";
  using TComponent::TComponent;

  const char* ClassName() const override { return StaticClassName; }
  void SetParentComponent(TComponent* parent) override { Parent = parent; }

  void Published(TPropertyVisitor& v) override {
    v.Integer("Count", Count, 0);
    v.Boolean("Visible", Visible, true);
    // The default wkPlain and the 1u << woBold given for Options both match the fields' initial
    // values.
    v.Enum("Kind", Kind, WidgetKindNames, std::optional(TWidgetKind::wkPlain));
    v.Set("Options", Options, WidgetOptionNames, 1u << woBold);
    v.String("Text", Text);
    v.Strings("Lines", Lines);
    v.Object("Style", Style);
    v.Event("OnClick", OnClick);
  }
  // Data goes through DefineBinaryProperty rather than Published; the last argument is true only
  // when Data holds bytes.
  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& s) {
          // Data is sized to every byte left in the stream, so the reader takes all of them: with
          // 3 remaining, Data becomes 3 bytes.
          Data.assign(static_cast<size_t>(s.Remaining()), 0);
          s.ReadBuffer(Data.data(), static_cast<int32_t>(Data.size()));
        },
        [this](TStream& s) { s.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size())); },
        !Data.empty());
  }
  void Loaded() override {
    if (TestLoadedHook) TestLoadedHook(*this);
  }

  int32_t Count = 0;
  bool Visible = true;
  TWidgetKind Kind = TWidgetKind::wkPlain;
  uint32_t Options = 1u << woBold;
  std::string Text;
  std::vector<std::string> Lines;
  TTestStyle Style;
  TNotifyEvent OnClick;
  std::vector<uint8_t> Data;
  TComponent* Parent = nullptr;
};

// A form: the root, whose methods the widgets' events name.
class TTestForm : public TComponent {
 public:
  static constexpr const char* StaticClassName = "TTestForm";
  using TComponent::TComponent;

  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override {
    v.Integer("Width", Width, std::nullopt);  // no default: always written
    v.String("Caption", Caption);
  }
  void Loaded() override {
    if (TestLoadedHook) TestLoadedHook(*this);
  }
  // Resolves the names that events carry: "WidgetClick" yields a notify handler that records its
  // sender, "FormResize" yields a callable of another signature, and any other name an empty any.
  std::any MethodAddress(const std::string& methodName) const override {
    if (methodName == "WidgetClick") {
      return TNotifyEvent::Handler([this](TObject* sender) { Clicked.push_back(sender); });
    }
    if (methodName == "FormResize") return std::function<void(int)>([](int) {});
    return {};
  }

  int32_t Width = 0;
  std::string Caption;
  // Mutable because the handler made in the const MethodAddress appends to it through this.
  mutable std::vector<TObject*> Clicked;
};

// Both classes must be registered before a form naming them is read.
inline void RegisterTestComponents() {
  TClassRegistry::Register<TTestForm>();
  TClassRegistry::Register<TTestWidget>();
}
