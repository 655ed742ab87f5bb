/*
 * Turns the argument list into a start mode, a file list or export request, and a list of
 * problems. ParseCommandLine clears the result, then tries the asset road, the export road and
 * plain paths in that order; a road that returns false hands over to the next but leaves its
 * problems behind. The roads write into one shared CmdLineResult, so the mode alone doesn't say
 * whether the arguments were accepted. Join and split carry arguments between processes as text.
 * The asset-file classes at the end walk an XML document with a cursor, and ReadAssetFile drives
 * them for the asset road.
 */
#include "app/framework/CommandLine.h"

#include <filesystem>
#include <system_error>

#include "app/framework/FileExtService.h"
#include "app/framework/IniParser.h"
#include "app/framework/ProfileHelp.h"
#include "foundation/FsPath.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"

namespace MyApp {
namespace {

namespace fs = std::filesystem;

std::wstring Lower(std::wstring s) {
  ToLowerCase(s);
  return s;
}

// Judges by the extension alone, dot included (".jpg" from "a/b.jpg"), without touching the disk.
// A path with no extension, or a PhotoTypes with no function set, is refused.
bool IsPhotoPath(const std::wstring& path, const PhotoTypes& types) {
  const std::wstring ext = FromFsPath(ToFsPath(path).extension());
  return !ext.empty() && types.opens && types.opens(ext);
}

// The error_code overload makes an unreadable or malformed path answer false instead of throwing;
// IsFolder relies on the same.
bool IsFile(const std::wstring& path) {
  std::error_code ec;
  return fs::is_regular_file(ToFsPath(path), ec);
}

bool IsFolder(const std::wstring& path) {
  std::error_code ec;
  return fs::is_directory(ToFsPath(path), ec);
}

// Falls back to the path as given when the working folder can't be resolved. The normalising works
// on the text only, so "/home/a/../b.jpg" becomes "/home/b.jpg" whether or not "a" exists.
std::wstring Absolute(const std::wstring& path) {
  std::error_code ec;
  fs::path p = fs::absolute(ToFsPath(path), ec);
  return ec ? path : FromFsPath(p.lexically_normal());
}

// An empty path stays empty: a slash added to it would name the root folder and would hide a
// missing --dest= from the later emptiness test.
void AddSlash(std::wstring& path) {
  if (!path.empty() && path.back() != L'/') path += L'/';
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) {
  return s.rfind(prefix, 0) == 0;
}

void Problem(CmdLineResult& r, int code, std::wstring text) {
  r.problems.push_back({code, std::move(text)});
}

// Road 1: "-AssetFilePath" followed by the asset file. True when it decided the mode.
bool ParseAssetRoad(const std::vector<std::wstring>& args, CmdLineResult& r) {
  for (size_t i = 0; i < args.size(); ++i) {
    // The first -AssetFilePath settles this road, since each branch below returns; a second one is
    // not looked at here.
    if (args[i] != L"-AssetFilePath") continue;
    if (i + 1 >= args.size() || Lower(FromFsPath(ToFsPath(args[i + 1]).extension())) != L".xml") {
      Problem(r, kExitBadCommand, L"-AssetFilePath needs the path of an .xml asset file");
      // False lets the other roads run, so photos named elsewhere on the line can still open
      // although this problem stays listed.
      return false;
    }
    const std::wstring& file = args[i + 1];
    if (!IsFile(file)) {
      Problem(r, kExitMissingSource, L"asset file not found: " + file);
      return false;
    }
    CmdLineFileList list;
    // ReadAssetFile also succeeds for a document without photos, so the empty list has to be
    // tested separately.
    if (Succeeded(ReadAssetFile(file, list)) && !list.paths.empty()) {
      r.files = std::move(list);
      r.mode = kStartAssetFile;
    } else {
      Problem(r, kExitBadCommand, L"the asset file names no photo: " + file);
      // True with the empty mode ends the parsing here: the remaining arguments are not read as
      // photos.
      r.mode = kStartEmpty;
    }
    return true;
  }
  return false;
}

bool IsGeneralOption(const std::wstring& a) {
  return a == L"--help" || a == L"-h" || a == L"--version";
}

// The export's own options: each is refused unless it comes once (or again with the same value), in
// its "--name=value" form. True when every argument was one of them (or of the general options).
bool CheckExportOptions(const std::vector<std::wstring>& args, bool folder, const std::wstring* values[3],
                        CmdLineResult& r) {
  // Index 0, 1 and 2 mean source, destination and parameter file in names, forms and values, and
  // in the caller's markers and outs; keep the five arrays in the same order.
  const wchar_t* const names[3] = {L"--src", L"--dest", L"--param"};
  const wchar_t* const forms[3] = {folder ? L"--src=FOLDER" : L"--src=PHOTO", L"--dest=FOLDER",
                                   L"--param=STYLE.ini"};
  // "--src DIR": the one thing to say is the form; the value that follows is part of the mistake.
  bool spaced = false;
  for (size_t i = 0; i < args.size(); ++i) {
    for (int m = 0; m < 3; ++m) {
      if (args[i] != names[m]) continue;
      Problem(r, kExitBadCommand,
              std::wstring(names[m]) + L" takes its value after \"=\", with no space: " + forms[m]);
      spaced = true;
    }
  }
  // Stops before the second pass, which would otherwise report "DIR" of "--src DIR" again as an
  // unexpected argument.
  if (spaced) return false;
  // The asset road may already have listed a problem, so success is measured by growth of the
  // list, not by its being empty.
  const size_t before = r.problems.size();
  for (const auto& a : args) {
    if (a == L"--FolderExport" || a == L"--FileExport" || IsGeneralOption(a)) continue;
    bool known = false;
    for (int m = 0; m < 3 && !known; ++m) {
      const std::wstring marker = std::wstring(names[m]) + L"=";
      if (!StartsWith(a, marker.c_str())) continue;
      known = true;
      if (!values[m]) {
        // Points into args rather than copying, so args must stay unchanged while the caller uses
        // values. A repeat is compared as a whole argument: "--dest=/a" twice passes, "--dest=/a"
        // with "--dest=/b" is a problem.
        values[m] = &a;
      } else if (*values[m] != a) {
        Problem(r, kExitBadCommand,
                marker + L" is given twice (" + *values[m] + L", " + a + L"): give it once");
      }
    }
    if (known) continue;
    if (!a.empty() && a[0] == L'-')
      Problem(r, kExitBadCommand,
              L"unknown option " + a + L" for an export (it takes --src=, --dest= and --param=)");
    else
      Problem(r, kExitBadCommand, L"unexpected argument " + a + L": an export takes its photos from --src=");
  }
  return r.problems.size() == before;
}

// Road 2: the export request.
bool ParseExportRoad(const std::vector<std::wstring>& args, CmdLineResult& r) {
  bool folder = false, file = false;
  const std::wstring* values[3] = {nullptr, nullptr, nullptr};
  const wchar_t* const markers[3] = {L"--src=", L"--dest=", L"--param="};
  for (const auto& a : args) {
    if (a == L"--FolderExport") folder = true;
    if (a == L"--FileExport") file = true;
  }
  if (!folder && !file) return false;
  // True although no mode was set: the line was meant as an export, so it must not go on to be
  // read as photo paths. The mode stays kStartEmpty.
  if (!CheckExportOptions(args, folder, values, r)) return true;
  if (!values[0] || !values[1] || !values[2]) {
    Problem(r, kExitBadCommand, L"an export needs --src=, --dest= and --param=");
    // The plain-path loop that follows skips the export and general options, and nothing else can
    // be left after the check above, so the mode stays kStartEmpty.
    return false;
  }
  CmdLineExportRequest req;
  std::wstring* outs[3] = {&req.source, &req.destination, &req.parameterFile};
  for (int m = 0; m < 3; ++m) {
    *outs[m] = values[m]->substr(wcslen(markers[m]));
    TrimString(*outs[m]);
  }
  std::error_code ec;
  // The kind of the source is tested before AddSlash, because a file path with a slash at its end
  // no longer names a regular file.
  const bool isFolder = !req.source.empty() && fs::is_directory(ToFsPath(req.source), ec);
  const bool isFile = !req.source.empty() && IsFile(req.source);
  if (folder) AddSlash(req.source);
  AddSlash(req.destination);
  // Set before the remaining checks, so a request with a missing source still comes back with mode
  // 3 or 4. Callers must read the problems as well as the mode.
  r.mode = folder ? kStartFolderExport : kStartFileExport;
  if (folder && file)
    req.notes.push_back(L"--FolderExport and --FileExport are both given: the folder export runs");
  // The message cuts off the slash added above: "/p/a.jpg" was turned into "/p/a.jpg/" and is
  // shown as "/p/a.jpg" again.
  if (folder && isFile)
    Problem(r, kExitBadCommand,
            L"export source " + req.source.substr(0, req.source.size() - 1) +
                L" is a file: --FolderExport takes a folder; use --FileExport for one photo");
  else if (!folder && isFolder)
    Problem(r, kExitBadCommand,
            L"export source " + req.source +
                L" is a folder: --FileExport takes one photo; use --FolderExport for a folder");
  else if (folder ? !isFolder : !isFile) {
    // A name whose bytes are not UTF-8 arrives with U+FFFD in their place: such a file may well
    // exist, but no wide path can name it, so it is said for what it is, not called missing.
    if (req.source.find(L'\uFFFD') != std::wstring::npos)
      Problem(
          r, kExitMissingSource,
          L"export source " + req.source + L": its name is not UTF-8 text, so the program cannot open it");
    else
      Problem(r, kExitMissingSource, L"export source not found: " + req.source);
  }
  if (req.destination.empty()) Problem(r, kExitBadCommand, L"--dest= names no folder");
  if (!IsFile(req.parameterFile))
    Problem(r, kExitMissingSource, L"parameter file not found: " + req.parameterFile);
  // Moved last, since the messages above still read the request's fields.
  r.exportRequest = std::move(req);
  return true;
}

}  // namespace

PhotoTypes PhotoTypesOf(IAPPFileExtServ* service, std::wstring patterns) {
  CAppAutoPtr<IAPPFileExtServ> held(service);
  PhotoTypes types;
  // The lambda keeps its own counted pointer, so the service lives as long as some copy of the
  // returned function does. With a null service the function answers false.
  types.opens = [held](const std::wstring& extension) {
    return held && held->IsSupportedExt(extension.c_str()) != 0;
  };
  types.patterns = std::move(patterns);
  return types;
}

PhotoTypes DefaultPhotoTypes() {
  // A profile without files answers every key with its default.
  CAppAutoPtr<CProfileHelp> profile(new CProfileHelp());
  CAppAutoPtr<CFileExtService> service(new CFileExtService(profile.Get(), nullptr));
  std::wstring patterns;
  // Runs at most once; without filters the patterns stay empty, which affects just the message
  // text.
  for (const auto& [label, list] : service->OpenDialogFilters()) {
    patterns = list;  // the first pair lists every openable type
    break;
  }
  return PhotoTypesOf(service.Get(), patterns);
}

int32_t ParseCommandLine(const std::vector<std::wstring>& args, CmdLineResult& result) {
  return ParseCommandLine(args, result, DefaultPhotoTypes());
}

int32_t ParseCommandLine(const std::vector<std::wstring>& args, CmdLineResult& result,
                         const PhotoTypes& types) {
  // Clears what an earlier parse left, so one result object can be reused.
  result = CmdLineResult{};
  // These flags are set whichever road wins and don't stop the parsing; the caller decides what
  // they take precedence over.
  for (const auto& a : args) {
    if (a == L"--help" || a == L"-h") result.wantsHelp = true;
    if (a == L"--version") result.wantsVersion = true;
  }
  if (ParseAssetRoad(args, result)) return result.mode;
  if (ParseExportRoad(args, result)) return result.mode;

  CmdLineFileList list;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& a = args[i];
    if (a == L"--help" || a == L"-h" || a == L"--version" || a == L"--FolderExport" || a == L"--FileExport" ||
        StartsWith(a, L"--src=") || StartsWith(a, L"--dest=") || StartsWith(a, L"--param=")) {
      continue;
    }
    if (a == L"-AssetFilePath") {
      ++i;  // its (unusable) argument was reported above
      continue;
    }
    // A leading dash makes an argument an option even if such a file exists; a photo called
    // "-x.jpg" can be given as "./-x.jpg".
    if (!a.empty() && a[0] == L'-') {
      Problem(result, kExitBadCommand, L"unknown option: " + a);
      continue;
    }
    // Tested before the extension, so a folder named "trip.jpg" opens as a folder.
    if (IsFolder(a)) {
      list.paths.push_back(Absolute(a));  // opens as Open folder does
      continue;
    }
    // Type comes before existence: a missing "notes.txt" is a bad command (2), while a missing
    // "a.jpg" is a missing source (3).
    if (!IsPhotoPath(a, types)) {
      Problem(result, kExitBadCommand, a + L": not a photo this program opens (" + types.patterns + L")");
      continue;
    }
    if (!IsFile(a)) {
      Problem(result, kExitMissingSource, L"photo not found: " + a);
      continue;
    }
    list.paths.push_back(Absolute(a));
  }
  // One usable path is enough for mode 1; refused arguments beside it remain as problems. With
  // none, the list is dropped and the index stays -1.
  if (!list.paths.empty()) {
    list.currentIndex = 0;
    result.files = std::move(list);
    result.mode = kStartImages;
  }
  return result.mode;
}

