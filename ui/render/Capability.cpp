/*
 * Runs two graphics queries on a worker thread and turns their results into a 1 or 0 answer. The
 * first call starts the worker and waits for it; later calls only read the shared results again.
 * The query functions further down supply the defaults that the process-wide check binds together.
 */
#include "ui/render/Capability.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/Graphics.h"

namespace PubQuillon {

// The results start at zero, which counts as not capable, so a wait that ends before both are
// stored answers 0. They are atomics because the getters read them without the mutex, which guards
// only `finished`.
struct CapabilityCheck::State {
  std::atomic<uint32_t> ramMiB{0};
  std::atomic<int32_t> acceleration{0};
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
};

CapabilityCheck::CapabilityCheck(CapabilityQueries queries)
    : queries_(std::move(queries)), state_(std::make_shared<State>()) {}

CapabilityCheck::~CapabilityCheck() = default;

int32_t CapabilityCheck::IsGraphicsCapable() {
  if (!checked_) {
    checked_ = true;
    // The worker holds the state and its own copy of the queries: nothing it touches can go away.
    std::thread worker([state = state_, queries = queries_] {
      // A missing memory query gives 0 MiB and so the answer 0, while a missing acceleration query
      // counts as accelerated.
      state->ramMiB = queries.largestAdapterRamMiB ? queries.largestAdapterRamMiB() : 0;
      state->acceleration = queries.videoAcceleration ? queries.videoAcceleration() : 1;
      std::lock_guard<std::mutex> g(state->mutex);
      state->finished = true;
      state->done.notify_all();
    });
    {
      std::unique_lock<std::mutex> lock(state_->mutex);
      // The predicate is tested before sleeping, so a worker that has already finished is not
      // missed.
      state_->done.wait_for(lock, std::chrono::milliseconds(queries_.waitMs),
                            [&] { return state_->finished; });
    }
    // Destroying a joinable std::thread ends the process, so the detach is needed after a finished
    // wait too.
    worker.detach();  // not stopped when the wait timed out
  }
  return (state_->acceleration.load() != 0 && state_->ramMiB.load() >= 250) ? 1 : 0;
}

uint32_t CapabilityCheck::GetAdapterRamMiB() const {
  return state_->ramMiB.load();
}

int32_t CapabilityCheck::GetVideoAcceleration() const {
  return state_->acceleration.load();
}

uint32_t QueryLargestAdapterRamMiB(const std::string& drmRoot) {
  uint32_t largest = 0;
  std::error_code ec;
  // With the error code given, a root that cannot be opened yields no entries and the result stays
  // 0.
  for (const auto& entry : std::filesystem::directory_iterator(drmRoot, ec)) {
    std::ifstream in(entry.path() / "device" / "mem_info_vram_total");
    uint64_t bytes = 0;
    if (!(in >> bytes)) continue;
    // The adapters report a 32-bit count of bytes.
    const uint32_t reported = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
    // A card with 8 GiB is first capped to 4294967295 bytes, which divides down to 4095 MiB.
    largest = std::max(largest, reported / 1048576u);
  }
  return largest;
}

int32_t TestVideoAcceleration(const std::string& renderer) {
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "SwiftShader"})
    if (renderer.find(software) != std::string::npos) return 0;
  return 1;
}

int32_t IsGraphicsCapable() {
  static CapabilityCheck check(
      CapabilityQueries{[] { return QueryLargestAdapterRamMiB(); },
                        [] {
                          // The device lives only for this query; if none can be made,
                          // acceleration counts as 1 and the memory alone decides.
                          auto gles = plat::CreateGlesGraphics();
                          return gles ? TestVideoAcceleration(gles->GetInfo().renderer) : 1;
                        },
                        5000});
  return check.IsGraphicsCapable();
}

}  // namespace PubQuillon
