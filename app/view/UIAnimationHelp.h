#pragma once
// Plays or stops a keyed storyboard resource on a named element and tells its owner when the
// storyboard starts and stops. The view manager keeps one for the edit view's animations.

#include <cstdint>

#include "app/window/OwnerListener.h"
#include "ui/markup/Storyboard.h"
#include "ui/window/Element.h"

namespace MyApp {

// context and user value as given to the helper; sender is the storyboard, args the event's
// arguments. The result is handed back by OnStoryboardBegin and OnStoryboardStop.
using AnimationNotify = int32_t (*)(void* context, int64_t userValue, void* sender, void* args);

class CUIAnimationHelp {
 public:
  // The root and the resources are not owned and must outlive the helper.
  CUIAnimationHelp(PubQuillon::Element* targetRoot, PubQuillon::Resources* resources, AnimationNotify begin,
                   AnimationNotify stop, void* context);
  CUIAnimationHelp(const CUIAnimationHelp&) = delete;
  CUIAnimationHelp& operator=(const CUIAnimationHelp&) = delete;
  virtual ~CUIAnimationHelp();

  // The callbacks with (context, user value, sender, args); 0 without a callback.
  virtual int32_t OnStoryboardBegin(void* sender, void* args);
  virtual int32_t OnStoryboardStop(void* sender, void* args);

  // Begins (begin 1) or stops the storyboard under storyboardKey on the element named elementName.
  // 0 when the root, the resources, a name or the element is missing; otherwise 1, also when the key
  // is not found (then only the last storyboard is let go).
  int32_t Play(const char* elementName, const char* storyboardKey, int32_t begin);

  // The storyboard last played (no reference added); null before the first.
  PubQuillon::Storyboard* CurrentStoryboard() const { return m_storyboard.Get(); }

 private:
  using CUIAnimationAppLogic = OwnerListener<CUIAnimationHelp>;
  void ReleaseStoryboard();
  static void OnStarted(PubQuillon::Object* listener, PubQuillon::EventManager* sender,
                        PubQuillon::EventArgs* args);
  static void OnStopped(PubQuillon::Object* listener, PubQuillon::EventManager* sender,
                        PubQuillon::EventArgs* args);

  PubQuillon::Element* m_targetRoot = nullptr;
  PubQuillon::Resources* m_resources = nullptr;
  PubQuillon::Ref<PubQuillon::Storyboard> m_storyboard;
  AnimationNotify m_begin = nullptr;
  AnimationNotify m_stop = nullptr;
  void* m_context = nullptr;
  int64_t m_userValue = 0;
  PubQuillon::Ref<CUIAnimationAppLogic> m_listener;
};

}  // namespace MyApp
