/*
 * Shows the export set's photos as a grid of thumbnails with their state marks, and leads from a
 * photo to its results by a hover popup or a double click. Fill makes an item per photo, and an
 * item writes its state into the presenter bound to it. News of loaded thumbnails and finished
 * face detection reaches the grid through a listener and is matched to an item by path. Sets,
 * pages, timers and the detector are all reached through the dialog, so DetachGrid has to run
 * while the dialog can still supply them.
 */
#include "app/export/ExportPhotoGrid.h"

#include "app/edit/ImageLoaders.h"
#include "app/export/CompareFileSetMgr.h"
#include "app/export/ExportComparePage.h"
#include "app/export/ExportDlg.h"
#include "app/export/ExportMainPage.h"
#include "app/framework/Interfaces.h"
#include "app/library/FaceDetector.h"
#include "app/mainwnd/StyleViewWindow.h"
#include "app/view/DisplayLayer.h"
#include "app/window/TimerTicker.h"
#include "foundation/AppEventParam.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/EventArgs.h"
#include "ui/items/TemplateGrid.h"
#include "ui/items/TemplateGridEventArgs.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A part that the presenter does not have is passed over.
void Show(Element* presenter, const char* name, bool on) {
  if (Element* e = FindElementByName(presenter, name)) e->SetVisible(on ? 1 : 0);
}

constexpr int32_t kHoverTimerId = 1;
// The pointer has to rest this long on an item before its results pop up.
constexpr uint32_t kHoverPopupMs = 500;

}  // namespace

// The hover timer's context, forgotten when the timer ends.
using ItemHoverTicker = CTimerTicker<CExportThumbItem, &CExportThumbItem::OnHoverTimer, kHoverTimerId>;

// The thumbnail set's listener: a counted object the grid forgets when it goes.
class CExportGridListener final : public CUnknownObject<IUnknown> {
 public:
  explicit CExportGridListener(CExportGridMgr* grid) : m_grid(grid) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  // A notice that still arrives after this finds no grid and is dropped.
  void Forget() { m_grid = nullptr; }
  // The observer calls are static and get the listener back as `self`, which is why the same
  // pointer is registered in AttachItemCustomizer.
  static int32_t OnChange(IUnknown* self, int32_t code, uint32_t, uint32_t, CAppEventParam* param, int32_t,
                          int32_t*) {
    auto* listener = static_cast<CExportGridListener*>(self);
    if (code != MEDIA_CHANGE_THUMBLOAD_FINISH || !listener->m_grid || !param) return 0;
    const auto* info = param->GetValueAs<tagMEDIASET_NOTIFY_INFO>();
    if (info) listener->m_grid->OnThumbLoaded(info->path);
    return 0;
  }
  // The detector's notice carries only the path; the grid looks the photo up again by it.
  static void OnFaceDetect(IUnknown* self, int32_t event, const std::wstring& path) {
    auto* listener = static_cast<CExportGridListener*>(self);
    if (event == MSGWND_EVENT_FINISH_FACEDETECT && listener->m_grid && !path.empty())
      listener->m_grid->OnFaceDetectFinished(path);
  }

 private:
  CExportGridMgr* m_grid;  // uncounted
};

// ---- item ----

CExportThumbItem::CExportThumbItem(CMediaInfo* photo, CExportDlg* dialog)
    : m_path(photo ? photo->GetPath() : std::wstring()), m_photo(photo), m_dialog(dialog) {}

CExportThumbItem::~CExportThumbItem() = default;

void CExportThumbItem::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  if (!presenter) return;
  // Lets go of the earlier presenter first: its handler is removed while m_element still names it,
  // and the cleared m_imageShown makes Refresh set the picture again in the new one.
  UnbindItem(grid, index, presenter);
  CGridItemBase::BindItem(grid, index, presenter, selected);
  // The starting look is neither selected nor hovered; UpdateItem then brings in the selection and
  // the photo's own marks.
  Show(presenter, "Img_Pic", true);
  Show(presenter, "Txt_TitleNam", true);
  Show(presenter, "Item_Select", false);
  Show(presenter, "Item_Norm", true);
  Show(presenter, "Item_Roll", false);
  // Works on m_element, so it has to follow the base class's BindItem.
  RegisterElementHandlers(1);
}

