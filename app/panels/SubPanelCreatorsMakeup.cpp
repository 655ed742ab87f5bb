// The creators of the makeup and blemish sub-panels; each makeup sub-panel file adds its case here.

#include "app/panels/BlushSubPanel.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/DeblemishPanel.h"
#include "app/panels/EyeBrowsSubPanel.h"
#include "app/panels/EyeColorPanels.h"
#include "app/panels/EyeLineSubPanels.h"
#include "app/panels/LipstickSubPanel.h"

namespace MyApp {
namespace {

// Each sub-panel id maps to a function that builds that panel. The switch picks one instance of a
// single template, so every creator has the same signature whatever panel class it makes. The
// lookup itself constructs nothing: a panel comes into being only when the returned function is
// called with the framework, the window manager, the content element and the owner.
template <class Panel>
CDIYSubPanelBase* MakePanel(IAPPFramework* framework, CMainWndMgr* manager, Element* content,
                            CCustomPanel* owner) {
  return new Panel(framework, manager, content, owner);  // its first reference is the caller's
}

}  // namespace

SubPanelCreator MakeupSubPanelCreator(int32_t id) {
  switch (id) {
    case kSubDeblemish:
      return &MakePanel<CDeblemishPanel>;
    case kSubBlush:
      return &MakePanel<CMakeupBlushSubPanel>;
    case kSubEyeLiner:
      return &MakePanel<CEyeLinerSubPanel>;
    case kSubContactLens:
      return &MakePanel<CEyeColoredContactsPanel>;
    case kSubIrisColor:
      return &MakePanel<CEyeIrisColorPanel>;
    case kSubEyeLashes:
      return &MakePanel<CEyeLashesSubPanel>;
    case kSubEyeShadow:
      return &MakePanel<CEyeEyeShadowSubPanel>;
    case kSubEyeBrows:
      return &MakePanel<CShapeEyeBrowsSubPanel>;
    case kSubLipstick:
      return &MakePanel<CLipLipstickSubPanel>;
    default:
      // An id without a case here gives null, so the result has to be tested before it is called.
      return nullptr;
  }
}

}  // namespace MyApp
