/*
 * Keeps the zoom controls and the picture frame in step with a viewer, using plain numbers instead
 * of window objects. CNavigatorZoom turns typed text, scroll moves and check box clicks into
 * viewer calls, then shows a scale read back from the viewer or the one just aimed at.
 * CNavigatorFrame maps visible photo pixels to a rectangle on the canvas, and maps a moved
 * rectangle back to a viewer offset. The canvas and picture sizes have to be set before the frame
 * can be placed, and the scroll range before a scroll value can hold.
 */
#include "app/view/NavigatorRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codec/facade/ImageIOTools.h"

namespace MyApp {

// The cast truncates, so the added half percent rounds to the nearest whole percent: 0.337 gives
// 34.2 and "34%", 0.333 gives 33.8 and "33%".
std::string FormatZoomPercent(double scale) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>((scale + 0.005) * 100.0));
  return buffer;
}

int32_t ParseZoomText(int32_t fallback, const std::string& text, int32_t minimum, int32_t maximum,
                      const char* suffix, int32_t* errorFlag) {
  int32_t error = 0;
  if (errorFlag != nullptr) *errorFlag = 0;
  const std::size_t suffixLength = suffix != nullptr ? std::strlen(suffix) : 0;
  const bool endsWithSuffix = suffixLength > 0 && text.size() >= suffixLength &&
                              text.compare(text.size() - suffixLength, suffixLength, suffix) == 0;
  long value = 0;
  if (text.empty()) {
    error = 1;
  } else {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    value = std::strtol(start, &end, 10);
    const std::size_t consumed = static_cast<std::size_t>(end - start);
    const std::size_t rest = text.size() - consumed;
    if (consumed == 0 || errno == ERANGE) {
      // What strtol left unread must be exactly the suffix, or nothing: "50%" leaves one character
      // and passes, while "50 %" leaves two and fails. The suffix alone fails earlier because no
      // digit was consumed.
      error = 1;
    } else if (endsWithSuffix ? rest != suffixLength : rest != 0) {
      error = 1;
    } else if (value < minimum || value > maximum) {
      error = 1;
    }
  }
  if (error != 0) {
    if (errorFlag != nullptr) *errorFlag = 1;
    return fallback;
  }
  return static_cast<int32_t>(value);
}

SIZE NavigatorPictureSize(SIZE photo) {
  if (photo.cx <= 0 || photo.cy <= 0) return SIZE{0, 0};
  const int32_t longer = std::max(photo.cx, photo.cy), shorter = std::min(photo.cx, photo.cy);
  // Widened to 64 bits so the product cannot overflow. A 4000 x 3000 photo gives 3000 * 256 / 4000
  // = 192, so 256 x 192; smaller photos are scaled up the same way.
  const int32_t side = static_cast<int32_t>(static_cast<int64_t>(shorter) * kNavigatorPictureSide / longer);
  return photo.cx >= photo.cy ? SIZE{kNavigatorPictureSide, side} : SIZE{side, kNavigatorPictureSide};
}

// ---- zoom controls

void CNavigatorZoom::Create() {
  UpdateZoomRange();
  m_fitChecked = 1;
}

void CNavigatorZoom::SetScrollValue(double value) {
  // std::clamp needs minimum <= maximum, so an inverted range lets the value through unclamped.
  // With the initial 0 to 0 range every value becomes 0, which is why callers load the range
  // first.
  m_scrollValue = m_scrollMax >= m_scrollMin ? std::clamp(value, m_scrollMin, m_scrollMax) : value;
}

void CNavigatorZoom::UpdateZoomText(int32_t fromFit, int32_t setCheck) {
  if (setCheck == 1) m_fitChecked = fromFit;
  if (m_viewer == nullptr) return;
  double x = m_viewer->GetScale();
  // The zoom may still be running, so GetScale could return a scale on the way; the target is
  // shown instead. Without setCheck, fromFit has no effect.
  if (setCheck == 1) x = fromFit == 1 ? m_viewer->GetFitScale() : 1.0;
  SetScrollValue(x);
  m_text = FormatZoomPercent(x);
}

void CNavigatorZoom::UpdateZoomRange() {
  if (m_viewer == nullptr) return;
  m_scrollMin = m_viewer->GetFitScale();
  m_scrollMax = m_viewer->GetMaxScale();
  SetScrollValue(m_scrollValue);
}

void CNavigatorZoom::Reset() {
  m_fitChecked = 1;
  // Makes the next OnViewArranged update the controls even if the new photo's view has the same
  // size as before.
  m_refreshPending = 1;
}

