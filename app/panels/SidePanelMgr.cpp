/*
 * Switches the side column between the style panel and the custom panel and keeps it in step with
 * the current photo. Create finds the elements, binds the tabs and registers the photo-set
 * observer; panels are made on first use and then kept in m_panels until Destroy. A tab click or a
 * photo change ends in ShowTabPanel, which deactivates the old panel, activates the new one with
 * the photo's style and sets the tab checks. m_current names the panel on show and is kNoPanelId
 * until one is chosen. Create must come before Activate, because the panels are built on the
 * elements it finds.
 */
#include "app/panels/SidePanelMgr.h"

#include <cwctype>

#include "app/edit/EditResLoader.h"
#include "app/library/MediaChangeObserver.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/panels/CustomPanel.h"
#include "app/panels/PanelHost.h"
#include "app/panels/StyleCopy.h"
#include "app/panels/StylePanel.h"
#include "ui/controls/Button.h"

namespace MyApp {

namespace {

// The order must match the enum below, whose values index both this table and m_elements;
// Control() in the header hands out the same indexes.
constexpr SubPanelControlName kManagerNames[6] = {"np_SidePanel", "np_SideMask",     "Chk_Style",
                                                  "Chk_Beautify", "Dpl_PresetStyle", "Dpl_Edit"};
enum : size_t { kColumn, kMask, kTabStyle, kTabCustom, kHostStyle, kHostCustom };

// Compares without regard to case and over the full length, so a name that merely begins with the
// marker does not match.
bool IsMarker(const std::wstring& name) {
  const std::wstring marker = kCustomStyleMarker;
  if (name.size() != marker.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::towlower(name[i]) != std::towlower(marker[i])) return false;
  return true;
}

void Check(Element* e, bool on) {
  CDIYSubPanelBase::SetChecked(e, on);
}

}  // namespace

int32_t UsageLevel(int32_t intensity) {
  if (intensity < 0 || intensity > 100) return 0;
  // Only 0 needs this case, as the formula below would give it 0, the value for out of range.
  // Otherwise the formula rounds up: 10 gives 1, 11 gives 2, 45 gives 5 and 100 gives 10.
  if (intensity <= 10) return 1;
  return (intensity + 9) / 10;
}

CSidePanelMgr::CSidePanelMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                             ISidePanelHost* edit)
    : CUIComponentBase(framework, manager, root), m_edit(edit) {}

CSidePanelMgr::~CSidePanelMgr() = default;

// Both tabs share one handler, which tells them apart by the sender. m_elements must be filled
// before this runs.
void CSidePanelMgr::BindElements() {
  BindElement(m_elements[kTabStyle].Get(), PubQuillon::kEventClicked, &CSidePanelMgr::OnClickedProc);
  BindElement(m_elements[kTabCustom].Get(), PubQuillon::kEventClicked, &CSidePanelMgr::OnClickedProc);
}

// Leaves both tabs unchecked and both panel hosts hidden; no panel exists until Activate or a
// later request makes one. Returns 0 without a root element, before anything is bound or
// registered.
int32_t CSidePanelMgr::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  for (size_t i = 0; i < 6; ++i) m_elements[i] = FindUnderRoot(kManagerNames[i]);
  for (size_t tab : {kTabStyle, kTabCustom}) {
    Check(m_elements[tab].Get(), false);
    if (m_elements[tab]) m_elements[tab]->SetVisible(1);
  }
  for (size_t host : {kHostStyle, kHostCustom})
    if (m_elements[host]) m_elements[host]->SetVisible(0);
  if (m_edit) m_edit->AddWheelElement(root);
  BindElements();
  RegisterObserver(true);
  return 1;
}

void CSidePanelMgr::RegisterObserver(bool on) {
  CMediaFileSetMgr* set = m_edit ? m_edit->GetPhotoSet() : nullptr;
  if (!set) return;
  // The same entry is built for adding and for removing, so the set is given equal values both
  // times. Its listener is this object, which MediaChangeProc relies on when it casts back.
  const tagMediaObserverEntry entry{this, &CSidePanelMgr::MediaChangeProc, MEDIA_CHANGE_CURRENTFILE_CHANGE,
                                    kSidePanelObserverFlags};
  if (on)
    set->AddObserver(&entry);
  else
    set->RemoveObserver(&entry);
}

int32_t CSidePanelMgr::MediaChangeProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t /*second*/,
                                       CAppEventParam* /*param*/, int32_t /*setKind*/, int32_t* /*stop*/) {
  auto* self = static_cast<CSidePanelMgr*>(static_cast<Object*>(listener));
  // Holds the manager for the length of the callback, as following the photo can switch panels and
  // run their code.
  Ref<Object> hold(self);
  return self->OnPhotoSetChange(code, static_cast<int32_t>(first));
}