// Adding and removing must name the same event, listener and function, or the handler would stay
// on a presenter that the item has left.
void CExportThumbItem::RegisterElementHandlers(int32_t on) {
  Element* e = m_element.Get();
  if (!e) return;
  if (on)
    e->AddHandler(kEventPropertyChanged, this, &CExportThumbItem::OnElementEvent);
  else
    e->RemoveHandler(kEventPropertyChanged, this, &CExportThumbItem::OnElementEvent);
}

void CExportThumbItem::OnElementEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CExportThumbItem*>(listener);
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  Element* presenter = self->m_element.Get();
  // Only the mouse-over property of the item's own presenter matters here; other property changes
  // are ignored.
  if (!change || change->GetPropertyId() != kPropIsMouseOver || !presenter ||
      sender != static_cast<EventManager*>(presenter))
    return;
  CCompareFileSetMgr* sets = self->m_dialog ? self->m_dialog->GetCompareSets() : nullptr;
  if (!sets || !sets->ResultSet()) return;
  const bool over = presenter->GetBoolProperty(kPropIsMouseOver, 0) != 0;
  if (over) {
    // The timer starts only when none is running and the photo's results are all exported, so
    // nothing pops up for a photo still waiting its turn.
    if (!self->m_hoverTicker && self->HasPopupResults(true)) self->StartHoverTimer();
  } else {
    self->CancelHoverTimer();
  }
  Show(presenter, "Item_Roll", over);
  Show(presenter, "Item_Norm", !over);
}

// Both forms need all of the photo's results exported. With `anyInExport` it is then enough that
// the export has any result at all, a quick test for starting the timer; without it the photo's
// own group must have entries, as the popup will list them.
bool CExportThumbItem::HasPopupResults(bool anyInExport) const {
  CCompareFileSetMgr* sets = m_dialog ? m_dialog->GetCompareSets() : nullptr;
  CResultFileSetMgr* results = sets ? sets->ResultSet() : nullptr;
  if (!results || !m_photo) return false;
  if (!results->AreAllResultsExported(m_path)) return false;
  if (anyInExport) return results->GetTotalCount() > 0;
  ResultList list;
  return results->FindGroupByPath(m_path, &list) && !list.empty();
}

void CExportThumbItem::StartHoverTimer() {
  IAPPFramework* framework = m_dialog ? m_dialog->GetAppFramework() : nullptr;
  // One timer at a time: a second start would lose the ticker that CancelHoverTimer needs to take
  // the callback back.
  if (m_hoverTicker || !framework) return;
  m_hoverTicker = static_cast<IUnknown*>(new ItemHoverTicker(this));  // the first reference
  const TimerCallbackInfo info = static_cast<ItemHoverTicker*>(m_hoverTicker.Get())->Info();
  framework->AddTimerCallback(&info, kHoverPopupMs);
}

void CExportThumbItem::CancelHoverTimer() {
  if (!m_hoverTicker) return;
  auto* ticker = static_cast<ItemHoverTicker*>(m_hoverTicker.Get());
  // The callback is removed with the same Info it was added with. Forget then cuts the ticker's
  // way back to the item, in case something still holds the ticker, and only after that is the
  // reference released.
  const TimerCallbackInfo info = ticker->Info();
  if (IAPPFramework* framework = m_dialog ? m_dialog->GetAppFramework() : nullptr)
    framework->RemoveTimerCallback(&info);
  ticker->Forget();
  m_hoverTicker = nullptr;
}

void CExportThumbItem::OnHoverTimer() {
  CancelHoverTimer();  // once per rest
  Element* presenter = m_element.Get();
  // The pointer may have left during the wait, so the hover state is read again.
  if (presenter && presenter->GetBoolProperty(kPropIsMouseOver, 0)) ShowResultPopup();
}

