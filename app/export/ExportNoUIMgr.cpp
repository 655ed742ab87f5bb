#include "app/export/ExportNoUIMgr.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app/edit/StyleFile.h"
#include "app/edit/YUVImageData.h"
#include "codec/facade/ImageIOTools.h"
#include "foundation/StepTimes.h"
#include "platform/Text.h"
#include "platform/VirtualMemory.h"

namespace MyApp {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kCommandLineQuality = 90;
constexpr int32_t kBarWidth = 40;
// How many photos the decoding and face detection may run ahead of the export (each holds its
// decoded picture until its save lets it go): always this many past the last photo done (one being
// saved or retouched, the next decoded) ...
constexpr int32_t kDecodeAhead = 1;
// A name of the export's file type, for the question whether a photo's result can be saved from its
// file strip by strip (the command line exports JPEG).
constexpr wchar_t kStripProbeName[] = L"result.jpg";
// ... and up to this many while the photos not yet done fit the budget of LookAheadAdmits (about
// kDecodeAhead + 1 of the run's largest photos): smaller photos are decoded further ahead, so that a
// long retouch of a large photo does not leave the decoding idle, and the peak memory stays that of
// two or three large photos in flight (one saved, one retouched, the next decoded).
constexpr int32_t kDecodeAheadMost = 6;
constexpr size_t kLargeBlockBytes = size_t{4} << 20;

std::string Utf8(const std::wstring& w) {
  return plat::WideToUtf8(w);
}

// The path with every link and "." or ".." resolved (as far as it exists).
fs::path Resolved(const std::wstring& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(Utf8(path), ec), ec);
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();  // no trailing separator
  return p;
}

// True when `inner` is `outer` or lies inside it.
bool Within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin(), o = outer.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// "480x480" for the photo set's size rule (a photo's width times height against the square).
std::string SizeText(uint32_t side) {
  return std::to_string(side) + "x" + std::to_string(side);
}

// 230400 as "230,400".
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

// Why the size rule left a photo out: it counts pixels, a photo's width times its height, against
// the square's ("has fewer pixels than 480x480 (187,500 < 230,400)").
std::string SizeRuleText(bool tooSmall, uint32_t side, int32_t width, int32_t height) {
  const uint64_t pixels =
      uint64_t{static_cast<uint32_t>(std::max(width, 0))} * static_cast<uint32_t>(std::max(height, 0));
  const uint64_t limit = uint64_t{side} * side;
  const std::string counts = Grouped(pixels) +
                             (pixels == limit ? " = "
                              : tooSmall      ? " < "
                                              : " >= ") +
                             Grouped(limit);
  if (tooSmall)
    return (pixels == limit ? "has no more pixels than " : "has fewer pixels than ") + SizeText(side) + " (" +
           counts + ")";
  return "has at least as many pixels as " + SizeText(side) + " (" + counts + ")";
}

std::string SkipText(int32_t tooSmall, int32_t tooLarge, const std::string& smallest,
                     const std::string& largest) {
  std::string text;
  if (tooSmall > 0) text = std::to_string(tooSmall) + " skipped with no more pixels than " + smallest;
  if (tooLarge > 0)
    text += (text.empty() ? "" : ", ") + std::to_string(tooLarge) +
            " skipped with at least as many pixels as " + largest;
  return text;
}

// The size rule in words, for a run that had nothing else to export.
std::string SizeRule(const std::string& smallest, const std::string& largest) {
  return "photos with more pixels than " + smallest + " and fewer than " + largest;
}

std::string Relative(const std::wstring& path, const std::wstring& root) {
  std::error_code ec;
  const fs::path rel = fs::relative(Utf8(path), Utf8(root), ec);
  return ec || rel.empty() ? Utf8(path) : rel.string();
}

// While it lives, SIGINT and SIGTERM end the run once the photo under way is written (nothing
// half-written stays); a second signal ends the program as usual.
std::atomic<CExportProcessor*> g_interrupted{nullptr};

