/*
 * Loads the guide's markup once, hidden, and then shows its hints one at a time. ShowSteps sets
 * the permitted run and ShowStep does every move: it hides everything, then shows the wanted step
 * if it lies within the run. Clicks and keys merely ask for the step before or after m_current, so
 * leaving the run at either end is what closes the guide. Create must succeed before any hint can
 * appear.
 */
#include "app/mainwnd/StartGuidMgr.h"

#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/MainWndMgr.h"
#include "platform/NativeWindow.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace MyApp {

using namespace PubQuillon;

namespace {
constexpr const char* kStepNames[kGuideStepCount] = {"Grd_Eft", "Grd_ApplytoAll", "Grd_btnExp", "Grd_DIY",
                                                     "Grd_btnSave"};
}

CStartGuidMgr::CStartGuidMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* host)
    : CUIPluginBase(framework, manager, host) {}

// Returns 0 if the manager, host or application is missing or the markup does not load. A step
// name not found in the markup is tolerated: its slot stays null, and later uses test for that.
int32_t CStartGuidMgr::Create() {
  if (!m_manager || !m_host || !GetApplication()) return 0;
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(JoinPath(m_manager->GetUiFolder(), L"App_UserGuider.xml"), &root, nullptr,
                              m_manager->GetSkinResources()) ||
      !root)
    return 0;
  Ref<Element> held = Adopt(root);
  SetRootElement(root);
  for (int i = 0; i < kGuideStepCount; ++i) {
    m_steps[i] = FindElementByName(root, kStepNames[i]);
    if (m_steps[i]) m_steps[i]->SetVisible(0);
  }
  root->SetVisible(0);
  BindElements();
  return 1;
}

void CStartGuidMgr::BindElements() {
  for (EventId id : {kEventTouchDown, kEventQueryTouchStatus, kEventKeyDown})
    BindNamed("Dpl_Guider", id, &CStartGuidMgr::OnEvent);
}

void CStartGuidMgr::Activate(int32_t active, int32_t mode) {
  // Repeating the same state and mode does nothing; a change of either goes through.
  if (active == m_active && mode == m_mode) return;
  m_active = active;
  m_mode = mode;
  // The loaded tree is attached when the guide is first activated, not in Create.
  if (active && !m_attached) AttachToParent();
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
}

void CStartGuidMgr::Destroy() {
  for (auto& s : m_steps) s = nullptr;
  DestroyTree();
  // With the host cleared, a later Create returns 0.
  m_host = nullptr;
}

int32_t CStartGuidMgr::IsStepShown(int32_t index) const {
  return index >= 0 && index < kGuideStepCount && m_steps[index] && m_steps[index]->GetVisible() && m_active;
}

// Leaves m_current and the run as they are. The keyboard focus goes back to the edit screen's
// viewer, so a step shown next has to take it again.
void CStartGuidMgr::HideAll() {
  for (auto& s : m_steps)
    if (s) s->SetVisible(0);
  Activate(0, 0);
  if (m_manager && GetApplication()) m_manager->FocusEditScreenViewer();
}

void CStartGuidMgr::ShowStep(int32_t index) {
  // Hiding comes before the range test on purpose: an index outside the run ends the guide. After
  // ShowSteps(1, 3), stepping on from 3 asks for 4, which hides all and leaves m_current at 3.
  // Before any ShowSteps the bounds are both 5, so no index passes.
  HideAll();
  if (index < m_first || index > m_last || index >= kGuideStepCount || index < 0) return;
  m_current = index;
  Activate(1, 0);
  if (Element* root = GetRootElement())
    if (Application* app = GetApplication()) {
      Element* target = FindElementByName(root, "Dpl_Guider");
      if (!target) target = root;
      // The element is made focusable before it is given the focus, so that key events come to the
      // handler bound on Dpl_Guider.
      target->SetFocusable(1);
      app->SetFocusedElement(target);
    }
  if (m_steps[index]) m_steps[index]->SetVisible(1);
}

// A bound above 4 is ignored and leaves a running guide alone. A reversed run such as 3 to 1 is
// stored, but step 3 then lies past m_last and everything is hidden.
void CStartGuidMgr::ShowSteps(int32_t first, int32_t last) {
  if (first > 4 || last > 4) return;
  m_first = first;
  m_last = last;
  ShowStep(first);
}

int32_t CStartGuidMgr::OnKey(uint32_t key) {
  if (!m_active) return 0;
  switch (key) {
    case plat::VK_RETURN:
    case plat::VK_SPACE:
    case plat::VK_RIGHT:
    case plat::VK_DOWN:
      ShowStep(m_current + 1);
      break;
    case plat::VK_LEFT:
    case plat::VK_UP:
      ShowStep(m_current - 1);
      break;
    case plat::VK_ESCAPE:
      HideAll();  // the way out at any step
      break;
    // Other keys change nothing but still return 1, so the guide claims them while it is active.
    default:
      break;
  }
  return 1;
}

void CStartGuidMgr::OnEvent(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CStartGuidMgr*>(listener);
  Ref<Object> hold(self);
  switch (args->GetEventId()) {
    case kEventTouchDown:
      self->ShowStep(self->m_current + 1);
      break;
    case kEventQueryTouchStatus:
      args->SetHandled(1);
      break;
    case kEventKeyDown:
      if (auto* k = dynamic_cast<KeyEventArgs*>(args)) {
        self->OnKey(k->GetKey());
        args->SetHandled(1);
      }
      break;
    default:
      break;
  }
}

}  // namespace MyApp
