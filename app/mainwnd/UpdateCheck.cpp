#include "app/mainwnd/UpdateCheck.h"

#include "foundation/AppEventHandler.h"
#include "platform/StoreClient.h"

namespace MyApp {

bool UpdateServerReachable() {
  return plat::StoreNetworkRequest("update check");
}

CMyThreadCheckUpdate::CMyThreadCheckUpdate() {
  CAppAutoPtr<CAppEventHandler> handler(new CAppEventHandler(&CMyThreadCheckUpdate::RunCheck, this));
  RegisterObserver(kEventRunUpdateCheck, handler.Get());
}

CMyThreadCheckUpdate::~CMyThreadCheckUpdate() {
  Stop();
  CAppAutoPtr<CAppEventHandler> handler(new CAppEventHandler(&CMyThreadCheckUpdate::RunCheck, this));
  UnregisterObserver(kEventRunUpdateCheck, handler.Get());
}

HRESULT CMyThreadCheckUpdate::RunCheck(uint32_t, uint32_t, CAppEventParam*) {
  m_checks.fetch_add(1);
  if (m_cancel.load()) {
    m_last.store(static_cast<int32_t>(UpdateCheckResult::Cancelled));
    return S_OK;
  }
  // The store client's update checker would ask its server here. Without one the request is refused;
  // with one this copy would still neither download nor run a package.
  const UpdateCheckResult result =
      UpdateServerReachable() ? UpdateCheckResult::NoUpdate : UpdateCheckResult::Refused;
  m_last.store(static_cast<int32_t>(result));
  return S_OK;
}

}  // namespace MyApp
