/*
 * Finds an element by name and a storyboard template by key, fetches the template's storyboard for
 * that element and begins or stops it. The storyboard's started and stopped events go to a
 * listener object, whose static handlers forward them to the owner's callbacks while the listener
 * still has an owner. One storyboard is held at a time, and the handlers of the last one come off
 * before another is looked up.
 */
#include "app/view/UIAnimationHelp.h"

#include "ui/core/Resources.h"

namespace MyApp {

using PubQuillon::Adopt;
using PubQuillon::Element;
using PubQuillon::EventArgs;
using PubQuillon::EventManager;
using PubQuillon::Object;
using PubQuillon::Ref;
using PubQuillon::Storyboard;
using PubQuillon::StoryboardTemplate;

CUIAnimationHelp::CUIAnimationHelp(Element* targetRoot, PubQuillon::Resources* resources,
                                   AnimationNotify begin, AnimationNotify stop, void* context)
    : m_targetRoot(targetRoot), m_resources(resources), m_begin(begin), m_stop(stop), m_context(context) {
  m_listener = PubQuillon::Make<CUIAnimationAppLogic>(this);
}

CUIAnimationHelp::~CUIAnimationHelp() {
  ReleaseStoryboard();
  // The storyboard is let go first; the static handlers also test the listener's owner for null
  // before they call back.
  if (m_listener) m_listener->Forget();
  Object::Dispose(m_listener.Detach());
}

int32_t CUIAnimationHelp::OnStoryboardBegin(void* sender, void* args) {
  return m_begin != nullptr ? m_begin(m_context, m_userValue, sender, args) : 0;
}

int32_t CUIAnimationHelp::OnStoryboardStop(void* sender, void* args) {
  return m_stop != nullptr ? m_stop(m_context, m_userValue, sender, args) : 0;
}

void CUIAnimationHelp::OnStarted(Object* listener, EventManager* sender, EventArgs* args) {
  auto* logic = static_cast<CUIAnimationAppLogic*>(listener);
  if (logic->GetOwner() != nullptr) logic->GetOwner()->OnStoryboardBegin(sender, args);
}

void CUIAnimationHelp::OnStopped(Object* listener, EventManager* sender, EventArgs* args) {
  auto* logic = static_cast<CUIAnimationAppLogic*>(listener);
  if (logic->GetOwner() != nullptr) logic->GetOwner()->OnStoryboardStop(sender, args);
}

void CUIAnimationHelp::ReleaseStoryboard() {
  if (!m_storyboard) return;
  // The same null tests as in Play, so just the handlers that were added are removed.
  if (m_begin != nullptr)
    m_storyboard->RemoveHandler(PubQuillon::kEventStoryboardStarted, m_listener.Get(), &OnStarted);
  if (m_stop != nullptr)
    m_storyboard->RemoveHandler(PubQuillon::kEventStoryboardStopped, m_listener.Get(), &OnStopped);
  m_storyboard = nullptr;
}

int32_t CUIAnimationHelp::Play(const char* elementName, const char* storyboardKey, int32_t begin) {
  if (m_targetRoot == nullptr || m_resources == nullptr || elementName == nullptr ||
      storyboardKey == nullptr) {
    return 0;
  }
  Element* found = nullptr;
  if (m_targetRoot->FindName(elementName, &found) == 0 || found == nullptr) return 0;
  // Takes over the reference FindName handed out, so each return below releases it.
  Ref<Element> element = Adopt(found);
  // Done before the key is looked up: with an unknown key no storyboard stays current, yet the
  // call returns 1.
  ReleaseStoryboard();
  Object* value = nullptr;
  if (m_resources->FindObject(storyboardKey, &value) == 0 || value == nullptr) return 1;
  Ref<Object> held = Adopt(value);
  auto* storyboardTemplate = dynamic_cast<StoryboardTemplate*>(value);
  if (storyboardTemplate == nullptr) return 1;
  m_storyboard.Attach(storyboardTemplate->GetStoryboard(element.Get()));
  if (m_storyboard) {
    // Handlers go on before Begin or Stop below, so that a notice raised during those calls
    // reaches the callbacks.
    if (m_begin != nullptr)
      m_storyboard->AddHandler(PubQuillon::kEventStoryboardStarted, m_listener.Get(), &OnStarted);
    if (m_stop != nullptr)
      m_storyboard->AddHandler(PubQuillon::kEventStoryboardStopped, m_listener.Get(), &OnStopped);
  }
  if (begin != 0) {
    storyboardTemplate->Begin(element.Get());
  } else {
    storyboardTemplate->Stop(element.Get());
  }
  return 1;
}

}  // namespace MyApp
