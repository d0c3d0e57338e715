// The component model: persistent objects with a table of published properties,
// components that own components, method references bound by name, lists, and the
// registry through which the form reader creates components by class name.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Errors.h"

class TStream;
class TComponent;

class TObject {
 public:
  virtual ~TObject() = default;
};

// A method reference: the handler a form names by its method's name. Firing an empty
// one is the caller's to avoid (test it first).
class TEventBase {
 public:
  virtual ~TEventBase() = default;
  // Takes the handler from a root component's method table entry; false when its
  // signature differs.
  virtual bool Bind(const std::any& method) = 0;
  std::string MethodName;  // as the form names it; empty when none
};

template <class... Args>
class TEvent : public TEventBase {
 public:
  using Handler = std::function<void(Args...)>;

  TEvent& operator=(Handler handler) {
    FHandler = std::move(handler);
    return *this;
  }
  explicit operator bool() const { return static_cast<bool>(FHandler); }
  void operator()(Args... args) const { FHandler(args...); }

  bool Bind(const std::any& method) override {
    const Handler* handler = std::any_cast<Handler>(&method);
    if (handler) FHandler = *handler;
    return handler != nullptr;
  }

 private:
  Handler FHandler;
};

using TNotifyEvent = TEvent<TObject*>;

// Names of an enumeration's values, in ordinal order, or of a set's members by bit: a
// view of a constant array of names, which needs no code at start-up.
class TIdentNames {
 public:
  template <size_t N>
  constexpr TIdentNames(const char* const (&names)[N]) : FNames(names), FSize(N) {}
  constexpr size_t size() const { return FSize; }
  constexpr const char* operator[](size_t i) const { return FNames[i]; }

 private:
  const char* const* FNames;
  size_t FSize;
};

// Visits the published properties of an object, in their order of declaration. The
// form reader sets one by name; the form writer writes those that differ from their
// form default (no default: always written, strings and lists when not empty).
class TPropertyVisitor {
 public:
  virtual ~TPropertyVisitor() = default;
  virtual void Integer(const char* name, int32_t& value, std::optional<int32_t> def) = 0;
  virtual void Boolean(const char* name, bool& value, std::optional<bool> def) = 0;
  virtual void Enumeration(const char* name, int32_t& ordinal, const TIdentNames& names,
                           std::optional<int32_t> def) = 0;
  virtual void Set(const char* name, uint32_t& bits, const TIdentNames& names,
                   std::optional<uint32_t> def) = 0;
  virtual void String(const char* name, std::string& value) = 0;
  virtual void Strings(const char* name, std::vector<std::string>& lines) = 0;
  virtual void Object(const char* name, class TPersistent& value) = 0;
  virtual void Event(const char* name, TEventBase& event) = 0;

  // An enumeration held in a typed field.
  template <class E>
  void Enum(const char* name, E& value, const TIdentNames& names, std::optional<E> def) {
    int32_t ordinal = static_cast<int32_t>(value);
    Enumeration(name, ordinal, names,
                def ? std::optional<int32_t>(static_cast<int32_t>(*def)) : std::nullopt);
    value = static_cast<E>(ordinal);
  }
};

// The define-properties hook: a persistent object declares extra properties that it
// reads and writes itself, as binary values.
class TFiler {
 public:
  using TStreamProc = std::function<void(TStream&)>;
  virtual ~TFiler() = default;
  // hasData tells the writer whether to write the property at all.
  virtual void DefineBinaryProperty(const std::string& name, TStreamProc readData,
                                    TStreamProc writeData, bool hasData) = 0;
};

class TPersistent : public TObject {
 public:
  virtual const char* ClassName() const = 0;
  virtual void DefineProperties(TFiler&) {}
  virtual void Published(TPropertyVisitor&) {}
};

// A component owns the components created with it as their owner and frees them, in
// reverse order of creation, when it is destroyed.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const;
  TComponent* FindComponent(const std::string& name) const;

  // True while the component lives in a designer (or a build tool) instead of a
  // running program; components inherit it from their owner when created.
  bool Designing() const { return FDesigning; }
  void SetDesigning(bool designing);

  // Sent to every component of a form after the whole form has been read.
  virtual void Loaded() {}

  // The handler that the form names methodName, or an empty value.
  virtual std::any MethodAddress(const std::string& methodName) const;

 private:
  TComponent* FOwner;
  std::string FName;
  bool FDesigning = false;
  std::vector<std::unique_ptr<TComponent>> FComponents;
};

// Creates components by class name for the form reader.
class TClassRegistry {
 public:
  using TConstructor = TComponent* (*)(TComponent* owner);

  // Registers T under its class name, in the place of a class registered before by it.
  template <class T>
  static void Register() {
    Add(T::StaticClassName, [](TComponent* owner) -> TComponent* { return new T(owner); });
  }
  // Raises EFilerError for a class that is not registered.
  static TComponent* Create(const std::string& className, TComponent* owner);

 private:
  static void Add(const char* className, TConstructor constructor);
};

// A list that owns its entries; a bad index raises EListError.
template <class T>
class TObjectList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  T* Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return FItems[index].get();
  }
  void Add(std::unique_ptr<T> item) { FItems.push_back(std::move(item)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

class TStringList {
 public:
  int Count() const { return static_cast<int>(FStrings.size()); }
  const std::string& Strings(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return FStrings[index];
  }
  void Add(const std::string& s) { FStrings.push_back(s); }

 private:
  std::vector<std::string> FStrings;
};
