#pragma once
// The graphics capability check: once per process, on a worker the caller waits for at most 5 seconds,
// the largest video memory of the display adapters and whether video acceleration is available. The
// answer is 1 with acceleration and at least 250 MiB. On Linux the memory comes from the DRM cards'
// "mem_info_vram_total" under /sys/class/drm (or the amount named in /proc/driver/nvidia), and
// acceleration from the GL renderer (software rasterisers such as llvmpipe are not accelerated).
//
// The worker writes into a state it shares with the caller, so a worker that outlives the wait still
// writes into live memory (the caller's later calls may then answer differently, as before).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace PubQuillon {

struct CapabilityQueries {
  std::function<uint32_t()> largestAdapterRamMiB;
  std::function<int32_t()> videoAcceleration;
  uint32_t waitMs = 5000;
};

class CapabilityCheck {
 public:
  explicit CapabilityCheck(CapabilityQueries queries);
  ~CapabilityCheck();
  CapabilityCheck(const CapabilityCheck&) = delete;
  CapabilityCheck& operator=(const CapabilityCheck&) = delete;
  // Starts the check on the first call; answers from the stored results on every call.
  int32_t IsGraphicsCapable();
  uint32_t GetAdapterRamMiB() const;
  int32_t GetVideoAcceleration() const;

 private:
  struct State;
  CapabilityQueries queries_;
  bool checked_ = false;
  std::shared_ptr<State> state_;
};

// The largest "mem_info_vram_total" of /sys/class/drm/card*/device in MiB (bytes / 1048576, at most
// 4095 for a 32-bit count as the adapters report it), 0 when none.
uint32_t QueryLargestAdapterRamMiB(const std::string& drmRoot = "/sys/class/drm");
// 1 unless the renderer is known to be a software rasteriser.
int32_t TestVideoAcceleration(const std::string& glRenderer);

// The process-wide check with the default queries (the GL renderer of a GL ES device made for it).
int32_t IsGraphicsCapable();

}  // namespace PubQuillon
