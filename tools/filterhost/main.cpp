// filterhost IN.png OUT.png [--replay]: runs the image editor's filter module on a picture the way an
// editor does and writes the filtered picture. Without --replay the filter runs from its menu command
// (the plug-in edition's window, recorded as an action); with --replay the recorded action is played
// without a window, with the settings of the last confirmed run.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/Graphics.h"
#include "tools/common/ToolCli.h"
#include "tools/filterhost/FilterHost.h"
#include "tools/filterhost/PictureFile.h"

namespace {

// The entries marked true are the options that main reads together with the argument after them. A
// new option needs an entry here and a branch in main's loop, which takes an argument it does not
// match for a picture name.
const toolcli::Tool kTool{
    "filterhost",
    "Usage: filterhost IN.png OUT.png [--replay] [--mask MASK.png] [--module FILE | --plugins DIR] [--state "
    "FILE]\n"
    "       filterhost --about [--module FILE | --plugins DIR] [--window ID]\n"
    "       filterhost --list [--plugins DIR]",
    "Runs the Lumetrix+ filter module on IN.png as an image editor does and writes the result to OUT.png.\n"
    "--replay plays the recorded action without a window; --mask takes a selection (grey, white selected);\n"
    "--module names the filter module; without it the editor finds the filter \"Lumetrix+...\" by the\n"
    "property lists of the modules in its plug-in folder (--plugins DIR, default the program folder) and\n"
    "the folders right below it; --state the file where the editor keeps the filter's registered settings\n"
    "between runs. --list lists the filters found there: category, menu item, entry point, image modes,\n"
    "scripting event and parameters, module. --about shows the filter's about box until a click, Enter or\n"
    "Escape closes it, over the X11 window ID when given (the editor's window that owns it).",
    {{"--replay"},
     {"--about"},
     {"--list"},
     {"--window", true},
     {"--mask", true},
     {"--module", true},
     {"--plugins", true},
     {"--state", true}}};

// The filter's menu item this editor's one filter command runs.
constexpr const char* kFilterMenuItem = "Lumetrix+...";

// The mode number is the index into names, so the order of the table matters and the loop's bound
// must stay equal to its length.
std::string ModeNames(const filterhost::FilterListing& f) {
  static const char* names[] = {"bitmap", "greyscale", "indexed",      "RGB",     "CMYK",
                                "HSL",    "HSB",       "multichannel", "duotone", "Lab"};
  std::string text;
  for (int16_t m = 0; m < 10; ++m)
    if (f.TakesMode(m)) text += (text.empty() ? "" : ",") + std::string(names[m]);
  return text.empty() ? "none" : text;
}

// Takes the bytes from the highest down, so 0x50617468 reads "Path".
std::string CodeText(PSFourCC code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
  return text;
}

// The listing goes to stdout with tabs between its columns and the refused modules to stderr, so a
// script can read the one without the other. The result is the exit code: 1 when no filter was
// found.
int List(const std::string& folder) {
  std::vector<std::string> others;
  const std::vector<filterhost::FilterListing> filters = filterhost::FindFilters(folder, &others);
  for (const filterhost::FilterListing& f : filters) {
    std::string parameters;
    for (const auto& [key, name] : f.parameters)
      parameters += (parameters.empty() ? "" : ", ") + ("'" + CodeText(key) + "' " + name);
    // The version holds the major number in its upper 16 bits and the minor in the lower: 4 << 16
    // prints as 4.0.
    std::printf("%s > %s\tentry %s, interface %u.%u, modes %s, script \"%s\" (%s)\t%s\n", f.category.c_str(),
                f.name.c_str(), f.entryPoint.c_str(), f.version >> 16, f.version & 0xFFFF,
                ModeNames(f).c_str(), f.event.c_str(), parameters.c_str(), f.module.c_str());
  }
  for (const std::string& other : others)
    std::fprintf(stderr, "filterhost: not a filter: %s\n", other.c_str());
  if (filters.empty()) std::fprintf(stderr, "filterhost: no filters in %s\n", folder.c_str());
  return filters.empty() ? 1 : 0;
}

// The module of the editor's filter command, found by the filters' property lists; empty when none.
std::string FindModule(const std::string& folder) {
  // The name must match exactly, dots included; of several modules with that menu item the first
  // one listed wins.
  for (const filterhost::FilterListing& f : filterhost::FindFilters(folder, nullptr))
    if (f.name == kFilterMenuItem) return f.module;
  return {};
}

// A file that cannot be opened yields no lines and leaves the state as it was, which is the case
// on a first run. Lines with other prefixes are skipped, and a repeated key keeps its last value.
void LoadState(const std::string& path, filterhost::HostState* state) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests the start of the line alone. 11 and 9 are the lengths of the two
    // prefixes, so a path that itself contains '=' is kept whole.
    if (line.rfind("registered=", 0) == 0) state->registeredPath = line.substr(11);
    if (line.rfind("recorded=", 0) == 0) state->recordedName = line.substr(9);
  }
}

