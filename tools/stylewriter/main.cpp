// stylewriter <description.txt> <out.cng>: writes the style template of a style description
// (StyleText.h gives the description's form). stylewriter --effects lists the effect names.
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>

#include "codec/facade/SaveSupport.h"
#include "platform/Text.h"
#include "tools/common/ToolCli.h"
#include "tools/stylewriter/StyleText.h"

namespace {

// Turns one style description into one template file: the arguments are checked, the description
// is read and parsed, and the template bytes are built and saved. Parsing and layout live in the
// style functions; main orders the steps and reports read, parse and save failures on stderr with
// exit code 1. The writer is made only after the input has parsed, so a faulty description leaves
// an existing .cng alone.
const toolcli::Tool kTool{
    "stylewriter",
    "Usage: stylewriter DESCRIPTION.txt OUT.cng\n"
    "       stylewriter --effects",
    "Writes the style template (.cng) of a style description; --effects lists the effect names.",
    {{"--effects"}}};

int Usage() {
  return toolcli::UsageError(kTool, "expected a description and an output file, or --effects");
}

// Everything before the last slash: styles/a.txt gives styles, a bare a.txt gives an empty string.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
  if (argc == 2 && std::string(argv[1]) == "--effects") {
    for (const style::Effect& e : style::Effects()) printf("%-18s %s\n", e.name, e.what);
    return 0;
  }
  if (argc != 3) return Usage();
  const std::string in = argv[1], out = argv[2];
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    fprintf(stderr, "stylewriter: cannot read %s\n", in.c_str());
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  style::StyleDescription description;
  std::string error;
  if (!style::ParseDescription(text, Folder(in), in, &description, &error)) {
    fprintf(stderr, "stylewriter: %s\n", error.c_str());
    return 1;
  }
  // Asked before the writer exists, so that naming the same file twice does not replace the
  // description with its own template.
  if (MyApp::SafeFileWrite::SameFile(plat::Utf8ToWide(in).c_str(), plat::Utf8ToWide(out).c_str())) {
    fprintf(stderr, "stylewriter: %s: the output would overwrite the description\n", out.c_str());
    return 1;
  }
  const std::vector<uint8_t> bytes = style::WriteTemplate(description);
  MyApp::SafeFileWrite save(plat::Utf8ToWide(out).c_str());
  // Commit is reached only when Write succeeded.
  if (!save.Write(bytes.data(), bytes.size()) || !save.Commit()) {
    fprintf(stderr, "stylewriter: cannot write %s: %s\n", out.c_str(), save.ErrorText().c_str());
    return 1;
  }
  return 0;
}
