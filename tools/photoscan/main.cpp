// photoscan: a folder through the photo library, with the record, faces and timings of each photo.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/edit/KarvexEngine.h"
#include "app/library/FaceDetector.h"
#include "app/library/FolderWalk.h"
#include "app/library/LibraryServices.h"
#include "app/library/PhotoInfo.h"
#include "foundation/StringUtils.h"
#include "platform/Folders.h"
#include "tools/common/ToolCli.h"

using namespace MyApp;

namespace {

using Clock = std::chrono::steady_clock;

// The default for `to` is evaluated at each call, so Ms(t) gives the time from t to now; a second
// argument measures between two stored points. The result keeps fractions of a millisecond.
double Ms(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

const char* StatusName(int32_t status) {
  switch (status) {
    case kFaceStatusNone:
      return "not detected";
    case kFaceStatusPlanned:
      return "detecting";
    case kFaceStatusStored:
      return "faces stored";
    case kFaceStatusDropped:
      return "faces dropped";
    case kFaceStatusFailed:
      return "no face";
    default:
      return "?";
  }
}

const toolcli::Tool kTool{
    "photoscan",
    "Usage: photoscan FOLDER [--data DIR] [--flat] [--quiet]\n"
    "Options:\n"
    "  --data DIR  the database's folder (default: $XDG_DATA_HOME/Lumetrix)\n"
    "  --flat      the folder alone, without its sub-folders\n"
    "  --quiet     totals only",
    "Runs a folder through the photo library and the face detector and prints each photo's\n"
    "record, faces and timings.",
    {{"--data", true}, {"--flat"}, {"--quiet"}}};

int Usage() {
  return toolcli::UsageError(kTool, "expected one folder");
}

// A negative detectMs means that no end of a detection was reported for this photo, and the
// detection part of the line is then left out. A photo without a face set ends after its header
// lines.
void PrintPhoto(CMediaInfo* photo, const char* source, double parseMs, double detectMs) {
  const PhotoFrameInfo frame = photo->GetFrameInfo();
  std::printf("%s\n  size %llu bytes, frame %dx%d, %s from %s, info %.1f ms",
              WideToUtf8(photo->GetPath()).c_str(), static_cast<unsigned long long>(photo->GetFileSize()),
              frame.width, frame.height, StatusName(photo->GetFaceDetectStatus()), source, parseMs);
  if (detectMs >= 0) std::printf(", detection %.1f ms", detectMs);
  std::printf("\n");
  CFaceInfoSet* raw = nullptr;
  if (!photo->GetFaceInfoSet(&raw)) return;
  CAppAutoPtr<CFaceInfoSet> set;
  set.Attach(raw);
  for (int32_t i = 0; i < set->GetFaceCount(); ++i) {
    CFaceInfo* face = set->FaceAt(i);
    const CFaceFeaturePointsParam* p = face->GetFeaturePoints();
    // Entries 8 and 18 of the key points are the ones printed as left eye and mouth, so this line
    // depends on the order in which the points are stored.
    std::printf("  face %d: (%d,%d)-(%d,%d) roll %d %s key %s, left eye (%d,%d), mouth (%d,%d)\n", i,
                p->rect.left, p->rect.top, p->rect.right, p->rect.bottom, p->rollCode,
                face->m_checked ? "checked" : "unchecked", face->GetFaceKey().c_str(), p->keyPoints[8].x,
                p->keyPoints[8].y, p->keyPoints[18].x, p->keyPoints[18].y);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::string folder, data;
  bool recursive = true, quiet = false;
  for (int i = 1; i < argc; ++i) {
    // A trailing --data with no value fails the `i + 1 < argc` test and falls through to the '-'
    // branch, which ends in the usage error. The same branch rejects unknown options and a second
    // folder, so a folder whose name starts with '-' has to be given as "./-name".
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
      data = argv[++i];
    } else if (std::strcmp(argv[i], "--flat") == 0) {
      recursive = false;
    } else if (std::strcmp(argv[i], "--quiet") == 0) {
      quiet = true;
    } else if (argv[i][0] == '-' || !folder.empty()) {
      return Usage();
    } else {
      folder = argv[i];
    }
  }
  if (folder.empty()) return Usage();
  CLibraryServices services(data.empty() ? CLibraryServices::DefaultDataFolder() : Utf8ToWide(data));
  // The engine data is loaded before KarvexApi::Get is asked for the engine; if that fails, the
  // run ends before the folder is walked.
  CKarvexEngine::LoadEngineData(plat::ProgramFolder());
  std::string error;
  if (!KarvexApi::Get(&error)) {
    std::fprintf(stderr, "photoscan: %s\n", error.c_str());
    return 1;
  }

  const Clock::time_point start = Clock::now();
  CFolderWalk walk;
  if (!walk.Start(Utf8ToWide(folder), recursive)) {
    std::fprintf(stderr, "photoscan: %s is not a folder\n", folder.c_str());
    return 1;
  }
  // These three vectors run in parallel: index i means the same photo in each, and in detectMs
  // further down. They are only ever pushed to together.
  std::vector<CAppAutoPtr<CMediaInfo>> photos;
  std::vector<const char*> sources;
  std::vector<double> parseMs;
  int32_t small = 0, large = 0, fromDb = 0;
  double firstRecordMs = -1;
  CImageIOTools* tools = services.GetImageIOTools();
  CFolderRowCache rows(&services);
  while (walk.HasFolders()) {
    std::vector<FoundFile> found;
    walk.EnumOneDir(&found);
    for (const FoundFile& f : found) {
      // The clock covers the making of the record, the database lookup and, when the lookup
      // misses, the header parse. For a photo from the database the printed "info" time is
      // therefore the lookup's.
      const Clock::time_point t = Clock::now();
      CAppAutoPtr<CMediaInfo> photo(new CMediaInfo(f.path, f.size, f.modifyTime, kSetKindUser, &services));
      const char* source = "header";
      // A result of zero or more counts as a database hit, and the header is then not parsed; the
      // frame size check is skipped with it.
      if (rows.GetFileInfo(photo.Get()) >= 0) {
        source = "database";
        ++fromDb;
      } else {
        const FrameCheck check = ParseFrameInfo(photo.Get(), tools);
        // A photo that is left out reaches `continue` before the pushes below, which keeps the
        // parallel vectors in step and keeps it away from the detector.
        if (check != FrameCheck::Accepted) {
          (check == FrameCheck::TooSmall ? small : large)++;
          if (!quiet)
            std::printf("%s\n  left out: frame too %s\n", WideToUtf8(f.path).c_str(),
                        check == FrameCheck::TooSmall ? "small" : "large");
          continue;
        }
      }
      // Set once, by the first photo kept; the time includes the start of the walk and files left
      // out before it.
      if (firstRecordMs < 0) firstRecordMs = Ms(start);
      parseMs.push_back(Ms(t));
      sources.push_back(source);
      photos.push_back(photo);
    }
  }
  const double recordsMs = Ms(start);

  CAppAutoPtr<CFaceDetetor> detector(new CFaceDetetor(&services, nullptr));
  // -1 marks "no detection", which a measured 0 ms could not.
  std::vector<double> detectMs(photos.size(), -1);
  Clock::time_point begun = Clock::now();
  size_t detected = 0;
  // An event other than the begin event counts as the end of a detection. There is one shared
  // start time, so the times per photo hold only while begin and end events alternate, one photo
  // after another.
  detector->SetListener([&](int32_t event, const std::wstring& path, HRESULT) {
    if (event == MSGWND_EVENT_BEGIN_FACEDETECT) {
      begun = Clock::now();
      return;
    }
    ++detected;
    for (size_t i = 0; i < photos.size(); ++i)
      if (photos[i]->GetPath() == path) detectMs[i] = Ms(begun);
  });
  const Clock::time_point detectStart = Clock::now();
  // The last index is inclusive: three photos give 0 to 2, and an empty list gives 0 to -1.
  detector->PreparePhotoBinTaskList(photos, 0, static_cast<int32_t>(photos.size()) - 1, true);
  const double detectTotal = Ms(detectStart);
  // The listener refers to detectMs, begun and detected, which are declared after the detector and
  // so are destroyed before it; Exit is called while they still exist.
  detector->Exit();

  // Faces of photos read from the database are counted too, so the total can be above zero with no
  // detection in this run.
  int32_t faces = 0;
  for (size_t i = 0; i < photos.size(); ++i) {
    faces += photos[i]->GetFaceCount();
    if (!quiet) PrintPhoto(photos[i].Get(), sources[i], parseMs[i], detectMs[i]);
  }
  // The rate is printed as 0 when nothing was detected or no time passed, which avoids a division
  // by zero; 40 detections in 8000 ms print as 5.00 per second. A run without records prints 0 for
  // the first record, not the -1 marker.
  std::printf(
      "\n%zu photos (%d from the database), %d left out as too small, %d as too large; %d faces\n"
      "first record %.1f ms, all records %.1f ms; %zu detections in %.1f ms (%.2f per second)\n",
      photos.size(), fromDb, small, large, faces, firstRecordMs < 0 ? 0 : firstRecordMs, recordsMs, detected,
      detectTotal, detected && detectTotal > 0 ? detected * 1000.0 / detectTotal : 0.0);
  return 0;
}
