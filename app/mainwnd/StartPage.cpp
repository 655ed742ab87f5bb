/*
 * Drives the start page: its two open buttons and a grid of sample photos. Create wraps the grid,
 * fills it from the sample set and registers as an observer; when a thumbnail load finishes while
 * the page is active, the items are rebuilt. Each grid item binds to a presenter element, switches
 * its frames on mouse events and, when clicked, hands its photo to the main photo set. Destroy
 * takes down handlers, observer, grid and root in that order.
 */
#include "app/mainwnd/StartPage.h"

#include <filesystem>

#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/library/ModelFileSetMgr.h"
#include "app/mainwnd/MainWndMgr.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Image.h"
#include "ui/core/EventArgs.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// The second number reported narrows the action down: opening photos goes with 0 and opening a
// folder with 3, while a sample goes with its index plus one.
constexpr int32_t kUsageOpenPhotos = 2301;
constexpr int32_t kUsageOpenSample = 2302;

}  // namespace

// ---- Sample item --------------------------------------------------------------------------------

CSampleBinItem::CSampleBinItem(std::wstring path, CMediaInfo* photo, CMyTemplateGridCtrl* grid,
                               CMainWndMgr* manager)
    : m_grid(grid), m_manager(manager), m_path(std::move(path)), m_photo(photo) {}

// The arguments run rollover, normal, pushed. Callers turn on exactly one, so the frames never
// overlap.
void CSampleBinItem::ShowFrame(int32_t rollover, int32_t normal, int32_t pushed) {
  if (m_rollover) m_rollover->SetVisible(rollover);
  if (m_normal) m_normal->SetVisible(normal);
  if (m_pushed) m_pushed->SetVisible(pushed);
}

void CSampleBinItem::BindItem(Element* grid, int32_t index, Element* presenter, int32_t selected) {
  // Clearing the former binding first keeps handlers from being registered twice when an item is
  // bound again.
  UnbindItem(grid, index, presenter);
  m_index = index;
  CGridItemBase::BindItem(grid, index, presenter, selected);
  m_image = FindElementByName(presenter, "img_display");
  m_rollover = FindElementByName(presenter, "Item_Rollover");
  m_pushed = FindElementByName(presenter, "Item_Push");
  m_normal = FindElementByName(presenter, "Item_Norm");
  if (m_image) m_image->SetVisible(1);
  ShowFrame(0, 1, 0);
  // Comes after the base's BindItem because it registers on m_element, which this class reads but
  // does not set itself.
  RegisterHandlers(1);
}

void CSampleBinItem::UpdateItem(Element* /*grid*/, int32_t /*index*/, Element* presenter) {
  // Ignores a presenter that is not the one the item is bound to, and an item already detached.
  if (presenter != m_element.Get() || !m_grid || !m_photo) return;
  if (m_image) m_image->SetVisible(1);
  // The image element decodes the sample at the size it shows it.
  if (!m_loaded)
    if (auto* image = dynamic_cast<Image*>(m_image.Get())) {
      image->SetFile(m_path.c_str());
      // Makes the file load once per binding, however often the item is updated; UnbindItem clears
      // the flag. It stays 0 if the element is no Image.
      m_loaded = 1;
    }
}

void CSampleBinItem::UnbindItem(Element* grid, int32_t index, Element* presenter) {
  // Handlers go first, while m_element still names the element they were added to.
  RegisterHandlers(0);
  m_image = m_rollover = m_normal = m_pushed = nullptr;
  m_loaded = 0;
  CGridItemBase::UnbindItem(grid, index, presenter);
}

// Cuts the item off from its grid and photo. With those null, UpdateItem, Select and Clicked do
// nothing, so a late call on an item still referenced elsewhere has no effect.
void CSampleBinItem::Detach() {
  UnbindItem(nullptr, m_index, nullptr);
  m_grid = nullptr;
  m_photo = nullptr;
}

void CSampleBinItem::Select(int32_t selected, int32_t, int32_t) {
  if (m_grid) m_selected = selected;
}

