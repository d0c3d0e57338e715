#include "Classes.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) {
    FDesigning = FOwner->FDesigning;
    FOwner->FComponents.emplace_back(this);
  }
}

TComponent::~TComponent() {
  // Owned components go first, newest first. Each leaves the list before it is freed,
  // so a destructor that frees a sibling finds that sibling still listed.
  while (!FComponents.empty()) {
    std::unique_ptr<TComponent> newest = std::move(FComponents.back());
    FComponents.pop_back();
  }
  // A component freed by hand (or whose constructor failed) leaves its owner's list.
  if (FOwner) {
    auto& siblings = FOwner->FComponents;
    auto it =
        std::find_if(siblings.begin(), siblings.end(),
                     [this](const std::unique_ptr<TComponent>& c) { return c.get() == this; });
    if (it != siblings.end()) {
      it->release();
      siblings.erase(it);
    }
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw EListError(index);
  return FComponents[index].get();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (const auto& c : FComponents) {
    if (!name.empty() && c->FName == name) return c.get();
  }
  return nullptr;
}

void TComponent::SetDesigning(bool designing) {
  FDesigning = designing;
  for (const auto& c : FComponents) c->SetDesigning(designing);
}

std::any TComponent::MethodAddress(const std::string&) const {
  return {};
}

namespace {

struct TRegisteredClass {
  std::string Name;
  TClassRegistry::TConstructor Constructor;
};

// A program registers a dozen classes or so: a list searched in turn is enough.
std::vector<TRegisteredClass>& RegisteredClasses() {
  static std::vector<TRegisteredClass> classes;
  return classes;
}

TRegisteredClass* FindClass(const std::string& className) {
  for (TRegisteredClass& registered : RegisteredClasses()) {
    if (registered.Name == className) return &registered;
  }
  return nullptr;
}

}  // namespace

void TClassRegistry::Add(const char* className, TConstructor constructor) {
  if (TRegisteredClass* registered = FindClass(className)) {
    registered->Constructor = constructor;
  } else {
    RegisteredClasses().push_back({className, constructor});
  }
}

TComponent* TClassRegistry::Create(const std::string& className, TComponent* owner) {
  const TRegisteredClass* registered = FindClass(className);
  if (!registered) throw EFilerError("Class " + className + " not found");
  return registered->Constructor(owner);
}
