// TProgressBar: the system's progress bar over the range Min..Max.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "Control.h"

class TProgressBar : public TWinControl {
 public:
  static constexpr const char* StaticClassName = "TProgressBar";
  explicit TProgressBar(TComponent* AOwner) : TWinControl(AOwner, false) {}
  const char* ClassName() const override { return StaticClassName; }
  void Published(TPropertyVisitor& v) override;

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  // Clamps to Min..Max and shows the new position at once.
  void SetPosition(int position);

 protected:
  const char* WindowClass() const override { return PROGRESS_CLASSA; }
  void HandleCreated() override;

 private:
  int32_t FMin = 0;
  int32_t FMax = 100;
  int32_t FPosition = 0;
};
