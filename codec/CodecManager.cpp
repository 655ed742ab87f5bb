#include "codec/CodecManager.h"

#include "codec/CodecArray.h"
#include "codec/CodecManagerInternal.h"
#include "codec/CodecPluginLoader.h"
#include "codec/CodecSync.h"

namespace {

struct ComponentEntry {
  uint32_t id;
  int32_t sequence;
  CodecComponentFactory factory;
  int32_t mainType;
  int32_t subType;
  int32_t priority;
  int32_t pad;
};
static_assert(sizeof(ComponentEntry) % 4 == 0);

struct ServiceEntry {
  uint32_t id;
  int32_t size;
  void* data;
};
static_assert(sizeof(ServiceEntry) % 4 == 0);

constexpr uint32_t kHostCleanupData = 0x92000002;
constexpr uint32_t kHostCleanupHook = 0x92000003;
constexpr int32_t kRegistryPathBytes = 256;

}  // namespace

struct CodecManager {
  CodecArray* registrations;
  CodecArray* services;
  CodecAllocator allocator;
  int32_t counter;
  // Signalled while the manager is free. It guards the registrations: registration, lookups and
  // enumeration all take it, and a caller waits for it rather than report a busy lock as "not
  // found" (no holder ever calls out while holding it).
  CodecEvent lock;
  // Guards the plug-in loader: its creation, its module list and its registry cursors.
  CodecLock loaderLock;
  CodecComponent* loader;
};

struct CodecEnumState {
  int32_t cursor;   // registrations handed out so far
  uint32_t lastId;  // the id handed out last (valid once cursor > 0)
  CodecPluginCursor* registryCursor;
};

namespace {

class ManagerLock {
 public:
  explicit ManagerLock(CodecManager* m) : m_(m) { CodecEventWait(m_->lock, CodecInfinite); }
  ~ManagerLock() { CodecEventSet(m_->lock); }
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;

 private:
  CodecManager* m_;
};

class LoaderLock {
 public:
  explicit LoaderLock(CodecManager* m) : m_(m) { CodecLockEnter(m_->loaderLock); }
  ~LoaderLock() { CodecLockLeave(m_->loaderLock); }
  LoaderLock(const LoaderLock&) = delete;
  LoaderLock& operator=(const LoaderLock&) = delete;

 private:
  CodecManager* m_;
};

ComponentEntry* EntryAt(CodecArray* a, int32_t i) {
  void* p = nullptr;
  CodecArrayAt(a, i, &p);
  return static_cast<ComponentEntry*>(p);
}

int32_t Count(const CodecArray* a) {
  int32_t n = 0;
  CodecArrayCount(a, &n);
  return n;
}

// Under the manager lock.
ComponentEntry* FindLocked(CodecManager* m, uint32_t id) {
  const int32_t n = Count(m->registrations);
  int32_t lo = 0;
  int32_t hi = n - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    ComponentEntry* e = EntryAt(m->registrations, mid);
    if (e->id == id) return e;
    if (e->id < id) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return nullptr;
}

CodecComponentFactory FactoryFor(CodecManager* m, uint32_t id) {
  ManagerLock lock(m);
  ComponentEntry* e = FindLocked(m, id);
  return e != nullptr ? e->factory : nullptr;
}

bool IsRegistered(CodecManager* m, uint32_t id) {
  return FactoryFor(m, id) != nullptr;
}

ServiceEntry* FindService(CodecManager* m, uint32_t id) {
  const int32_t n = Count(m->services);
  for (int32_t i = 0; i < n; ++i) {
    void* p = nullptr;
    CodecArrayAt(m->services, i, &p);
    auto* s = static_cast<ServiceEntry*>(p);
    if (s->id == id) return s;
  }
  return nullptr;
}

// Under the loader lock: makes the plug-in loader when it is missing and its key opens.
bool LoaderAvailable(CodecManager* m) {
  if (m->loader != nullptr) return true;
  CodecComponentFactory factory = FactoryFor(m, CodecIdPluginLoader);
  if (factory == nullptr) return false;
  CodecComponent* loader = nullptr;
  if (factory(m, &loader) != CodecOk || loader == nullptr) return false;
  char path[kRegistryPathBytes + 1] = {};
  const bool havePath = CodecGetService(m, CodecServiceRegistryPath, path, kRegistryPathBytes) == CodecOk;
  if (CodecLoaderSlotsOf(loader)->Open(loader, havePath ? path : nullptr) != CodecOk) {
    CodecLoaderSlotsOf(loader)->Close(loader);
    return false;
  }
  m->loader = loader;
  return true;
}

void FreeManager(CodecManager* m) {
  if (m->services != nullptr) {
    const int32_t n = Count(m->services);
    for (int32_t i = 0; i < n; ++i) {
      void* p = nullptr;
      CodecArrayAt(m->services, i, &p);
      auto* s = static_cast<ServiceEntry*>(p);
      if (s->size > 0) CodecMemFree(m->allocator, s->data);
    }
    CodecArrayDestroy(m->services);
  }
  if (m->registrations != nullptr) CodecArrayDestroy(m->registrations);
  if (m->loader != nullptr) CodecLoaderSlotsOf(m->loader)->Close(m->loader);
  if (m->lock != nullptr) CodecEventDestroy(m->lock);
  CodecLockDestroy(m->loaderLock);
  CodecMemFree(m->allocator, m);
}

}  // namespace