std::wstring JoinCommandLine(const std::vector<std::wstring>& args) {
  std::wstring text;
  for (const auto& a : args) {
    if (!text.empty()) text += L'\n';
    // Arguments with a leading dash pass through as typed, values included. The path after
    // -AssetFilePath is an argument of its own, so "list.xml" becomes absolute if it exists.
    text += !a.empty() && a[0] != L'-' && (IsFile(a) || IsFolder(a)) ? Absolute(a) : a;
  }
  return text;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& text) {
  std::vector<std::wstring> args;
  size_t start = 0;
  // The "<=" admits a start just past the final line break; the piece there is empty and is
  // dropped, as are blank lines: "a\n\nb" gives "a" and "b".
  while (start <= text.size()) {
    const size_t end = text.find(L'\n', start);
    std::wstring a = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!a.empty()) args.push_back(std::move(a));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return args;
}

// The exit codes in the last lines repeat the kExit constants, so a change to one needs a change
// to the other.
std::wstring CommandLineUsage() {
  return L"Usage: LumetrixEdit [PHOTO|FOLDER...]\n"
         L"       LumetrixEdit -AssetFilePath FILE.xml\n"
         L"       LumetrixEdit --FolderExport --src=FOLDER --dest=FOLDER --param=STYLE.ini\n"
         L"       LumetrixEdit --FileExport --src=PHOTO --dest=FOLDER --param=STYLE.ini\n"
         L"Retouches photos of people: finds the faces and applies a style's skin retouch, makeup and\n"
         L"face-shape effects.\n"
         L"  PHOTO...        opens the photos (JPEG, PNG, TIFF and BMP; AppConfig.set [PhotoSupport]\n"
         L"                  OpenType chooses) in the running program, or starts it; a FOLDER opens\n"
         L"                  as Open folder... does\n"
         L"  -AssetFilePath  opens the photos an asset file names\n"
         L"  --FolderExport  retouches every photo of FOLDER and its sub-folders with the style and\n"
         L"                  writes them into --dest as JPEG, without a window\n"
         L"  --FileExport    the same for one photo\n"
         L"  -h, --help      shows this text\n"
         L"      --version   shows the program's and the face engine's version\n"
         L"Each export option is given once, with its \"=\". Photos with no more pixels than 480x480, or at\n"
         L"least as many as 8000x8000, are skipped. Existing files are never overwritten. Ctrl-C or\n"
         L"SIGTERM finish the photo under way and stop. See man LumetrixEdit.\n"
         L"Exit codes: 0 done, 1 the job failed or was not fully done (a photo failed, or the run was\n"
         L"cancelled), 2 the command line was not understood, 3 a source is missing.\n";
}

