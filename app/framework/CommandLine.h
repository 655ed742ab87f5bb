#pragma once
// The program's command line, the asset file another program names on it, and their start modes.
//
// Arguments come from argv as given (UTF-8 turned wide; paths absolute or relative to the working
// folder). Three roads are recognised, in this order:
//   "-AssetFilePath" <file.xml>                      mode 2, the asset file's photos
//   "--FolderExport" | "--FileExport" with "--src=<source>", "--dest=<folder>", "--param=<file>"
//                                                    mode 3 (folder) or 4 (one file); folder wins
//   photo paths that exist, of the types the file-type service opens, and folders   mode 1 (a folder
//                                                    opens as Open folder does)
// Anything else gives mode 0 (an empty windowed start). What the parser could not accept (an unknown
// option, an export request without all its parts, a path that does not exist) is listed in
// `problems` with the exit code the program ends with for it. An export takes nothing but its own
// options, each once, in the "--name=value" form; its source must be of the kind its mode names.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UnknownImp.h"
#include "foundation/XmlNode.h"
#include "foundation/XmlParser.h"

namespace MyApp {

enum StartMode : int32_t {
  kStartEmpty = 0,
  kStartImages = 1,
  kStartAssetFile = 2,
  kStartFolderExport = 3,
  kStartFileExport = 4,
};

// Exit codes of the program.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;      // the job could not be done
constexpr int kExitBadCommand = 2;  // the command line was not understood
constexpr int kExitMissingSource = 3;

struct CmdLineFileList {
  std::vector<std::wstring> paths;
  int32_t currentIndex = -1;
};

struct CmdLineExportRequest {
  std::wstring source;
  std::wstring destination;
  std::wstring parameterFile;
  std::vector<std::wstring> notes;  // said before the export runs (which of two options won)
};

struct CmdLineProblem {
  int exitCode = kExitBadCommand;
  std::wstring text;
};

struct CmdLineResult {
  int32_t mode = kStartEmpty;
  CmdLineFileList files;               // modes 1 and 2
  CmdLineExportRequest exportRequest;  // modes 3 and 4
  std::vector<CmdLineProblem> problems;
  bool wantsHelp = false;     // "--help" or "-h"
  bool wantsVersion = false;  // "--version"
};

class IAPPFileExtServ;

// The photo types the command line takes: those the file-type service opens, as the folder scan does.
struct PhotoTypes {
  std::function<bool(const std::wstring& extension)> opens;  // ".jpg", any case
  std::wstring patterns;                                     // "*.jpg;*.jpeg;..." for messages
};
// The types of a file-type service (a reference is held on it).
PhotoTypes PhotoTypesOf(IAPPFileExtServ* service, std::wstring patterns);
// The service's types with the default selection (JPEG, BMP, TIFF and PNG).
PhotoTypes DefaultPhotoTypes();

// Parses the arguments after the program name; returns the mode.
int32_t ParseCommandLine(const std::vector<std::wstring>& args, CmdLineResult& result,
                         const PhotoTypes& types);
int32_t ParseCommandLine(const std::vector<std::wstring>& args, CmdLineResult& result);
// The arguments as one text for the hand-over to a running instance (one argument per line; relative
// paths of existing files and folders made absolute first, so that the other process finds them), and
// back.
std::wstring JoinCommandLine(const std::vector<std::wstring>& args);
std::vector<std::wstring> SplitCommandLine(const std::wstring& text);
// The usage text of "--help".
std::wstring CommandLineUsage();

// One file element of an asset file, with its own copy of the element.
class CMBAssetFileNode {
 public:
  enum class Kind { Other, Local, DLNA, WebDriver, Device };
  CMBAssetFileNode(Kind kind, CMBXmlNode element) : m_kind(kind), m_element(std::move(element)) {}
  virtual ~CMBAssetFileNode() = default;
  Kind GetKind() const { return m_kind; }
  virtual HRESULT SetMediaType(int32_t type);
  virtual int32_t GetMediaType() const;
  virtual HRESULT SetFileID(int32_t id);
  virtual int32_t GetFileID() const;
  bool GetAttribute(const wchar_t* name, std::wstring& value) const;

 private:
  int32_t IntAttribute(const wchar_t* name) const;
  Kind m_kind;
  CMBXmlNode m_element;
};

class CMBAssetFileParser {
 public:
  // True when the document loaded and its element is "AssetFile".
  bool Open(const std::wstring& path);
  int32_t GetCurrentFileIndex() const;
  std::unique_ptr<CMBAssetFileNode> GetFirstFileNode();
  std::unique_ptr<CMBAssetFileNode> GetNextFileNode();
  bool Close();

 private:
  std::unique_ptr<CMBAssetFileNode> NodeOf(const CMBXmlNode& element);
  std::unique_ptr<CMBXmlParser> m_document;  // a fresh one per Open
  CMBXmlNode m_root;
  CMBXmlNode m_current;
};

// Appends the asset file's "LocalFile" paths to the list and sets its current index (0 when the index
// is out of range); 0, or E_FAIL when the document cannot be read.
HRESULT ReadAssetFile(const std::wstring& path, CmdLineFileList& list);

}  // namespace MyApp