// Notifications and handlers are cut off first, so no photo change or click reaches panels that
// are being taken down. The wheel element is removed while the root is still known, and the root
// is cleared last.
void CSidePanelMgr::Destroy() {
  RegisterObserver(false);
  UnbindAllHandlers();
  if (m_edit && GetRootElement()) m_edit->RemoveWheelElement(GetRootElement());
  // Anything but the custom panel is stored as 0, including the case where no panel was ever
  // shown.
  if (IAPPProfile* profile = m_edit ? m_edit->GetProfile() : nullptr)
    profile->SetUserInt("SidePanel", "LastPanel", m_current == kCustomPanelId ? 1 : 0);
  for (auto& [id, panel] : m_panels) {
    // Each panel is deactivated before it is destroyed, whether or not it is the one on show.
    panel->Activate(0, nullptr, 0);
    panel->Destroy();
  }
  m_panels.clear();
  for (auto& e : m_elements) e = nullptr;
  SetRootElement(nullptr);
}

// The first activation picks the panel: mode 1 gives the custom panel, any other mode the style
// panel. Later ones keep the panel already chosen. Deactivating stores the state and does not
// touch the panels.
void CSidePanelMgr::Activate(int32_t active, int32_t mode) {
  if (!StoreActivation(active, mode)) return;
  if (active) {
    if (m_elements[kMask]) m_elements[kMask]->SetVisible(0);
    if (m_current == kNoPanelId) {
      CMediaInfo* photo = m_edit ? m_edit->GetCurrentPhoto() : nullptr;
      CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
      const int32_t id = mode == 1 ? kCustomPanelId : kStylePanelId;
      ShowPanel(id, style.Get(), 0, 0);
      // ShowPanel leaves the tabs alone, so the checks are set here.
      SyncTabChecks(id);
    }
  }
}

CSidePanelBase* CSidePanelMgr::FindPanel(int32_t id) const {
  auto it = m_panels.find(id);
  return it == m_panels.end() ? nullptr : it->second.Get();
}

// Gives null for an id other than the two panels, kNoPanelId among them. An existing panel of that
// id would be replaced in the map, so callers try FindPanel first. The map owns the panel; the
// returned pointer is uncounted.
CSidePanelBase* CSidePanelMgr::CreatePanel(int32_t id) {
  Ref<CSidePanelBase> panel;
  if (id == kStylePanelId)
    panel = PubQuillon::Make<CStylePanel>(m_framework, m_manager, m_elements[kHostStyle].Get(), this, m_edit)
                .Get();
  else if (id == kCustomPanelId)
    panel =
        PubQuillon::Make<CCustomPanel>(m_framework, m_manager, m_elements[kHostCustom].Get(), this, m_edit)
            .Get();
  if (!panel) return nullptr;
  panel->Create();
  // The panel is entered after its Create has run, so FindPanel does not yet return it during that
  // call.
  m_panels[id] = panel;
  return panel.Get();
}

CStylePanel* CSidePanelMgr::GetStylePanel() const {
  return dynamic_cast<CStylePanel*>(FindPanel(kStylePanelId));
}

CCustomPanel* CSidePanelMgr::GetCustomPanel() const {
  return dynamic_cast<CCustomPanel*>(FindPanel(kCustomPanelId));
}

CSidePanelBase* CSidePanelMgr::ShowPanel(int32_t id, CStyleResource* style, int32_t mode,
                                         int32_t noActivation) {
  CSidePanelBase* panel = FindPanel(id);
  if (!panel) panel = CreatePanel(id);
  // A panel already on show is returned as it is: `style` is not loaded into it. ShowTabPanel
  // differs here and reloads.
  if (!panel || id == m_current) return panel;
  CSidePanelBase* previous = FindPanel(m_current);
  m_current = id;
  // With noActivation the new id is only recorded: the old panel is not deactivated and the new
  // one not activated.
  if (noActivation) return panel;
  Ref<CSidePanelBase> keep(panel);
  if (previous) previous->Activate(0, nullptr, 0);
  panel->Activate(1, style, mode);
  return panel;
}

