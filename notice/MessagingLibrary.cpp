#include "notice/MessagingLibrary.h"

#include "platform/Folders.h"
#include "platform/Module.h"
#include "platform/Text.h"

namespace dravnote {

void* MessagingLibrary::CreatePaymentUI() const {
  static const char16_t kEmpty[] = u"";
  return createPaymentUI ? createPaymentUI(0, 0, kEmpty) : nullptr;
}

void MessagingLibrary::ReleasePaymentUI(void* ui) const {
  if (releasePaymentUI) releasePaymentUI(ui);
}

int32_t MessagingLibrary::OpenUI(void* ui, void* window, DravNoticeCallback callback) const {
  return openUI ? openUI(ui, window, 0, callback) : kNotImplemented;
}

int32_t MessagingLibrary::GotoURL(void* ui, const std::wstring& url) const {
  if (!gotoURL) return kNotImplemented;
  const std::u16string address = plat::WideToUtf16(url);
  const DravUrlTarget target{1, u"pul", address.c_str()};
  return gotoURL(ui, &target);
}

void MessagingLibrary::CloseUI(void* ui) const {
  if (closeUI) closeUI(ui);
}

void MessagingLibrary::PlaceUI(void* ui, int32_t width, int32_t height) const {
  const DravRect rect{0, 0, width, height};
  if (placeUI) placeUI(ui, &rect);
}

MessagingLibrary BindMessagingLibrary(const std::string& path) {
  MessagingLibrary api;
  plat::ModuleHandle module = plat::ModuleLoad(path);
  if (!module) return api;
  api.createPaymentUI =
      reinterpret_cast<PUI_CreatePaymentUIFn>(plat::ModuleSymbol(module, "PUI_CreatePaymentUI"));
  api.releasePaymentUI =
      reinterpret_cast<PUI_ReleasePaymentUIFn>(plat::ModuleSymbol(module, "PUI_ReleasePaymentUI"));
  api.openUI = reinterpret_cast<PUI_OpenUIFn>(plat::ModuleSymbol(module, "PUI_OpenUI"));
  api.gotoURL = reinterpret_cast<PUI_GotoURLFn>(plat::ModuleSymbol(module, "PUI_GotoURL"));
  api.closeUI = reinterpret_cast<PUI_CloseUIFn>(plat::ModuleSymbol(module, "PUI_CloseUI"));
  api.placeUI = reinterpret_cast<PUI_PlaceUIFn>(plat::ModuleSymbol(module, "PUI_PlaceUI"));
  return api;
}

std::string MessagingLibraryPath() {
  const std::string folder = plat::ProgramFolder();
  return folder.empty() ? std::string() : folder + "/" + kMessagingLibraryName;
}

}  // namespace dravnote
