#pragma once
// The navigator's logic without a window: the zoom box, zoom scroll bar and fit-in check box kept in
// step with the viewer (CNavigatorZoom), and the frame over the small picture of the photo that marks
// the part visible in the viewer, with its drag and the click beside it (CNavigatorFrame). The
// panel's controls feed these classes their events and read back what to show.

#include <cstdint>
#include <string>

#include "app/view/KeyPointRules.h"
#include "foundation/ImageData.h"

namespace MyApp {

// The longer side of the navigator's copy of the full photo.
constexpr int32_t kNavigatorPictureSide = 256;
// The zoom box reads at most this many characters.
constexpr std::size_t kNavigatorZoomTextMax = 19;
// Scroll kinds that end a scroll bar move and zoom the viewer.
constexpr int32_t kScrollMovedByAmount = 4;
constexpr int32_t kScrollEnded = 5;
// Cursors the frame asks for: the hand over the frame, the arrow elsewhere.
constexpr int32_t kNavigatorCursorArrow = 1;
constexpr int32_t kNavigatorCursorHand = 7;

// The zoom box's text for a scale: "%d%%" of int((scale + 0.005) * 100).
std::string FormatZoomPercent(double scale);

// Parses a whole number in [minimum, maximum], optionally followed by the suffix (and nothing else).
// On success the value is returned and *errorFlag is 0; on error *errorFlag is 1 and fallback is
// returned.
int32_t ParseZoomText(int32_t fallback, const std::string& text, int32_t minimum, int32_t maximum,
                      const char* suffix, int32_t* errorFlag);

// The size of the navigator's copy of a full photo: the longer side 256, the shorter scaled with
// integer division; 0 x 0 for an empty photo.
SIZE NavigatorPictureSize(SIZE photo);

// What the zoom controls drive: the compare viewer.
class INavigatorViewer {
 public:
  virtual ~INavigatorViewer() = default;
  virtual double GetScale() const = 0;
  virtual double GetFitScale() const = 0;
  virtual double GetMaxScale() const = 0;
  virtual void SetScale(double scale) = 0;
  virtual void ZoomToFitAnimated(int32_t animate) = 0;
  virtual void ZoomToActualSize(int32_t animate) = 0;
};

// Where the zoom box's error message goes: the message box with the minimum and maximum filled into
// "IDS_INVALIDNUM". The focus is cleared first.
class INavigatorMessages {
 public:
  virtual ~INavigatorMessages() = default;
  virtual void ShowInvalidNumber(int32_t minimum, int32_t maximum) = 0;
};

// The zoom box, scroll bar and check box of the navigator panel.
class CNavigatorZoom {
 public:
  CNavigatorZoom(INavigatorViewer* viewer, INavigatorMessages* messages)
      : m_viewer(viewer), m_messages(messages) {}

  // Range and fit check box as the panel is created.
  void Create();
  // Shows the viewer's scale; with setCheck the check box := fromFit and the scale shown is the one
  // the zoom just started aims at (fit or 1.0).
  void UpdateZoomText(int32_t fromFit, int32_t setCheck);
  // Scroll bar range: the fit scale to the maximum scale.
  void UpdateZoomRange();
  // The photo changed: check fit and refresh on the next arrangement.
  void Reset();

  // The zoom box lost the focus (hasFocus tells whether it still has it).
  void OnZoomTextCommitted(int32_t hasFocus);
  // The scroll bar moved to value with the given scroll kind.
  void OnZoomScroll(int32_t kind, double value);
  // The check box was clicked and is now checked or not.
  void OnFitInClicked(int32_t checked);
  // The view was arranged at the given size; the frame picture is refreshed after it.
  void OnViewArranged(double width, double height);

  // What the controls show; the text can be typed into.
  const std::string& Text() const { return m_text; }
  void SetText(const std::string& text) { m_text = text; }
  double ScrollValue() const { return m_scrollValue; }
  double ScrollMinimum() const { return m_scrollMin; }
  double ScrollMaximum() const { return m_scrollMax; }
  int32_t FitChecked() const { return m_fitChecked; }
  int32_t ErrorFlag() const { return m_errorFlag; }
  int32_t RefreshPending() const { return m_refreshPending; }

 private:
  void SetScrollValue(double value);

  INavigatorViewer* m_viewer = nullptr;
  INavigatorMessages* m_messages = nullptr;
  std::string m_text;
  double m_scrollMin = 0, m_scrollMax = 0, m_scrollValue = 0;
  int32_t m_fitChecked = 0;
  int32_t m_refreshPending = 0;
  double m_lastWidth = 0, m_lastHeight = 0;
  int32_t m_errorFlag = 0;
};

// The frame over the navigator's picture. The canvas holds the picture centred at its fitted size;
// positions are in the canvas's parent coordinates unless named otherwise.
class CNavigatorFrame {
 public:
  // The canvas's position and size in its parent.
  void SetCanvas(double x, double y, double width, double height);
  // The full photo's size and the picture's own pixel size (thumbnail or 256-pixel copy).
  void SetPicture(SIZE photo, SIZE picture);
  void Clear();

  // Places the frame over the picture for the visible part of the photo (in photo pixels); false
  // when it cannot.
  bool UpdateFrame(const tagBoundsD& frameRect);
  // Moves the frame to p (clamped to the picture) and gives the viewer offset that shows it; the
  // visible rect is the right view's FrameRect. False when nothing can be placed.
  bool MoveFrameTo(tagPointD p, const tagBoundsD& visible, tagPointD* offset);

  // Pointer on the frame: press, move (in the frame's own coordinates), release.
  void OnFrameDown(tagPointD inFrame);
  bool OnFrameMove(tagPointD inFrame, const tagBoundsD& visible, tagPointD* offset);
  // Returns the cursor to set, or 0 for none.
  int32_t OnFrameUp(int32_t pointerOverFrame);
  // Pointer-over changes of the frame; the cursor to set, or 0 while dragging.
  int32_t OnFrameHover(int32_t over) const;
  // A press on the canvas in the canvas's coordinates: centres the frame there when it is on the
  // picture beside the frame.
  bool OnCanvasDown(tagPointD inCanvas, const tagBoundsD& visible, tagPointD* offset);
  // A position or frame change of the viewer; true when the picture is to be refreshed (false for a
  // change the navigator itself made).
  bool OnViewChanged();

  // The fitted picture size on the canvas; 0 x 0 when unknown.
  SIZE FittedPicture() const;
  // Frame position (relative to the canvas) and size.
  double FrameX() const { return m_frameX; }
  double FrameY() const { return m_frameY; }
  double FrameWidth() const { return m_frameW; }
  double FrameHeight() const { return m_frameH; }
  int32_t Dragging() const { return m_dragging; }
  int32_t SkipNextRefresh() const { return m_skipNextRefresh; }

 private:
  double m_canvasX = 0, m_canvasY = 0, m_canvasW = 0, m_canvasH = 0;
  SIZE m_photo{0, 0};
  SIZE m_picture{0, 0};
  double m_frameX = 0, m_frameY = 0, m_frameW = 0, m_frameH = 0;
  int32_t m_dragging = 0;
  tagPointD m_press;
  tagPointD m_frameStart;
  int32_t m_skipNextRefresh = 0;
};

}  // namespace MyApp
