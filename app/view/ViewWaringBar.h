#pragma once
// The bar that takes the view tool bar's place when no face could be found in the photo: an
// explanation and a second refresh button, both handled by the view manager.

#include <cstdint>

#include "app/window/UIComponentBase.h"

namespace MyApp {

// What the warning bar's buttons ask of the view manager.
class IViewWarningOwner {
 public:
  virtual ~IViewWarningOwner() = default;
  virtual void ShowPhotoWarning() = 0;
  virtual void RedetectFaces() = 0;
};

class CViewWaringBar : public CUIComponentBase {
 public:
  // root is "Dpl_Tips"; the owner outlives the bar.
  CViewWaringBar(IAPPFramework* framework, CMainWndMgr* manager, Element* root, IViewWarningOwner* owner);
  // 0 without a root element.
  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override { StoreActivation(active, mode); }
  void BindElements() override;

 private:
  static void OnButton(Object* listener, EventManager* sender, EventArgs* args);

  IViewWarningOwner* m_owner;  // uncounted
  Ref<Element> m_tips, m_attention, m_path, m_refresh;
};

}  // namespace MyApp
