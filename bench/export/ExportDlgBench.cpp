// The export from the dialog against `LumetrixEdit --FolderExport` over the same generated photos in
// the same run, both on cores 0 and 1.
//
// LUMETRIX_BENCH_PHOTOS photos (default 500; 1-4 faces, 2/6/12/24 MP, made from the shipped sample
// portrait and the test faces, as export_bench makes them) with the preset style "Evening makeup".
// Ours: the export dialog on the headless screen over the photo set, "Export" clicked; faces are
// found on a thread of their own beside the export as the main window's detection does, and the
// export waits for each photo's detection. The peer: the program's export without a window in its own
// process. Printed: photos a minute, the time per photo by size and by step, peak memory (ours: the
// high-water mark of this process from the click on, the photos made before it excluded) and how long
// Cancel takes to stop each (ours: "Stop" during the run until the export task has ended; the peer:
// SIGINT until the process has exited).

#include <sched.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/EditResLoader.h"
#include "app/edit/KarvexEngine.h"
#include "app/edit/StyleFile.h"
#include "app/export/ExportDlg.h"
#include "app/export/ExportMainPage.h"
#include "app/library/FaceDetector.h"
#include "app/mainwnd/tests/MainWndFixture.h"
#include "bench/export/BenchCommon.h"
#include "foundation/StepTimes.h"
#include "platform/Folders.h"