extern "C" void CancelOnSignal(int signal) {
  if (CExportProcessor* p = g_interrupted.load()) p->StopAfterPhoto();
  std::signal(signal, SIG_DFL);
}

class InterruptCancels {
 public:
  explicit InterruptCancels(CExportProcessor* processor) : m_on(processor != nullptr) {
    if (!m_on) return;
    g_interrupted.store(processor);
    m_int = std::signal(SIGINT, CancelOnSignal);
    m_term = std::signal(SIGTERM, CancelOnSignal);
  }
  ~InterruptCancels() {
    if (!m_on) return;
    std::signal(SIGINT, m_int == SIG_ERR ? SIG_DFL : m_int);
    std::signal(SIGTERM, m_term == SIG_ERR ? SIG_DFL : m_term);
    g_interrupted.store(nullptr);
  }
  InterruptCancels(const InterruptCancels&) = delete;
  InterruptCancels& operator=(const InterruptCancels&) = delete;

 private:
  bool m_on;
  void (*m_int)(int) = SIG_DFL;
  void (*m_term)(int) = SIG_DFL;
};

}  // namespace

bool LookAheadAdmits(const std::vector<int64_t>& pixels, const std::vector<bool>& fromStrips, int64_t biggest,
                     size_t done, size_t i) {
  if (i <= done + kDecodeAhead) return true;
  if (i > done + kDecodeAheadMost || i >= pixels.size()) return false;
  const int64_t budget = biggest * (kDecodeAhead + 1);
  // Photos holding their pictures (five bytes a pixel with their working images, then the result)
  // up to seven eighths of the budget. A photo decoded into its working image alone holds two bytes
  // a pixel (that image, then the engine's result): it counts three fifths of its pixels, against
  // the whole budget, while the other photos in flight are few (a quarter of the largest), so that
  // a third large photo may come in beside two, never a fourth, and never beside many small photos.
  int64_t whole = 0, light = 0, others = 0;
  for (size_t j = done; j <= i; ++j) {
    whole += pixels[j];
    light += j < fromStrips.size() && fromStrips[j] ? pixels[j] * 3 / 5 : pixels[j];
    if (j >= fromStrips.size() || !fromStrips[j]) others += pixels[j];
  }
  return whole * 8 <= budget * 7 || (others * 4 <= biggest && light <= budget);
}

CExportNoUIMgr::CExportNoUIMgr(ExportNoUIServices services) : m_services(std::move(services)) {}

void CExportNoUIMgr::Init() {
  if (!m_sets) {
    // The sets' loaders work with the photo library's queues and facade.
    m_sets = new CCompareFileSetMgr(m_services.loader,
                                    m_services.photoSet ? m_services.photoSet->GetFramework() : nullptr);
    m_sets->Init();
  }
  if (!m_processor) {
    ExportServices s;
    s.edit = m_services.edit;
    s.isExiting = m_services.isExiting;
    s.software = m_services.software;
    s.centre = m_services.centre;
    s.queue = m_services.queue;
    s.detectionRunning = m_services.detectionRunning;
    s.photoDone = [this](const ExportPhotoOutcome& o) { PrintOutcome(o); };
    // The photo set's current photo is the one the edit screen shows: its images stay.
    s.keepImages = [set = m_services.photoSet](CMediaInfo* photo) {
      CMediaInfo* raw = nullptr;
      if (!set || set->GetCurrentMediaInfo(&raw) < 0 || !raw) return false;
      raw->Release();  // the set keeps it
      return raw == photo;
    };
    m_processor = new CExportProcessor(std::move(s), m_sets.Get());
    m_processor->RegisterEvents(1);
  }
}

void CExportNoUIMgr::Exit() {
  if (m_processor) m_processor->Stop();
  m_processor = nullptr;
  if (m_sets) m_sets->Uninit();
  m_sets = nullptr;
}