// The popup stands centred on the middle of the item's top edge.
void CExportThumbItem::ShowResultPopup() {
  Element* presenter = m_element.Get();
  if (!presenter || !m_dialog || !HasPopupResults(false)) return;
  CExportMainPage* page = m_dialog->GetMainPage();
  Window* window = m_dialog->GetWindow();
  if (!page || !page->GetPhotoGrid() || !window) return;
  // The position and size are converted separately, so the middle is worked out in window units.
  const DPOINT topLeft = presenter->LocalToWindow({presenter->GetActualX(), presenter->GetActualY()});
  const DPOINT size = presenter->LocalToWindowSize(presenter->GetActualWidth(), presenter->GetActualHeight());
  // Cut to whole units: a left edge at 100.4 and a width of 151 give 175.9, so 175.
  const DPOINT anchor{static_cast<double>(static_cast<int32_t>(topLeft.x + size.x * 0.5)),
                      static_cast<double>(static_cast<int32_t>(topLeft.y))};
  DPOINT screen{};
  if (!window->ClientToScreen(&anchor, &screen)) return;
  // The popup places itself in logical units of the display.
  const double scale = m_dialog->GetScale();
  // At a scale of 1.5 a screen x of 300 becomes 200.
  page->GetPhotoGrid()->ShowResultPopup(1, static_cast<int32_t>(screen.x / scale),
                                        static_cast<int32_t>(screen.y / scale), m_photo.Get(), presenter);
}

void CExportThumbItem::UpdateItem(Element*, int32_t, Element* presenter) {
  // An update meant for a presenter that this item is not bound to is ignored.
  if (presenter != m_element.Get() || !m_dialog || !m_photo) return;
  UpdateSelectMark();
  Refresh();
}

void CExportThumbItem::UpdateSelectMark() {
  if (Element* presenter = m_element.Get()) Show(presenter, "Item_Select", m_selected != 0);
}

void CExportThumbItem::Select(int32_t selected, int32_t index, int32_t byUser) {
  // The base class comes first because UpdateSelectMark reads m_selected.
  CGridItemBase::Select(selected, index, byUser);
  UpdateSelectMark();
}

void CExportThumbItem::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  // The timer and the handler are ended before the base class lets the presenter go. Both calls do
  // nothing when there is nothing to end, so unbinding twice does no harm here.
  CancelHoverTimer();
  RegisterElementHandlers(0);
  m_imageShown = false;
  CGridItemBase::UnbindItem(grid, index, presenter);
}

void CExportThumbItem::Detach() {
  // Unbinding comes first because CancelHoverTimer reaches the framework through m_dialog. With
  // the pointers null afterwards, later calls to the item return early.
  UnbindItem(nullptr, 0, nullptr);
  m_dialog = nullptr;
  m_photo = nullptr;
}

void CExportThumbItem::DoubleClicked(EventManager*, EventArgs*, int32_t) {
  CCompareFileSetMgr* sets = m_dialog ? m_dialog->GetCompareSets() : nullptr;
  if (!sets || !sets->ExportSet() || !sets->ResultSet() || !m_photo) return;
  ResultList results;
  // Only the first result has to be exported here, as it is the one the review opens with; the
  // hover popup waits for all of them.
  if (!sets->ResultSet()->FindGroupByPath(m_path, &results) || results.empty() || !results[0] ||
      !results[0]->IsExported() || !m_dialog->CanShowResults())
    return;
  // Keeps the item alive until ShowReview returns, even if the grid drops it meanwhile.
  Ref<Object> hold(this);
  CancelHoverTimer();
  m_dialog->ShowReview(m_path, true);  // the photo and its first result current
}

