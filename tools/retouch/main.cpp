// retouch <in> <out> [--style <style>] [--<effect> <value>]...: retouches the faces of a photo with
// the face engine and saves the result (Options.cpp has the whole command line).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/skin/SkinTypes.h"
#include "foundation/StepTimes.h"
#include "platform/Folders.h"
#include "platform/SystemInfo.h"
#include "tools/common/ToolCli.h"
#include "tools/retouch/Options.h"
#include "tools/retouch/RetouchPhoto.h"
#include "tools/retouch/Session.h"

namespace {

using namespace retouch;

// Characters between the brackets of the progress bar, filled and empty together.
constexpr int32_t kBarWidth = 40;

// Hands the code back so that a caller can report and leave in one statement. The newline is added
// here, so messages come without one.
int Fail(int code, const std::string& message) {
  fprintf(stderr, "retouch: %s\n", message.c_str());
  return code;
}

std::string ProgramDataFolder() {
  // An unknown program folder falls back to the current directory.
  const std::string folder = plat::ProgramFolder();
  return (folder.empty() ? std::string(".") : folder) + "/KarvexData";
}

// Reaching the end of the file is success, and so is an empty file: a caller that needs content
// must test for it. When the file cannot be opened, out keeps its old content.
bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  // The length test must come first: for a string shorter than the tail, the unsigned subtraction
  // would wrap around.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// A style argument names a file when it has a folder or a file extension of a style; else it is the
// name of a style in the data folder.
bool NamesStyleFile(const std::string& style) {
  // "natural" is a name, while "./natural" and "mine.cng" are files. The extensions are compared
  // case by case, in lower case.
  return style.find('/') != std::string::npos || EndsWith(style, ".cng") || EndsWith(style, ".ini");
}

std::string StylePath(const std::string& style, const std::string& dataDir) {
  return NamesStyleFile(style) ? style : dataDir + "/styles/" + style + ".cng";
}

// The names of the data folder's styles, sorted.
std::vector<std::string> StyleNames(const std::string& dataDir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing or unreadable folder gives an empty list instead of an
  // exception.
  std::filesystem::directory_iterator dir(dataDir + "/styles", ec);
  if (ec) return names;
  for (const auto& e : dir) {
    const std::string n = e.path().filename().string();
    // A file called just ".cng" would leave an empty name, so the name must be longer than the
    // extension.
    if (n.size() > 4 && EndsWith(n, ".cng")) names.push_back(n.substr(0, n.size() - 4));
  }
  // Directory order is unspecified; sorting keeps the listing and the error message stable.
  std::sort(names.begin(), names.end());
  return names;
}

// True for the text of a LumetrixEdit style file (ini sections), which the engine cannot read.
bool LooksLikeStyleFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (EndsWith(path, ".ini")) return true;
  // A zero byte marks binary data: a template is made of 32-bit words, and small values in them
  // hold zero bytes.
  if (std::find(bytes.begin(), bytes.end(), uint8_t{0}) != bytes.end()) return false;
  // The first byte that is not blank decides, so "\n[CustomInfo]" counts as a style file even
  // under a .cng name.
  for (uint8_t b : bytes) {
    if (b == ' ' || b == '\t' || b == '\r' || b == '\n') continue;
    return b == '[';
  }
  // Reached when the bytes are empty or all blank.
  return false;
}

// The engine's log on stderr (with --log). The error line before each step's failure is kept, so
// that a failed step can say why.
struct EngineLog {
  bool print = false;
  // Empty when no error line is waiting for its step's failure line.
  std::string lastError;            // "NAME=CODE: what it means", of the last error line
  std::vector<std::string> failed;  // "face N: NAME=CODE: what it means", one per failed step
};
// Global because the engine's print callback receives the text alone, with no context pointer to
// carry this state.
EngineLog g_log;

// What an engine step's code means, as far as the steps' own results tell.
std::string CodeMeaning(const std::string& call, int32_t code) {
  // The skin retouch steps (KFS_, KDB_, KDP_, KEB_, KTW_, KAS_, KSS_, KSM_) share their codes.
  static const char* const kSkinPrefixes[] = {"KFS_", "KDB_", "KDP_", "KEB_", "KTW_", "KAS_", "KSS_", "KSM_"};
  // Codes are explained for these prefixes alone; a call of another family with the same number
  // gets no meaning, since its codes may differ.
  bool skin = false;
  for (const char* p : kSkinPrefixes) skin = skin || call.rfind(p, 0) == 0;
  if (!skin) return "";
  switch (code) {
    case KFS_ERR_SMALL_MOUTH:
      return "the mouth opening is under two rows of the skin mask (a closed or small mouth, or a small "
             "face)";
    case KFS_ERR_ARGUMENT:
      return "a record the step needs is missing";
    case KFS_ERR_LAYOUT:
      return "a pixel layout the step does not handle";
    case KFS_ERR_SIZE:
      return "the images differ in size";
    case KFS_ERR_MEMORY:
      return "the engine ran out of working memory";
    case KFS_ERR_NO_FACE:
      return "no face";
    case KFS_ERR_EMPTY_REGION:
      return "an empty region or mask (too little skin found on the face)";
    case KFS_ERR_NO_OUTLINES:
      return "no face outline";
    default:
      return "";
  }
}

