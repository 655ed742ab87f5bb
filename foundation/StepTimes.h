#pragma once
// Where the time of a photo's retouch goes, step by step, summed over a run for its summary. Off
// unless the environment variable LUMETRIX_STEP_TIMES is set (to anything but "0"); then every
// thread adds to the same process-wide counters.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace MyApp {

enum class Step : int32_t { Decode, Detect, Outline, ToEngine, Process, FromEngine, Encode, Write, Count };

class StepTimes {
 public:
  static bool On() {
    static const bool on = [] {
      const char* v = std::getenv("LUMETRIX_STEP_TIMES");
      return v && *v && !(v[0] == '0' && v[1] == 0);
    }();
    return on;
  }
  static void Add(Step step, int64_t microseconds) {
    Counters()[static_cast<int32_t>(step)].fetch_add(microseconds, std::memory_order_relaxed);
  }
  static int64_t Total(Step step) { return Counters()[static_cast<int32_t>(step)].load(); }
  // "steps (ms): decode 12.3, detect 4.5, ..." on one line.
  static void Print(FILE* out, const char* label) {
    static const char* const kNames[] = {"decode",  "detect",       "outline", "to engine",
                                         "process", "convert back", "encode",  "write"};
    std::fprintf(out, "%s (ms):", label);
    for (int32_t i = 0; i < static_cast<int32_t>(Step::Count); ++i)
      std::fprintf(out, "%s %s %.1f", i ? "," : "", kNames[i], Counters()[i].load() / 1000.0);
    std::fputc('\n', out);
  }

 private:
  static std::atomic<int64_t>* Counters() {
    static std::atomic<int64_t> counters[static_cast<int32_t>(Step::Count)];
    return counters;
  }
};

// Adds the time from its making to its end to one step (nothing when the times are off).
// When LUMETRIX_TIMELINE is set (to anything), one line on the standard error for each step of each
// photo on the export's threads: "timeline <seconds since the first line> <event> <photo number>", so
// that a run shows when each thread works and when, and for what, it waits
// (bench/export/timeline.py sums it up).
inline void TimelineMark(const char* event, int64_t photo) {
  static const bool on = std::getenv("LUMETRIX_TIMELINE") != nullptr;
  if (!on) return;
  static const auto t0 = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "timeline %.4f %s %lld\n", seconds, event, static_cast<long long>(photo));
}

class StepTimer {
 public:
  explicit StepTimer(Step step) : m_step(step), m_on(StepTimes::On()) {
    if (m_on) m_start = std::chrono::steady_clock::now();
  }
  ~StepTimer() {
    if (m_on)
      StepTimes::Add(m_step, std::chrono::duration_cast<std::chrono::microseconds>(
                                 std::chrono::steady_clock::now() - m_start)
                                 .count());
  }
  StepTimer(const StepTimer&) = delete;
  StepTimer& operator=(const StepTimer&) = delete;

 private:
  Step m_step;
  bool m_on;
  std::chrono::steady_clock::time_point m_start{};
};

}  // namespace MyApp
