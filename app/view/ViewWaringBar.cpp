/*
 * Looks up the warning bar's elements under its root and forwards clicks to the owner: the refresh
 * button asks for a new face detection, the other two for the photo warning.
 */
#include "app/view/ViewWaringBar.h"

#include "ui/controls/Button.h"

namespace MyApp {

CViewWaringBar::CViewWaringBar(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                               IViewWarningOwner* owner)
    : CUIComponentBase(framework, manager, root), m_owner(owner) {}

int32_t CViewWaringBar::Create() {
  if (GetRootElement() == nullptr) return 0;
  m_tips = FindUnderRoot("Dpl_Tips");
  m_attention = FindUnderRoot("Btn_Attention");
  m_path = FindUnderRoot("Btn_Path");
  m_refresh = FindUnderRoot("Btn_RefreshFace1");
  BindElements();
  return 1;
}

void CViewWaringBar::BindElements() {
  // A button missing from the markup is skipped and the others still work.
  for (Element* button : {m_attention.Get(), m_path.Get(), m_refresh.Get()}) {
    if (button != nullptr) BindElement(button, PubQuillon::kEventClicked, &CViewWaringBar::OnButton);
  }
}

// The handlers go first, while the elements they are bound to are still referenced.
void CViewWaringBar::Destroy() {
  UnbindAllHandlers();
  m_tips = nullptr;
  m_attention = nullptr;
  m_path = nullptr;
  m_refresh = nullptr;
  SetRootElement(nullptr);
}

void CViewWaringBar::OnButton(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CViewWaringBar*>(listener);
  // Keeps the bar alive until the handler returns, even if the owner's reaction releases it.
  Ref<Object> hold(self);
  auto* button = dynamic_cast<Element*>(sender);
  if (self->m_owner == nullptr || button == nullptr) return;
  if (button == self->m_refresh.Get()) {
    self->m_owner->RedetectFaces();
  } else if (button == self->m_attention.Get() || button == self->m_path.Get()) {
    self->m_owner->ShowPhotoWarning();
  }
}

}  // namespace MyApp
