/*
 * Shows a progress bar: the range and position go to the window when it is made, and each later
 * change goes to it at once.
 */
#include "ProgressBarControl.h"

#include <algorithm>

void TProgressBar::Published(TPropertyVisitor& v) {
  TWinControl::Published(v);
  v.Integer("Max", FMax, 100);
  v.Integer("Min", FMin, 0);
  v.Integer("Position", FPosition, 0);
}

void TProgressBar::HandleCreated() {
  SendMessageA(Handle(), PBM_SETRANGE32, FMin, FMax);
  SendMessageA(Handle(), PBM_SETPOS, FPosition, 0);
}

void TProgressBar::SetPosition(int position) {
  // The upper bound is never below Min, as std::clamp needs: with Min 10 and Max 5 the position
  // becomes 10.
  FPosition = std::clamp(position, FMin, std::max(FMin, FMax));
  if (!Handle()) return;
  SendMessageA(Handle(), PBM_SETPOS, FPosition, 0);
  UpdateWindow(Handle());
}