// The prefixes must stay those that LoadState looks for, one value to a line.
bool SaveState(const std::string& path, const filterhost::HostState& state) {
  std::ofstream out(path, std::ios::trunc);
  out << "registered=" << state.registeredPath << "\nrecorded=" << state.recordedName << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  std::vector<std::string> files;
  bool replay = false, about = false, list = false;
  std::string maskFile, module, stateFile, window, plugins;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Points at the string that the option fills, or is null for a switch or a picture name. An
    // option given twice keeps its last value.
    std::string* value = arg == "--mask"      ? &maskFile
                         : arg == "--module"  ? &module
                         : arg == "--state"   ? &stateFile
                         : arg == "--window"  ? &window
                         : arg == "--plugins" ? &plugins
                                              : nullptr;
    if (value) {
      if (i + 1 >= argc) return toolcli::UsageError(kTool, arg + " needs a value");
      *value = argv[++i];
    } else if (arg == "--replay") {
      replay = true;
    } else if (arg == "--about") {
      about = true;
    } else if (arg == "--list") {
      list = true;
    } else {
      files.push_back(arg);
    }
  }
  if (plugins.empty()) plugins = plat::ProgramFolder();
  // Listing comes before the search for the module, so it also works in a folder that lacks this
  // editor's own filter.
  if (list) return files.empty() ? List(plugins) : toolcli::UsageError(kTool, "--list takes no pictures");
  if (module.empty()) module = FindModule(plugins);
  if (module.empty()) {
    std::fprintf(stderr, "filterhost: no filter \"%s\" in the plug-in folder %s\n", kFilterMenuItem,
                 plugins.c_str());
    return 1;
  }
  // The about box needs a module but no pictures, and this branch ends before the state file is
  // read or written.
  if (about) {
    if (!files.empty()) return toolcli::UsageError(kTool, "--about takes no pictures");
    filterhost::FilterHost host;
    std::string error;
    if (!host.Load(module, &error)) {
      std::fprintf(stderr, "filterhost: %s\n", error.c_str());
      return 1;
    }
    char* end = nullptr;
    // Base 0 accepts decimal as well as 0x hexadecimal ids. end stops at the first character that
    // is no digit, so "12ab" is refused below; without --window it stays null and the owner is 0,
    // meaning none.
    const unsigned long long owner = window.empty() ? 0 : std::strtoull(window.c_str(), &end, 0);
    if (!window.empty() && (!end || *end)) return toolcli::UsageError(kTool, "--window needs a window id");
    return host.About(owner) == kNoErr ? 0 : 1;
  }
  if (files.size() != 2) return toolcli::UsageError(kTool, "expected an input and an output picture");
  if (stateFile.empty()) stateFile = plat::UserConfigFolder("Lumetrix") + "/filterhost.state";

  filterhost::HostImage image;
  if (!filterhost::ReadPicture(files[0], &image)) {
    std::fprintf(stderr, "filterhost: cannot read the picture %s\n", files[0].c_str());
    return 1;
  }
  filterhost::HostLayout layout;
  layout.documentPath = files[0];
  // layout keeps just a pointer to this vector, so it is declared out here, where it outlives the
  // run.
  std::vector<uint8_t> mask;
  if (!maskFile.empty()) {
    filterhost::HostImage m;
    // The host reads the mask by the image's own width, one byte a pixel, so another size would
    // shift its rows or run past its end.
    if (!filterhost::ReadPicture(maskFile, &m) || m.width != image.width || m.height != image.height) {
      std::fprintf(stderr, "filterhost: the mask %s is not a picture of the input's size\n",
                   maskFile.c_str());
      return 1;
    }
    // Takes the first plane, which in a grey picture equals the other two. The step is m.planes
    // because a mask with transparency has four: its pixels then start at 0, 4, 8 instead of 0, 3,
    // 6. A fully transparent pixel was read as 0 and so counts as not selected.
    for (size_t i = 0; i < m.pixels.size(); i += m.planes) mask.push_back(m.pixels[i]);
    layout.mask = &mask;
  }

  filterhost::FilterHost host;
  std::string error;
  if (!host.Load(module, &error)) {
    std::fprintf(stderr, "filterhost: %s\n", error.c_str());
    return 1;
  }
  // Must come before the run: a replay plays the action that an earlier run recorded, and that is
  // known from this file.
  LoadState(stateFile, &host.state);
  const int16_t result =
      host.Run(image, replay ? filterhost::RunKind::Replay : filterhost::RunKind::Menu, layout);
  // Cancelling is no failure: the state and the output picture are still written and the exit code
  // is 0. Another error code returns before both, leaving an existing output file and state as
  // they were.
  if (result == kUserCanceledErr) {
    std::printf("filterhost: cancelled; %s is written unchanged\n", files[1].c_str());
  } else if (result != kNoErr) {
    std::fprintf(stderr, "filterhost: the filter failed with code %d\n", result);
    return 1;
  }
  // A state that cannot be kept gives a message but does not stop the run, since the filtered
  // picture is still worth writing; the exit code then depends on the picture alone.
  if (!SaveState(stateFile, host.state))
    std::fprintf(stderr, "filterhost: cannot keep the filter's settings in %s\n", stateFile.c_str());
  if (!filterhost::WritePicture(files[1], image)) {
    std::fprintf(stderr, "filterhost: cannot write the picture %s\n", files[1].c_str());
    return 1;
  }
  return 0;
}