// Adding and removing must name the same event, listener and function, so both go through this one
// loop. An unbound item has no element and returns at once.
void CSampleBinItem::RegisterHandlers(int32_t on) {
  Element* e = m_element.Get();
  if (!e) return;
  for (EventId id : {kEventPropertyChanged, kEventTouchDown, kEventQueryTouchStatus}) {
    if (on)
      e->AddHandler(id, this, &CSampleBinItem::OnEvent);
    else
      e->RemoveHandler(id, this, &CSampleBinItem::OnEvent);
  }
}

void CSampleBinItem::OnEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CSampleBinItem*>(listener);
  Ref<Object> hold(self);
  switch (args->GetEventId()) {
    case kEventPropertyChanged: {
      auto* change = dynamic_cast<PropertyChgArgs*>(args);
      if (!change || change->GetPropertyId() != kPropIsMouseOver || !self->m_photo) return;
      // Only the item's own element counts; a mouse-over change sent by any other element is
      // ignored.
      if (sender != static_cast<EventManager*>(self->m_element.Get())) return;
      const int32_t over = self->m_element->GetBoolProperty(kPropIsMouseOver, 0);
      self->ShowFrame(over, over ? 0 : 1, 0);
      break;
    }
    case kEventTouchDown:
      // The pushed frame stays until the next mouse-over change or a new binding, since no release
      // event is handled here.
      self->ShowFrame(0, 0, 1);
      break;
    case kEventQueryTouchStatus:
      args->SetHandled(1);
      break;
    default:
      break;
  }
}

void CSampleBinItem::Clicked(EventManager*, EventArgs*, int32_t index) {
  if (!m_grid || !m_photo || !m_manager) return;
  // Reported counting from one: the first sample, index 0, is reported as 1.
  m_manager->ReportUsage(kUsageOpenSample, index + 1);
  CMediaFileSetMgr* photos = m_manager->Environment().photoSet;
  if (!photos || !m_manager->Environment().sampleSet) return;
  MediaInfoList list{m_photo};
  MediaInfoList added;
  photos->SyncAddMediaInfoSet(list, &added, 0);
  std::error_code ec;
  // Nothing added but the file present on disk leads to selecting the photo by its path instead.
  // The error_code overload does not throw on a file system error; it gives false, and the
  // selection is skipped.
  if (added.empty() && std::filesystem::exists(std::filesystem::path(plat::WideToUtf8(m_path)), ec)) {
    int32_t at = -1;
    photos->SetCurrentByPath(m_path.c_str(), 2, 0, &at);
  }
}

// ---- Sample grid --------------------------------------------------------------------------------

CSampleTemplateGrid::CSampleTemplateGrid(TemplateGrid* grid, CMainWndMgr*)
    : CMyTemplateGridCtrl(grid, 0, 1, nullptr) {}

// Reports 1 whatever the base returned.
int32_t CSampleTemplateGrid::AttachItemCustomizer() {
  CMyTemplateGridCtrl::AttachItemCustomizer();
  return 1;
}

void CSampleTemplateGrid::OnTemplateSelectEnd(EventArgs* args) {
  if (!args || !m_grid) return;
  // The base's rule, but the re-selection counts as the user's.
  KeepOneSelected(1);
}

// ---- Start page ---------------------------------------------------------------------------------

CStartPage::CStartPage(IAPPFramework* framework, CMainWndMgr* manager, Element* root)
    : CUIComponentBase(framework, manager, root) {}

int32_t CStartPage::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  CModelFileSetMgr* samples = m_manager ? m_manager->Environment().sampleSet : nullptr;
  // Without a sample set the page still works: the grid and observer are left out, the buttons are
  // bound and Create returns 1.
  if (samples) {
    if (auto* grid = dynamic_cast<TemplateGrid*>(FindElementByName(root, "TMG_SampleBin"))) {
      m_grid = Make<CSampleTemplateGrid>(grid, m_manager);
      m_grid->AttachItemCustomizer();
      grid->QueueArrangedNotification();
      FillSamples();
    }
    // Destroy removes the observer with an entry of the same four values, so a change here must be
    // made there as well.
    const tagMediaObserverEntry entry{this, &CStartPage::SampleChangeProc, MEDIA_CHANGE_THUMBLOAD_FINISH,
                                      kObserverStartPage};
    samples->AddObserver(&entry);
    m_observing = true;
  }
  BindElements();
  return 1;
}

