// presetstyles <out folder> <description.txt>...: writes the program's preset styles, one
// "<stem>.ini" per style description, numbered (ActionID) from 1 in the order given.
#include <stdio.h>

#include <filesystem>
#include <string>

#include "tools/common/ToolCli.h"
#include "tools/presetstyles/PresetStyle.h"

namespace {

const toolcli::Tool kTool{
    "presetstyles",
    "Usage: presetstyles OUT-FOLDER DESCRIPTION.txt...",
    "Writes the program's preset styles, one <stem>.ini per style description, numbered\n"
    "(ActionID) from 1 in the order given.",
    {}};

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  // Two arguments are the least that can work: argv[1] is the folder and argv[2] the first
  // description.
  if (argc < 3) return toolcli::UsageError(kTool, "expected the output folder and at least one description");
  const std::string folder = argv[1];
  std::error_code ec;
  // The error is not looked at here; if the folder cannot be made, the first write fails and
  // reports it.
  std::filesystem::create_directories(folder, ec);
  for (int i = 2; i < argc; ++i) {
    const std::string in = argv[i];
    // "styles/evening.txt" becomes "<folder>/evening.ini". Descriptions with the same stem in
    // different folders share one output, and the later one replaces the earlier.
    const std::string out = folder + "/" + std::filesystem::path(in).stem().string() + ".ini";
    std::vector<std::string> skipped;
    std::string error;
    // argv[2] gets ActionID 1, hence i - 1. The first failure ends the run, and files already
    // written stay.
    if (!presets::WritePresetStyle(in, out, i - 1, &skipped, &error)) {
      fprintf(stderr, "presetstyles: %s\n", error.c_str());
      return 1;
    }
    printf("%s", out.c_str());
    for (const std::string& s : skipped) printf(" (no style field for %s)", s.c_str());
    printf("\n");
  }
  return 0;
}
