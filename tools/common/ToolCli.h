#pragma once
// What every program under tools/ answers on its command line, the way Linux programs do:
//   -h, --help    the usage on standard output, exit code 0
//   --version     the program's version and the face engine's, exit code 0
//   an option the program does not know: one line on standard error, exit code 2
// Messages and usage lines name the program by its name, never by the path it was started with.
//
//   int main(int argc, char** argv) {
//     if (const int rc = toolcli::StandardOptions(argc, argv, kTool); rc != toolcli::kGoOn) return rc;
//     ...
//     if (argc != 3) return toolcli::UsageError(kTool, "expected a photo and an output file");

#include <string>
#include <vector>

namespace toolcli {

constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;  // the command line was not understood
// StandardOptions' answer when the program should go on with its own work.
constexpr int kGoOn = -1;

// One option a program takes; `takesValue` when the next argument is its value (so a value that
// begins with '-' is not taken for an option).
struct Option {
  const char* name;  // "--data", "-o"
  bool takesValue = false;
};

struct Tool {
  const char* name;     // the program's name, as the usage and messages show it
  const char* usage;    // the usage lines without the standard options, beginning "Usage: <name> ..."
  const char* summary;  // a sentence or two on what it does
  // The options the program takes besides the standard ones. With `ownOptions` the program checks
  // its options itself (and reports a bad one in one line with exit code 2).
  std::vector<Option> options;
  bool ownOptions = false;
  const char* exitCodes = "Exit codes: 0 done, 1 the work failed, 2 the command line was not understood.";
};

// Looks at the arguments before a "--": answers --help, -h and --version (kExitDone) and an unknown
// option (kExitUsage, after its line on stderr); kGoOn otherwise. An argument is an option when it
// begins with '-' followed by a letter or a second '-' ("-5" and "-" are not); "--name=value" is
// matched by its name.
int StandardOptions(int argc, char** argv, const Tool& tool);

// The --help text: usage, summary, the standard options and the exit codes.
std::string HelpText(const Tool& tool);
// The --version text: "<name> (Velmora Lumetrix+) 3.1.0" and the face engine's version line.
std::string VersionText(const char* name);
// "<name>: <message> (<name> --help shows the usage)" on stderr; returns kExitUsage.
int UsageError(const Tool& tool, const std::string& message);

// True when `arg` is an option by the rule above.
bool LooksLikeOption(const std::string& arg);

}  // namespace toolcli
