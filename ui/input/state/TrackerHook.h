#pragma once
// The popup input hook. While popups are open it sees every native message of the framework's own
// windows before their procedures: pointer messages outside the popups (and off the menu item that
// opened them) are dropped, except the left and right presses, which reach the windows' own press
// handling that closes the popups; key messages go to the window of the newest popup. Nothing outside
// this process is watched: a press in another program ends the popups through the loss of
// application activation. The application makes the hook on first use and clears it 10 ms after its
// last user stopped; there is no hook thread, so clearing never waits.

#include <cstdint>

#include "ui/core/Object.h"

namespace PubQuillon {

class Window;

class QulTrackerHook : public Object {
 public:
  QulTrackerHook() = default;
  ~QulTrackerHook() override;
  void Clear() override;
  // Installs the message filter unless it is installed; again while installed changes nothing.
  void Start();
  static int32_t IsInstalled();
  // The filter (non-zero: the message is swallowed).
  static int32_t FilterMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam);
};

// The application's hook factory: a started hook with one reference.
Object* CreateTrackerHook();

}  // namespace PubQuillon