namespace apptest {
namespace {

using namespace MyApp;
namespace bx = benchexport;

// This process's peak resident memory since the last reset (KiB).
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The peer started, SIGINT once its third photo is reported, the time until it has exited (ms).
double PeerCancelMs(const std::vector<std::string>& args, const std::string& home) {
  int fd = -1;
  const pid_t pid = bx::StartPiped(args, home, false, &fd);
  if (pid < 0) return -1;
  std::string seen;
  char buffer[4096];
  ssize_t n = 0;
  while (seen.find("\n[3/") == std::string::npos && (n = ::read(fd, buffer, sizeof(buffer))) > 0)
    seen.append(buffer, static_cast<size_t>(n));
  const auto t0 = std::chrono::steady_clock::now();
  ::kill(pid, SIGINT);
  while (::read(fd, buffer, sizeof(buffer)) > 0) {
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fd);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The end of each photo (20000083) as the dialog hears it: source path and time.
struct PhotoEnds final : public CUnknownObject<IUnknown> {
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  static void On(IUnknown* self, int32_t, uint32_t, uint32_t, CAppEventParam* param) {
    const auto* info = param ? param->GetValueAs<tagEXPORT_NOTIFY_INFO>() : nullptr;
    if (info)
      static_cast<PhotoEnds*>(self)->ends.emplace_back(plat::WideToUtf8(info->sourcePath),
                                                       std::chrono::steady_clock::now());
  }
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> ends;
};

class ExportDlgBench : public MainWndTest {};

TEST_F(ExportDlgBench, PhotosFromTheDialogBesideTheCommandLine) {
  const char* env = std::getenv("LUMETRIX_BENCH_PHOTOS");
  const int count = std::max(8, env ? std::atoi(env) : 500);
  const std::string bin = LUMETRIX_PROGRAM_BIN, style = bin + "/PresetStyle/evening.ini";
  const bx::fs::path work = tmp / "bench";
  ::setenv("LUMETRIX_STEP_TIMES", "1", 1);  // before the first step is timed
  const auto sizeOf = bx::MakePhotos(LUMETRIX_SOURCE, work, count);

  // The peer first, in its own process.
  const bx::Run peer = bx::Spawn({bin + "/LumetrixEdit", "--FolderExport", "--src=" + (work / "src").string(),
                                  "--dest=" + (work / "peer").string(), "--param=" + style},
                                 (work / "home1").string());
  ASSERT_GE(peer.seconds, 0) << peer.output;
  bx::fs::create_directories(work / "home2");
  const double peerCancel =
      PeerCancelMs({bin + "/LumetrixEdit", "--FolderExport", "--src=" + (work / "src").string(),
                    "--dest=" + (work / "peer-cancel").string(), "--param=" + style},
                   (work / "home2").string());

  // Ours: this process on the same two cores.
  cpu_set_t cores;
  CPU_ZERO(&cores);
  CPU_SET(0, &cores);
  CPU_SET(1, &cores);
  sched_setaffinity(0, sizeof(cores), &cores);
  plat::test::ScopedEnv program(plat::kProgramDirVariable, bin.c_str());
  ASSERT_TRUE(CKarvexEngine::LoadEngineData(bin + "/"));
  CMyOperationQueue* queue = services->GetDefaultOperationQueue();
  CAppAutoPtr<CLumetrixEditResLoader> loader(
      new CLumetrixEditResLoader(EditResPaths{bin + "/", (work / "custom/").string()}, queue));
  loader->Init(1);
  ASSERT_TRUE(loader->WaitLoaded());
  tagStyleParam block = tagStyleParam::MakeDefault();
  StyleFileHeader header;
  StyleFileFindings findings;
  ASSERT_TRUE(ReadStyleFile(style, &block, &header, &findings));
  CStyleResource* raw = nullptr;
  ASSERT_TRUE(loader->AddStyleRecord(style, block, header, &raw));
  CAppAutoPtr<CStyleResource> evening;
  evening.Attach(raw);
  CAppAutoPtr<CEditProcessorMgr> edit(new CEditProcessorMgr(bin + "/", nullptr, nullptr));
  edit->Init();
  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(services.get(), &queues));
  detector->Init(1, nullptr);
  detector->DetectFacesProc(0);  // makes its engine
  UserConfig("[ExportSetting]\nExportPath=" + (work / "ours").string() +
             "\nCreateSubFolder=0\nResizeIndex=0\nQualityIndex=3\nCustomQuality=90\n"
             "[GeneralSetting]\nExportGrid_FIRSTLOAD=0\n");
  MakeManager();
  ASSERT_EQ(manager->CreateMainWnd(SW_SHOWNORMAL, {}), 1);
  std::vector<std::wstring> paths;
  for (const auto& [name, mp] : sizeOf) paths.push_back(plat::Utf8ToWide((work / "src" / name).string()));
  MediaInfoList made, added;
  photos->CreateMediaInfosForPaths(paths, &made);
  photos->SyncAddMediaInfoSet(made, &added, 0);
  photos->SetStyleToAll(evening.Get());
  ASSERT_EQ(static_cast<int>(added.size()), count);

  auto open = [&] {
    ExportDlgServices s;
    s.exporting.photoSet = photos.Get();
    s.exporting.detector = detector.Get();
    s.exporting.edit = edit.Get();
    s.exporting.loader = loader.Get();
    s.exporting.centre = centre.Get();
    s.exporting.queue = queue;
    s.exporting.detectionRunning = [] { return true; };
    s.exporting.software = L"Lumetrix";
    s.ask = [](const std::wstring&, uint32_t, int32_t, uint32_t) { return kMsgResultYes; };
    return Make<CExportDlg>(framework.Get(), manager.Get(), std::move(s));
  };
  // Faces found beside the export, photo by photo in the set's order, as the main window's detection.
  std::atomic<bool> stopDetecting{false};
  auto detect = [&] {
    for (const auto& p : added) {
      if (stopDetecting.load()) break;
      if (p->GetFaceDetectStatus() != kFaceStatusStored && p->GetFaceDetectStatus() != kFaceStatusFailed)
        detector->DoDetectFace(p.Get());
      p->ReleaseImages();
    }
  };
  Ref<CExportDlg> dlg = open();
  double oursSeconds = 0;
  long oursPeak = 0;
  int written = 0;
  std::thread detection;
  CAppAutoPtr<PhotoEnds> ends(new PhotoEnds());
  std::chrono::steady_clock::time_point t0;
  Script({[&] {
            ResetPeak();
            t0 = std::chrono::steady_clock::now();
            detection = std::thread(detect);
            const CExportProcessor::tagNotifyCallback c{ends.Get(), &PhotoEnds::On,
                                                        MSGWND_EVENT_FINISH_EXPORT_ONEFILE};
            dlg->GetExportProcessor()->AddNotifyCallback(&c);
            dlg->GetMainPage()->StartExport();
          },
          [&] {
            while (dlg->GetMainPage()->GetPageState() != kPageFinished) {
              PumpNotifications();
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            oursPeak = PeakKiB();
            written = dlg->GetExportProcessor()->Statistics().resultsWritten;
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  detection.join();
  Object::Dispose(dlg.Detach());
  double oursSteps[bx::kStepCount] = {};
  for (int i = 0; i < bx::kStepCount; ++i) oursSteps[i] = StepTimes::Total(static_cast<Step>(i)) / 1000.0;

  // Cancel: a second run (faces known now), "Stop" once three photos are written.
  double oursCancel = -1;
  dlg = open();
  Script({[&] { dlg->GetMainPage()->StartExport(); },
          [&] {
            while (dlg->GetExportProcessor()->Statistics().resultsWritten < 3) {
              PumpNotifications();
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            const auto c0 = std::chrono::steady_clock::now();
            dlg->GetMainPage()->StopExport();
            oursCancel =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c0).count();
            Key(plat::VK_ESCAPE);
          }});
  dlg->DoModal(manager->GetWindow(), nullptr);
  Object::Dispose(dlg.Detach());

  // Per photo by size: the peer's own lines; ours the time from one photo's end to the next.
  std::map<int, std::vector<double>> peerBySize, oursBySize;
  auto last = t0;
  for (const auto& [path, when] : ends->ends) {
    const std::string name = bx::fs::path(path).filename().string();
    if (sizeOf.count(name))
      oursBySize[sizeOf.at(name)].push_back(std::chrono::duration<double, std::milli>(when - last).count());
    last = when;
  }
  for (const auto& [name, ms] : bx::PhotoTimes(peer.output))
    if (sizeOf.count(name)) peerBySize[sizeOf.at(name)].push_back(ms);
  double peerSteps[bx::kStepCount] = {};
  bx::AddSteps(peer.output, peerSteps);
  const double oursRate = written * 60.0 / oursSeconds, peerRate = count * 60.0 / peer.seconds;
  std::printf("export of %d photos (1-4 faces, 2-24 MP, style Evening makeup) on cores %s:\n", count,
              bx::BenchCores().c_str());
  std::printf("  ours, from the dialog: %.1f s, %d files, %.1f photos/min, peak %.0f MiB\n", oursSeconds,
              written, oursRate, oursPeak / 1024.0);
  std::printf("  LumetrixEdit --FolderExport: %.1f s, %.1f photos/min, peak %.0f MiB; ratio ours/peer %.2f\n",
              peer.seconds, peerRate, peer.peakKiB / 1024.0, oursRate / peerRate);
  std::printf("  Cancel: ours %.0f ms (Stop until the export task ended), peer %.0f ms (SIGINT until exit)\n",
              oursCancel, peerCancel);
  std::printf(
      "  time per photo by size, medians (ours: from one photo's end to the next, detection beside it):\n");
  for (const double mp : bx::kMegapixels)
    std::printf("    %2.0f MP: ours %.0f ms, peer %.0f ms\n", mp,
                bx::Median(oursBySize[static_cast<int>(mp)]), bx::Median(peerBySize[static_cast<int>(mp)]));
  std::printf("  time per step, ms a photo (both: decoding and detection on their own thread):\n");
  for (int i = 0; i < bx::kStepCount; ++i)
    std::printf("    %-12s ours %7.1f   peer %7.1f\n", bx::kSteps[i], oursSteps[i] / std::max(1, written),
                peerSteps[i] / count);
  EXPECT_EQ(written, count);
  stopDetecting.store(true);
  edit->Exit();
  loader->Exit();
  detector->Exit();
}

}  // namespace
}  // namespace apptest