CodecStatus CodecManagerCreate(CodecAllocator allocator, CodecManager** outManager) {
  if (outManager == nullptr) return CodecBadArgument;
  auto* m = static_cast<CodecManager*>(CodecMemAlloc(allocator, static_cast<int32_t>(sizeof(CodecManager))));
  if (m == nullptr) return CodecNoMemory;
  *m = CodecManager{};
  m->allocator = allocator;
  bool ok = CodecArrayCreate(sizeof(ComponentEntry), allocator, &m->registrations) == CodecOk &&
            CodecArrayCreate(sizeof(ServiceEntry), allocator, &m->services) == CodecOk;
  if (ok) {
    m->lock = CodecEventCreate(CodecEventAutoReset);
    m->loaderLock = CodecLockCreate();
    ok = m->lock != nullptr && m->loaderLock != nullptr && CodecEventSet(m->lock) == CodecOk;
  }
  if (!ok) {
    FreeManager(m);
    return CodecNoMemory;
  }
  CodecRegisterComponent(m, CodecIdPluginLoader, CodecMainTypePluginLoader, CodecSubTypePluginLoader, 3,
                         CodecPluginLoaderCreate);
  *outManager = m;
  return CodecOk;
}

CodecStatus CodecManagerDestroy(CodecManager* manager) {
  if (manager == nullptr) return CodecBadArgument;
  ServiceEntry* data = FindService(manager, kHostCleanupData);
  ServiceEntry* hook = FindService(manager, kHostCleanupHook);
  if (data != nullptr && data->data != nullptr && hook != nullptr && hook->data != nullptr) {
    auto cleanup = reinterpret_cast<void (*)(void*)>(hook->data);
    cleanup(data->data);
  }
  CodecEventWait(manager->lock, CodecInfinite);
  FreeManager(manager);
  return CodecOk;
}

CodecStatus CodecRegisterComponent(CodecManager* manager, uint32_t id, int32_t mainType, int32_t subType,
                                   int32_t priority, CodecComponentFactory factory) {
  if (manager == nullptr || factory == nullptr) return CodecBadArgument;
  ManagerLock lock(manager);
  if (FindLocked(manager, id) != nullptr) return CodecRefused;
  const int32_t n = Count(manager->registrations);
  int32_t at = n;
  for (int32_t i = 0; i < n; ++i) {
    if (EntryAt(manager->registrations, i)->id > id) {
      at = i;
      break;
    }
  }
  const ComponentEntry entry{id, manager->counter, factory, mainType, subType, priority, 0};
  ++manager->counter;
  const CodecStatus status = CodecArrayInsert(manager->registrations, at, &entry);
  // Insert reports 1 when the entry stays last: success when that is its place; otherwise the
  // move failed and the entry is taken out again, keeping the list sorted.
  if (status == 1) {
    if (at == n) return CodecOk;
    CodecArrayRemove(manager->registrations, n, 1);
    return CodecNoMemory;
  }
  return status;
}

CodecStatus CodecCreateComponent(CodecManager* manager, uint32_t id, CodecComponent** outInstance) {
  if (manager == nullptr || outInstance == nullptr) return CodecBadArgument;
  CodecComponentFactory factory = FactoryFor(manager, id);
  if (factory == nullptr && id != CodecIdPluginLoader) {
    LoaderLock loaderLock(manager);
    if (LoaderAvailable(manager) &&
        CodecLoaderSlotsOf(manager->loader)->LoadModule(manager->loader, id) == CodecOk) {
      factory = FactoryFor(manager, id);
    }
  }
  if (factory == nullptr) return CodecNotFound;
  return factory(manager, outInstance);
}

CodecStatus CodecGetService(CodecManager* manager, uint32_t id, void* buffer, int32_t size) {
  if (manager == nullptr || buffer == nullptr) return CodecBadArgument;
  ServiceEntry* s = FindService(manager, id);
  if (s == nullptr) return CodecNotFound;
  if (s->size > size) return CodecBufferTooSmall;
  if (s->size > 0) CodecMemCopy(buffer, s->data, s->size);
  return CodecOk;
}