int32_t CExportNoUIMgr::BuildResultSet(int32_t onlyEdited, const std::vector<std::wstring>& styleNames) {
  if (!m_sets || !m_sets->ExportSet() || !m_sets->ResultSet() || !m_services.photoSet) return 0;
  MediaInfoList photos;
  m_services.photoSet->CollectMediaInfos(&photos, onlyEdited);
  const bool replaced = m_sets->ExportSet()->DiffersFromList(photos);
  if (replaced) m_sets->ExportSet()->ReplacePhotos(photos);
  m_sets->ResultSet()->BuildResults(photos, styleNames);
  return replaced ? 1 : 0;
}

bool CExportNoUIMgr::Refuse(const std::string& message) {
  std::fprintf(m_services.err, "LumetrixEdit: %s\n", message.c_str());
  return false;
}

void CExportNoUIMgr::PrintOutcome(const ExportPhotoOutcome& o) {
  ++m_done;
  std::string faces = o.unreadable  ? ""
                      : o.faces < 0 ? "no face "
                                    : std::to_string(o.faces) + (o.faces == 1 ? " face " : " faces ");
  std::string result;
  if (o.status == S_OK) {
    ++m_exported;
    for (size_t i = 0; i < o.written.size(); ++i)
      result += (i ? ", " : "") + Relative(o.written[i], m_destRoot);
    if (result.empty()) result = "nothing to write";
    result = "-> " + result;
    if (!o.warning.empty()) {
      result += "; warning: " + o.warning;
      ++m_warned;
    }
  } else {
    result = "FAILED: " + (o.failure.empty() ? std::string("not written") : o.failure);
    m_failures.push_back(Relative(o.path, m_sourceRoot) + ": " +
                         (o.failure.empty() ? "not written" : o.failure));
  }
  if (!m_services.out) return;  // a window follows the run instead
  if (m_services.progressBar) std::fputs("\r\033[K", m_services.err);
  // The files the photo set left out got the first lines of the run.
  const int32_t number = o.number + 1 + m_linesBefore;
  const int32_t total = o.total + m_linesBefore;
  std::fprintf(m_services.out, "[%d/%d] %s: %s%s (%lld ms)\n", number, total,
               Relative(o.path, m_sourceRoot).c_str(), faces.c_str(), result.c_str(),
               static_cast<long long>(o.milliseconds));
  std::fflush(m_services.out);
  if (m_services.progressBar) {
    const int32_t filled = total > 0 ? number * kBarWidth / total : kBarWidth;
    std::fprintf(m_services.err, "[%s%s] %d/%d", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), number, total);
    std::fflush(m_services.err);
  }
  if (m_services.centre)
    m_eventPeak = std::max(m_eventPeak, static_cast<int64_t>(m_services.centre->QueuedEventCount()));
  if (m_services.pumpEvents) m_services.pumpEvents();
}

bool CExportNoUIMgr::ExportFolder(const std::wstring& source, const std::wstring& destination,
                                  const std::wstring& parameterFile) {
  return Run(source, true, destination, parameterFile);
}

bool CExportNoUIMgr::ExportFile(const std::wstring& source, const std::wstring& destination,
                                const std::wstring& parameterFile) {
  return Run(source, false, destination, parameterFile);
}