// Called by the engine for each piece of log text. It pairs two lines: an error line is parsed and
// held in lastError, then the failure line of its step moves it to the failed list under the
// face's number. The pairing rests on the error line arriving first.
void PrintLog(const char* text) {
  if (g_log.print) fputs(text, stderr);
  if (const char* at = strstr(text, "Error: ")) {
    // "Error: KTW_Teeth_Whitening=-1!!!"
    std::string what(at + 7);
    // For the line above, the cut at the first exclamation mark leaves "KTW_Teeth_Whitening=-1";
    // the part before the equals sign picks the family of codes and the part after it gives -1.
    // Text without an equals sign leaves lastError as it was.
    const size_t end = what.find('!');
    if (end != std::string::npos) what.resize(end);
    const size_t equals = what.find('=');
    if (equals == std::string::npos) return;
    const std::string meaning = CodeMeaning(what.substr(0, equals), atoi(what.c_str() + equals + 1));
    if (!meaning.empty()) what += ": " + meaning;
    // The engine's own line is already printed, so this one is added just when it brings a
    // meaning.
    if (g_log.print && !meaning.empty()) fprintf(stderr, "retouch: %s\n", what.c_str());
    g_log.lastError = what;
    return;
  }
  // " 4----Face(1) eTeethWhite Failed (-1)!": the step's failure follows its call's error line.
  const char* face = strstr(text, "----Face(");
  // Both marks are needed, since other log lines name a face without reporting a failure.
  if (face == nullptr || strstr(text, " Failed (") == nullptr) return;
  constexpr size_t kMostNamed = 4;
  // At most four failures are kept, which bounds the length of the final warning. The engine
  // counts faces from 0 and the message from 1, so "Face(1)" is reported as "face 2".
  if (g_log.failed.size() < kMostNamed && !g_log.lastError.empty())
    g_log.failed.push_back("face " + std::to_string(atoi(face + 9) + 1) + ": " + g_log.lastError);
  // Cleared even when the list is full, so that a later failure without an error line of its own
  // does not inherit this one.
  g_log.lastError.clear();
}

// The engine's clock for its log: milliseconds since the program started.
const std::chrono::steady_clock::time_point kProgramStart = std::chrono::steady_clock::now();
int32_t ElapsedMs() {
  // The steady clock is not moved by changes of the system time. The 32-bit count lasts about 24
  // days.
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - kProgramStart)
          .count());
}

// The progress bar on a terminal's stderr.
int DrawProgress(int percent, int, void* context) {
  // The context is the last percentage drawn, owned by the caller. It starts at -1 there, so that
  // 0 is drawn too; repeated values draw nothing.
  auto* last = static_cast<int*>(context);
  if (percent == *last) return 0;
  *last = percent;
  // At 37 percent this is 40 * 37 / 100 = 14 marks and 26 dots. The clamp keeps both lengths from
  // going negative, which would become a huge size in the casts below.
  const int filled = kBarWidth * std::clamp(percent, 0, 100) / 100;
  // The carriage return redraws the bar over itself, and the fixed widths leave no remains of a
  // longer line.
  fprintf(stderr, "\rretouching [%s%s] %3d%%", std::string(static_cast<size_t>(filled), '#').c_str(),
          std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), percent);
  // Ends the bar's line so that later messages start on their own.
  if (percent >= 100) fputc('\n', stderr);
  fflush(stderr);
  return 0;
}

// The effects a style enables, by name.
std::string EnabledEffects(KVX_ParamTable* table) {
  std::string names;
  for (const style::Effect& e : style::Effects()) {
    const style::TableFields f = style::FieldsOf(table, e.type);
    // A null status means the table has no such field for the effect. The first status word stands
    // for the whole effect.
    if (f.status == nullptr || f.status[0] != style::kStatusWordOn) continue;
    names += (names.empty() ? "" : ", ") + std::string(e.name);
    // A negative level means that the engine's own value is kept, so there is no number to show.
    if (f.level != nullptr && e.level && *f.level >= 0) names += " " + std::to_string(*f.level);
  }
  return names.empty() ? "(no effect enabled)" : names;
}