void CExportThumbItem::Refresh() {
  Element* presenter = m_element.Get();
  if (!presenter || !m_photo || !m_dialog) return;
  if (auto* name = dynamic_cast<TextBlock*>(FindElementByName(presenter, "Txt_TitleNam")))
    name->SetText(FileNameOf(m_path).c_str());
  // Both stay 0 when the photo has no group, and then neither the waiting nor the done mark is
  // shown.
  int32_t results = 0, exported = 0;
  if (CCompareFileSetMgr* sets = m_dialog->GetCompareSets(); sets && sets->ResultSet()) {
    ResultList list;
    if (sets->ResultSet()->FindGroupByPath(m_path, &list)) {
      results = static_cast<int32_t>(list.size());
      exported = sets->ResultSet()->AreAllResultsExported(m_path);
    }
  }
  // A photo without faces goes out as its original alone, whatever the plan said before.
  const bool faceless = m_photo->GetFaceDetectStatus() == kFaceStatusFailed;
  // The number appears from two results up: three results show "3", a single one shows no badge.
  const bool badge = !faceless && results >= 2;
  if (auto* num = dynamic_cast<Button*>(FindElementByName(presenter, "Txt_Num")))
    num->SetContent(badge ? std::to_wstring(results).c_str() : L"");
  Show(presenter, "Pan_Num", badge);
  Show(presenter, "Pan_noface", faceless);
  Show(presenter, "Item_EditInfo", m_photo->IsEdited() != 0);
  // One result still missing keeps the photo marked as waiting; the done mark replaces it when the
  // last is exported.
  Show(presenter, "Pan_Disable", results > 0 && !exported);
  Show(presenter, "Pan_Done", results > 0 && exported);
  // The picture is set once per binding. If the thumbnail is not there yet, the flag stays false
  // and the Refresh after OnThumbLoaded tries again.
  if (!m_imageShown)
    if (auto* image = dynamic_cast<Image*>(FindElementByName(presenter, "Img_Pic"))) {
      CImageData* thumb = nullptr;
      if (m_photo->GetThumbnail(&thumb) && thumb) {
        CAppAutoPtr<CImageData> held;
        // Takes over the reference from GetThumbnail, so it is released at the end of this block.
        held.Attach(thumb);
        CAppAutoPtr<CQuillonImageData> wrapper(new CQuillonImageData(thumb));
        image->SetImageThumb(wrapper.Get());
        m_imageShown = true;
      }
    }
}

// ---- the dialog's side of the result popup ----

bool CExportDlg::GetResults(const std::wstring& photoPath, std::vector<StylePreviewEntry>* out) {
  CCompareFileSetMgr* sets = GetCompareSets();
  ResultList results;
  if (!out || !sets || !sets->ResultSet() || !sets->ResultSet()->FindGroupByPath(photoPath, &results) ||
      results.empty())
    return false;
  // Cleared only once a group was found; when the lookup fails, the caller's list stays as it was.
  out->clear();
  for (const auto& r : results)
    if (r) out->push_back({r->GetPath(), r->IsExported()});
  return !out->empty();
}

bool CExportDlg::ShowCompare(const std::wstring& photoPath, int32_t index) {
  CCompareFileSetMgr* sets = GetCompareSets();
  ResultList results;
  // Refuses an index outside the photo's group and a result that is not exported, before any page
  // is changed.
  if (!CanShowResults() || !sets || !sets->ResultSet() ||
      !sets->ResultSet()->FindGroupByPath(photoPath, &results) || index < 0 ||
      index >= static_cast<int32_t>(results.size()) || !results[static_cast<size_t>(index)] ||
      !results[static_cast<size_t>(index)]->IsExported())
    return false;
  // Copied before the step changes; the compare page is told the result by its path, not by its
  // index.
  const std::wstring resultPath = results[static_cast<size_t>(index)]->GetPath();
  ActiveStepPage(kExportStepCompare, 0, 0, 0);
  CExportComparePage* page = GetComparePage();
  // The switch may not have taken place, so the current step is checked before the page is asked
  // to show the result.
  return page && GetCurrentStep() == kExportStepCompare && page->ShowResultPath(resultPath);
}

// ---- grid ----

CExportGridMgr::CExportGridMgr(CExportDlg* dialog, TemplateGrid* grid)
    : CMyTemplateGridCtrl(grid, 32u, 0, nullptr), m_dialog(dialog) {}