// Works as ShowPanel does but always activates, with mode 0, and sets the tab checks. When the
// panel is already on show it just loads the new style, which is the usual path when moving
// between photos of the same kind.
void CSidePanelMgr::ShowTabPanel(int32_t id, CStyleResource* style) {
  if (m_current == id) {
    if (CSidePanelBase* panel = FindPanel(id)) panel->LoadPhotoStyle(style);
    return;
  }
  CSidePanelBase* panel = FindPanel(id);
  if (!panel) panel = CreatePanel(id);
  if (!panel) return;
  // Has to be read before m_current changes. On the first show m_current is kNoPanelId, so there
  // is no previous panel.
  CSidePanelBase* previous = FindPanel(m_current);
  m_current = id;
  Ref<CSidePanelBase> keep(panel);
  if (previous) previous->Activate(0, nullptr, 0);
  panel->Activate(1, style, 0);
  SyncTabChecks(id);
}

void CSidePanelMgr::ShowStylePanel(CStyleResource* style) {
  ShowTabPanel(kStylePanelId, style);
}

void CSidePanelMgr::ShowCustomPanel(CStyleResource* style) {
  ShowTabPanel(kCustomPanelId, style);
}

void CSidePanelMgr::SyncTabChecks(int32_t id) {
  // kNoPanelId ends here and leaves both tabs as they are.
  if (id != kStylePanelId && id != kCustomPanelId) return;
  Check(m_elements[kTabStyle].Get(), id == kStylePanelId);
  Check(m_elements[kTabCustom].Get(), id == kCustomPanelId);
}

// Chooses the panel by the style's name. A photo without a style keeps the current panel and
// clears its style; the marker name goes to the custom panel; a name the loader knows goes to the
// style panel. A null photo changes nothing.
void CSidePanelMgr::OnCurrentPhotoChanged(CMediaInfo* photo) {
  if (!photo) return;
  // The mask follows the photo's face detection status and is set before the style is looked at,
  // so it is right on the early returns too.
  if (m_elements[kMask])
    m_elements[kMask]->SetVisible(photo->GetFaceDetectStatus() == kFaceStatusFailed ? 1 : 0);
  CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
  if (!style) {
    if (CSidePanelBase* panel = FindPanel(m_current)) panel->LoadPhotoStyle(nullptr);
    return;
  }
  const std::wstring name = style->GetName();
  if (IsMarker(name)) {
    ShowCustomPanel(style.Get());
    return;
  }
  CLumetrixEditResLoader* loader = m_edit ? m_edit->GetEditResLoader() : nullptr;
  if (!loader) return;
  CStyleResource* found = nullptr;
  if (loader->FindStyleByName(&found, name) == S_OK && found) {
    // The lookup serves only to learn that the name exists, so its reference is given back at
    // once. The panel gets the photo's own style.
    found->Release();
    ShowStylePanel(style.Get());
  } else {
    // The loader has no style of this name, so the photo's style is renamed to the marker and
    // treated as hand-made. Its settings stay and open in the custom panel.
    style->SetName(kCustomStyleMarker);
    ShowCustomPanel(style.Get());
  }
}

void CSidePanelMgr::OnFaceDetectFinished(int32_t ready, CStyleResource* style) {
  if (ready) {
    if (m_elements[kMask]) m_elements[kMask]->SetVisible(0);
    return;
  }
  // The style is loaded into the panel before the mask covers it. When detection succeeded,
  // `style` is not used.
  if (CSidePanelBase* panel = FindPanel(m_current)) panel->LoadPhotoStyle(style);
  if (m_elements[kMask]) m_elements[kMask]->SetVisible(1);
}

void CSidePanelMgr::ShowSkinSelectDlg() {
  if (m_edit) m_edit->ShowSkinSelectDlg();
}

// Also fails without a host or a photo set. Other change codes, and an index that yields no photo,
// return S_OK and do nothing.
HRESULT CSidePanelMgr::OnPhotoSetChange(int32_t code, int32_t index) {
  if (!m_active || !m_edit || !m_edit->GetPhotoSet()) return E_FAIL;
  if (code == MEDIA_CHANGE_CURRENTFILE_CHANGE) {
    CMediaInfo* photo = nullptr;
    if (m_edit->GetPhotoSet()->GetMediaInfoAt(index, &photo) && photo) {
      CAppAutoPtr<CMediaInfo> held;
      // Takes over the reference from GetMediaInfoAt, so the photo stays alive while the panels
      // switch and is released afterwards.
      held.Attach(photo);
      OnCurrentPhotoChanged(held.Get());
    }
  }
  return S_OK;
}