// --- Asset file ------------------------------------------------------------------------------------

int32_t CMBAssetFileNode::IntAttribute(const wchar_t* name) const {
  // A missing attribute reads as 0, which callers can't tell from a stored 0.
  std::wstring text;
  if (!GetAttribute(name, text)) return 0;
  return LeadingInt(plat::WideToUtf8(text));
}

HRESULT CMBAssetFileNode::SetMediaType(int32_t type) {
  // The 0 is S_OK: without a valid element nothing is written, yet the call reports success.
  if (!m_element.IsValid()) return 0;
  return m_element.SetAttribute(L"MediaType", std::to_wstring(type).c_str()) ? S_OK : E_FAIL;
}

int32_t CMBAssetFileNode::GetMediaType() const {
  return IntAttribute(L"MediaType");
}

HRESULT CMBAssetFileNode::SetFileID(int32_t id) {
  // Device files carry no FileID here: setting one fails before the element is looked at, and
  // GetFileID answers 0 whatever its attributes hold.
  if (m_kind == Kind::Device) return E_FAIL;
  if (!m_element.IsValid()) return 0;
  return m_element.SetAttribute(L"FileID", std::to_wstring(id).c_str()) ? S_OK : E_FAIL;
}

int32_t CMBAssetFileNode::GetFileID() const {
  return m_kind == Kind::Device ? 0 : IntAttribute(L"FileID");
}

