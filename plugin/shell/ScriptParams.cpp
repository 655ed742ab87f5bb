// The one parameter kept between runs, the path of the last confirmed run's settings file: registered
// persistently with the host under the filter's unique key, and recorded (its file name) in the host's
// actions, whose playing also decides whether the edition's window opens.

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "plugin/shell/FilterShell.h"

namespace LumetrixShell {

namespace {

constexpr int32_t kStringCapacity = 260;

// The suites acquired for one operation, released again in reverse order.
struct Suites {
  const PSDescriptorRegistrySuite* registry = nullptr;
  const PSActionDescriptorSuite* descriptors = nullptr;
  PSBasicSuite* basic = nullptr;
  int32_t result = 0;

  explicit Suites(PSBasicSuite* b) : basic(b) {
    const void* suite = nullptr;
    result = basic->AcquireSuite(kPSDescriptorRegistrySuite, kPSDescriptorRegistrySuiteVersion, &suite);
    if (result != 0) return;
    registry = static_cast<const PSDescriptorRegistrySuite*>(suite);
    result = basic->AcquireSuite(kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion, &suite);
    if (result == 0) descriptors = static_cast<const PSActionDescriptorSuite*>(suite);
  }
  ~Suites() {
    if (descriptors) basic->ReleaseSuite(kPSActionDescriptorSuite, kPSActionDescriptorSuiteVersion);
    if (registry) basic->ReleaseSuite(kPSDescriptorRegistrySuite, kPSDescriptorRegistrySuiteVersion);
  }
  Suites(const Suites&) = delete;
  Suites& operator=(const Suites&) = delete;
};

bool FileExists(const std::string& path) {
  return plat::IsRegularFile(plat::Utf8ToWide(path));
}

std::string StoredPath() {
  const char* p = Context().parameters;
  return p ? std::string(p, strnlen(p, kShellParametersSize)) : std::string();
}

// The characters of a length-prefixed string.
std::string LengthPrefixed(const uint8_t* text) {
  return std::string(reinterpret_cast<const char*>(text + 1), std::min<size_t>(text[0], kStringCapacity - 2));
}

// A played action replays its own settings: its recorded file name, in the folder of the registered
// settings file, replaces the stored path. The name is a bare file name; one that would lead anywhere
// else is not used. When the file it names is gone, the action replays nothing (the edition then has
// no settings and the host is told the filter failed), never the settings of another run.
void UseRecordedName(const std::string& recorded, const std::string& stored) {
  if (recorded.empty() || recorded == "." || recorded == ".." || recorded.find('/') != std::string::npos)
    return;
  const size_t slash = stored.rfind('/');
  if (slash == std::string::npos || !Context().parameters) return;
  const std::string path = stored.substr(0, slash + 1) + recorded;
  std::memset(Context().parameters, 0, kShellParametersSize);
  if (path.size() >= kShellParametersSize || !FileExists(path)) {
    plat::OutputDebugString("------------- The recorded settings are missing: " + path + " ----------- ");
    return;
  }
  std::memcpy(Context().parameters, path.data(), path.size());
}

}  // namespace

int16_t ReadRegistryParams() {
  PSBasicSuite* basic = Context().filter->sSPBasic;
  if (!basic) return kErrPlugInHostInsufficient;
  Suites suites(basic);
  if (!suites.descriptors) return static_cast<int16_t>(suites.result);
  PSDescriptor descriptor = nullptr;
  int32_t result = suites.registry->Get(kPluginUniqueKey, &descriptor);
  if (result == 0 && descriptor) {
    char buffer[kStringCapacity] = {};
    result = suites.descriptors->GetString(descriptor, kKeyPath, buffer, kStringCapacity);
    if (result == 0 && Context().parameters) {
      buffer[kStringCapacity - 1] = '\0';
      std::memset(Context().parameters, 0, kShellParametersSize);
      std::memcpy(Context().parameters, buffer, std::strlen(buffer));
    }
  }
  if (descriptor) suites.descriptors->Free(descriptor);
  return static_cast<int16_t>(result);
}

int16_t ReadScriptParams(uint8_t* decision) {
  PSFilterRecord* f = Context().filter;
  *decision = Context().showDialog ? *Context().showDialog : 0;
  PSDescriptorParameters* dp = f->descriptorParameters;
  if (!dp || !dp->readDescriptorProcs || !dp->descriptor) return kNoErr;
  PSReadDescriptorProcs* read = dp->readDescriptorProcs;
  int16_t result = kNoErr;
  const PSFourCC keys[] = {kKeyPath, 0};
  if (PSReadToken token = read->openReadDescriptorProc(dp->descriptor, keys)) {
    const std::string stored = StoredPath();
    PSFourCC key = 0, type = 0;
    int32_t flags = 0;
    while (read->getKeyProc(token, &key, &type, &flags)) {
      if (key != kKeyPath) break;
      uint8_t text[kStringCapacity] = {};
      if (read->getStringProc(token, text) != kNoErr) break;
      UseRecordedName(LengthPrefixed(text), stored);
    }
    result = read->closeReadDescriptorProc(token);
    if (f->handleProcs && f->handleProcs->disposeProc) f->handleProcs->disposeProc(dp->descriptor);
    dp->descriptor = nullptr;
  }
  *decision = dp->playInfo == kPlugInDialogDisplay ? 1 : 0;
  return result;
}

int16_t WriteScriptParams() {
  PSFilterRecord* f = Context().filter;
  const std::string stored = StoredPath();
  const size_t slash = stored.rfind('/');
  const std::string name = slash == std::string::npos ? stored : stored.substr(slash + 1);
  uint8_t text[kStringCapacity] = {};
  const size_t length = std::min<size_t>(name.size(), kStringCapacity - 2);
  text[0] = static_cast<uint8_t>(length);
  std::memcpy(text + 1, name.data(), length);
  PSDescriptorParameters* dp = f->descriptorParameters;
  if (!dp || !dp->writeDescriptorProcs) return kNoErr;
  PSWriteDescriptorProcs* write = dp->writeDescriptorProcs;
  PSWriteToken token = write->openWriteDescriptorProc();
  if (!token) return kErrMissingParameter;
  write->putStringProc(token, kKeyPath, text);
  if (dp->descriptor && f->handleProcs && f->handleProcs->disposeProc)
    f->handleProcs->disposeProc(dp->descriptor);
  dp->descriptor = nullptr;
  PSHandle descriptor = nullptr;
  write->closeWriteDescriptorProc(token, &descriptor);
  dp->descriptor = descriptor;
  dp->recordInfo = kPlugInDialogOptional;
  return kNoErr;
}

int16_t WriteRegistryParams() {
  PSBasicSuite* basic = Context().filter->sSPBasic;
  if (!basic) return kErrPlugInHostInsufficient;
  Suites suites(basic);
  if (!suites.descriptors) return static_cast<int16_t>(suites.result);
  PSDescriptor descriptor = nullptr;
  int32_t result = suites.descriptors->Make(&descriptor);
  if (result == 0) result = suites.descriptors->PutString(descriptor, kKeyPath, StoredPath().c_str());
  if (result == 0) result = suites.registry->Register(kPluginUniqueKey, descriptor, 1);
  if (descriptor) suites.descriptors->Free(descriptor);
  return static_cast<int16_t>(result);
}

}  // namespace LumetrixShell