void CSidePanelMgr::ReportStyleUsage(const tagStyleParam* block) {
  if (!block || !m_edit) return;
  using Field = int32_t tagStyleParam::*;
  // One reported setting: its action number and the block fields that decide the value. Both
  // `group` and `enable` must be non-zero for a value to be worked out.
  struct Row {
    int32_t action;
    Field group;
    Field enable;
    Field intensity;  // null: the low byte of the enable field
  };
  static const Row kRows[] = {
      {2801, &tagStyleParam::enableSkin, &tagStyleParam::skinCleanEnable, &tagStyleParam::skinCleanIntensity},
      {2802, &tagStyleParam::enableCleanup, &tagStyleParam::antiShineEnable,
       &tagStyleParam::antiShineIntensity},
      {2803, &tagStyleParam::enableCleanup, &tagStyleParam::slenderFaceEnable,
       &tagStyleParam::slenderFaceIntensity},
      {2804, &tagStyleParam::enableCleanup, &tagStyleParam::eyeBrightenEnable,
       &tagStyleParam::eyeBrightenIntensity},
      {2805, &tagStyleParam::enableCleanup, &tagStyleParam::noseHighlightEnable,
       &tagStyleParam::noseHighlightIntensity},
      {2806, &tagStyleParam::enableCleanup, &tagStyleParam::depouchEnable, nullptr},
      {2807, &tagStyleParam::enableCleanup, &tagStyleParam::eyeEnlargerEnable,
       &tagStyleParam::eyeEnlargerIntensity},
      {2808, &tagStyleParam::enableCleanup, &tagStyleParam::smileEnable, &tagStyleParam::smileIntensity},
      {2853, &tagStyleParam::enableCleanup, &tagStyleParam::liftCheekEnable, nullptr},
      {2809, &tagStyleParam::enableCleanup, &tagStyleParam::teethWhitenEnable,
       &tagStyleParam::teethWhitenIntensity},
      {2810, &tagStyleParam::enableSkin, &tagStyleParam::skinToneEnable, &tagStyleParam::skinToneIntensity},
      {2811, &tagStyleParam::enableSkin, &tagStyleParam::skinBrightEnable,
       &tagStyleParam::skinBrightIntensity},
      {2812, &tagStyleParam::enableCleanup, &tagStyleParam::deBlemishEnable, nullptr},
      {2852, &tagStyleParam::enableMakeup, &tagStyleParam::blushEnable, nullptr},
      {2854, &tagStyleParam::enableMakeup, &tagStyleParam::eyeLinerEnable, nullptr},
      {2855, &tagStyleParam::enableMakeup, &tagStyleParam::contactLensEnable, nullptr},
      {2856, &tagStyleParam::enableMakeup, &tagStyleParam::eyeColorEnable, nullptr},
      {2857, &tagStyleParam::enableMakeup, &tagStyleParam::eyeLashEnable, nullptr},
      {2858, &tagStyleParam::enableMakeup, &tagStyleParam::eyeShadowEnable, nullptr},
      {2859, &tagStyleParam::enableMakeup, &tagStyleParam::eyeBrowEnable, nullptr},
      {2860, &tagStyleParam::enableMakeup, &tagStyleParam::lipstickEnable, nullptr},
      {2861, &tagStyleParam::enableMakeup, &tagStyleParam::unkeyedSwitch, nullptr},
  };
  // Every row is reported, with 0 for a setting that is off. With enableSkin and skinCleanEnable
  // set and an intensity of 45, action 2801 gets 5. Rows without an intensity send the low byte of
  // the enable field, so 0x103 gives 3.
  for (const Row& row : kRows) {
    int32_t value = 0;
    if (block->*row.group && block->*row.enable)
      value = row.intensity ? UsageLevel(block->*row.intensity)
                            : static_cast<int32_t>(static_cast<uint32_t>(block->*row.enable) & 0xFFu);
    m_edit->ReportUsage(row.action, value);
  }
}

void CSidePanelMgr::OnClickedProc(Object* listener, PubQuillon::EventManager* sender, EventArgs* /*args*/) {
  auto* self = dynamic_cast<CSidePanelMgr*>(listener);
  auto* element = dynamic_cast<Element*>(sender);
  if (!self || !element) return;
  Ref<CSidePanelMgr> keep(self);
  // Only the two tabs are bound to this handler, so a sender that is not the style tab is the
  // custom tab.
  const int32_t id = element == self->m_elements[kTabStyle].Get() ? kStylePanelId : kCustomPanelId;
  if (self->m_current == id) {
    // The click may have changed the tab's own check mark, so the checks are set again although
    // the panel stays.
    self->SyncTabChecks(id);
    return;
  }
  CMediaInfo* photo = self->m_edit ? self->m_edit->GetCurrentPhoto() : nullptr;
  if (!photo) {
    // Without a photo the switch is refused and the checks go back to the panel still on show.
    self->SyncTabChecks(self->m_current);
    return;
  }
  CAppAutoPtr<CStyleResource> style = PhotoStyleOf(photo);
  self->ShowTabPanel(id, style.Get());
}

}  // namespace MyApp
