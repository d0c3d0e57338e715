// The application of a suite that shows forms: a GoogleTest environment, installed by
// including this header, that initialises Application with the updater's title and
// registers the classes of the form reader (the controls and the file storage) before
// the first test.
#pragma once

#include <gtest/gtest.h>

#include "Application.h"
#include "FileStorage.h"
#include "ControlClasses.h"

namespace gui {

constexpr const char* kApplicationTitle = "Service Pack";

class TApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    Application.Initialize();
    Application.SetTitle(kApplicationTitle);
    RegisterControls();
    RegisterFileStorage();
  }
};

inline testing::Environment* const kApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

}  // namespace gui
