#include "codec/CodecPluginLoader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "codec/CodecArray.h"
#include "codec/CodecManagerInternal.h"
#include "platform/Module.h"
#include "platform/Registry.h"

namespace {

constexpr int32_t kPathBytes = 260;
constexpr size_t kSubkeyNameChars = 32;

struct PluginLoader {
  CodecComponent base;
  CodecManager* manager;
  CodecAllocator allocator;
  std::unique_ptr<plat::RegistryKey> key;
  CodecArray* modules;  // module handles, in load order
};

}  // namespace

struct CodecPluginCursor {
  int32_t index;
};

namespace {

PluginLoader* Self(CodecComponent* c) {
  return reinterpret_cast<PluginLoader*>(c);
}

std::string IdName(uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof(name), "%08X", id);
  return name;
}

CodecStatus Open(CodecComponent* self, const char* registryPath) {
  if (self == nullptr) return CodecBadArgument;
  PluginLoader* l = Self(self);
  l->key = plat::RegistryKey::Open(registryPath != nullptr ? registryPath : kCodecPluginRegistryKey);
  if (l->key == nullptr) return CodecNotFound;
  if (l->modules != nullptr) return CodecOk;
  return CodecArrayCreate(sizeof(plat::ModuleHandle), l->allocator, &l->modules);
}

CodecStatus Close(CodecComponent* self) {
  if (self == nullptr) return CodecBadArgument;
  PluginLoader* l = Self(self);
  l->key.reset();
  if (l->modules != nullptr) {
    int32_t count = 0;
    CodecArrayCount(l->modules, &count);
    for (int32_t i = 0; i < count; ++i) {
      void* p = nullptr;
      CodecArrayAt(l->modules, i, &p);
      plat::ModuleUnload(*static_cast<plat::ModuleHandle*>(p));
    }
    CodecArrayDestroy(l->modules);
  }
  const CodecAllocator allocator = l->allocator;
  l->~PluginLoader();
  CodecMemFree(allocator, l);
  return CodecOk;
}

CodecStatus GetId(CodecComponent*, uint32_t* outId) {
  if (outId == nullptr) return CodecBadArgument;
  *outId = CodecIdPluginLoader;
  return CodecOk;
}

CodecStatus GetVersion(CodecComponent*, int32_t* outMajor, int32_t* outMinor, int32_t* outBuild, char* text) {
  if (outMajor != nullptr) *outMajor = 1;
  if (outMinor != nullptr) *outMinor = 0;
  if (outBuild != nullptr) *outBuild = 0;
  if (text != nullptr) CodecMemCopy(text, "05072006", 9);
  return CodecOk;
}

CodecStatus EnumBegin(CodecComponent* self, CodecPluginCursor** outCursor) {
  if (self == nullptr || outCursor == nullptr) return CodecBadArgument;
  auto* cursor = static_cast<CodecPluginCursor*>(
      CodecMemAlloc(Self(self)->allocator, static_cast<int32_t>(sizeof(CodecPluginCursor))));
  if (cursor == nullptr) return CodecNoMemory;
  cursor->index = 0;
  *outCursor = cursor;
  return CodecOk;
}

CodecStatus ReadEntry(CodecComponent* self, uint32_t id, CodecPluginRecord* outRecord) {
  if (self == nullptr || outRecord == nullptr) return CodecBadArgument;
  PluginLoader* l = Self(self);
  if (l->key == nullptr) return CodecNotFound;
  std::unique_ptr<plat::RegistryKey> sub = l->key->OpenSubKey(IdName(id));
  if (sub == nullptr) return CodecNotFound;
  outRecord->id = id;
  uint32_t v = 0;
  if (!sub->QueryDword("MAIN_TYPE", &v)) return CodecNotFound;
  outRecord->mainType = static_cast<int32_t>(v);
  if (!sub->QueryDword("SUB_TYPE", &v)) return CodecNotFound;
  outRecord->subType = static_cast<int32_t>(v);
  if (!sub->QueryDword("PRIORITY", &v)) return CodecNotFound;
  outRecord->priority = static_cast<int32_t>(v);
  return CodecOk;
}