bool CMBAssetFileNode::GetAttribute(const wchar_t* name, std::wstring& value) const {
  return m_element.IsValid() && name && m_element.GetAttribute(name, value);
}

bool CMBAssetFileParser::Open(const std::wstring& path) {
  // Drops the former document first, so a failed Open never leaves the old one readable.
  Close();
  m_document = std::make_unique<CMBXmlParser>();
  if (!m_document->LoadFile(path.c_str())) return false;
  m_root = m_document->GetRoot();
  return m_root.IsValid() && m_root.IsName(L"AssetFile");
}

// Looks at the root's direct children; the first CurrentFileIndex element decides, and 0 stands in
// for a missing element or attribute.
int32_t CMBAssetFileParser::GetCurrentFileIndex() const {
  for (CMBXmlNode n = m_root.GetFirstChild(); n.IsValid(); n = n.GetNextSibling()) {
    if (!n.IsName(L"CurrentFileIndex")) continue;
    std::wstring text;
    return n.GetAttribute(L"Index", text) ? LeadingInt(plat::WideToUtf8(text)) : 0;
  }
  return 0;
}

std::unique_ptr<CMBAssetFileNode> CMBAssetFileParser::NodeOf(const CMBXmlNode& element) {
  using Kind = CMBAssetFileNode::Kind;
  // Elements with another name, CurrentFileIndex among them, come back as Other rather than being
  // skipped, so a null node can mean the end alone and callers filter by kind.
  Kind kind = Kind::Other;
  if (element.IsName(L"LocalFile")) kind = Kind::Local;
  if (element.IsName(L"DLNAFile")) kind = Kind::DLNA;
  if (element.IsName(L"WebDriverFile")) kind = Kind::WebDriver;
  if (element.IsName(L"DeviceFile")) kind = Kind::Device;
  return std::make_unique<CMBAssetFileNode>(kind, element.Clone(false));
}

