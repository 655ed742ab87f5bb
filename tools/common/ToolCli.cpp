/*
 * Answers the standard command-line options for a tool from its Tool description and builds the
 * texts they print. StandardOptions goes through the arguments twice, first for help and version,
 * then for unknown options by way of LooksLikeOption, NameOf and Find. Nothing here ends the
 * process: the returned code tells the caller whether to stop.
 */
#include "tools/common/ToolCli.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/frame/EngineVersion.h"
#include "platform/VersionInfo.h"

namespace toolcli {
namespace {

constexpr const char* kStandardOptions =
    "Standard options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the program's and the face engine's version and exit\n";

std::string NameOf(const std::string& arg) {
  const size_t eq = arg.find('=');
  return eq == std::string::npos ? arg : arg.substr(0, eq);
}

const Option* Find(const Tool& tool, const std::string& name) {
  for (const Option& o : tool.options) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

}  // namespace

bool LooksLikeOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  // The cast matters because isalpha is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  return arg[1] == '-' || std::isalpha(static_cast<unsigned char>(arg[1])) != 0;
}

std::string HelpText(const Tool& tool) {
  std::string text = tool.usage;
  if (!text.empty() && text.back() != '\n') text += '\n';
  if (tool.summary && *tool.summary) {
    text += tool.summary;
    if (text.back() != '\n') text += '\n';
  }
  text += kStandardOptions;
  if (tool.exitCodes && *tool.exitCodes) {
    text += tool.exitCodes;
    if (text.back() != '\n') text += '\n';
  }
  return text;
}

std::string VersionText(const char* name) {
  return plat::VersionLine(name) + "\nface engine " KVX_ENGINE_VERSION_TEXT "\n";
}

int UsageError(const Tool& tool, const std::string& message) {
  std::fprintf(stderr, "%s: %s (%s --help shows the usage)\n", tool.name, message.c_str(), tool.name);
  return kExitUsage;
}

int StandardOptions(int argc, char** argv, const Tool& tool) {
  // A pass of its own lets help and version win over a bad option: "--bad --help" prints the help
  // and returns kExitDone.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fputs(HelpText(tool).c_str(), stdout);
      return kExitDone;
    }
    if (arg == "--version") {
      std::fputs(VersionText(tool.name).c_str(), stdout);
      return kExitDone;
    }
  }
  if (tool.ownOptions) return kGoOn;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (!LooksLikeOption(arg)) continue;
    const Option* known = Find(tool, NameOf(arg));
    if (!known) return UsageError(tool, "unknown option " + arg);
    // Steps over the value, so in "--data -x" the "-x" is not checked. "--data=x" carries its
    // value already, and the next argument is checked as usual.
    if (known->takesValue && arg.find('=') == std::string::npos) ++i;
  }
  return kGoOn;
}

}  // namespace toolcli
