/*
 * Offers an element's data to the system, as a drag out of the application or as a copy to the
 * clipboard. Start lets handlers choose an element or a window for the drag image, and DoDragOut
 * then collects the data from the source element's handlers and runs the drag. An image element
 * that has no layer image yet delays this: the drag goes on from OnImageLayerReady, and the frame
 * callback after it cleans up. CopyToClipboard collects data in the same way, without an image.
 * The running-drag count, the drag's source element and the clipboard object are shared by the
 * whole process.
 */
#include "ui/input/dragdrop/SystemDragSession.h"

#include <cstdlib>

#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/display/ImageDsp.h"
#include "ui/input/dragdrop/SystemDragState.h"
#include "ui/render/MonitorInfo.h"
#include "ui/window/Application.h"
#include "ui/window/CallbackList.h"
#include "ui/window/Element.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

QulDataObj* g_clipboard = nullptr;  // one reference

// The desktop has no drag loop we can hand a drag to: it ends at once, with nobody taking the data.
HRESULT RunDragLoop(QulDataObj* /*data*/, QulDropSource* /*source*/, uint32_t /*allowed*/, uint32_t* effect) {
  if (effect) *effect = DROPEFFECT_NONE;
  return DRAGDROP_S_CANCEL;
}

}  // namespace

SystemDragState& GetSystemDragState() {
  // Built on first use, so it is ready for callers whatever the order in which static objects are
  // set up.
  static SystemDragState state;
  return state;
}

namespace {
Element* g_dragSource = nullptr;  // one reference
}

int32_t IsOleDragActive() {
  // A count and not a flag, so one drag ending inside another doesn't report that all are over.
  return GetSystemDragState().dragInProgress.load() > 0 ? 1 : 0;
}

void SetSystemDragSourceElement(Element* element) {
  ReplaceRef(g_dragSource, element);
}

Element* PeekSystemDragSourceElement() {
  return g_dragSource;
}

QulDataObj* PeekClipboardDataObject() {
  return g_clipboard;
}

void ClearProcessClipboard() {
  QulDataObj* old = g_clipboard;
  // The global is emptied before the release, so code run by the object's end doesn't find the
  // dying object on the clipboard.
  g_clipboard = nullptr;
  if (old) old->Release();
}

// Argument classes

void SystemDragDropOutConfigEventArgs::SetImageElement(Element* element) {
  // The choice goes straight into the session, where Start reads it once the configuration event
  // returns.
  if (session_) session_->SetImageElement(element);
}

void SystemDragDropOutConfigEventArgs::SetWindow(Window* window) {
  if (session_) session_->SetWindow(window);
}

IDragDropSetData* SystemDragDropOutEventArgs::GetSetData() const {
  if (!data_) return nullptr;
  // The caller receives a reference of its own and has to release it.
  data_->AddRef();
  return data_->AsSetData();
}

IDragDropSetData* SystemClipBoardEventArgs::GetSetData() const {
  if (!data_) return nullptr;
  data_->AddRef();
  return data_->AsSetData();
}

EndGetWindowImageEventArgs::EndGetWindowImageEventArgs(EventManager* sender, Window* window)
    : EventArgs(kEventEndGetWindowImage, sender) {
  ReplaceRef(window_, window);
}

EndGetWindowImageEventArgs::~EndGetWindowImageEventArgs() {
  ReleaseRef(window_);
}

// The session

SystemDragDropAndClipBoardSession::~SystemDragDropAndClipBoardSession() = default;

void SystemDragDropAndClipBoardSession::Clear() {
  if (Application* app = GetApplication()) {
    // The frame callback and the layer handler both carry this session as their listener. They are
    // taken off before the references go, or they could later be called for a session that has
    // ended; the handler also needs imageElement_ to be still set.
    const CallbackEntry entry{this, &OnAfterDragFrame};
    app->UnregisterClockCallback(&entry);
  }
  if (imageElement_) imageElement_->RemoveHandler(kEventTakePMData, this, &OnImageLayerReady);
  ReleaseRef(source_);
  ReleaseRef(imageElement_);
  ReleaseRef(window_);
  ClearDragImage();
  Object::Clear();
}

void SystemDragDropAndClipBoardSession::SetSourceElement(Element* element) {
  ReplaceRef(source_, element);
}

void SystemDragDropAndClipBoardSession::SetImageElement(Element* element) {
  ReplaceRef(imageElement_, element);
}

void SystemDragDropAndClipBoardSession::SetWindow(Window* window) {
  ReplaceRef(window_, window);
}

