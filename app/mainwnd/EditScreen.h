#pragma once
// The edit screen as the main window sees it. The main window shows the start page while the photo set
// has no current photo and the edit screen once it has one; the screen itself lives in the edit view's
// library, which the program hands to the main window through a factory (none: the main window shows
// the current photo on its own).

#include <cstdint>
#include <functional>

#include "ui/core/Object.h"
#include "ui/window/Element.h"

namespace MyApp {

class CMainWndMgr;
class CAppEventParam;

class IEditScreen {
 public:
  virtual ~IEditScreen() = default;
  virtual int32_t Create() = 0;
  virtual void Destroy() = 0;
  virtual void Activate(int32_t active, int32_t mode) = 0;
  virtual int32_t IsScreenActive() const = 0;
  // The photo set's changes 3, 7, 11 and 12 while the screen is active.
  virtual int32_t OnMediaChange(int32_t code, uint32_t first, uint32_t second, CAppEventParam* param) = 0;
  // A window message offered before the focused element sees it; true when consumed.
  virtual bool DispatchMessage(uint32_t message, uint64_t wParam) = 0;
  virtual void FocusViewer() = 0;
};

// Makes the screen over the host element; the object owns the screen, which it also is.
using EditScreenFactory =
    std::function<PubQuillon::Ref<PubQuillon::Object>(CMainWndMgr* manager, PubQuillon::Element* host)>;

// The program sets the factory before the main window is made.
void SetEditScreenFactory(EditScreenFactory factory);
const EditScreenFactory& GetEditScreenFactory();

}  // namespace MyApp