void CNavigatorZoom::OnZoomTextCommitted(int32_t hasFocus) {
  if (hasFocus != 0 || m_errorFlag != 0 || m_viewer == nullptr) return;
  const std::string text = m_text.substr(0, kNavigatorZoomTextMax);
  const int32_t current = static_cast<int32_t>(m_scrollValue * 100.0);
  const int32_t minimum = static_cast<int32_t>(m_viewer->GetFitScale() * 100.0);
  const int32_t maximum = static_cast<int32_t>(m_viewer->GetMaxScale() * 100.0);
  int32_t error = 0;
  const int32_t v = ParseZoomText(current, text, minimum, maximum, "%", &error);
  if (error != 0) {
    // The flag stays up while the message is shown: the focus leaving for the message box is no
    // commit of its own.
    m_errorFlag = 1;
    if (m_messages != nullptr) m_messages->ShowInvalidNumber(minimum, maximum);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d%%", v);
  m_text = buffer;
  // After a parse error v equals current, so the box returns to the old percentage and the viewer
  // is left alone: with the bar at 0.5, "abc" becomes "50%" and no zoom happens.
  if (v != current) {
    SetScrollValue(v / 100.0);
    m_viewer->SetScale(v / 100.0);
    UpdateZoomText(1, 0);
  }
  m_errorFlag = 0;
}

void CNavigatorZoom::OnZoomScroll(int32_t kind, double value) {
  SetScrollValue(value);
  m_text = FormatZoomPercent(m_scrollValue);
  // Other scroll kinds only preview the percentage in the box; the viewer zooms once the move is
  // finished. The scale is then read back, so the controls show what the viewer accepted.
  if ((kind == kScrollMovedByAmount || kind == kScrollEnded) && m_viewer != nullptr) {
    m_viewer->SetScale(m_scrollValue);
    UpdateZoomText(1, 0);
  }
}

void CNavigatorZoom::OnFitInClicked(int32_t checked) {
  if (m_viewer == nullptr) return;
  if (checked != 0) {
    m_viewer->ZoomToFitAnimated(1);
    UpdateZoomText(1, 1);
  } else {
    m_viewer->ZoomToActualSize(1);
    UpdateZoomText(0, 1);
  }
}

void CNavigatorZoom::OnViewArranged(double width, double height) {
  // The stored size changes only on an update, so small steps add up: from 800, a width of 800.6
  // is ignored, but 801.2 then differs by 1.2 and triggers one.
  if (std::fabs(width - m_lastWidth) > 1.0 || std::fabs(height - m_lastHeight) > 1.0 ||
      m_refreshPending != 0) {
    m_refreshPending = 0;
    m_lastWidth = width;
    m_lastHeight = height;
    UpdateZoomRange();
    UpdateZoomText(1, 0);
  }
  // A minimum of 0 means no usable fit scale has been read yet, so each arrangement tries again.
  if (m_scrollMin == 0) UpdateZoomRange();
}

// ---- frame over the picture

void CNavigatorFrame::SetCanvas(double x, double y, double width, double height) {
  m_canvasX = x;
  m_canvasY = y;
  m_canvasW = width;
  m_canvasH = height;
}

void CNavigatorFrame::SetPicture(SIZE photo, SIZE picture) {
  m_photo = photo;
  m_picture = picture;
}

void CNavigatorFrame::Clear() {
  *this = CNavigatorFrame{};
}

SIZE CNavigatorFrame::FittedPicture() const {
  // Written as a negated test so that NaN is rejected along with zero and negative sizes.
  if (!(m_canvasW > 0) || !(m_canvasH > 0)) return SIZE{0, 0};
  const SIZE box{static_cast<int32_t>(std::floor(m_canvasW + 0.5)),
                 static_cast<int32_t>(std::floor(m_canvasH + 0.5))};
  SIZE fitted{0, 0};
  FitSizeInBox(&m_picture, &box, &fitted);
  return fitted;
}

bool CNavigatorFrame::UpdateFrame(const tagBoundsD& frameRect) {
  if (m_photo.cx <= 0 || m_photo.cy <= 0) return false;
  const double w = frameRect.right - frameRect.left, h = frameRect.bottom - frameRect.top;
  if (w > m_photo.cx || h > m_photo.cy) return false;
  const SIZE fitted = FittedPicture();
  if (fitted.cx == 0 || fitted.cy == 0) return false;
  // Photo pixels per canvas pixel, taken along the longer side, where rounding of the fitted size
  // matters least. For a 4000 x 3000 photo fitted at 200 x 150 in a 200 x 200 canvas, r is 20; a
  // visible part starting at (1000, 600) and 2000 x 1500 large gives a 100 x 75 frame at (50, 55).
  const double r = m_photo.cy < m_photo.cx ? static_cast<double>(m_photo.cx) / fitted.cx
                                           : static_cast<double>(m_photo.cy) / fitted.cy;
  m_frameX = (m_canvasW - fitted.cx) * 0.5 + frameRect.left / r;
  m_frameY = (m_canvasH - fitted.cy) * 0.5 + frameRect.top / r;
  m_frameW = w / r;
  m_frameH = h / r;
  return true;
}

bool CNavigatorFrame::MoveFrameTo(tagPointD p, const tagBoundsD& visible, tagPointD* offset) {
  // Checked before FittedPicture, whose conversion to an integer is undefined for an infinite
  // size.
  if (!std::isfinite(m_canvasW) || !std::isfinite(m_canvasH)) return false;
  const SIZE fitted = FittedPicture();
  if (fitted.cx == 0 || fitted.cy == 0 || m_photo.cx <= 0 || m_photo.cy <= 0) return false;
  const double l = std::floor(m_canvasW + 0.5), m = std::floor(m_canvasH + 0.5);
  const double left = m_canvasX + (l - fitted.cx) * 0.5, top = m_canvasY + (m - fitted.cy) * 0.5;
  const double right = left + fitted.cx, bottom = top + fitted.cy;
  // A frame wider than the picture keeps to its left and top edge.
  const double fx = std::max(std::min(p.x, right - m_frameW), left);
  const double fy = std::max(std::min(p.y, bottom - m_frameH), top);
  m_frameX = fx - m_canvasX;
  m_frameY = fy - m_canvasY;
  // The caller's pan comes back as a view change; OnViewChanged uses up this flag so the frame is
  // not placed again under the pointer.
  m_skipNextRefresh = 1;
  const double k = static_cast<double>(m_photo.cx) / fitted.cx;
  tagPointD out;
  // The offset is the distance between the frame's centre and the picture's centre in photo
  // pixels, negated because the photo moves against the frame. With k = 20, a frame centred 30
  // pixels right of the middle gives -600.
  out.x = -k * ((fx + m_frameW * 0.5) - (left + fitted.cx * 0.5));
  out.y = -k * ((fy + m_frameH * 0.5) - (top + fitted.cy * 0.5));
  const double visibleW = visible.right - visible.left, visibleH = visible.bottom - visible.top;
  // At an edge the offset is half the hidden width, computed from the photo itself so that
  // rounding in the fitted picture cannot stop short of the border: 2000 of 4000 pixels visible
  // gives 1000 at the left and -1000 at the right.
  if (p.x <= left) {
    out.x = (visibleW - m_photo.cx) * -0.5;
  } else if (fx >= right - m_frameW) {
    out.x = (visibleW - m_photo.cx) * 0.5;
  }
  if (p.y <= top) {
    out.y = (visibleH - m_photo.cy) * -0.5;
  } else if (fy >= bottom - m_frameH) {
    out.y = (visibleH - m_photo.cy) * 0.5;
  }
  if (offset != nullptr) *offset = out;
  return true;
}

void CNavigatorFrame::OnFrameDown(tagPointD inFrame) {
  m_press = inFrame;
  m_frameStart = tagPointD{m_canvasX + m_frameX, m_canvasY + m_frameY};
  m_dragging = 1;
}

// Adds the pointer's travel since the press to the frame's current position. Pressed at x = 10 and
// now read at 14, a frame at 50 goes to 54; the pointer then reads 10 again and the frame rests.
bool CNavigatorFrame::OnFrameMove(tagPointD inFrame, const tagBoundsD& visible, tagPointD* offset) {
  if (m_dragging == 0) return false;
  // The pointer is read in the frame's own coordinates, which move with the frame.
  const tagPointD p{m_canvasX + m_frameX + inFrame.x - m_press.x,
                    m_canvasY + m_frameY + inFrame.y - m_press.y};
  return MoveFrameTo(p, visible, offset);
}

int32_t CNavigatorFrame::OnFrameUp(int32_t pointerOverFrame) {
  m_dragging = 0;
  return pointerOverFrame != 0 ? 0 : kNavigatorCursorArrow;
}

int32_t CNavigatorFrame::OnFrameHover(int32_t over) const {
  // No cursor change during a drag, even if the pointer briefly leaves the frame when it is held
  // at an edge.
  if (m_dragging != 0) return 0;
  return over != 0 ? kNavigatorCursorHand : kNavigatorCursorArrow;
}

bool CNavigatorFrame::OnCanvasDown(tagPointD inCanvas, const tagBoundsD& visible, tagPointD* offset) {
  if (inCanvas.x >= m_frameX && inCanvas.x <= m_frameX + m_frameW && inCanvas.y >= m_frameY &&
      inCanvas.y <= m_frameY + m_frameH) {
    return false;
  }
  // A frame with no width or height has not been placed, so there is nothing to centre on the
  // press.
  if (m_canvasX < 0 || m_canvasY < 0 || m_frameW == 0 || m_frameH == 0) return false;
  const SIZE fitted = FittedPicture();
  if (fitted.cx == 0 || fitted.cy == 0) return false;
  const double left = (std::floor(m_canvasW + 0.5) - fitted.cx) * 0.5;
  const double top = (std::floor(m_canvasH + 0.5) - fitted.cy) * 0.5;
  if (inCanvas.x < left || inCanvas.x > left + fitted.cx || inCanvas.y < top ||
      inCanvas.y > top + fitted.cy) {
    return false;
  }
  // MoveFrameTo expects the frame's top left corner in parent coordinates, hence the canvas origin
  // added and half the frame taken off.
  const tagPointD p{m_canvasX + inCanvas.x - m_frameW * 0.5, m_canvasY + inCanvas.y - m_frameH * 0.5};
  return MoveFrameTo(p, visible, offset);
}

bool CNavigatorFrame::OnViewChanged() {
  if (m_skipNextRefresh != 0) {
    m_skipNextRefresh = 0;
    return false;
  }
  return true;
}

}  // namespace MyApp
