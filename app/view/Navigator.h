#pragma once
// The navigator under the viewer: a zoom box with the percentage, a zoom scroll bar, a fit-in check
// box, and a small picture of the photo with a frame over the part the viewer shows. Dragging the
// frame or pressing beside it pans the viewer; the box, the bar and the check box zoom it. Both
// halves follow the compare viewer through its view-change callbacks.
//
// CNavigatorMgr binds the zoom controls in the tree it is given; CPVNavigator loads the picture's own
// markup and hangs it into "Dpl_Navigator". The arithmetic lives in NavigatorRules.h.

#include <cstdint>

#include "app/view/DisplayLayer.h"
#include "app/view/NavigatorRules.h"
#include "app/window/UIComponentBase.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/AppAutoPtr.h"

namespace MyApp {

class CMediaFileSetMgr;
class CMediaInfo;
class CTimedCompareViewer;

// The picture's markup under the program folder's "UI".
inline constexpr const wchar_t* kNavigatorMarkup = L"LX_Navigator.xml";

// The picture with the frame.
class CPVNavigator : public CUIPluginBase {
 public:
  // host is "Dpl_Navigator"; viewer and photos are uncounted (the edit screen outlives this).
  CPVNavigator(IAPPFramework* framework, CMainWndMgr* manager, Element* host, CTimedCompareViewer* viewer,
               CMediaFileSetMgr* photos, int32_t maskMode = 0);
  ~CPVNavigator() override;

  // Loads the markup into the host and binds the frame and the canvas; 0 on failure.
  int32_t Create() override;
  void Destroy() override;
  void BindElements() override;

  // Takes the picture (the 256-pixel copy of the source, or the thumbnail until the source is there)
  // and places the frame for the part the right view shows.
  void Refresh();
  void ClearPicture();
  // The photo pictured when it is not the photo set's current one (a dialog over one photo).
  void SetPhoto(CMediaInfo* photo) { m_photo = photo; }
  void SetPicture(CImageData* image);
  // The visible part in photo pixels.
  void UpdateFrame(const tagBoundsD& frameRect);
  // Moves the frame to p (window coordinates, clamped to the picture) and pans the viewer to it.
  void MoveFrameTo(tagPointD p);
  // A view's geometry changed: refreshes unless the navigator made the change itself.
  void OnViewPropertyChanged(PubQuillon::PropertyId property);

  const CNavigatorFrame& Frame() const { return m_frame; }
  CImageData* Picture() const { return m_pictureImage.Get(); }
  bool ShowingThumbnail() const { return m_showingThumb != 0; }
  Element* FrameElement() const { return m_elements[kFrame].Get(); }
  Element* CanvasElement() const { return m_elements[kCanvas].Get(); }

 private:
  enum { kPhoto, kMask, kCanvas, kFrame, kElementCount };
  // The canvas's place and size and the picture's size, handed to the frame rules.
  bool SyncCanvas();
  void PlaceFrame();
  tagBoundsD VisibleRect() const;
  void PanTo(const tagPointD& offset);
  void SetCursor(int32_t cursor);
  static void OnFrameEvent(Object* listener, EventManager* sender, EventArgs* args);
  static void OnCanvasEvent(Object* listener, EventManager* sender, EventArgs* args);

  CTimedCompareViewer* m_viewer;  // uncounted: the view manager destroys this navigator first
  CMediaFileSetMgr* m_photos;     // uncounted: the photo set outlives the edit screen
  CAppAutoPtr<CMediaInfo> m_photo;
  int32_t m_maskMode;
  // "Img_Photo", "Img_Mask", "Can_NV", "_NVSize".
  Ref<Element> m_elements[kElementCount];
  CAppAutoPtr<CQuillonImageData> m_picture;
  CAppAutoPtr<CImageData> m_pictureImage;
  CNavigatorFrame m_frame;
  // The picture is the photo's thumbnail (to be replaced by the source's copy), and the thumbnail has
  // been taken once.
  int32_t m_showingThumb = 0;
  int32_t m_thumbUsed = 0;
  CAppAutoPtr<CImageIOTools> m_tools;
};

// The zoom box, scroll bar and fit-in check box, and the link to the viewer.
class CNavigatorMgr : public CUIComponentBase, private INavigatorViewer, private INavigatorMessages {
 public:
  // root holds "Dpl_Navigator", "Edt_Zoom", "Scr_Zoom" and "Chck_NavFitin".
  CNavigatorMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CTimedCompareViewer* viewer,
                CMediaFileSetMgr* photos);
  ~CNavigatorMgr() override;

  int32_t Create() override;
  void Destroy() override;
  void Activate(int32_t active, int32_t mode) override;
  void OnActivated() override;
  void BindElements() override;

  // The viewer's zoom in the box and on the bar; with setCheck the check box := fromFit and the
  // value shown is the one the zoom just started aims at.
  void UpdateZoomText(int32_t fromFit, int32_t setCheck);
  void UpdateZoomRange();
  // A new photo shows: fit checked, the picture cleared, refreshed at the next arrangement.
  void Reset();

  CPVNavigator* GetPicture() const { return m_picture.Get(); }
  const CNavigatorZoom& Zoom() const { return m_zoom; }

 private:
  enum { kHost, kZoomBox, kZoomBar, kFitCheck, kElementCount };
  // INavigatorViewer.
  double GetScale() const override;
  double GetFitScale() const override;
  double GetMaxScale() const override;
  void SetScale(double scale) override;
  void ZoomToFitAnimated(int32_t animate) override;
  void ZoomToActualSize(int32_t animate) override;
  // INavigatorMessages.
  void ShowInvalidNumber(int32_t minimum, int32_t maximum) override;

  // Writes the rules' state into the box, the bar and the check box.
  void SyncControls();
  void RegisterViewCallbacks(bool on);
  static void OnZoomBoxEvent(Object* listener, EventManager* sender, EventArgs* args);
  static void OnZoomBarEvent(Object* listener, EventManager* sender, EventArgs* args);
  static void OnFitCheckEvent(Object* listener, EventManager* sender, EventArgs* args);
  static void OnViewArranged(IUnknown* object, Element* view, EventArgs* args, int32_t* handled);
  static void OnViewPropertyChanged(IUnknown* object, Element* view, EventArgs* args, int32_t* handled);

  CTimedCompareViewer* m_viewer;  // uncounted: the view manager destroys this navigator first
  CMediaFileSetMgr* m_photos;     // uncounted
  Ref<Element> m_elements[kElementCount];
  Ref<CPVNavigator> m_picture;
  CNavigatorZoom m_zoom;
  bool m_callbacksOn = false;
};

}  // namespace MyApp
