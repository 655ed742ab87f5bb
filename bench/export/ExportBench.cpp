// The export without a window against the retouch program run photo by photo, over the same
// generated photos in the same run, both pinned to two cores.
//
// export_bench [count [program folder [rounds]]]: `count` photos (default 40) are made from the shipped sample
// portrait and the test faces: 1 to 4 faces side by side, scaled to 2, 6, 12 or 24 megapixels, JPEG
// quality 92. Then `LumetrixEdit --FolderExport` exports the folder with the preset style "Evening
// makeup", and `retouch --style evening` retouches each photo in its own process. Printed: photos a
// minute, peak memory, the time per photo by size and the time of each step (both programs add them
// up when LUMETRIX_STEP_TIMES is set); the export once more over half the photos shows whether its
// memory grows with the number of photos. With several rounds the two programs take turns (ours,
// retouch, ours, ...) and the round of the median ratio is reported in full. The program folder (default: the build's) may be a copy, so
// that the build can go on while the bench runs. With EXPORT_BENCH_KEEP set, the photos and both
// programs' results stay in the temporary folder, to compare the files two builds wrote.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/export/BenchCommon.h"

namespace {

using namespace benchexport;

}  // namespace

// One pass of each program over the photos.
struct Round {
  Run ours;
  double peerSeconds = 0, peerCpu = 0;
  long peerPeak = 0;
  int peerDone = 0;
  std::map<int, std::vector<double>> peerBySize;
  double peerSteps[kStepCount] = {};
};

