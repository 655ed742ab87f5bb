#pragma once
// The process-wide values of the bridge between the framework's drags and the desktop's data transfer.
// Everything runs on the UI thread; the two counters change with interlocked operations.

#include <atomic>
#include <cstdint>

namespace plat {
class NativeWindow;
}

namespace PubQuillon {

class Element;

struct SystemDragState {
  std::atomic<int32_t> dropTargetCount{0};  // live drop targets
  int32_t dataObjectAlive = 0;              // set by every data object's constructor, cleared by its end
  int32_t ownData = 0;                      // the drag over a window carries our own data object
  plat::NativeWindow* dropTargetWindow = nullptr;  // the window a drag last entered (uncounted)
  std::atomic<int32_t> dragInProgress{0};          // system drags of ours running
};

SystemDragState& GetSystemDragState();
// Whether a system drag started by the framework runs.
int32_t IsOleDragActive();
// The source element of the framework's own system drag (one reference held; null clears it).
void SetSystemDragSourceElement(Element* element);
Element* PeekSystemDragSourceElement();  // no reference added

}  // namespace PubQuillon