CExportGridMgr::~CExportGridMgr() {
  // The set or the detector may still hold the listener after the grid is gone, so its way back is
  // cut here as well.
  if (m_listener) m_listener->Forget();
}

int32_t CExportGridMgr::AttachItemCustomizer() {
  // One listener serves both the export set and the detector, and it is made only once.
  if (!m_listener) m_listener = new CExportGridListener(this);
  if (CExportFileSetMgr* set = ExportSet()) {
    const tagMediaObserverEntry entry{m_listener.Get(), &CExportGridListener::OnChange,
                                      MEDIA_CHANGE_THUMBLOAD_FINISH, kSourceExportGrid};
    set->AddObserver(&entry);
  }
  if (CFaceDetetor* detector = Detector()) {
    const tagNotifyCallback entry{m_listener.Get(), &CExportGridListener::OnFaceDetect,
                                  MSGWND_EVENT_FINISH_FACEDETECT};
    detector->AddObserver(&entry);
  }
  return CMyTemplateGridCtrl::AttachItemCustomizer();
}

void CExportGridMgr::DetachGrid() {
  if (m_popup) {
    // The popup goes first, since it was built on the dialog and its window. Detach empties
    // m_popup, so a later call does not dispose of it again.
    m_popup->Close();
    Object::Dispose(m_popup.Detach());
  }
  // Each item stops its hover timer and drops its dialog pointer, even if something else still
  // holds a reference to it.
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (CGridItemBase* item = GetItem(i)) item->Detach();
  if (m_listener) {
    if (CFaceDetetor* detector = Detector()) {
      // The entries repeat the values used in AttachItemCustomizer so that the observers can be
      // matched for removal.
      const tagNotifyCallback entry{m_listener.Get(), &CExportGridListener::OnFaceDetect,
                                    MSGWND_EVENT_FINISH_FACEDETECT};
      detector->RemoveObserver(&entry);
    }
    if (CExportFileSetMgr* set = ExportSet()) {
      const tagMediaObserverEntry entry{m_listener.Get(), &CExportGridListener::OnChange,
                                        MEDIA_CHANGE_THUMBLOAD_FINISH, kSourceExportGrid};
      set->RemoveObserver(&entry);
    }
    m_listener->Forget();
  }
  // Last, because the steps above still need the grid's items.
  CMyTemplateGridCtrl::DetachGrid();
}

CExportFileSetMgr* CExportGridMgr::ExportSet() const {
  CCompareFileSetMgr* sets = m_dialog ? m_dialog->GetCompareSets() : nullptr;
  return sets ? sets->ExportSet() : nullptr;
}

CThumbLoader* CExportGridMgr::ThumbLoader() const {
  CExportFileSetMgr* set = ExportSet();
  return set ? set->GetThumbLoader() : nullptr;
}

void CExportGridMgr::Fill() {
  CCompareFileSetMgr* sets = m_dialog ? m_dialog->GetCompareSets() : nullptr;
  if (!sets || !sets->ExportSet()) return;
  const auto photos = sets->ExportSet()->Photos();
  // The old items end their timers and handlers before the new array takes their place.
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (CGridItemBase* item = GetItem(i)) item->Detach();
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  int32_t listed = 0;
  for (const auto& p : photos) {
    // Like the collecting of originals, the list ends at the first missing photo.
    if (!p) break;
    items->AddItem(Make<CExportThumbItem>(p.Get(), m_dialog).Get());
    ++listed;
  }
  SetItemArray(items.Get(), -1);
  // Asks for the first 32 thumbnails at most, without waiting for the grid to report what is
  // visible: ten photos give the range 0 to 9.
  if (CThumbLoader* thumbs = ThumbLoader(); thumbs && listed > 0)
    thumbs->SetVisibleRange(0, std::min<int32_t>(31, listed - 1));
}

void CExportGridMgr::RefreshItemByPath(const std::wstring& path) {
  // Stops at the first match, so a path is expected once in the grid.
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (auto* item = dynamic_cast<CExportThumbItem*>(GetItem(i));
        item && SameFilePath(item->GetPath(), path)) {
      item->Refresh();
      return;
    }
}

