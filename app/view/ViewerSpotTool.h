#pragma once
// The manual spot tool on the compare viewer: while spot mode is on, a round cursor of the chosen
// size follows the pointer over the result view, and a click there (a release within 4 pixels of its
// press) adds one spot {x, y, radius} in photo pixels to the current photo's spot list, hands the new
// list to the spot sub-panel's history and has the edit processor fill it. Space held switches to
// hand panning. The cursor lives on the canvas "Can_Cursor" of the view area ("Pan_Spot" with the
// pictures "Img_Spot1" to "Img_Spot5" of the five sizes). The viewer owns one; what it reaches beyond
// the viewer (the photo, the sub-panel, the edit, the wait text, the pointer) comes through hooks.

#include <cstdint>
#include <functional>

#include "app/edit/StyleParam.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/UnknownImp.h"
#include "ui/window/Element.h"

namespace MyApp {

class CComparePhotoViewer;
class CUIMainFrame;
class CMediaInfo;
class ISpotTool;

// The cursor ids the tool asks for: none hides the system pointer (the round cursor shows instead).
inline constexpr int32_t kSpotCursorNone = 0;
inline constexpr int32_t kSpotCursorArrow = 1;
inline constexpr int32_t kSpotCursorHand = 10;

struct tagSpotToolHooks {
  std::function<CMediaInfo*()> currentPhoto;  // no reference added; null without a photo
  std::function<ISpotTool*()> tool;           // null when any link to the sub-panel is missing
  // Queues the spots-only edit of the current photo with the list; non-zero when it was queued.
  std::function<int32_t(const tagSpotParam*)> editSpots;
  std::function<void()> showWait;                    // the view's wait text while the edit runs
  std::function<void(int32_t)> setCursor;            // one of the cursor ids above
  std::function<bool(PubQuillon::DPOINT*)> pointer;  // the pointer in window coordinates
  std::function<bool()> spaceHeld;
};

class CViewerSpotTool {
 public:
  CViewerSpotTool();
  ~CViewerSpotTool();
  CViewerSpotTool(const CViewerSpotTool&) = delete;
  CViewerSpotTool& operator=(const CViewerSpotTool&) = delete;

  // Finds the cursor's elements under the view area and listens to the viewer's pointer events.
  void Bind(CComparePhotoViewer* viewer, PubQuillon::Element* viewRoot);
  void Unbind();
  void SetHooks(tagSpotToolHooks hooks) { m_hooks = std::move(hooks); }

  // Spot mode on: clicks on the result view add spots and a drag no longer pans.
  void SetSpotMode(int32_t on);
  int32_t GetSpotMode() const { return m_spotMode; }
  // The cursor's radius in screen pixels (10, 20, 40, 60, 80).
  void SetSpotSize(int32_t size) { m_spotSize = size; }
  int32_t GetSpotSize() const { return m_spotSize; }
  bool IsPressed() const { return m_pressed; }

  // Shows the round cursor centred on a window point (size -1: the current size) or hides it.
  void PlaceSpotCursor(bool show, const PubQuillon::DPOINT* point, int32_t size);
  // The size preview while the user points at a size box: at the result view's right edge, level
  // with y, unless the pointer is over the photo (the cursor follows it there). show 0 hides it.
  void SetSpotCursor(int32_t show, double y, int32_t size);
  bool IsCursorShown() const;

  // The main frame's dispatch while the tool is on.
  void OnSpaceKeyDown();
  void OnSpaceKeyUp();
  void OnLButtonDown();

  // The viewer's pointer events (also called directly by tests).
  void OnTouchDown(PubQuillon::Element* view, const PubQuillon::DPOINT& position);
  void OnTouchMove(PubQuillon::Element* view, const PubQuillon::DPOINT& position);
  // True when the release added a spot.
  bool OnTouchUp(PubQuillon::Element* view, const PubQuillon::DPOINT& position);
  void OnPointerHover(PubQuillon::Element* view, const PubQuillon::DPOINT& position);
  // The pointer left the view: no outline, the arrow again (a held press keeps them).
  void OnPointerLeft(PubQuillon::Element* view);

 private:
  class Listener;
  bool OverPhoto(const PubQuillon::DPOINT& position) const;
  bool InBeforeView(const PubQuillon::DPOINT& position) const;
  bool SpaceHeld() const { return m_hooks.spaceHeld && m_hooks.spaceHeld(); }
  void SetCursor(int32_t id) const {
    if (m_hooks.setCursor) m_hooks.setCursor(id);
  }
  void HideCursor(int32_t pointer);
  // Steps 4-9 of a click at a photo point: the spot, the history entry and the edit.
  bool AddSpot(const PubQuillon::DPOINT& position);

  CComparePhotoViewer* m_viewer = nullptr;    // uncounted: the viewer owns this tool
  CAppAutoPtr<PubQuillon::Element> m_canvas;  // "Can_Cursor"
  CAppAutoPtr<PubQuillon::Element> m_cursor;  // "Pan_Spot"
  CAppAutoPtr<PubQuillon::Element> m_pictures[5];
  CAppAutoPtr<Listener> m_listener;
  tagSpotToolHooks m_hooks;
  int32_t m_spotMode = 0;
  int32_t m_spotSize = 10;
  bool m_pressed = false;
  PubQuillon::DPOINT m_press{0, 0};
};

// Hooks the edit screen's tool to its surroundings: the photo set's current photo, the side panel's
// spot tool, the edit processor's spots edit, the view's wait text, the pointer and the Space key.
void ConnectSpotTool(CUIMainFrame* frame, CViewerSpotTool& tool);

}  // namespace MyApp