int ListStyles(const std::string& dataDir, const ModelFiles& files) {
  const std::string folder = dataDir + "/styles";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return Fail(kExitFailed, "no style folder " + folder);
  const std::vector<std::string> names = StyleNames(dataDir);
  // Reading a template needs an engine handle but no photo; one session serves all the styles.
  Session session;
  std::string error;
  if (!session.Open(files, &error)) return Fail(kExitFailed, error);
  for (const std::string& name : names) {
    std::vector<uint8_t> bytes;
    // A fresh table for each style, so that nothing carries over from the one before.
    KVX_ParamTable table{};
    // A style that cannot be read gets its own line and the listing goes on, still with a
    // successful exit code.
    if (!ReadAll(folder + "/" + name + ".cng", &bytes) || !session.LoadStyle(bytes, &table, &error)) {
      printf("%-16s (cannot be read)\n", name.c_str());
      continue;
    }
    // The title comes from the handle, not the table, so it must be read after this style is
    // loaded and before the next one is.
    const KVX_Version* version = KVX_GetConfigVersion(session.Handle());
    const std::string title = version != nullptr && version->version != nullptr ? version->version : "";
    printf("%-16s %s: %s\n", name.c_str(), title.c_str(), EnabledEffects(&table).c_str());
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Kept in a variable because the tool description below is given a pointer into it.
  const std::string usage = UsageText();
  const toolcli::Tool tool{
      "retouch",
      usage.c_str(),
      "",
      {},
      true,
      "Exit codes: 0 the photo was retouched and written, 1 an input, output or engine step\n"
      "failed, 2 the command line was not understood, 3 no face was found (nothing written)."};
  if (const int rc = toolcli::StandardOptions(argc, argv, tool); rc != toolcli::kGoOn) return rc;
  Options options;
  std::string error;
  if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error))
    return Fail(kExitUsage, error);
  if (options.help) {
    fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  const std::string dataDir = options.dataDir.empty() ? ProgramDataFolder() : options.dataDir;
  ModelFiles files;
  // Declared before the session and so destroyed after it, as the session needs these files for
  // its whole life. Listing the styles needs them too.
  if (!ReadModelFiles(dataDir, &files, &error)) return Fail(kExitFailed, error);
  if (options.listStyles) return ListStyles(dataDir, files);

  std::vector<uint8_t> styleBytes;
  if (!options.style.empty()) {
    const std::string path = StylePath(options.style, dataDir);
    std::error_code ec;
    // Only a bare name gets the list of styles as help; a missing file given by path fails at the
    // read below.
    if (!NamesStyleFile(options.style) && !std::filesystem::exists(path, ec)) {
      std::string names;
      for (const std::string& n : StyleNames(dataDir)) names += (names.empty() ? "" : ", ") + n;
      return Fail(kExitFailed,
                  "no style named \"" + options.style + "\" in " + dataDir + "/styles (" +
                      (names.empty() ? std::string("it holds none") : "the styles are " + names) +
                      "; retouch --list-styles shows them)");
    }
    // An empty file is refused here because empty bytes mean "no style" to LoadStyle further down.
    if (!ReadAll(path, &styleBytes) || styleBytes.empty())
      return Fail(kExitFailed, "cannot read the style " + path);
    if (LooksLikeStyleFile(path, styleBytes))
      return Fail(kExitFailed,
                  path +
                      ": a style file of LumetrixEdit (ini, what its --param takes), not a style "
                      "template: give a template (.cng) or a style name (retouch --list-styles)");
  } else if (options.effects.empty()) {
    return Fail(kExitUsage, "nothing to do: give --style or an effect (retouch --help)");
  }
  // Compares the files rather than the spelling: a symbolic link to the input or "./photo.jpg" is
  // refused as well. These output checks come before the costly decoding.
  if (SameFile(options.input, options.output))
    return Fail(kExitFailed, options.output + ": refusing to write the output over the input");
  if (!CheckOutputFormat(options.output, &error)) return Fail(kExitUsage, error);
  if (!CheckOutputPlace(options.output, &error)) return Fail(kExitFailed, error);
  std::error_code outputEc;
  // Must be asked before saving, which creates the file.
  const bool replacing = std::filesystem::exists(options.output, outputEc);

  // Declared before the session, so that its pixels outlive the handle that works on them.
  Photo photo;
  {
    MyApp::StepTimer timer(MyApp::Step::Decode);
    if (!photo.Load(options.input, &error)) return Fail(kExitFailed, error);
  }
  {
    MyApp::StepTimer timer(MyApp::Step::ToEngine);
    if (!photo.ToEngine(&error)) return Fail(kExitFailed, error);
  }
  // The log's error lines are kept even without --log: a failed step says why.
  g_log.print = options.log;
  // Set before the session opens, so that errors from opening are logged too.
  KVX_SetPrintf(PrintLog);
  if (options.log) KVX_SetTimer(ElapsedMs);
  Session session;
  if (!session.Open(files, &error)) return Fail(kExitFailed, error);
  {
    MyApp::StepTimer timer(MyApp::Step::Detect);
    // The steps of FindFaces are called one by one here, so that each is timed and the check of
    // false faces can be left out.
    if (!session.Detect(photo.Engine(), &error)) return Fail(kExitFailed, error);
  }
  int32_t dropped = 0;
  {
    MyApp::StepTimer timer(MyApp::Step::Outline);
    session.FitOutlines();
    // Needs the fitted outlines, so it cannot move ahead of the fit.
    if (options.checkFits) dropped = session.DropFalseFaces();
  }
  // Covers both a photo where nothing was detected and one whose faces were all dropped; the count
  // in the message tells them apart.
  if (session.FaceCount() == 0)
    return Fail(kExitNoFace,
                options.input + ": no face found" +
                    (dropped > 0 ? " (" + std::to_string(dropped) + " false face(s) left untouched)" : "") +
                    ", nothing written");
  if (session.FaceCount() >= KVX_MAX_FACES) {
    fprintf(stderr,
            "retouch: warning: %d faces found, the most the engine takes: any more are left untouched\n",
            KVX_MAX_FACES);
  }
  KVX_ParamTable table{};
  // An optional rather than a block, so that the timer can be stopped by hand while the variables
  // declared after it stay in scope. An early return stops it as well.
  std::optional<MyApp::StepTimer> processing(std::in_place, MyApp::Step::Process);
  if (!session.Install(&error)) return Fail(kExitFailed, error);
  if (!session.LoadStyle(styleBytes, &table, &error)) return Fail(kExitFailed, options.style + ": " + error);
  // Comes after the style so that the command line wins: "--shadow 70" replaces a style's 40,
  // while "--lipstick on" keeps the style's level and colour.
  ApplySettings(options.effects, &table);

  // Redirected output gets no bar, which would fill a file with carriage returns.
  const bool bar = !options.quiet && plat::StandardErrorIsTerminal();
  int lastPercent = -1;
  std::string warning;
  if (!session.Process(table, bar ? DrawProgress : nullptr, &lastPercent, &warning, &error))
    return Fail(kExitFailed, error);
  processing.reset();
  // A warning means that some step failed while the others were applied; the run still counts as
  // successful. The reasons collected by PrintLog are added in brackets.
  if (!warning.empty()) {
    std::string why;
    for (const std::string& e : g_log.failed) why += (why.empty() ? "" : "; ") + e;
    fprintf(stderr, "retouch: warning: %s%s\n", warning.c_str(),
            why.empty() ? "" : (" (" + why + ")").c_str());
  }
  {
    MyApp::StepTimer timer(MyApp::Step::FromEngine);
    if (!photo.FromEngine(&error)) return Fail(kExitFailed, error);
  }
  {
    MyApp::StepTimer timer(MyApp::Step::Encode);  // the encoder writes the file as it goes
    if (!photo.Save(options.output, options.quality, &error)) return Fail(kExitFailed, error);
  }
  // Said after the save has succeeded, and even with --quiet, which silences the bar and the
  // summary but not the warnings.
  if (replacing) fprintf(stderr, "retouch: %s was there and has been replaced\n", options.output.c_str());
  if (MyApp::StepTimes::On()) MyApp::StepTimes::Print(stderr, "retouch: time by step");
  // Any working-format sample the engine changed from those it was handed.
  const bool changed = photo.ChangedPixels() > 0;
  for (const std::string& loss : photo.Losses())
    fprintf(stderr, "retouch: warning: %s: %s\n", options.output.c_str(), loss.c_str());
  if (!options.quiet) {
    printf("%s: %d face(s), %d outlined, %s %s\n", options.input.c_str(), session.FaceCount(),
           session.OutlinedCount(),
           changed ? "retouched into" : "no effect (the style changed nothing), written to",
           options.output.c_str());
  }
  return kExitOk;
}