void CExportGridMgr::RefreshVisibleItems() {
  if (!m_grid || GetItemCount() == 0) return;
  // The starting values describe an empty range, so nothing is refreshed if the grid leaves them
  // unchanged.
  int32_t first = 0, last = -1;
  m_grid->GetVisibleRange(&first, &last);
  for (int32_t i = std::max(0, first); i <= last && i < GetItemCount(); ++i)
    if (auto* item = dynamic_cast<CExportThumbItem*>(GetItem(i))) item->Refresh();
}

void CExportGridMgr::OnVisibleItemsChanged(EventArgs* args) {
  auto* visible = dynamic_cast<VisibleTemplateChangedEventArgs*>(args);
  CThumbLoader* thumbs = ThumbLoader();
  if (!visible || !thumbs) return;
  // The loader follows the scrolling by being given the new visible range.
  thumbs->SetVisibleRange(visible->GetFirst(), visible->GetLast());
}

CFaceDetetor* CExportGridMgr::Detector() const {
  return m_dialog ? m_dialog->Services().exporting.detector : nullptr;
}

void CExportGridMgr::RemoveItemByPath(const std::wstring& path) {
  for (int32_t i = 0; i < GetItemCount(); ++i)
    if (auto* item = dynamic_cast<CExportThumbItem*>(GetItem(i));
        item && SameFilePath(item->GetPath(), path)) {
      // The item leaves the grid and the photo then leaves the sets, which keeps the two lists in
      // step. The loop must end here, as the removal shifts the later indexes.
      RemoveItem(i);
      CCompareFileSetMgr* sets = m_dialog ? m_dialog->GetCompareSets() : nullptr;
      if (sets) sets->RemoveByPath(path);
      return;
    }
}

void CExportGridMgr::OnFaceDetectFinished(const std::wstring& path) {
  CCompareFileSetMgr* sets = m_dialog ? m_dialog->GetCompareSets() : nullptr;
  if (!m_grid || !sets || !sets->ExportSet() || !sets->ResultSet()) return;
  // A counted reference, since the photo is still needed after the loop over the list.
  CAppAutoPtr<CMediaInfo> photo;
  for (const auto& p : sets->ExportSet()->Photos())
    if (p && SameFilePath(p->GetPath(), path)) photo = p;
  if (!photo) return;
  CExportMainPage* page = m_dialog->GetMainPage();
  // The photo stays, with its marks redrawn, unless only edited photos are exported and its
  // detection did not end in stored faces.
  if (!page || !page->GetOnlyEdited() || photo->GetFaceDetectStatus() == kFaceStatusStored) {
    RefreshItemByPath(path);
    return;
  }
  // Only edited photos go out, and this one can no longer be edited: it leaves the list.
  RemoveItemByPath(path);
  // The page's figures are renewed after the removal so that they no longer count this photo.
  page->UpdateInfo();
}

void CExportGridMgr::ShowResultPopup(int32_t show, int32_t x, int32_t y, CMediaInfo* photo, Element* anchor) {
  if (!photo || !m_dialog) return;
  // The popup is made at the first request to show it and then reused for every item; a request to
  // hide before that does nothing.
  if (show && !m_popup) {
    auto popup = Make<CStyleViewWindow>(m_dialog->GetAppFramework(), m_dialog->GetManager(),
                                        static_cast<IStylePreviewHost*>(m_dialog));
    // A popup that could not be created is disposed of and not kept, so the next request tries
    // again.
    if (!popup->CreatePopup(m_dialog->GetWindow())) {
      Object::Dispose(popup.Detach());
      return;
    }
    m_popup = popup;
  }
  if (m_popup) m_popup->ShowFor(show, x, y, photo->GetPath(), anchor);
}

void CExportGridMgr::OnThumbLoaded(const std::wstring& path) {
  // The item's m_imageShown is still false if its picture was missing, so this refresh puts the
  // loaded thumbnail in.
  RefreshItemByPath(path);
}

}  // namespace MyApp