void SystemDragDropAndClipBoardSession::ClearDragImage() {
  // The image record points into dragBits_, so the two are reset together.
  dragImage_ = SHDRAGIMAGE{};
  dragBits_.clear();
}

void SystemDragDropAndClipBoardSession::SetDragImageFromBitmap(const PackedBitmapHeader* bitmap,
                                                               int32_t width, int32_t height, double scale) {
  // Cleared before the checks: an unusable bitmap or size leaves no drag image instead of the
  // previous one.
  ClearDragImage();
  if (!bitmap || (bitmap->bitCount != 32 && bitmap->bitCount != 24) || width <= 0 || height <= 0) return;
  DibRecord src{bitmap->width, bitmap->height, bitmap->bitCount,
                const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(bitmap + 1))};
  // The result has 32 bits per pixel whatever the source's depth, and so packed rows of width
  // times 4 bytes.
  DibRecord dst{width, height, 32, nullptr};
  dragBits_.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 0);
  dst.bits = dragBits_.data();
  // At the same size the pixels are copied one by one without resampling, and a 24 bit source gets
  // an alpha of 255. Source rows are stepped by their padded stride.
  if (width == bitmap->width && height == bitmap->height) {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* s = src.bits + src.Stride() * y + x * (bitmap->bitCount / 8);
        uint8_t* d = dragBits_.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = bitmap->bitCount == 32 ? s[3] : 255;
      }
  } else {
    ResampleDib(&dst, src, scale);
  }
  // The offset is the middle of the image, rounded down: a width of 101 gives 50.
  dragImage_ = SHDRAGIMAGE{width, height, std::abs(width / 2), std::abs(height / 2), dragBits_.data(), 0};
}

