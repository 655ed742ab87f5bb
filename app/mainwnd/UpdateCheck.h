#pragma once
// The update check. A worker thread of its own asks the maker's store client whether a newer version
// exists; here the store client has no server and refuses the network, so a check always ends there.
// Nothing is ever downloaded, and no file is ever run: a package lying in the temporary folder is not
// offered either, since any local user can plant a file there. The menu's check tells the user at once
// that no update can be looked for.

#include <atomic>
#include <cstdint>

#include "foundation/MyThread.h"

namespace MyApp {

class IAPPFramework;

// The product's id in the store.
inline constexpr int32_t kUpdateProductId = 233015;
// The worker's own event: run one check.
inline constexpr int32_t kEventRunUpdateCheck = 1;
// Posted to the main thread with the update state the store client reported.
inline constexpr int32_t kEventUpdateState = 10000001;

// How a check ended.
enum class UpdateCheckResult : int32_t {
  NotRun = 0,
  Cancelled = 1,
  Refused = 2,   // the store client refused the network
  NoUpdate = 3,  // the store client answered (nothing is downloaded or run here in any case)
};

class CMyThreadCheckUpdate : public CMyThread {
 public:
  CMyThreadCheckUpdate();
  ~CMyThreadCheckUpdate() override;

  // Set by the main window before it stops the thread; read between the steps of a check.
  void SetCancel() { m_cancel.store(1); }
  int32_t IsCancelled() const { return m_cancel.load(); }
  // The check, on the worker thread, for each posted kEventRunUpdateCheck.
  HRESULT RunCheck(uint32_t, uint32_t, CAppEventParam*);
  UpdateCheckResult LastResult() const { return static_cast<UpdateCheckResult>(m_last.load()); }
  int32_t ChecksRun() const { return m_checks.load(); }

 private:
  std::atomic<int32_t> m_cancel{0};
  std::atomic<int32_t> m_last{0};
  std::atomic<int32_t> m_checks{0};
};

// Whether the store client would reach its server for an update check (never, here).
bool UpdateServerReachable();

}  // namespace MyApp
