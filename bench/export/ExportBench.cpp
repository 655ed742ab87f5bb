// The export without a window against the retouch program run photo by photo, over the same
// generated photos in the same run, both pinned to two cores.
//
// export_bench [count [program folder]]: `count` photos (default 40) are made from the shipped sample
// portrait and the test faces: 1 to 4 faces side by side, scaled to 2, 6, 12 or 24 megapixels, JPEG
// quality 92. Then `LumetrixEdit --FolderExport` exports the folder with the preset style "Evening
// makeup", and `retouch --style evening` retouches each photo in its own process. Printed: photos a
// minute, peak memory, the time per photo by size and the time of each step (both programs add them
// up when LUMETRIX_STEP_TIMES is set); the export once more over half the photos shows whether its
// memory grows with the number of photos. The program folder (default: the build's) may be a copy, so
// that the build can go on while the bench runs. With EXPORT_BENCH_KEEP set, the photos and both
// programs' results stay in the temporary folder, to compare the files two builds wrote.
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

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(4, std::atoi(argv[1])) : 40;
  const std::string bin = argc > 2 ? argv[2] : LUMETRIX_PROGRAM_BIN, source = LUMETRIX_SOURCE;
  const fs::path work = fs::temp_directory_path() / ("export-bench-" + std::to_string(::getpid()));
  const std::map<std::string, int> sizeOf = MakePhotos(source, work, count);
  const std::string style = bin + "/PresetStyle/evening.ini";

  // Ours: one process for the whole folder (a fresh user folder: every face is detected).
  const Run ours = Spawn({bin + "/LumetrixEdit", "--FolderExport", "--src=" + (work / "src").string(),
                          "--dest=" + (work / "out").string(), "--param=" + style},
                         (work / "home1").string());
  const Run half = Spawn({bin + "/LumetrixEdit", "--FolderExport", "--src=" + (work / "half").string(),
                          "--dest=" + (work / "outhalf").string(), "--param=" + style},
                         (work / "home2").string());
  // The peer: the retouch program, photo by photo.
  fs::create_directories(work / "peer");
  double peerSeconds = 0, peerCpu = 0;
  long peerPeak = 0;
  std::map<int, std::vector<double>> peerBySize, oursBySize;
  int peerDone = 0;
  double peerSteps[kStepCount] = {}, oursSteps[kStepCount] = {};
  for (const auto& [name, mp] : sizeOf) {
    const Run r = Spawn({bin + "/retouch", "--quiet", (work / "src" / name).string(),
                         (work / "peer" / name).string(), "--style", "evening"},
                        (work / "home3").string());
    if (r.seconds < 0) continue;
    ++peerDone;
    AddSteps(r.output, peerSteps);
    peerSeconds += r.seconds;
    peerCpu += r.cpuSeconds;
    peerPeak = std::max(peerPeak, r.peakKiB);
    peerBySize[mp].push_back(r.seconds * 1000);
  }
  if (ours.seconds < 0) {
    std::printf("the export failed:\n%s\n", ours.output.c_str());
    return 1;
  }
  AddSteps(ours.output, oursSteps);
  for (const auto& [name, ms] : PhotoTimes(ours.output))
    if (sizeOf.count(name)) oursBySize[sizeOf.at(name)].push_back(ms);
  const double oursRate = count * 60.0 / ours.seconds, peerRate = peerDone * 60.0 / peerSeconds;
  std::printf(
      "export, %d photos on cores 0-1: ours %.1f s (%.1f photos/min, peak %.0f MiB); retouch photo by photo "
      "%.1f s (%.1f photos/min, peak %.0f MiB a process); ratio %.2f (goal 1.5)\n",
      count, ours.seconds, oursRate, ours.peakKiB / 1024.0, peerSeconds, peerRate, peerPeak / 1024.0,
      oursRate / peerRate);
  std::printf("cpu time: ours %.1f s (%.0f ms a photo), retouch %.1f s (%.0f ms a photo)\n", ours.cpuSeconds,
              ours.cpuSeconds * 1000 / count, peerCpu, peerDone ? peerCpu * 1000 / peerDone : 0.0);
  std::printf("memory: %d photos peak %.0f MiB, %d photos peak %.0f MiB\n", count, ours.peakKiB / 1024.0,
              (count + 1) / 2, half.peakKiB / 1024.0);
  for (const double mp : kMegapixels) {
    const int m = static_cast<int>(mp);
    std::printf("  %2d MP: ours %.0f ms a photo (detection overlapped), retouch %.0f ms a photo (medians)\n",
                m, Median(oursBySize[m]), Median(peerBySize[m]));
  }
  std::printf(
      "time per step, ms a photo (ours: decoding and detection on their own thread beside the rest):\n");
  for (int i = 0; i < kStepCount; ++i)
    std::printf("  %-12s ours %7.1f   retouch %7.1f\n", kSteps[i], oursSteps[i] / count,
                peerDone ? peerSteps[i] / peerDone : 0.0);
  if (std::getenv("EXPORT_BENCH_KEEP")) {
    // Kept for comparing what two builds wrote: src, out (ours) and peer (retouch).
    std::printf("photos and results kept in %s\n", work.c_str());
    return 0;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