void SystemDragDropAndClipBoardSession::CaptureWindowImage() {
  BitmapInfoHeader header;
  // The first capture, without a buffer, just fills the header so that the buffer can be sized;
  // the second one fetches the pixels.
  if (!window_ || !window_->CaptureImage(&header, nullptr) || header.biWidth <= 0 || header.biHeight == 0)
    return;
  // A bitmap header may have a negative height to mark rows stored from the top, hence the
  // absolute value.
  const int32_t w = header.biWidth, h = std::abs(header.biHeight);
  std::vector<uint8_t> bits(static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
  ClearDragImage();
  if (!window_->CaptureImage(&header, bits.data())) return;
  // The buffer moves to its final owner before the record takes its address.
  dragBits_ = std::move(bits);
  dragImage_ = SHDRAGIMAGE{w, h, std::abs(w / 2), std::abs(h / 2), dragBits_.data(), 0};
}

// Returns 0 without a source element, 1 when the drag waits for a layer image, and otherwise the
// result of DoDragOut. An image element has precedence over a window when both were chosen.
int32_t SystemDragDropAndClipBoardSession::Start() {
  if (!source_) return 0;
  Ref<SystemDragDropAndClipBoardSession> self(this);
  Ref<Element> source(source_);
  auto config = Make<SystemDragDropOutConfigEventArgs>(source.Get(), this);
  source->RaiseRoutedEvent(config.Get());
  if (imageElement_) {
    BitmapInfoHeader header;
    // Called without a buffer to ask whether a layer image is there already; if so, the drag runs
    // at once.
    if (imageElement_->CaptureLayerImage(&header, nullptr)) return DoDragOut();
    // The drag waits for the element's layer image.
    layerWasPresent_ = imageElement_->HasRenderLayer();
    // A layer is made only if the element has none. The remembered answer tells OnAfterDragFrame
    // whether there is one to undo.
    if (!layerWasPresent_) {
      if (!imageElement_->UsesMergeCache()) imageElement_->EnableMergeCache();
      imageElement_->CreateRenderLayer();
    }
    // Connected before the layout is invalidated, so the announcement of the new layer image can't
    // be missed.
    imageElement_->AddHandler(kEventTakePMData, this, &OnImageLayerReady);
    imageElement_->InvalidateLayout(kLayoutChildren, true);
    return 1;
  }
  // A window is captured from its last drawn frame at once: windows that draw themselves announce no
  // finished frame to wait for.
  if (window_) {
    CaptureWindowImage();
    const int32_t result = DoDragOut();
    // Sent after the drag whatever its result, so the source learns that its window is no longer
    // needed for the image.
    auto end = Make<EndGetWindowImageEventArgs>(source.Get(), window_);
    source->RaiseRoutedEvent(end.Get());
    return result;
  }
  return DoDragOut();
}

void SystemDragDropAndClipBoardSession::OnImageLayerReady(Object* listener, EventManager* sender,
                                                          EventArgs*) {
  auto* self = static_cast<SystemDragDropAndClipBoardSession*>(listener);
  // The handler serves one image: left in place, the next layer image of the element would start
  // another drag.
  if (auto* element = dynamic_cast<Element*>(sender))
    element->RemoveHandler(kEventTakePMData, self, &OnImageLayerReady);
  self->AddRef();  // held until the frame after the drag
  self->DoDragOut();
  const CallbackEntry entry{self, &OnAfterDragFrame};
  if (Application* app = GetApplication()) app->RegisterClockCallback(&entry);
}

void SystemDragDropAndClipBoardSession::OnAfterDragFrame(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<SystemDragDropAndClipBoardSession*>(listener);
  // The Release at the end gives back the reference taken in OnImageLayerReady; this one keeps the
  // session valid until the function returns.
  Ref<SystemDragDropAndClipBoardSession> hold(self);
  const CallbackEntry entry{self, &OnAfterDragFrame};
  // Unregistered with an equal entry, so that it runs for one frame.
  if (Application* app = GetApplication()) app->UnregisterClockCallback(&entry);
  // The layer made for the drag goes again.
  if (self->imageElement_ && !self->layerWasPresent_)
    self->imageElement_->UpdateMergeCache(self->imageElement_);
  self->Release();
}

// The image element's layer image, with the pointer's place in it as the offset when the pointer is
// over the element.
void SystemDragDropAndClipBoardSession::PrepareLayerImage() {
  // Measures first and then fetches, like CaptureWindowImage, but refuses a negative height. On
  // failure pending_ stays as it was, and DoDragOut tests its width before using it.
  BitmapInfoHeader header;
  if (!imageElement_->CaptureLayerImage(&header, nullptr) || header.biWidth <= 0 || header.biHeight <= 0)
    return;
  const int32_t w = header.biWidth, h = header.biHeight;
  std::vector<uint8_t> bits(static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
  if (!imageElement_->CaptureLayerImage(&header, bits.data())) return;
  // The middle is the default offset, kept when the pointer is outside the element or there is no
  // native window.
  SHDRAGIMAGE image{w, h, std::abs(w / 2), std::abs(h / 2), bits.data(), 0};
  Window* window = imageElement_->GetWindow();
  if (window && window->GetFocusHwnd()) {
    int32_t sx = 0, sy = 0, ox = 0, oy = 0;
    plat::GetWindowSystem().GetCursorPos(&sx, &sy);
    window->GetFocusHwnd()->GetClientOrigin(&ox, &oy);
    const double x = sx - ox, y = sy - oy;
    const double ax = imageElement_->GetActualX(), ay = imageElement_->GetActualY();
    if (x >= ax && x < ax + imageElement_->GetActualWidth() && y >= ay &&
        y < ay + imageElement_->GetActualHeight()) {
      // Pointer, window and element are brought to one coordinate system: a cursor at 430, a
      // client origin of 400 and an element at 10 give 30 - 10 + 2 = 22.
      image.x = static_cast<int32_t>(x - ax + 2);
      image.y = static_cast<int32_t>(y - ay + 2);
    }
  }
  pending_ = image;
  // Moving the vector keeps its buffer where it is, so the address already stored in pending_
  // stays valid.
  pendingBits_ = std::move(bits);
}

// Returns 0 just for a failure code. A cancelled drag ends with a success code and gives 1, as
// does an event that nobody handled, in which case no drag runs.
int32_t SystemDragDropAndClipBoardSession::DoDragOut() {
  Ref<SystemDragDropAndClipBoardSession> self(this);
  auto args = Make<SystemDragDropOutEventArgs>(source_);
  QulDataObj* data = new QulDataObj();
  // The empty object is attached before the event, so that handlers can fill it.
  args->SetDataObject(data);
  if (source_) {
    Ref<Element> source(source_);
    source->RaiseRoutedEvent(args.Get());
  }
  HRESULT result = plat::S_OK;
  if (args->GetHandled()) {
    if (imageElement_) {
      PrepareLayerImage();
      // A width of zero means that no layer image could be captured, and the data then goes
      // without one.
      if (pending_.cx > 0) data->SetDragImage(&pending_);
      pending_ = SHDRAGIMAGE{};
      pendingBits_.clear();
    } else {
      data->SetDragImage(&dragImage_);
      ClearDragImage();
    }
    // A handler can supply data and still call the drag off; the object is then released unused.
    if (!args->GetCancel()) {
      dragRan_ = 1;
      // The file list is closed after the handlers had their chance to add paths.
      data->CommitFileList();
      auto* dropSource = new QulDropSource();
      dropSource->SetFromInAppDrag(fromInAppDrag_);
      Window* window = source_ ? source_->GetWindow() : nullptr;
      if (window && window->GetFocusHwnd()) dropSource->Init(window->GetFocusHwnd(), window, source_);
      data->SetAsyncMode(-1);
      SystemDragState& state = GetSystemDragState();
      // Raised around the loop, so IsOleDragActive answers 1 to code that runs during it.
      ++state.dragInProgress;
      // No desktop loop runs, so the data object's end must not end the in-application drag: the
      // ends-drag-session mark is left off.
      SetSystemDragSourceElement(source_);
      uint32_t effect = 0;
      result = RunDragLoop(data, dropSource, args->GetAllowedEffects(), &effect);
      --state.dragInProgress;
      dropSource->Release();
    }
  }
  data->Release();
  return plat::Failed(result) ? 0 : 1;
}

int32_t SystemDragDropAndClipBoardSession::CopyToClipboard() {
  Ref<SystemDragDropAndClipBoardSession> self(this);
  auto args = Make<SystemClipBoardEventArgs>(source_);
  QulDataObj* data = new QulDataObj();
  args->SetDataObject(data);
  if (source_) {
    Ref<Element> source(source_);
    source->RaiseRoutedEvent(args.Get());
  }
  int32_t result = 1;
  if (args->GetHandled()) {
    data->CommitFileList();
    // The process's clipboard keeps the object; its text also goes to the desktop's clipboard.
    ClearProcessClipboard();
    g_clipboard = data;
    // The clipboard holds its own reference; the local one is released at the end, as it is when
    // nobody handled the event.
    data->AddRef();
    FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Data without Unicode text leaves the desktop's clipboard untouched and is found in the
    // process's clipboard alone.
    if (data->QueryGetData(&text) == plat::S_OK)
      plat::GetWindowSystem().SetClipboardText(plat::Utf16ToWide(GetDataText(data)));
  }
  data->Release();
  return result;
}

// QulDropSource

HRESULT QulDropSource::QueryInterface(plat::REFIID iid, void** out) {
  if (!out || (iid != IID_IDropSource && iid != MyApp::IID_IUnknown)) return plat::E_NOTIMPL;
  *out = static_cast<MyApp::IUnknown*>(this);
  AddRef();
  return plat::S_OK;
}

uint32_t QulDropSource::Release() {
  // The new count is kept in a local, because the member is gone once the object deletes itself.
  const int32_t n = --count_;
  if (n == 0) delete this;
  return static_cast<uint32_t>(n);
}

void QulDropSource::Init(void* sourceHwnd, Window* window, Element* element) {
  sourceHwnd_ = sourceHwnd;
  window_ = window;
  element_ = element;
}

// Escape is looked at first, so it cancels even if the button is let go at the same moment. The
// drag goes on while the left button is down, and its release means a drop.
HRESULT QulDropSource::QueryContinueDrag(int32_t escapePressed, uint32_t keyState) {
  if (escapePressed) return DRAGDROP_S_CANCEL;
  if (keyState & plat::MK_LBUTTON) return plat::S_OK;
  SetSystemDragSourceElement(nullptr);
  // The framework window gets the release the drag loop consumed.
  if (sourceHwnd_) static_cast<plat::NativeWindow*>(sourceHwnd_)->Send(plat::WM_LBUTTONUP, 0, 0);
  return DRAGDROP_S_DROP;
}

HRESULT QulDropSource::GiveFeedback(uint32_t /*effect*/) {
  const SystemDragState& state = GetSystemDragState();
  // While the application's own drag is over the window it came from, that drag's cursor is in
  // charge. DragEnter and DragLeave of the drop target keep the window and the own-data mark
  // compared here up to date.
  if (state.ownData && fromInAppDrag_ && state.dropTargetWindow == sourceHwnd_) {
    cursorSaved_ = false;  // the in-application drag's cursor stays
    return plat::S_OK;
  }
  cursorSaved_ = true;
  if (!element_) return DRAGDROP_S_USEDEFAULTCURSORS;
  Ref<Element> e(element_);
  auto args = Make<EventArgs>(kEventSystemDragDropFeedback, e.Get());
  e->RaiseRoutedEvent(args.Get());
  // A handler that marks the event handled has set its own cursor; otherwise the system is told to
  // use its default ones.
  return args->GetHandled() ? plat::S_OK : DRAGDROP_S_USEDEFAULTCURSORS;
}

}  // namespace PubQuillon