CodecStatus CodecGetServicePointer(CodecManager* manager, uint32_t id, void** outPointer, int32_t size) {
  if (manager == nullptr || outPointer == nullptr || size <= 0) return CodecBadArgument;
  ServiceEntry* s = FindService(manager, id);
  if (s == nullptr) return CodecNotFound;
  if (size >= s->size) *outPointer = s->data;
  return CodecOk;
}

CodecStatus CodecEnumComponentsBegin(CodecManager* manager, CodecEnumState** outState) {
  if (manager == nullptr || outState == nullptr) return CodecBadArgument;
  auto* state = static_cast<CodecEnumState*>(
      CodecMemAlloc(manager->allocator, static_cast<int32_t>(sizeof(CodecEnumState))));
  if (state == nullptr) return CodecNoMemory;
  *state = CodecEnumState{0, 0, nullptr};
  LoaderLock loaderLock(manager);
  if (LoaderAvailable(manager)) {
    CodecPluginCursor* cursor = nullptr;
    if (CodecLoaderSlotsOf(manager->loader)->EnumBegin(manager->loader, &cursor) == CodecOk) {
      state->registryCursor = cursor;
    }
  }
  *outState = state;
  return CodecOk;
}

CodecStatus CodecEnumComponentsNext(CodecManager* manager, CodecEnumState* state,
                                    CodecComponentInfo* outInfo) {
  if (manager == nullptr || state == nullptr || outInfo == nullptr) return CodecBadArgument;
  {
    // The next registration is the first one above the last id handed out, so that entries
    // inserted meanwhile neither repeat nor shift the walk.
    ManagerLock lock(manager);
    const int32_t n = Count(manager->registrations);
    int32_t lo = 0;
    if (state->cursor > 0) {
      int32_t hi = n;
      while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (EntryAt(manager->registrations, mid)->id <= state->lastId) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
    }
    if (lo < n) {
      const ComponentEntry* e = EntryAt(manager->registrations, lo);
      *outInfo = CodecComponentInfo{e->id, e->mainType, e->subType, e->priority};
      state->lastId = e->id;
      ++state->cursor;
      return CodecOk;
    }
  }
  if (state->registryCursor == nullptr) return CodecRefused;
  LoaderLock loaderLock(manager);
  if (manager->loader == nullptr) return CodecBadArgument;
  for (;;) {
    CodecPluginRecord record{};
    const CodecStatus status =
        CodecLoaderSlotsOf(manager->loader)->EnumNext(manager->loader, state->registryCursor, &record);
    if (status != CodecOk) return status;
    if (!IsRegistered(manager, record.id)) {
      *outInfo = record;
      return CodecOk;
    }
  }
}

CodecStatus CodecEnumComponentsEnd(CodecManager* manager, CodecEnumState* state) {
  if (manager == nullptr || state == nullptr) return CodecBadArgument;
  if (state->registryCursor != nullptr) {
    LoaderLock loaderLock(manager);
    if (manager->loader != nullptr)
      CodecLoaderSlotsOf(manager->loader)->EnumEnd(manager->loader, state->registryCursor);
  }
  CodecMemFree(manager->allocator, state);
  return CodecOk;
}

CodecAllocator CodecManagerAllocator(const CodecManager* manager) {
  return manager != nullptr ? manager->allocator : nullptr;
}

namespace codec_detail {

CodecStatus ManagerAddService(CodecManager* manager, uint32_t id, const void* data, int32_t size) {
  if (manager == nullptr || size < 0) return CodecBadArgument;
  ServiceEntry entry{id, size, const_cast<void*>(data)};
  if (size > 0) {
    entry.data = CodecMemAlloc(manager->allocator, size);
    if (entry.data == nullptr) return CodecNoMemory;
    CodecMemCopy(entry.data, data, size);
  }
  const CodecStatus status = CodecArrayAppend(manager->services, &entry, nullptr);
  if (status != CodecOk && size > 0) CodecMemFree(manager->allocator, entry.data);
  return status;
}

int32_t ManagerWithdraw(CodecManager* manager, bool (*predicate)(CodecComponentFactory, void*),
                        void* context) {
  if (manager == nullptr || predicate == nullptr) return 0;
  ManagerLock lock(manager);
  int32_t withdrawn = 0;
  for (int32_t i = Count(manager->registrations) - 1; i >= 0; --i) {
    if (predicate(EntryAt(manager->registrations, i)->factory, context)) {
      CodecArrayRemove(manager->registrations, i, 1);
      ++withdrawn;
    }
  }
  return withdrawn;
}

}  // namespace codec_detail