Round RunRound(const std::string& bin, const fs::path& work, const std::map<std::string, int>& sizeOf,
               const std::string& style, int round) {
  Round r;
  const std::string out = "out" + std::to_string(round), home = "home" + std::to_string(round);
  fs::remove_all(work / out);
  // Ours: one process for the whole folder (a fresh user folder: every face is detected).
  r.ours = Spawn({bin + "/LumetrixEdit", "--FolderExport", "--src=" + (work / "src").string(),
                  "--dest=" + (work / out).string(), "--param=" + style},
                 (work / (home + "a")).string());
  // The peer: the retouch program, photo by photo.
  fs::create_directories(work / "peer");
  for (const auto& [name, mp] : sizeOf) {
    const Run p = Spawn({bin + "/retouch", "--quiet", (work / "src" / name).string(),
                         (work / "peer" / name).string(), "--style", "evening"},
                        (work / (home + "b")).string());
    if (p.seconds < 0) continue;
    ++r.peerDone;
    AddSteps(p.output, r.peerSteps);
    r.peerSeconds += p.seconds;
    r.peerCpu += p.cpuSeconds;
    r.peerPeak = std::max(r.peerPeak, p.peakKiB);
    r.peerBySize[mp].push_back(p.seconds * 1000);
  }
  return r;
}

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(4, std::atoi(argv[1])) : 40;
  const std::string bin = argc > 2 && *argv[2] ? argv[2] : LUMETRIX_PROGRAM_BIN, source = LUMETRIX_SOURCE;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const fs::path work = fs::temp_directory_path() / ("export-bench-" + std::to_string(::getpid()));
  const std::map<std::string, int> sizeOf = MakePhotos(source, work, count);
  const std::string style = bin + "/PresetStyle/evening.ini";

  // The rounds alternate the two programs, so that a change in the machine's load falls on both.
  std::vector<Round> all;
  std::vector<double> ratios;
  for (int i = 0; i < rounds; ++i) {
    all.push_back(RunRound(bin, work, sizeOf, style, i));
    const Round& r = all.back();
    if (r.ours.seconds < 0) {
      std::printf("the export failed:\n%s\n", r.ours.output.c_str());
      return 1;
    }
    const double oursRate = count * 60.0 / r.ours.seconds, peerRate = r.peerDone * 60.0 / r.peerSeconds;
    ratios.push_back(oursRate / peerRate);
    std::printf(
        "round %d: ours %.1f s (%.1f photos/min, peak %.0f MiB, cpu %.1f s); retouch %.1f s (%.1f "
        "photos/min, "
        "peak %.0f MiB, cpu %.1f s); ratio %.2f\n",
        i + 1, r.ours.seconds, oursRate, r.ours.peakKiB / 1024.0, r.ours.cpuSeconds, r.peerSeconds, peerRate,
        r.peerPeak / 1024.0, r.peerCpu, oursRate / peerRate);
    std::fflush(stdout);
  }
  const Run half = Spawn({bin + "/LumetrixEdit", "--FolderExport", "--src=" + (work / "half").string(),
                          "--dest=" + (work / "outhalf").string(), "--param=" + style},
                         (work / "homehalf").string());
  // The round of the median ratio gives the rest of the figures.
  std::vector<size_t> order(all.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ratios[a] < ratios[b]; });
  const Round& r = all[order[order.size() / 2]];
  const Run& ours = r.ours;
  const double peerSeconds = r.peerSeconds, peerCpu = r.peerCpu;
  const long peerPeak = r.peerPeak;
  const int peerDone = r.peerDone;
  long oursPeakMost = 0;
  for (const Round& x : all) oursPeakMost = std::max(oursPeakMost, x.ours.peakKiB);
  std::map<int, std::vector<double>> oursBySize;
  double oursSteps[kStepCount] = {};
  AddSteps(ours.output, oursSteps);
  for (const auto& [name, ms] : PhotoTimes(ours.output))
    if (sizeOf.count(name)) oursBySize[sizeOf.at(name)].push_back(ms);
  const double oursRate = count * 60.0 / ours.seconds, peerRate = peerDone * 60.0 / peerSeconds;
  std::printf(
      "export, %d photos on cores %s (median of %d rounds): ours %.1f s (%.1f photos/min, peak %.0f MiB); "
      "retouch photo by photo %.1f s (%.1f photos/min, peak %.0f MiB a process); ratio %.2f (goal 1.5)\n",
      count, BenchCores().c_str(), rounds, ours.seconds, oursRate, ours.peakKiB / 1024.0, peerSeconds,
      peerRate, peerPeak / 1024.0, oursRate / peerRate);
  std::printf("cpu time: ours %.1f s (%.0f ms a photo), retouch %.1f s (%.0f ms a photo)\n", ours.cpuSeconds,
              ours.cpuSeconds * 1000 / count, peerCpu, peerDone ? peerCpu * 1000 / peerDone : 0.0);
  std::printf(
      "memory: %d photos peak %.0f MiB (most of every round %.0f MiB, %.2f of retouch's), %d photos "
      "peak %.0f MiB\n",
      count, ours.peakKiB / 1024.0, oursPeakMost / 1024.0,
      peerPeak > 0 ? static_cast<double>(oursPeakMost) / static_cast<double>(peerPeak) : 0.0, (count + 1) / 2,
      half.peakKiB / 1024.0);
  for (const double mp : kMegapixels) {
    const int m = static_cast<int>(mp);
    if (!r.peerBySize.count(m)) continue;  // a run of fewer than 16 photos leaves out the larger sizes
    std::printf("  %2d MP: ours %.0f ms a photo (detection overlapped), retouch %.0f ms a photo (medians)\n",
                m, Median(oursBySize[m]), Median(r.peerBySize.at(m)));
  }
  std::printf(
      "time per step, ms a photo (ours: decoding and detection on their own thread beside the rest):\n");
  for (int i = 0; i < kStepCount; ++i)
    std::printf("  %-12s ours %7.1f   retouch %7.1f\n", kSteps[i], oursSteps[i] / count,
                peerDone ? r.peerSteps[i] / peerDone : 0.0);
  if (std::getenv("EXPORT_BENCH_KEEP")) {
    // Kept for comparing what two builds wrote: src, out0.. (ours) and peer (retouch).
    std::printf("photos and results kept in %s\n", work.c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