CodecStatus EnumNext(CodecComponent* self, CodecPluginCursor* cursor, CodecPluginRecord* outRecord) {
  if (self == nullptr || cursor == nullptr || outRecord == nullptr) return CodecBadArgument;
  PluginLoader* l = Self(self);
  if (l->key == nullptr) return CodecNotFound;
  for (;;) {
    std::string name;
    const bool read = cursor->index >= 0 &&
                      l->key->EnumSubKey(static_cast<uint32_t>(cursor->index), kSubkeyNameChars, &name);
    ++cursor->index;
    if (!read) return CodecNotFound;
    const auto id = static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 16));
    if (ReadEntry(self, id, outRecord) == CodecOk) return CodecOk;
  }
}

CodecStatus EnumEnd(CodecComponent* self, CodecPluginCursor* cursor) {
  if (self == nullptr || cursor == nullptr) return CodecBadArgument;
  CodecMemFree(Self(self)->allocator, cursor);
  return CodecOk;
}

struct ModuleContext {
  plat::ModuleHandle module;
};

bool FromModule(CodecComponentFactory factory, void* context) {
  return plat::ModuleContains(static_cast<ModuleContext*>(context)->module,
                              reinterpret_cast<const void*>(factory));
}

CodecStatus LoadModule(CodecComponent* self, uint32_t id) {
  if (self == nullptr) return CodecBadArgument;
  PluginLoader* l = Self(self);
  if (l->key == nullptr || l->modules == nullptr) return CodecRefused;
  auto* path = static_cast<char*>(CodecMemAlloc(nullptr, kPathBytes));
  if (path == nullptr) return CodecNoMemory;
  CodecMemSet(path, 0, kPathBytes);
  std::unique_ptr<char, void (*)(char*)> pathOwner(path, [](char* p) { CodecMemFree(nullptr, p); });

  std::unique_ptr<plat::RegistryKey> sub = l->key->OpenSubKey(IdName(id));
  if (sub == nullptr) return CodecRefused;
  std::string modulePath;
  if (!sub->QueryString("path", kPathBytes, &modulePath)) return CodecNotFound;
  sub.reset();
  CodecMemCopy(path, modulePath.data(), static_cast<int32_t>(modulePath.size()));

  // Only an absolute path to a regular file is loaded.
  plat::ModuleHandle module = plat::ModuleLoad(path);
  if (module == nullptr) return CodecNotFound;
  auto reg =
      reinterpret_cast<CodecPluginRegisterFunction>(plat::ModuleSymbol(module, kCodecPluginRegisterExport));
  if (reg == nullptr) {
    plat::ModuleUnload(module);
    return CodecNotFound;
  }
  // A module already loaded for another id gets one more reference only.
  bool loadedBefore = false;
  int32_t count = 0;
  CodecArrayCount(l->modules, &count);
  for (int32_t i = 0; i < count; ++i) {
    void* p = nullptr;
    CodecArrayAt(l->modules, i, &p);
    loadedBefore = loadedBefore || *static_cast<plat::ModuleHandle*>(p) == module;
  }
  int32_t index = -1;
  const CodecStatus appended = CodecArrayAppend(l->modules, &module, &index);
  if (appended != CodecOk) {
    plat::ModuleUnload(module);
    return appended;
  }
  const CodecStatus status = reg(l->manager);
  if (status != CodecOk) {
    // A failed registration leaves nothing behind: what it did register is withdrawn before the
    // module's code goes away.
    if (!loadedBefore) {
      ModuleContext context{module};
      codec_detail::ManagerWithdraw(l->manager, FromModule, &context);
    }
    CodecArrayRemove(l->modules, index, 1);
    plat::ModuleUnload(module);
  }
  return status;
}

const CodecPluginLoaderSlots kSlots = {Open,     Close,   GetId,     GetVersion, EnumBegin,
                                       EnumNext, EnumEnd, ReadEntry, LoadModule};

}  // namespace

CodecStatus CodecPluginLoaderCreate(CodecManager* manager, CodecComponent** outInstance) {
  if (manager == nullptr || outInstance == nullptr) return CodecBadArgument;
  CodecAllocator allocator = nullptr;
  if (CodecGetService(manager, CodecServiceAllocator, &allocator, sizeof(allocator)) != CodecOk)
    allocator = nullptr;
  void* block = CodecMemAlloc(allocator, static_cast<int32_t>(sizeof(PluginLoader)));
  if (block == nullptr) return CodecNoMemory;
  auto* l = new (block) PluginLoader{};
  l->base.slots = &kSlots;
  l->manager = manager;
  l->allocator = allocator;
  *outInstance = &l->base;
  return CodecOk;
}
