#pragma once
// The animated show of a window: a storyboard of the window's resources begins on a named element of
// its content while the window moves in a straight line between two screen points over the
// storyboard's duration. When both have finished the window is told (it stops the show, or closes).

#include <cstdint>
#include <string>

#include "app/window/OwnerListener.h"
#include "foundation/UnknownImp.h"
#include "platform/MessageQueue.h"
#include "ui/core/Object.h"

namespace PubQuillon {
class EventArgs;
class EventManager;
class Storyboard;
}  // namespace PubQuillon

namespace MyApp {

class CMyQulWindow;

struct AnimationPoint {
  int32_t x = 0;
  int32_t y = 0;
};

class CWindAnimationHelp final : public CUnknownObject<IUnknown> {
 public:
  static constexpr uint32_t kFlagStopped = 1;
  static constexpr uint32_t kFlagMoveFinished = 2;
  static constexpr uint32_t kFlagStoryboardFinished = 4;
  static constexpr uint32_t kFlagMoves = 8;
  static constexpr uint32_t kDefaultDurationMs = 500;

  CWindAnimationHelp(CMyQulWindow* owner, int32_t closeWhenDone);
  HRESULT InternalQueryInterface(REFIID, void**) override { return E_FAIL; }

  // 1 when the element and the storyboard were found (the window placed at the start point when a
  // move is asked for); 0 changes nothing.
  int32_t Prepare(const AnimationPoint* start, const AnimationPoint* end, const char* storyboardKey,
                  const char* elementName);
  void Start();
  // One step of the move (each tick of its timer).
  void Step();
  int32_t Stop();
  int32_t IsFinished() const { return HasFlags(kFlagMoveFinished | kFlagStoryboardFinished); }
  int32_t HasFlags(uint32_t mask) const { return (m_flags & mask) == mask ? 1 : 0; }
  uint32_t DurationMs() const { return m_durationMs; }

 private:
  ~CWindAnimationHelp() override;
  using Listener = OwnerListener<CWindAnimationHelp>;
  bool HasNativeWindow() const;
  int32_t BeginOrStopStoryboard(bool begin);
  void ReleaseStoryboard();
  void CheckFinished();
  void OnStoryboardStopped();
  static void OnStoryboardEvent(PubQuillon::Object* listener, PubQuillon::EventManager* sender,
                                PubQuillon::EventArgs* args);
  static void TimerProc(plat::HWND, plat::UINT, plat::UINT_PTR id, uint32_t);

  PubQuillon::Ref<CMyQulWindow> m_owner;
  int32_t m_closeWhenDone;
  bool m_native = false;  // the owner had a native window when the show began, and still may
  int32_t m_width = 0, m_height = 0;
  uint64_t m_startMs = 0;
  uint32_t m_durationMs = kDefaultDurationMs;
  std::string m_storyboardKey, m_elementName;
  AnimationPoint m_end, m_start;
  uint32_t m_flags = kFlagStopped | kFlagMoveFinished | kFlagStoryboardFinished | kFlagMoves;
  PubQuillon::Ref<PubQuillon::Storyboard> m_storyboard;
  PubQuillon::Ref<Listener> m_listener;
  plat::UINT_PTR m_timer = 0;
};

}  // namespace MyApp
