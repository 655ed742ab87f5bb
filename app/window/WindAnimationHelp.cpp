/*
 * Runs a window's animated show as two independent halves, a storyboard and a timed move, each
 * with its own finished bit in m_flags. Prepare looks everything up and clears kFlagStopped, then
 * Start clears the finished bit of each half it sets going. Timer ticks reach Step through the map
 * of moves, and the storyboard's end arrives through the listener. Both paths lead to
 * CheckFinished, which tells the owner once both bits are set, unless Stop has silenced it.
 */
#include "app/window/WindAnimationHelp.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/window/MyQulWindow.h"
#include "platform/Clock.h"
#include "ui/core/EventArgs.h"
#include "ui/core/Resources.h"
#include "ui/markup/Storyboard.h"
#include "ui/markup/Timeline.h"

namespace MyApp {

using PubQuillon::Element;
using PubQuillon::EventArgs;
using PubQuillon::EventManager;
using PubQuillon::Object;
using PubQuillon::Ref;
using PubQuillon::Storyboard;
using PubQuillon::StoryboardTemplate;

namespace {

// The shortest period the message queue's timers keep: the move is redrawn about every frame.
constexpr plat::UINT kMoveTickMs = 10;

// The running moves by their timer, on the UI thread.
std::map<plat::UINT_PTR, CWindAnimationHelp*>& Moves() {
  // The pointers are uncounted, so an entry must go before its object does; the destructor, Step
  // and Stop erase it together with the timer.
  static std::map<plat::UINT_PTR, CWindAnimationHelp*> moves;
  return moves;
}

}  // namespace

CWindAnimationHelp::CWindAnimationHelp(CMyQulWindow* owner, int32_t closeWhenDone)
    : m_owner(owner), m_closeWhenDone(closeWhenDone) {
  m_native = owner && owner->GetNative() != nullptr;
  m_listener = PubQuillon::Make<Listener>(this);
}

CWindAnimationHelp::~CWindAnimationHelp() {
  if (m_timer) {
    plat::KillTimer(nullptr, m_timer);
    Moves().erase(m_timer);
  }
  // The handlers come off while m_listener still exists, as they are removed by that same
  // listener; only then does it forget this object.
  ReleaseStoryboard();
  if (m_listener) m_listener->Forget();
}

bool CWindAnimationHelp::HasNativeWindow() const {
  return m_native && m_owner && m_owner->GetNative() != nullptr;
}

int32_t CWindAnimationHelp::Prepare(const AnimationPoint* start, const AnimationPoint* end,
                                    const char* storyboardKey, const char* elementName) {
  if (!HasNativeWindow() || !storyboardKey || !elementName) return 0;
  Element* content = m_owner->GetContent();
  PubQuillon::Resources* resources = content ? content->PeekResources() : nullptr;
  if (!resources) return 0;
  Element* found = nullptr;
  if (content->FindName(elementName, &found) == 0 || !found) return 0;
  Ref<Element> element = PubQuillon::Adopt(found);
  Object* value = nullptr;
  if (resources->FindObject(storyboardKey, &value) == 0 || !value) return 0;
  Ref<Object> held = PubQuillon::Adopt(value);
  auto* storyboardTemplate = dynamic_cast<StoryboardTemplate*>(value);
  if (!storyboardTemplate) return 0;
  // Fetched here to prove that it exists and to read its duration; Start looks it up again by the
  // stored names. No member is written before this last check, so a failed call leaves the state
  // alone.
  Ref<Storyboard> storyboard = PubQuillon::Adopt(storyboardTemplate->GetStoryboard(element.Get()));
  if (!storyboard) return 0;
  // Only the first child's duration counts, in whole milliseconds: 1.25 seconds gives 1250. With
  // no child, or a duration of zero, the earlier value stays, at first kDefaultDurationMs.
  if (storyboard->GetChildCount() > 0) {
    Ref<PubQuillon::Timeline> first = PubQuillon::Adopt(storyboard->GetChild(0));
    double seconds = 0;
    if (first && first->GetDuration(&seconds) && seconds != 0)
      m_durationMs = static_cast<uint32_t>(std::trunc(seconds * 1000));
  }
  m_storyboardKey = storyboardKey;
  m_elementName = elementName;
  const ScreenRect rect = m_owner->GetWindowRect();
  m_width = rect.Width();
  m_height = rect.Height();
  m_flags |= kFlagMoves;
  if (end) {
    m_end = *end;
    m_start = start ? *start : AnimationPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    const int32_t left = m_start.x - m_width / 2, top = m_start.y - m_height / 2;
    m_owner->MoveWindow({left, top, left + m_width, top + m_height});
  } else {
    // Without an end point, Start sets no timer and leaves the move's finished bit as it is, so a
    // first show waits for the storyboard alone.
    m_flags &= ~kFlagMoves;
  }
  m_flags &= ~kFlagStopped;
  return 1;
}

void CWindAnimationHelp::Start() {
  if (BeginOrStopStoryboard(true) == 1) m_flags &= ~kFlagStoryboardFinished;
  if (HasNativeWindow() && HasFlags(kFlagMoves)) {
    m_flags &= ~kFlagMoveFinished;
    m_startMs = plat::CurrentClock().NowMs();
    m_timer = plat::SetTimer(nullptr, 0, kMoveTickMs, &CWindAnimationHelp::TimerProc);
    if (m_timer) Moves()[m_timer] = this;
  }
  // If neither half was set going, both finished bits can still be set, and the owner is told at
  // once.
  CheckFinished();
}

void CWindAnimationHelp::TimerProc(plat::HWND, plat::UINT, plat::UINT_PTR id, uint32_t) {
  auto it = Moves().find(id);
  if (it == Moves().end()) return;
  // Held across the step, because its last tick can make the owner close or end the show, which
  // may drop the owner's reference to this object.
  CAppAutoPtr<CWindAnimationHelp> hold(it->second);
  hold->Step();
}

void CWindAnimationHelp::Step() {
  if (!HasNativeWindow()) return;
  const uint64_t now = plat::CurrentClock().NowMs();
  // A clock that went backwards counts as no time elapsed, instead of wrapping to a huge unsigned
  // value.
  const auto elapsed = static_cast<uint32_t>(now > m_startMs ? now - m_startMs : 0);
  const bool done = elapsed >= m_durationMs;
  // Capped at 1 so that a late tick lands exactly on the end point. A duration cut to 0 ms jumps
  // there at once, avoiding a division by zero. From x 100 to x 300 over 500 ms, a tick at 125 ms
  // has fraction 0.25, dx -50 and left 150.
  const double fraction = m_durationMs ? std::min(1.0, static_cast<double>(elapsed) / m_durationMs) : 1.0;
  // Linear in time; the start and end points are the window's top-left corner while it moves.
  const auto dx = static_cast<int32_t>(std::trunc((m_start.x - m_end.x) * fraction));
  const auto dy = static_cast<int32_t>(std::trunc((m_start.y - m_end.y) * fraction));
  const int32_t left = m_start.x - dx, top = m_start.y - dy;
  m_owner->MoveWindow({left, top, left + m_width, top + m_height});
  if (!done) return;
  m_flags |= kFlagMoveFinished;
  // The timer is gone and m_timer is zero before the owner is told, so a Stop or destruction that
  // follows does not kill it again.
  if (m_timer) {
    plat::KillTimer(nullptr, m_timer);
    Moves().erase(m_timer);
    m_timer = 0;
  }
  CheckFinished();
}

int32_t CWindAnimationHelp::BeginOrStopStoryboard(bool begin) {
  Element* content = m_owner ? m_owner->GetContent() : nullptr;
  PubQuillon::Resources* resources = content ? content->PeekResources() : nullptr;
  if (!resources || m_storyboardKey.empty() || m_elementName.empty()) return 0;
  Element* found = nullptr;
  if (content->FindName(m_elementName.c_str(), &found) == 0 || !found) return 0;
  Ref<Element> element = PubQuillon::Adopt(found);
  // Takes the handlers off the previous storyboard before m_storyboard is replaced.
  ReleaseStoryboard();
  Object* value = nullptr;
  if (resources->FindObject(m_storyboardKey.c_str(), &value) != 0 && value) {
    Ref<Object> held = PubQuillon::Adopt(value);
    if (auto* storyboardTemplate = dynamic_cast<StoryboardTemplate*>(value)) {
      m_storyboard = PubQuillon::Adopt(storyboardTemplate->GetStoryboard(element.Get()));
      if (m_storyboard) {
        // Added before Begin or Stop below, so that an event raised during that call is heard too.
        m_storyboard->AddHandler(PubQuillon::kEventStoryboardStarted, m_listener.Get(), &OnStoryboardEvent);
        m_storyboard->AddHandler(PubQuillon::kEventStoryboardStopped, m_listener.Get(), &OnStoryboardEvent);
      }
      if (begin)
        storyboardTemplate->Begin(element.Get());
      else
        storyboardTemplate->Stop(element.Get());
    }
  }
  return 1;
}

void CWindAnimationHelp::ReleaseStoryboard() {
  if (!m_storyboard) return;
  m_storyboard->RemoveHandler(PubQuillon::kEventStoryboardStarted, m_listener.Get(), &OnStoryboardEvent);
  m_storyboard->RemoveHandler(PubQuillon::kEventStoryboardStopped, m_listener.Get(), &OnStoryboardEvent);
  m_storyboard = nullptr;
}

void CWindAnimationHelp::OnStoryboardEvent(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<Listener*>(listener)->GetOwner();
  // The owner is null once the listener has forgotten it. Started events are subscribed to as well
  // but end here.
  if (!self || !args || args->GetEventId() != PubQuillon::kEventStoryboardStopped) return;
  CAppAutoPtr<CWindAnimationHelp> hold(self);
  self->OnStoryboardStopped();
}

void CWindAnimationHelp::OnStoryboardStopped() {
  m_flags |= kFlagStoryboardFinished;
  CheckFinished();
}

void CWindAnimationHelp::CheckFinished() {
  // Both bits are needed: flags 10 (moves, move finished) still wait, 14 (storyboard finished too)
  // pass.
  if (HasFlags(kFlagStopped) || !m_owner || !IsFinished()) return;
  // Keeps the window alive through the call even if it lets go of this object, which holds it
  // through m_owner.
  Ref<CMyQulWindow> owner = m_owner;
  if (m_closeWhenDone)
    owner->CloseWindow();
  else
    owner->StopAnimation();
}

int32_t CWindAnimationHelp::Stop() {
  // Set first, so that a stopped event raised by the steps below cannot reach the owner through
  // CheckFinished.
  m_flags |= kFlagStopped;
  if (m_native && HasFlags(kFlagMoves)) {
    if (!HasFlags(kFlagMoveFinished)) {
      m_flags |= kFlagMoveFinished;
      if (m_timer) {
        plat::KillTimer(nullptr, m_timer);
        Moves().erase(m_timer);
        m_timer = 0;
      }
    }
    // Nothing sets this again, so later calls to Prepare return 0 and Step no longer moves the
    // window.
    m_native = false;
  }
  if (m_storyboard) {
    if (!HasFlags(kFlagStoryboardFinished)) {
      // Marked before the storyboard is told to stop; one that has already finished is only
      // released.
      m_flags |= kFlagStoryboardFinished;
      BeginOrStopStoryboard(false);
    }
    ReleaseStoryboard();
  }
  return 1;
}

}  // namespace MyApp
