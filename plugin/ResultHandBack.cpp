/*
 * Ends a plug-in run: OK reloads the source image, re-applies the edit, copies the result into the
 * host's exchange record and saves the settings, while Cancel clears resultPresent and closes the
 * window. OnPluginOK drives RenderFinalResult, which finishes in WriteResultToHostRecord, and
 * calls SaveConfirmedSettings when the render gave S_OK. The steps share the current photo and the
 * record, both reached through the host. The render's HRESULT also decides who closes the window,
 * because the out-of-memory path closes it itself.
 */
#include "plugin/ResultHandBack.h"

#include <cstring>

#include "app/edit/StyleFile.h"
#include "foundation/AppLock.h"
#include "foundation/GuidUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"
#include "plugin/HostImageRows.h"
#include "plugin/SettingsFiles.h"

namespace MyApp {

namespace {

// An empty pointer stands for a null host, a missing set, a failed lookup and a null photo alike,
// so callers need one test.
CAppAutoPtr<CMediaInfo> CurrentPhoto(CHostImageSet* host) {
  CAppAutoPtr<CMediaInfo> photo;
  CMediaFileSetMgr* set = host ? host->GetSet() : nullptr;
  CMediaInfo* raw = nullptr;
  if (set && set->GetCurrentMediaInfo(&raw) >= 0 && raw) photo.Attach(raw);
  return photo;
}

void DropWorkingImages(CMediaInfo* photo) {
  photo->SetOrgImageStatus(0);
  photo->ReleaseOrgImage();
  photo->SetResultImageStatus(0);
  photo->ReleaseResultImage();
  photo->ReleaseSpotImage();
}

void SetParamPath(PluginExchangeRecord* record, const std::wstring& path) {
  const std::u16string text = plat::WideToUtf16(path);
  // A path that does not fit is refused and the old one stays. Sizes count UTF-16 units, and >=
  // keeps one unit free for the terminating zero that the memset leaves.
  if (text.size() >= static_cast<size_t>(kPluginPathCapacity)) return;
  std::memset(record->paramFilePath, 0, sizeof record->paramFilePath);
  std::memcpy(record->paramFilePath, text.data(), text.size() * sizeof(char16_t));
}

}  // namespace

HRESULT WriteResultToHostRecord(CHostImageSet* host) {
  CAppAutoPtr<CMediaInfo> photo = CurrentPhoto(host);
  if (!photo || photo->GetResultImageStatus() != kImageStatusReady) return E_FAIL;
  CImageData* raw = nullptr;
  if (!photo->GetResultImage(&raw) || !raw) return E_FAIL;
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  PluginExchangeRecord* record = host->GetRecord();
  if (!record) return E_FAIL;
  const HRESULT hr = CopyResultToHostRecord(image.Get(), record);
  // Leaving here keeps the working images; they are dropped only once the record holds the copy.
  if (hr != S_OK) return hr;
  DropWorkingImages(photo.Get());
  return S_OK;
}

HRESULT SaveLastPSDIY(const std::string& path, const tagStyleParam* block) {
  if (path.empty() || !block) return E_FAIL;
  StyleFileHeader header;
  header.styleType = kStyleTypeCustom;
  header.actionId = 0;
  header.customName = Utf8ToWide(kLastSettingsStyleName);
  return WriteStyleFile(path, *block, header) ? S_OK : E_FAIL;
}

HRESULT SaveConfirmedSettings(const std::wstring& folder, const tagStyleParam* block,
                              PluginExchangeRecord* record) {
  if (folder.empty() || !record) return E_FAIL;
  const std::wstring guid = CreateGuidString();
  if (guid.empty()) return E_FAIL;
  // Trailing slashes are trimmed, so "/data//" becomes "/data" before the separator and file name
  // are added.
  std::wstring dir = folder;
  while (dir.size() > 1 && dir.back() == L'/') dir.pop_back();
  const std::wstring path = dir + L"/" + guid + L".ini";
  const tagStyleParam fallback = tagStyleParam::MakeDefault();
  if (SaveLastPSDIY(plat::WideToUtf8(path), block ? block : &fallback) != S_OK) return E_FAIL;
  // Every file is kept: an action the editor recorded names its file, however many runs ago.
  SetParamPath(record, path);
  return S_OK;
}

HRESULT ShowOutOfMemoryMessage(const PluginWindowHooks& hooks) {
  if (hooks.showOutOfMemoryBox) hooks.showOutOfMemoryBox();
  return hooks.closeWindow ? hooks.closeWindow() : S_OK;
}

HRESULT RenderFinalResult(CHostImageSet* host, const PluginWindowHooks& hooks) {
  if (hooks.clearView) hooks.clearView();
  CAppAutoPtr<CMediaInfo> photo = CurrentPhoto(host);
  if (!photo) return E_FAIL;
  DropWorkingImages(photo.Get());
  if (hooks.hideWindow) hooks.hideWindow();
  CImageData* raw = nullptr;
  // The host needs no test of its own: a null one would have given no photo above.
  HRESULT hr = host->LoadSourceImage(&raw);
  if (hr == S_OK && raw) {
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    photo->SetOrgImage(image.Get());
    photo->SetOrgImageStatus(kImageStatusReady);
    // One image serves as original and result, so a ready result exists even without a reapplyEdit
    // hook.
    photo->SetResultImage(image.Get());
    photo->SetResultImageStatus(kImageStatusReady);
    if (hooks.reapplyEdit) hooks.reapplyEdit();
    hr = WriteResultToHostRecord(host);
  } else if (hr == S_OK) {
    // Success without an image counts as failure; otherwise OnPluginOK would go on to save
    // settings.
    hr = E_FAIL;
  }
  if (hr == E_OUTOFMEMORY) ShowOutOfMemoryMessage(hooks);
  return hr;
}

void OnPluginOK(CHostImageSet* host, const PluginWindowHooks& hooks) {
  if (hooks.setCursor) hooks.setCursor(2);
  // Stays S_OK without a host or record, so the window still closes below.
  HRESULT render = S_OK;
  if (host && host->GetRecord()) {
    host->GetRecord()->resultPresent = 1;
    render = RenderFinalResult(host, hooks);
    if (render == S_OK) {
      tagStyleParam block{};
      const bool has = hooks.currentSettings && hooks.currentSettings(&block);
      SaveConfirmedSettings(hooks.userDataFolder, has ? &block : nullptr, host->GetRecord());
    }
  }
  if (hooks.setCursor) hooks.setCursor(1);
  if (render != E_OUTOFMEMORY && hooks.closeWindow) hooks.closeWindow();
}

HRESULT OnPluginCancel(CHostImageSet* host, const PluginWindowHooks& hooks) {
  if (host && host->GetRecord()) host->GetRecord()->resultPresent = 0;
  return hooks.closeWindow ? hooks.closeWindow() : S_OK;
}

}  // namespace MyApp