std::unique_ptr<CMBAssetFileNode> CMBAssetFileParser::GetFirstFileNode() {
  m_current = m_root.IsValid() ? m_root.GetFirstChild() : CMBXmlNode();
  return m_current.IsValid() ? NodeOf(m_current) : nullptr;
}

// Moves the cursor that GetFirstFileNode sets; before that call, or once the end is reached, it
// keeps returning null.
std::unique_ptr<CMBAssetFileNode> CMBAssetFileParser::GetNextFileNode() {
  if (!m_current.IsValid()) return nullptr;
  m_current = m_current.GetNextSibling();
  return m_current.IsValid() ? NodeOf(m_current) : nullptr;
}

bool CMBAssetFileParser::Close() {
  // The nodes are let go before the document they came from is closed. Calling this twice, or
  // without an Open, does no harm.
  m_current = CMBXmlNode();
  m_root = CMBXmlNode();
  if (m_document) m_document->Close();
  m_document.reset();
  return true;
}

HRESULT ReadAssetFile(const std::wstring& path, CmdLineFileList& list) {
  CMBAssetFileParser parser;
  if (!parser.Open(path)) {
    parser.Close();
    return E_FAIL;
  }
  int32_t index = parser.GetCurrentFileIndex();
  for (auto node = parser.GetFirstFileNode(); node; node = parser.GetNextFileNode()) {
    std::wstring file;
    if (node->GetKind() == CMBAssetFileNode::Kind::Local && node->GetAttribute(L"FilePath", file)) {
      list.paths.push_back(file);
    }
  }
  // The cast covers negative values too: -1 becomes 4294967295 and falls back to 0, as does index
  // 2 with two paths. The size counts paths that were in the list before the call.
  if (static_cast<uint32_t>(index) >= list.paths.size()) index = 0;
  list.currentIndex = index;
  parser.Close();
  return S_OK;
}

}  // namespace MyApp