bool CExportNoUIMgr::Run(const std::wstring& source, bool folder, const std::wstring& destination,
                         const std::wstring& parameterFile) {
  if (source.empty() || destination.empty() || parameterFile.empty())
    return Refuse("--src, --dest and --param are all needed");
  std::error_code ec;
  const fs::path src = Resolved(source), dest = Resolved(destination);
  if (folder ? !fs::is_directory(src, ec) : !fs::is_regular_file(src, ec))
    return Refuse(Utf8(source) + (folder ? ": no such folder" : ": no such photo"));
  if (!fs::is_regular_file(Utf8(parameterFile), ec))
    return Refuse(Utf8(parameterFile) + ": no such style file");
  const fs::path srcFolder = folder ? src : src.parent_path();
  // A folder export walks the source: a destination inside it would be walked too. One photo can go
  // anywhere (a file never replaces another).
  if (folder && Within(dest, srcFolder))
    return Refuse("the destination " + dest.string() + " lies inside the source " + srcFolder.string() +
                  ": exported files would mix with the photos (and be found again by the next run)");
  if (folder && Within(src, dest))
    return Refuse("the source " + src.string() + " lies inside the destination " + dest.string());
  if (fs::exists(dest, ec) && !fs::is_directory(dest, ec)) return Refuse(dest.string() + ": not a folder");
  m_sourceRoot = plat::Utf8ToWide(srcFolder.string());
  m_destRoot = plat::Utf8ToWide(dest.string());
  if (!m_services.photoSet || !m_services.detector || !m_services.edit || !m_services.loader)
    return Refuse("the export needs the photo library, the face detector and the edit pipeline");
  // Without its engine every photo would pass for one without a face and be copied unchanged.
  std::string engineProblem;
  if (m_services.engineReady && !m_services.engineReady(&engineProblem))
    return Refuse("the face engine cannot be used: " + engineProblem + "; nothing was exported");
  Init();

  // The style: outside input, checked; what was capped or ignored is said, a file that is not a
  // style file is refused.
  tagStyleParam probe = tagStyleParam::MakeDefault();
  StyleFileHeader header;
  StyleFileFindings findings;
  const bool readable = ReadStyleFile(Utf8(parameterFile), &probe, &header, &findings);
  // A file that is refused: its last finding says why.
  if (!readable && !findings.empty()) {
    const std::string why = findings.back();
    findings.pop_back();
    for (const std::string& f : findings)
      std::fprintf(m_services.err, "LumetrixEdit: style: %s\n", f.c_str());
    return Refuse(why);
  }
  for (const std::string& f : findings) std::fprintf(m_services.err, "LumetrixEdit: style: %s\n", f.c_str());
  if (!readable) return Refuse(Utf8(parameterFile) + ": not a style file");
  if (!m_services.loader->WaitLoaded()) return Refuse("the makeup templates could not be loaded");
  // The style is made from the block read above: the file is read once.
  CStyleResource* rawStyle = nullptr;
  if (!m_services.loader->AddStyleRecord(Utf8(parameterFile), probe, header, &rawStyle) || !rawStyle)
    return Refuse(Utf8(parameterFile) + ": no style");
  CAppAutoPtr<CStyleResource> style;
  style.Attach(rawStyle);

  // The photos.
  if (folder)
    m_services.photoSet->EnumFolder(m_sourceRoot.c_str(), 1, 0);
  else
    m_services.photoSet->AddFiles({plat::Utf8ToWide(src.string())});
  if (m_services.pumpEvents) m_services.pumpEvents();
  MediaInfoList photos;
  m_services.photoSet->CollectMediaInfos(&photos, 0);
  // What the photo set left out: too small or too large for the program is said and skipped (the
  // summary counts them); a file it cannot read is a failure of the run. Each gets its line of the
  // run, ahead of the photos exported.
  m_failures.clear();
  m_exported = 0;
  m_warned = 0;
  const uint32_t smallSide = m_services.photoSet->GetMinFrameSize();
  const uint32_t largeSide = m_services.photoSet->GetMaxFrameSize();
  const std::string smallest = SizeText(smallSide), largest = SizeText(largeSide);
  std::vector<std::string> leftLines;  // "name: what became of it"
  auto failed = [&](const std::wstring& f, const std::string& why) {
    m_failures.push_back(Relative(f, m_sourceRoot) + ": " + why);
    leftLines.push_back(Relative(f, m_sourceRoot) + ": FAILED: " + why);
  };
  std::vector<std::wstring> left;
  CAppAutoPtr<CImageIOTools> reader(new CImageIOTools());
  int32_t tooSmall = 0, tooLarge = 0;
  std::string lastSkip;
  for (const int32_t kind : {kFilteredTooSmall, kFilteredTooLarge}) {
    left.clear();
    m_services.photoSet->GetFilteredFiles(kind, &left);
    for (const auto& f : left) {
      ImageFileInfo info{};
      if (!reader->ReadExifInfo(f.c_str(), &info) || info.width <= 0) {
        failed(f, "cannot read: not a photo the codecs read");
        continue;
      }
      const bool small = kind == kFilteredTooSmall;
      ++(small ? tooSmall : tooLarge);
      const std::string why = std::to_string(info.width) + "x" + std::to_string(info.height) + " " +
                              SizeRuleText(small, small ? smallSide : largeSide, info.width, info.height);
      lastSkip = Relative(f, m_sourceRoot) + ": " + why;
      leftLines.push_back(Relative(f, m_sourceRoot) + ": skipped: " + why);
    }
  }
  left.clear();
  m_services.photoSet->GetFilteredFiles(kFilteredUnsupported, &left);
  for (const auto& f : left) failed(f, "cannot read: not a photo the codecs read");
  left.clear();
  m_services.photoSet->GetFilteredFiles(kFilteredBadName, &left);
  for (const auto& f : left) failed(f, "its name is not UTF-8 text, so the program cannot open it");
  const int32_t unreadable = static_cast<int32_t>(m_failures.size());
  if (photos.empty() && m_failures.empty()) {
    if (!folder && !lastSkip.empty())
      return Refuse(lastSkip + ": the program retouches " + SizeRule(smallest, largest) +
                    "; nothing was exported");
    if (tooSmall + tooLarge > 0)
      return Refuse(Utf8(source) + ": every photo was skipped by the size rule (it retouches " +
                    SizeRule(smallest, largest) + "): " + SkipText(tooSmall, tooLarge, smallest, largest));
    return Refuse(Utf8(source) + ": no photo found that the program reads");
  }
  m_services.photoSet->SetStyleToAll(style.Get());
  BuildResultSet(m_services.onlyEdited, {});
  fs::create_directories(dest, ec);
  if (ec) return Refuse("cannot create " + dest.string() + ": " + ec.message());
  // Photos whose own name is taken in the destination already (by an earlier run, say): that file
  // stays, and the photo's result takes the next free name ("_1" ...).
  int32_t nameTaken = 0;
  for (const auto& photo : photos) {
    const fs::path name = fs::path(Utf8(photo->GetPath())).filename();
    const std::string stem = name.has_stem() && name.stem() != name ? name.stem().string() : name.string();
    if (fs::symlink_status(dest / (stem + ".jpg"), ec).type() != fs::file_type::not_found && !ec) ++nameTaken;
  }
  // The lines of the files left out, numbered before the photos'.
  m_linesBefore = static_cast<int32_t>(leftLines.size());
  const int32_t lineTotal = m_linesBefore + static_cast<int32_t>(photos.size());
  for (size_t i = 0; i < leftLines.size(); ++i)
    std::fprintf(m_services.out, "[%zu/%d] %s\n", i + 1, lineTotal, leftLines[i].c_str());
  std::fflush(m_services.out);

  // Photos are decoded and their faces found on a thread of their own, a little ahead of the export,
  // which takes each decoded photo from its record: both cores work, and a photo is decoded once.
  // Two heaps for the detection, retouch and save threads: the blocks one photo frees serve the next.
  // Pictures (a 2 MP photo's working image and up) go back to the system when freed: the heaps would
  // otherwise keep the freed pictures of one size while the next photo asks for another.
  plat::LimitHeaps(2);
  plat::ReturnLargeBlocks(kLargeBlockBytes);
  std::atomic<bool> detecting{true};
  std::atomic<int32_t> exportedUpTo{0};
  std::atomic<int32_t> releasedUpTo{0};  // photos before it hold no decoded picture any more
  std::atomic<bool> stop{false};
  // Each side wakes the other as soon as it moves on: a photo's faces are in, or a photo is done.
  std::mutex stepLock;
  std::condition_variable stepped;
  auto tell = [&] {
    { std::lock_guard<std::mutex> guard(stepLock); }
    stepped.notify_all();
  };
  // The photos' sizes as the photo set read them (an unknown size counts as the biggest).
  std::vector<int64_t> pixels(photos.size(), 0);
  int64_t biggest = 1;
  for (size_t i = 0; i < photos.size(); ++i) {
    const PhotoFrameInfo frame = photos[i]->GetFrameInfo();
    pixels[i] = int64_t{std::max(frame.width, 0)} * std::max(frame.height, 0);
    biggest = std::max(biggest, pixels[i]);
  }
  for (int64_t& p : pixels)
    if (p <= 0) p = biggest;
  // Under stepLock: the photos decoded (or to be decoded) into their working images alone.
  std::vector<bool> fromStrips(photos.size(), false);
  // True when photo i may be decoded now: within the depth, and with the photos not yet done
  // (those from the first not done up to i) within the budget.
  bool decoderHeld = false;  // under stepLock: the decoding waits for the export to move on
  auto mayDecode = [&](size_t i) {
    const size_t done = static_cast<size_t>(std::max(exportedUpTo.load(), releasedUpTo.load()));
    return LookAheadAdmits(pixels, fromStrips, biggest, done, i);
  };
  CFaceDetetor* detector = m_services.detector;
  // The working images detection made, kept for the export of the same decoded photos (at most
  // the photos decoded ahead).
  std::mutex keptLock;
  std::map<CMediaInfo*, CAppAutoPtr<CYUVImageData>> kept;
  std::map<CMediaInfo*, std::string> readFailures;  // photos the decoder could not read, and why
  std::set<CMediaInfo*> fromFile;                   // photos decoded into their working images alone
  std::map<CMediaInfo*, CAppAutoPtr<CYUVImageData>> madeFromFile;  // those waiting for detection
  // Decoding runs on a thread of its own ahead of detection: the detection of a photo overlaps the
  // decoding of the next.
  size_t decodedUpTo = 0;      // under stepLock: photos before it are decoded (or known)
  size_t detectedUpTo = 0;     // under stepLock: photos before it have their faces
  bool decodingEnded = false;  // under stepLock
  std::thread decoding([&] {
    CAppAutoPtr<CImageIOTools> decoder(new CImageIOTools());
    for (size_t i = 0; i < photos.size() && !stop.load(); ++i) {
      CMediaInfo* photo = photos[i].Get();
      const bool large = photo->GetFaceDetectStatus() != kFaceStatusStored && pixels[i] * 2 > biggest &&
                         decoder->CanRecodeStrips(photo->GetPath().c_str(), kStripProbeName);
      {
        std::unique_lock<std::mutex> wait(stepLock);
        fromStrips[i] = large;
        if (!mayDecode(i) && !stop.load()) {
          decoderHeld = true;
          TimelineMark("dec-held", static_cast<int64_t>(i));
          if (m_services.decodeFirst) stepped.notify_all();
          stepped.wait(wait, [&] { return mayDecode(i) || stop.load(); });
          TimelineMark("dec-go", static_cast<int64_t>(i));
          decoderHeld = false;
        }
      }
      if (stop.load()) break;
      if (photo->GetFaceDetectStatus() != kFaceStatusStored) {  // else known from the database
        CImageData* raw = nullptr;
        photo->SetOrgImageStatus(kImageStatusLoading);
        // A large photo is decoded strip by strip straight into the engine's working image (no
        // picture of it is held: its result is saved from its file, decoded again the same way).
        CAppAutoPtr<CYUVImageData> working;
        if (large) {
          StepTimer timer(Step::Decode);
          TimelineMark("dec-start", static_cast<int64_t>(i));
          const PhotoFrameInfo frame = photo->GetFrameInfo();
          working = new CYUVImageData();
          if (working->FromFileStrips(decoder.Get(), photo->GetPath().c_str(), frame.width, frame.height) < 0)
            working = nullptr;
        }
        if (working) {
          photo->SetOrgImageStatus(kImageStatusNone);
          std::lock_guard<std::mutex> guard(keptLock);
          madeFromFile[photo] = working;
          fromFile.insert(photo);
        } else {
          if (large) {
            std::lock_guard<std::mutex> guard(stepLock);
            fromStrips[i] = false;  // it holds its picture after all
          }
          BOOL decoded = 0;
          {
            StepTimer timer(Step::Decode);
            TimelineMark("dec-start", static_cast<int64_t>(i));
            decoded = decoder->LoadImage(photo->GetPath().c_str(), &raw, 0, CodecPixelBgr24);
          }
          if (decoded && raw) {
            photo->SetOrgImage(raw);
            raw->Release();
            photo->SetOrgImageStatus(kImageStatusReady);
          } else {
            photo->SetOrgImageStatus(kImageStatusDecodeFailed);
          }
          if (!decoded) {
            std::lock_guard<std::mutex> guard(keptLock);
            readFailures[photo] = decoder->LastLoadFailure();
          }
        }
      }
      TimelineMark("dec-end", static_cast<int64_t>(i));
      {
        std::lock_guard<std::mutex> guard(stepLock);
        decodedUpTo = i + 1;
      }
      stepped.notify_all();
    }
    {
      std::lock_guard<std::mutex> guard(stepLock);
      decodingEnded = true;
    }
    stepped.notify_all();
  });
  std::thread detection([&] {
    detector->DetectFacesProc(0);  // makes the detector's engine; nothing is planned on it
    for (size_t i = 0; i < photos.size() && !stop.load(); ++i) {
      {
        std::unique_lock<std::mutex> wait(stepLock);
        TimelineMark("det-wait", static_cast<int64_t>(i));
        stepped.wait(wait, [&] { return decodedUpTo > i || decodingEnded || stop.load(); });
        TimelineMark("det-start", static_cast<int64_t>(i));
        if (decodedUpTo <= i) break;  // stopped
      }
      if (stop.load()) break;
      CMediaInfo* photo = photos[i].Get();
      if (photo->GetFaceDetectStatus() != kFaceStatusStored) {
        // A large photo decoded into its working image has its faces found there (its face
        // thumbnails are cut from its file's rows).
        CAppAutoPtr<CYUVImageData> made;
        {
          std::lock_guard<std::mutex> guard(keptLock);
          auto it = madeFromFile.find(photo);
          if (it != madeFromFile.end()) {
            made.Attach(it->second.Detach());
            madeFromFile.erase(it);
          }
        }
        detector->DoDetectFace(
            photo,
            [&](CYUVImageData* working) {
              std::lock_guard<std::mutex> guard(keptLock);
              kept[photo] = working;
            },
            made.Get());
      }
      TimelineMark("det-end", static_cast<int64_t>(i));
      {
        std::lock_guard<std::mutex> guard(stepLock);
        detectedUpTo = i + 1;
      }
      stepped.notify_all();
    }
    detecting.store(false);
    tell();
  });
  ExportServices s;
  s.edit = m_services.edit;
  s.isExiting = m_services.isExiting;
  s.software = m_services.software;
  s.centre = m_services.centre;
  s.queue = m_services.queue;
  s.photoDone = [&](const ExportPhotoOutcome& o) {
    exportedUpTo.store(o.number + 1);
    tell();
    PrintOutcome(o);
  };
  s.picturesReleased = [&](int32_t number) {
    // In order: a photo's save ends before the next photo's starts.
    releasedUpTo.store(number + 1);
    tell();
  };
  s.detectionRunning = [&] { return detecting.load(); };
  s.awaitDetection = [&](CMediaInfo* photo, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> wait(stepLock);
    stepped.wait_for(wait, timeout, [&] {
      const int32_t status = photo->GetFaceDetectStatus();
      return (status != kFaceStatusNone && status != kFaceStatusPlanned) || !detecting.load();
    });
  };
  s.saveBesideNext = true;  // no page follows the events
  s.readFailure = [&](CMediaInfo* photo) {
    std::lock_guard<std::mutex> guard(keptLock);
    auto it = readFailures.find(photo);
    return it == readFailures.end() ? std::string() : it->second;
  };
  s.savesFromFile = [&](CMediaInfo* photo) {
    std::lock_guard<std::mutex> guard(keptLock);
    return fromFile.count(photo) > 0;
  };
  s.takeWorkingImage = [&](CMediaInfo* photo) -> CYUVImageData* {
    if (m_services.decodeFirst) {
      std::unique_lock<std::mutex> wait(stepLock);
      stepped.wait(wait, [&] { return (decoderHeld && detectedUpTo >= decodedUpTo) || !detecting.load(); });
    }
    std::lock_guard<std::mutex> guard(keptLock);
    auto it = kept.find(photo);
    if (it == kept.end()) return nullptr;
    CYUVImageData* image = it->second.Detach();
    kept.erase(it);
    return image;
  };
  if (m_processor) m_processor->Stop();
  m_processor = new CExportProcessor(std::move(s), m_sets.Get());
  m_processor->RegisterEvents(1);
  ExportRequest request;
  request.destination = m_destRoot + L"/";
  request.quality = kCommandLineQuality;
  request.extension = L".jpg";
  const auto start = std::chrono::steady_clock::now();
  m_done = 0;
  m_eventPeak = 0;
  {
    InterruptCancels interrupt(m_services.cancelOnInterrupt ? m_processor.Get() : nullptr);
    // The retouch engine is made while the first photo is decoded and its faces found.
    m_services.edit->Prepare();
    m_processor->SyncExport(request);
  }
  stop.store(true);
  tell();
  detection.join();
  decoding.join();
  if (m_services.pumpEvents) m_services.pumpEvents();
  if (m_services.progressBar) std::fputs("\r\033[K", m_services.err);

  const bool cancelled = m_processor->IsCancelled() != 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Every photo found is counted once: exported, skipped by the size rule, failed, or (after a
  // cancel) not done.
  const int32_t total = static_cast<int32_t>(photos.size()) + unreadable + tooSmall + tooLarge;
  if (cancelled)
    std::fprintf(m_services.out, "cancelled after %d of %d photos: ", m_done,
                 static_cast<int32_t>(photos.size()));
  std::string tail;
  if (tooSmall + tooLarge > 0) tail += "; " + SkipText(tooSmall, tooLarge, smallest, largest);
  if (!m_failures.empty()) tail += "; " + std::to_string(m_failures.size()) + " failed";
  if (m_warned > 0)
    tail += "; " + std::to_string(m_warned) + " with an effect that could not be applied (see its line)";
  if (nameTaken > 0)
    tail += "; " + std::to_string(nameTaken) + (nameTaken == 1 ? " photo" : " photos") +
            " already had a file of the same name there (kept; the result took the next free name, "
            "\"_1\" ...)";
  std::fprintf(m_services.out, "exported %d of %d photos to %s in %.1f s (%.1f photos/min)%s\n", m_exported,
               total, dest.string().c_str(), seconds, seconds > 0 ? m_exported * 60.0 / seconds : 0.0,
               tail.c_str());
  if (StepTimes::On()) {
    StepTimes::Print(m_services.out, "time by step, all photos");
    std::fprintf(m_services.out, "events waiting at most %lld\n", static_cast<long long>(m_eventPeak));
  }
  if (!m_failures.empty()) {
    std::fprintf(m_services.out, "%zu failed, not exported:\n", m_failures.size());
    for (const std::string& f : m_failures) std::fprintf(m_services.out, "  %s\n", f.c_str());
  }
  std::fflush(m_services.out);
  return !cancelled && m_failures.empty() && m_exported == static_cast<int32_t>(photos.size());
}

}  // namespace MyApp
