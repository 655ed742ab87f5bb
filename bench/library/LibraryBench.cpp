// library_bench [count]: the photo library over a generated folder of photo copies, with the peers
// vipsheader (header parsing) and vipsthumbnail (160-pixel thumbnails) over the same files.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/edit/KarvexEngine.h"
#include "app/library/FaceDetector.h"
#include "app/library/FolderWalk.h"
#include "app/library/LibraryServices.h"
#include "app/library/PhotoInfo.h"
#include "bench/WholeProcess.h"
#include "foundation/StringUtils.h"
#include "platform/Folders.h"

using namespace MyApp;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The calling thread's processor time in ms (the machine may be shared: wall time waits for it).
double CpuMs() {
  // The clock counts this thread alone, so work that a lookup or header read hands to another
  // thread shows up in the wall figures but not in the processor time.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Distinct encodings of the source photos at several sizes; the folder holds copies of them.
std::vector<std::string> MakeVariants(const std::string& dir) {
  const std::string src = LUMETRIX_SOURCE;
  const std::vector<std::string> sources = {src + "/data/samples/grace_hopper.jpg",
                                            src + "/testdata/engine/detect/astronaut.jpg",
                                            src + "/testdata/library/grace_hopper_small.png"};
  CAppAutoPtr<CImageIOTools> io(new CImageIOTools());
  std::vector<std::string> variants;
  int n = 0;
  for (const std::string& s : sources) {
    CImageData* raw = nullptr;
    // A source that can't be loaded is left out; the run goes on as long as at least one variant
    // gets written.
    if (!io->LoadImage(Utf8ToWide(s).c_str(), &raw, 0, CodecPixelBgr24)) continue;
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    SIZE size{};
    image->GetSize(&size);
    for (double scale : {1.0, 1.6, 2.5, 4.0}) {
      // The cast drops the fraction: a width of 101 at scale 1.6 gives 161, not 162.
      const SIZE target{static_cast<int32_t>(size.cx * scale), static_cast<int32_t>(size.cy * scale)};
      CImageData* resized = nullptr;
      if (!io->ResizeImage(image.Get(), &resized, target)) continue;
      CAppAutoPtr<CImageData> r;
      r.Attach(resized);
      for (const char* ext : {".jpg", ".png"}) {
        // So a source yields up to six files, JPEGs at four scales and PNGs at 1.0 and 1.6, and
        // three sources give at most 18 variants.
        if (scale > 2 && std::string(ext) == ".png") continue;  // large PNGs are rare in photo folders
        // The number advances even when the save fails, so names may have gaps but never repeat.
        const std::string path = dir + "/v" + std::to_string(n++) + ext;
        if (io->SaveImage(r.Get(), target, Utf8ToWide(path).c_str(), 90, CodecPixelBgr24, nullptr, nullptr))
          variants.push_back(path);
      }
    }
  }
  return variants;
}

std::vector<FoundFile> Walk(const std::string& folder) {
  return CFolderWalk().WalkAll(Utf8ToWide(folder), true);
}

// Counts and times of one pass of Open. Each file found adds to either fromDb or headers; accepted
// is fromDb plus those header reads that passed the check.
struct OpenResult {
  // firstMs stays at -1 when no photo is accepted.
  double firstMs = -1, allMs = 0;
  double walkMs = 0, dbMs = 0, headerMs = 0;  // listing, rows taken from the database, headers read
  double dbCpuMs = 0, headerCpuMs = 0;
  int32_t fromDb = 0, accepted = 0, headers = 0;
  std::vector<CAppAutoPtr<CMediaInfo>> photos;
};

// Opens a folder set one directory at a time and asks the database about each file first; the
// header is parsed only on a miss. The same function serves both the empty and the filled
// database, so the two results can be compared field by field.
OpenResult Open(const std::string& folder, CLibraryServices* services) {
  OpenResult r;
  const Clock::time_point start = Clock::now();
  CFolderWalk walk;
  walk.Start(Utf8ToWide(folder), true);
  CImageIOTools* tools = services->GetImageIOTools();
  CFolderRowCache rows(services);
  while (walk.HasFolders()) {
    std::vector<FoundFile> found;
    Clock::time_point t = Clock::now();
    walk.EnumOneDir(&found);
    r.walkMs += Ms(t);
    for (const FoundFile& f : found) {
      CAppAutoPtr<CMediaInfo> p(new CMediaInfo(f.path, f.size, f.modifyTime, kSetKindUser, services));
      t = Clock::now();
      double cpu = CpuMs();
      // A negative result means there is no usable row for this file.
      const bool known = rows.GetFileInfo(p.Get()) >= 0;
      r.dbMs += Ms(t);
      r.dbCpuMs += CpuMs() - cpu;
      if (known) {
        ++r.fromDb;
      } else {
        // Both clocks restart here so that the failed lookup isn't charged to the header read as
        // well.
        t = Clock::now();
        cpu = CpuMs();
        const FrameCheck check = ParseFrameInfo(p.Get(), tools);
        r.headerMs += Ms(t);
        r.headerCpuMs += CpuMs() - cpu;
        ++r.headers;
        // A rejected file stays in the header count and time but gets no record, and it can't set
        // firstMs.
        if (check != FrameCheck::Accepted) continue;
      }
      if (r.firstMs < 0) r.firstMs = Ms(start);
      ++r.accepted;
      r.photos.push_back(p);
    }
  }
  // This is wall time for the whole pass, so it also holds the making of the records and is more
  // than the sum of the three parts.
  r.allMs = Ms(start);
  return r;
}

// Runs a peer tool over the files in batches, one process per batch, and adds up the wall times.
// 2000 files at 400 a batch make five processes, so five start-ups are part of the total. Returns
// -1 as soon as one run fails, and 0 for an empty list.
double PeerOverFiles(const std::vector<std::string>& head, const std::vector<FoundFile>& files, size_t batch,
                     const std::vector<std::string>& tail = {}) {
  double total = 0;
  for (size_t i = 0; i < files.size(); i += batch) {
    std::vector<std::string> args = head;
    for (size_t k = i; k < std::min(files.size(), i + batch); ++k) args.push_back(WideToUtf8(files[k].path));
    args.insert(args.end(), tail.begin(), tail.end());
    const double ms = wholeprocess::RunMs(args);
    if (ms < 0) return -1;
    total += ms;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int detectCount = argc > 2 ? std::atoi(argv[2]) : 60;
  setenv(plat::kProgramDirVariable, LUMETRIX_PROGRAM_BIN, 1);
  // The process id in the name keeps two runs at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("library-bench-" + std::to_string(getpid()));
  const std::string photos = (root / "photos").string(), data = (root / "data").string(),
                    thumbs = (root / "thumbs").string();
  fs::create_directories(photos);
  fs::create_directories(thumbs);
  // The variants go beside the photos folder, not into it, so the walk counts only the copies.
  const std::vector<std::string> variants = MakeVariants((root).string());
  if (variants.empty()) return std::fprintf(stderr, "no source photos\n"), 1;
  for (int i = 0; i < count; ++i) {
    // Variants are dealt out in turn, 100 copies to a folder: with 18 variants, photo 250 is a
    // copy of variant 16 and lands in folder2.
    const std::string& v = variants[static_cast<size_t>(i) % variants.size()];
    const fs::path dir = fs::path(photos) / ("folder" + std::to_string(i / 100));
    fs::create_directories(dir);
    fs::copy_file(v, dir / ("photo" + std::to_string(i) + fs::path(v).extension().string()));
  }
  const std::vector<FoundFile> files = Walk(photos);
  std::printf("%zu photos: copies of %zu encodings (%s) at 1, 1.6, 2.5 and 4 times their size\n",
              files.size(), variants.size(), "grace_hopper, astronaut, grace_hopper_small");

  // First open: the database knows nothing, every header is read.
  CKarvexEngine::LoadEngineData(LUMETRIX_PROGRAM_BIN);
  // Declared outside the block because its records and times are used to the end, while the
  // services object it was filled with goes away before the next one opens the same data folder.
  OpenResult first;
  {
    CLibraryServices services(Utf8ToWide(data));
    first = Open(photos, &services);
  }
  const double vipsHeader = PeerOverFiles({"vipsheader"}, files, 400);
  std::printf(
      "first open: first record %.1f ms, all %d records %.1f ms (%.3f ms a photo); vipsheader %.1f ms\n",
      first.firstMs, first.accepted, first.allMs, first.allMs / std::max(1, first.accepted), vipsHeader);

  // Face detection on two cores: two detectors, each with its own engine, over halves of a share.
  CLibraryServices services(Utf8ToWide(data));
  // A negative detectCount turns into a huge size_t, so the minimum then takes all the photos.
  std::vector<CAppAutoPtr<CMediaInfo>> share(
      first.photos.begin(), first.photos.begin() + std::min<size_t>(first.photos.size(), detectCount));
  // The first pass made its records with a services object that no longer exists, so the share is
  // rebuilt on the live one. From here on the old records are asked only for path, size and frame
  // info.
  for (auto& p : share) p = new CMediaInfo(p->GetPath(), p->GetFileSize(), 0, kSetKindUser, &services);
  // Fresh records of the share (their write times are re-read by the database check later).
  for (auto& p : share) ParseFrameInfo(p.Get(), services.GetImageIOTools());
  const Clock::time_point dstart = Clock::now();
  std::vector<std::thread> workers;
  for (int half = 0; half < 2; ++half)
    workers.emplace_back([&, half] {
      std::vector<CAppAutoPtr<CMediaInfo>> mine;
      // One worker takes records 0, 2, 4 and so on, the other 1, 3, 5, so no record is in both
      // lists.
      for (size_t i = static_cast<size_t>(half); i < share.size(); i += 2) mine.push_back(share[i]);
      CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services, nullptr));
      // The last index is inclusive: 30 records are passed as 0 to 29.
      detector->PreparePhotoBinTaskList(mine, 0, static_cast<int32_t>(mine.size()) - 1, true);
      detector->Exit();
    });
  // The statuses below may be read only after both workers have ended.
  for (auto& w : workers) w.join();
  const double detectMs = Ms(dstart);
  int32_t withFaces = 0;
  for (auto& p : share) withFaces += p->GetFaceDetectStatus() == kFaceStatusStored;
  std::printf("detection: %zu photos on 2 cores in %.0f ms, %.2f detections a second, %d with faces\n",
              share.size(), detectMs, share.size() * 1000.0 / detectMs, withFaces);

  // Rows for every photo: each copy gets the faces found in a detected copy of the same encoding.
  std::map<uint64_t, CAppAutoPtr<CMediaInfo>> detectedBySize;
  // The copies are byte for byte, so the file size serves as the key of an encoding. If several
  // detected copies share a size, the last one stays in the map.
  for (auto& p : share)
    if (p->GetFaceDetectStatus() == kFaceStatusStored) detectedBySize[p->GetFileSize()] = p;
  int32_t stored = 0;
  for (auto& p : first.photos) {
    auto it = detectedBySize.find(p->GetFileSize());
    // An encoding with no detected face in the share gets no row, so its copies are header reads
    // again in the second open.
    if (it == detectedBySize.end()) continue;
    CFaceInfoSet* raw = nullptr;
    if (!it->second->GetFaceInfoSet(&raw)) continue;
    CAppAutoPtr<CFaceInfoSet> set;
    set.Attach(raw);
    CAppAutoPtr<CMediaInfo> copy(new CMediaInfo(p->GetPath(), p->GetFileSize(), 0, kSetKindUser, &services));
    ParseFrameInfo(copy.Get(), services.GetImageIOTools());
    CAppAutoPtr<CFaceInfoSet> faces(new CFaceInfoSet(copy->GetPath(), 0));
    for (int32_t f = 0; f < set->GetFaceCount(); ++f) {
      // The key is asked of the copy, not of the detected photo, so the face belongs to the copy's
      // own path; only the feature points are taken over.
      CAppAutoPtr<CFaceInfo> face(new CFaceInfo(copy->GetFaceKey(set->FaceAt(f)->GetFeaturePoints()->rect)));
      face->SetFeaturePoints(set->FaceAt(f)->GetFeaturePoints());
      faces->AddFace(face.Get());
    }
    copy->SetFaceInfoSet(faces.Get());
    CAppAutoPtr<CImageData> tiny(new CImageData());
    CImageData* img = nullptr;
    // If the load fails, tiny stays an empty image and the row is still offered to the database.
    if (services.GetImageIOTools()->LoadImageFit(copy->GetPath().c_str(), &img, 64, CodecPixelBgr24))
      tiny.Attach(img);
    // The modify time must be the file's own for the row to match on the next open.
    for (const FoundFile& f : files)
      if (f.path == copy->GetPath())
        copy = new CMediaInfo(f.path, f.size, f.modifyTime, kSetKindUser, &services);
    // The record may just have been replaced by a new one, which knows neither frame nor faces, so
    // both are set again before saving.
    copy->SetFrameInfo(p->GetFrameInfo());
    copy->SetFaceInfoSet(faces.Get());
    stored += copy->SaveFaceInfoToDB(tiny.Get()) >= 0;
  }
  // Closed by hand because this services object lives on to the end of main, while the second open
  // needs a connection of its own.
  services.CloseDatabase();

  // Second open: the rows answer for the photos whose faces are known.
  CLibraryServices again(Utf8ToWide(data));
  // The connection is made once per run (schema check included), before the set opens folders.
  const Clock::time_point connect = Clock::now();
  IAPPSQLiteConnection* connection = nullptr;
  // The reference is given back at once; the call is there to have the connection cost timed apart
  // from the second open.
  if (again.GetDBConnection(&connection) == S_OK && connection) connection->Release();
  const double connectMs = Ms(connect);
  const OpenResult second = Open(photos, &again);
  std::printf(
      "second open: all %d records %.1f ms, %d from the database (%d rows written); %.1f times the first\n",
      second.accepted, second.allMs, second.fromDb, stored, first.allMs / std::max(0.001, second.allMs));
  // Photos without faces have no row (they are detected again on every run), so their headers are read
  // again; the split shows what the database serves.
  std::printf(
      "  processor time: database lookups %.1f ms (%.3f ms a served photo), headers %.1f ms (%.3f ms a "
      "photo)\n",
      second.dbCpuMs, second.dbCpuMs / std::max(1, second.fromDb), first.headerCpuMs,
      first.headerCpuMs / std::max(1, first.headers));
  // Lookup time includes the misses but is divided by the served photos only: 20 ms over 2000
  // lookups with 1000 rows found prints as 0.020 ms a served photo. The max calls keep the
  // divisions defined when a count or time is zero.
  std::printf(
      "  database connection %.1f ms; listing %.1f / %.1f ms; database lookups %.1f ms (%.3f ms a served "
      "photo); headers %d in %.1f / "
      "%.1f ms; "
      "a photo's record from the database %.1f times faster than from its header\n",
      connectMs, first.walkMs, second.walkMs, second.dbMs, second.dbMs / std::max(1, second.fromDb),
      second.headers, first.headerMs, second.headerMs,
      (first.headerMs / std::max(1, first.headers)) /
          std::max(1e-6, second.dbMs / std::max(1, second.fromDb)));

  // 160-pixel thumbnails of every photo.
  const Clock::time_point tstart = Clock::now();
  int32_t made = 0;
  CImageIOTools* tools = again.GetImageIOTools();
  for (const FoundFile& f : files) {
    CImageData* thumb = nullptr;
    if (tools->LoadImageFit(f.path.c_str(), &thumb, 160, CodecPixelBgr24)) {
      ++made;
      // The thumbnail is dropped without being saved, so our time is loading and scaling, while
      // vipsthumbnail also writes its files and starts its processes.
      thumb->Release();
    }
  }
  const double thumbMs = Ms(tstart);
  const double vipsThumb =
      PeerOverFiles({"vipsthumbnail", "-s", "160", "-o", thumbs + "/%s.jpg"}, files, 400);
  // A ratio above 1 means ours took longer; 0.00 is printed when the peer could not be run.
  std::printf("thumbnails: %d in %.0f ms (one thread); vipsthumbnail %.0f ms; ratio %.2f\n", made, thumbMs,
              vipsThumb, vipsThumb > 0 ? thumbMs / vipsThumb : 0.0);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, so 262144 prints as 256.0 MiB. RUSAGE_SELF leaves out the peer
  // processes.
  std::printf("peak memory %.1f MiB\n", usage.ru_maxrss / 1024.0);
  std::error_code ec;
  // The error_code form keeps a failed delete from throwing after the results are printed.
  fs::remove_all(root, ec);
  return 0;
}
