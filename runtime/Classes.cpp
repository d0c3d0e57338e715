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

std::map<std::string, TClassRegistry::TConstructor>& TClassRegistry::Constructors() {
  static std::map<std::string, TConstructor> constructors;
  return constructors;
}

TComponent* TClassRegistry::Create(const std::string& className, TComponent* owner) {
  const auto it = Constructors().find(className);
  if (it == Constructors().end()) throw EFilerError("Class " + className + " not found");
  return it->second(owner);
}