void CStartPage::FillSamples() {
  CModelFileSetMgr* samples = m_manager ? m_manager->Environment().sampleSet : nullptr;
  if (!samples || !m_grid) return;
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  for (int32_t i = 0; i < samples->GetCount(); ++i) {
    CMediaInfo* raw = nullptr;
    // The first photo that cannot be fetched ends the list, so samples after it are not shown.
    if (!samples->GetMediaInfoAt(i, &raw) || !raw) break;
    CAppAutoPtr<CMediaInfo> photo;
    photo.Attach(raw);
    items->AddItem(Make<CSampleBinItem>(photo->GetPath(), photo.Get(), m_grid.Get(), m_manager).Get());
  }
  // The whole array is replaced in one go, so calling FillSamples again does not pile up
  // duplicates.
  m_grid->SetItemArray(items.Get(), -1);
}

void CStartPage::BindElements() {
  BindNamed("Btn_AddCon", kEventClicked, &CStartPage::OnButton);
  BindNamed("Btn_OpenFolder", kEventClicked, &CStartPage::OnButton);
}

void CStartPage::OnButton(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CStartPage*>(listener);
  Ref<Object> hold(self);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !self->m_manager) return;
  const std::string name = e->GetName();
  if (name == "Btn_AddCon") {
    self->m_manager->ReportUsage(kUsageOpenPhotos, 0);
    self->m_manager->OpenPhotosDialog();
  } else if (name == "Btn_OpenFolder") {
    self->m_manager->ReportUsage(kUsageOpenPhotos, 3);
    self->m_manager->OpenFolderDialog();
  }
}

void CStartPage::Activate(int32_t active, int32_t mode) {
  // Compares only the active state: a call that changes just the mode returns here and m_mode
  // keeps its old value.
  if (active == m_active) return;
  m_active = active;
  m_mode = mode;
  Element* root = GetRootElement();
  if (active && root)
    if (Application* app = GetApplication()) {
      root->SetFocusable(1);
      app->SetFocusedElement(root);
    }
  if (root) root->SetVisible(active ? 1 : 0);
}

void CStartPage::Destroy() {
  UnbindAllHandlers();
  // The flag ensures removal only after a registration, and clearing it below makes a second
  // Destroy skip this part.
  if (m_observing && m_manager && m_manager->Environment().sampleSet) {
    const tagMediaObserverEntry entry{this, &CStartPage::SampleChangeProc, MEDIA_CHANGE_THUMBLOAD_FINISH,
                                      kObserverStartPage};
    m_manager->Environment().sampleSet->RemoveObserver(&entry);
  }
  m_observing = false;
  if (m_grid) {
    // The wrapper lets go of the grid control before its reference is dropped.
    m_grid->DetachGrid();
    m_grid = nullptr;
  }
  SetRootElement(nullptr);
}

int32_t CStartPage::SampleChangeProc(IUnknown* listener, int32_t code, uint32_t, uint32_t,
                                     CAppEventParam* param, int32_t, int32_t*) {
  // The cast goes through Object, retracing the way from the interface pointer to the class; the
  // reference then keeps the page alive while the grid is refilled.
  auto* self = static_cast<CStartPage*>(static_cast<Object*>(listener));
  Ref<Object> hold(self);
  return self->OnSampleSetChange(code, param);
}

int32_t CStartPage::OnSampleSetChange(int32_t code, CAppEventParam* param) {
  if (!m_manager || !m_manager->Environment().sampleSet) return E_FAIL;
  // While the page is inactive the notice is dropped, not remembered; Activate does not refill the
  // grid either.
  if (code == MEDIA_CHANGE_THUMBLOAD_FINISH && param && m_active) FillSamples();
  return 0;
}

}  // namespace MyApp
