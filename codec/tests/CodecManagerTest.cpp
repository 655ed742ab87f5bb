/*
 * Exercises the component manager through its public calls: registering and enumerating
 * components, creating them by id, looking up services and loading plug-in modules named in a
 * registry file. A test first builds a RegistryFile, which sets LUMETRIX_REGISTRY, and then
 * creates the manager; the fixture's Make() keeps it in manager_ for TearDown to destroy. Stub
 * components made by DummyFactory report the factory's template tag as their id, so IdOf reveals
 * which registration answered. Enumerate drives a complete begin, next, end walk, and the tests
 * compare the order and the status that ended it.
 */
#include "codec/CodecManager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/CodecManagerInternal.h"
#include "codec/CodecPluginLoader.h"
#include "platform/Thread.h"

namespace {

namespace fs = std::filesystem;

// A component that only knows its id.
struct Dummy {
  // Must stay the first member: the casts between CodecComponent* and Dummy* rely on both having
  // the same address.
  CodecComponent base;
  uint32_t id;
};
// Pairs with the new in DummyFactory. The component is gone afterwards, so the pointer must not be
// used again.
CodecStatus DummyClose(CodecComponent* c) {
  delete reinterpret_cast<Dummy*>(c);
  return CodecOk;
}
CodecStatus DummyGetId(CodecComponent* c, uint32_t* out) {
  *out = reinterpret_cast<Dummy*>(c)->id;
  return CodecOk;
}
// Only Close and GetId are filled in; calling another slot on a Dummy would jump through a null
// pointer.
const CodecComponentSlots kDummySlots = {nullptr, DummyClose, DummyGetId, nullptr, nullptr, nullptr, nullptr};

// The tag is a template parameter because a plain function pointer can carry no state. The id
// reported is the tag, not the registered id: a component registered as 0x81001001 with
// DummyFactory<1> answers 1.
template <uint32_t Tag>
CodecStatus DummyFactory(CodecManager* m, CodecComponent** out) {
  if (m == nullptr || out == nullptr) return CodecBadArgument;
  *out = &(new Dummy{{&kDummySlots}, Tag})->base;
  return CodecOk;
}

// The status of GetId is dropped, so a call that fails without writing shows up as id 0.
uint32_t IdOf(CodecComponent* c) {
  uint32_t id = 0;
  CodecSlotsOf(c)->GetId(c, &id);
  return id;
}

// Collects entries until Next returns something other than CodecOk and hands that status out
// through last. Tests want it because the end differs: CodecRefused when there is no registry
// file, CodecNotFound when the registry entries have run out.
std::vector<CodecComponentInfo> Enumerate(CodecManager* m, CodecStatus* last = nullptr) {
  std::vector<CodecComponentInfo> out;
  CodecEnumState* state = nullptr;
  EXPECT_EQ(CodecEnumComponentsBegin(m, &state), CodecOk);
  CodecComponentInfo info{};
  CodecStatus s;
  while ((s = CodecEnumComponentsNext(m, state, &info)) == CodecOk) out.push_back(info);
  if (last != nullptr) *last = s;
  EXPECT_EQ(CodecEnumComponentsEnd(m, state), CodecOk);
  return out;
}

std::vector<uint32_t> Ids(const std::vector<CodecComponentInfo>& infos) {
  std::vector<uint32_t> ids;
  for (const auto& i : infos) ids.push_back(i.id);
  return ids;
}

// Points the registry at a file of the test's own (or at none).
class RegistryFile {
 public:
  // With empty text no file is written, yet the variable still names the path, so the manager is
  // pointed at a file that does not exist.
  explicit RegistryFile(const std::string& text) {
    // The process id separates test processes running at the same time, the counter separates
    // objects within one process.
    path_ = fs::temp_directory_path() / ("codec-registry-" + std::to_string(plat::CurrentProcessId()) + "-" +
                                         std::to_string(counter_++) + ".ini");
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // manager can look for it.
    if (!text.empty()) std::ofstream(path_) << text;
    ::setenv("LUMETRIX_REGISTRY", path_.c_str(), 1);
  }
  ~RegistryFile() {
    ::unsetenv("LUMETRIX_REGISTRY");
    // Removing a path that was never created is no error for fs::remove, so the empty case needs
    // no check of its own.
    fs::remove(path_);
  }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

// Includes the opening bracket of the section header; whoever appends a subkey name has to add the
// closing one.
const char kKey[] = "[SOFTWARE\\Velmora\\product\\xcdm\\plug_in\\";

std::string Plugin(int mode) {
  return std::string(CODEC_TEST_PLUGIN_DIR) + "/libcodec_test_plugin" + std::to_string(mode) + ".so";
}

// RTLD_NOLOAD yields a handle only for a module that is already resident, but that handle still
// counts as a reference. Without the dlclose the probe itself would keep the module loaded and
// later checks for unloading would fail.
bool IsLoaded(const std::string& path) {
  void* h = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (h != nullptr) ::dlclose(h);
  return h != nullptr;
}

// Builds one registry section. Numbers are written as eight hex digits, so a sub type of 0x100
// becomes "SUB_TYPE=dword:00000100". A null priority or an empty path leaves its line out, which
// is how tests make incomplete entries.
std::string Entry(const std::string& name, uint32_t main, uint32_t sub, const char* priority,
                  const std::string& path) {
  // The two formatted lines take 25 and 24 characters, 50 bytes with the terminator.
  char buf[64];
  std::string s = kKey + name + "]\n";
  std::snprintf(buf, sizeof(buf), "MAIN_TYPE=dword:%08x\nSUB_TYPE=dword:%08x\n", main, sub);
  s += buf;
  if (priority != nullptr) s += std::string("PRIORITY=") + priority + "\n";
  if (!path.empty()) s += "path=\"" + path + "\"\n";
  return s;
}

class CodecManagerTest : public testing::Test {
 protected:
  // Runs after the locals of the test body are gone, so the registry file and its variable no
  // longer exist when the manager is destroyed. A test that destroys manager_ itself has to reset
  // it to null.
  void TearDown() override {
    if (manager_ != nullptr) {
      EXPECT_EQ(CodecManagerDestroy(manager_), CodecOk);
    }
  }
  // Call it once per test: a second call would overwrite manager_ and leave the first manager
  // undestroyed.
  CodecManager* Make() {
    EXPECT_EQ(CodecManagerCreate(nullptr, &manager_), CodecOk);
    return manager_;
  }
  CodecManager* manager_ = nullptr;
};

TEST_F(CodecManagerTest, RegistrationsAreSortedAndEnumeratedWithoutRegistry) {
  RegistryFile none("");
  CodecManager* m = Make();
  const uint32_t ids[] = {0x81002202, 0x81001001, 0x81002004, 0x81001006,
                          0x81002001, 0x81001204, 0x81002006, 0x81001202};
  for (uint32_t id : ids) {
    // Bit 0x2000 of these ids splits them: 0x81002202 has it and becomes an encoder, 0x81001204
    // lacks it and becomes a decoder.
    const int32_t main = (id & 0x2000) ? CodecMainTypeEncoder : CodecMainTypeDecoder;
    EXPECT_EQ(CodecRegisterComponent(m, id, main, static_cast<int32_t>(id & 0xF), 3, DummyFactory<1>),
              CodecOk);
  }
  CodecStatus last = 0;
  const auto infos = Enumerate(m, &last);
  // Eight registrations give nine entries, because the manager also lists its plug-in loader,
  // 0x81000010, which sorts first here.
  EXPECT_EQ(Ids(infos), (std::vector<uint32_t>{0x81000010, 0x81001001, 0x81001006, 0x81001202, 0x81001204,
                                               0x81002001, 0x81002004, 0x81002006, 0x81002202}));
  EXPECT_EQ(last, CodecRefused);
  EXPECT_EQ(infos[0].mainType, 0x120);
  EXPECT_EQ(infos[0].subType, 0x110);
  EXPECT_EQ(infos[0].priority, 3);
  EXPECT_EQ(infos[8].mainType, CodecMainTypeEncoder);

  CodecComponent* c = nullptr;
  EXPECT_EQ(CodecCreateComponent(m, 0x81001fff, &c), CodecNotFound);
  EXPECT_EQ(CodecCreateComponent(m, 0x81001001, nullptr), CodecBadArgument);
  EXPECT_EQ(CodecCreateComponent(nullptr, 0x81001001, &c), CodecBadArgument);
}

TEST_F(CodecManagerTest, SecondRegistrationOfAnIdIsRefused) {
  RegistryFile none("");
  CodecManager* m = Make();
  EXPECT_EQ(CodecRegisterComponent(m, 0x81001001, CodecMainTypeDecoder, 1, 3, DummyFactory<1>), CodecOk);
  EXPECT_EQ(CodecRegisterComponent(m, 0x81001001, CodecMainTypeDecoder, 1, 9, DummyFactory<2>), CodecRefused);
  EXPECT_EQ(CodecRegisterComponent(m, 0x81000010, 0, 0, 0, DummyFactory<2>),
            CodecRefused);  // the loader's id
  EXPECT_EQ(CodecRegisterComponent(nullptr, 1, 0, 0, 0, DummyFactory<2>), CodecBadArgument);
  CodecComponent* c = nullptr;
  ASSERT_EQ(CodecCreateComponent(m, 0x81001001, &c), CodecOk);
  EXPECT_EQ(IdOf(c), 1u);  // the first factory
  CodecSlotsOf(c)->Close(c);
  // Index 0 is the loader. The priority is still 3, so the refused call with 9 changed nothing.
  EXPECT_EQ(Enumerate(m)[1].priority, 3);
}

TEST_F(CodecManagerTest, ServiceLookups) {
  RegistryFile none("");
  CodecManager* m = Make();
  // A recognisable pattern, so that a failed lookup writing into the buffer would be noticed.
  uint64_t buffer = 0x1122334455667788u;
  EXPECT_EQ(CodecGetService(m, CodecServiceAllocator, &buffer, 8), CodecNotFound);
  EXPECT_EQ(buffer, 0x1122334455667788u);
  void* p = &buffer;
  EXPECT_EQ(CodecGetServicePointer(m, CodecServiceAllocator, &p, 0), CodecBadArgument);
  EXPECT_EQ(CodecGetServicePointer(m, CodecServiceAllocator, &p, 8), CodecNotFound);
  EXPECT_EQ(CodecGetService(nullptr, 1, &buffer, 8), CodecBadArgument);
  EXPECT_EQ(CodecGetService(m, 1, nullptr, 8), CodecBadArgument);

  const uint32_t value[3] = {7, 8, 9};
  ASSERT_EQ(codec_detail::ManagerAddService(m, 0x92000005, value, 12), CodecOk);
  uint32_t out[3] = {};
  // 8 bytes cannot hold the 12 stored ones. The call fails as a whole rather than copying the part
  // that fits, so out[0] keeps its 0.
  EXPECT_EQ(CodecGetService(m, 0x92000005, out, 8), CodecBufferTooSmall);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(CodecGetService(m, 0x92000005, out, 12), CodecOk);
  EXPECT_EQ(out[2], 9u);
  p = nullptr;
  // Unlike CodecGetService, this reports CodecOk even for a size that is too small. Callers have
  // to clear the pointer first and test it afterwards.
  EXPECT_EQ(CodecGetServicePointer(m, 0x92000005, &p, 4), CodecOk);
  EXPECT_EQ(p, nullptr);  // too small: the pointer is left
  EXPECT_EQ(CodecGetServicePointer(m, 0x92000005, &p, 12), CodecOk);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<uint32_t*>(p)[1], 8u);
}

std::atomic<int> g_cleanups{0};
// Adds the value behind its argument, so the total shows both the data received and the number of
// runs: 5 after one run, 10 after two.
void Cleanup(void* data) {
  g_cleanups += *static_cast<int*>(data);
}

TEST_F(CodecManagerTest, DestroyRunsTheHostCleanupHook) {
  RegistryFile none("");
  // A local manager instead of manager_, so TearDown does not destroy it a second time.
  CodecManager* m = nullptr;
  ASSERT_EQ(CodecManagerCreate(nullptr, &m), CodecOk);
  const int data = 5;
  codec_detail::ManagerAddService(m, 0x92000002, &data, sizeof(data));
  // The function address is passed as the data pointer itself, with size 0. On destruction the
  // hook receives the data stored under 0x92000002.
  codec_detail::ManagerAddService(m, 0x92000003, reinterpret_cast<const void*>(&Cleanup), 0);
  g_cleanups = 0;
  EXPECT_EQ(CodecManagerDestroy(m), CodecOk);
  EXPECT_EQ(g_cleanups, 5);
  EXPECT_EQ(CodecManagerDestroy(nullptr), CodecBadArgument);
  EXPECT_EQ(CodecManagerCreate(nullptr, nullptr), CodecBadArgument);
}

TEST_F(CodecManagerTest, LookupsAndEnumerationRaceWithRegistrationSafely) {
  RegistryFile none("");
  CodecManager* m = Make();
  // Registered before the threads start, so a failed lookup of 0x100 can never be explained by
  // timing.
  ASSERT_EQ(CodecRegisterComponent(m, 0x100, CodecMainTypeDecoder, 1, 3, DummyFactory<7>), CodecOk);
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::atomic<int> badOrder{0};
  std::thread registrar([&] {
    // Ids spread around the looked-up one, so that the list grows and shifts under the readers.
    for (uint32_t i = 0; i < 3000; ++i) {
      // Even i give 0 to 1499, odd i give ids above 0x10000. The even ones below 0x100 are
      // inserted in front of the looked-up entry and move it.
      const uint32_t id = (i % 2 == 0) ? i / 2 : 0x10000 + i;
      // Reached at i = 512. Skipping it leaves 2999 new ids, 3000 with the one registered up
      // front.
      if (id == 0x100) continue;
      CodecRegisterComponent(m, id, CodecMainTypeDecoder, 1, 3, DummyFactory<8>);
    }
    done = true;
  });
  std::thread reader([&] {
    while (!done) {
      CodecComponent* c = nullptr;
      if (CodecStatus st = CodecCreateComponent(m, 0x100, &c); st != CodecOk) {
        ADD_FAILURE() << st;
        ++misses;
        continue;
      }
      // The other factories here report 8, so a lookup that hit a shifted neighbour would be
      // caught.
      if (IdOf(c) != 7) ++misses;
      CodecSlotsOf(c)->Close(c);
    }
  });
  std::thread enumerator([&] {
    while (!done) {
      const auto ids = Ids(Enumerate(m));
      if (!std::is_sorted(ids.begin(), ids.end())) ++badOrder;
    }
  });
  registrar.join();
  reader.join();
  enumerator.join();
  EXPECT_EQ(misses, 0);  // a busy manager is never reported as "not found"
  EXPECT_EQ(badOrder, 0);
  EXPECT_EQ(Enumerate(m).size(), 3001u);  // 3000 ids and the loader
}

TEST_F(CodecManagerTest, RegistryEntriesAreListedAfterRegistrationsSkippingIncompleteOnes) {
  RegistryFile reg(Entry("8200A001", CodecMainTypeDecoder, 0x100, "dword:00000002", "") +
                   Entry("8200A003", CodecMainTypeDecoder, 0x100, nullptr, "") +  // no PRIORITY
                   Entry("8200A004", CodecMainTypeEncoder, 0x100, "dword:00000004", "") +
                   Entry("81001001", CodecMainTypeDecoder, 1, "dword:00000001", ""));  // registered: skipped
  CodecManager* m = Make();
  ASSERT_EQ(CodecRegisterComponent(m, 0x81001001, CodecMainTypeDecoder, 1, 3, DummyFactory<1>), CodecOk);
  CodecStatus last = 0;
  const auto infos = Enumerate(m, &last);
  EXPECT_EQ(Ids(infos), (std::vector<uint32_t>{0x81000010, 0x81001001, 0x8200A001, 0x8200A004}));
  EXPECT_EQ(last, CodecNotFound);  // the loader's end of the registry
  EXPECT_EQ(infos[3].mainType, CodecMainTypeEncoder);
  EXPECT_EQ(infos[3].priority, 4);
  EXPECT_EQ(infos[1].priority, 3);  // the registration, not the registry entry
}

TEST_F(CodecManagerTest, UnparsableSubkeyNameReadsAsIdZero) {
  // The ZZ section holds no values of its own; the sub type 5 expected below is written only in
  // the 00000000 section.
  RegistryFile reg(std::string(kKey) + "ZZ]\n" +
                   Entry("00000000", CodecMainTypeDecoder, 5, "dword:00000001", ""));
  CodecManager* m = Make();
  const auto infos = Enumerate(m);
  ASSERT_GE(infos.size(), 2u);
  EXPECT_EQ(infos[1].id, 0u);
  EXPECT_EQ(infos[1].subType, 5);
}

TEST_F(CodecManagerTest, UnregisteredIdLoadsItsModule) {
  const std::string good = Plugin(0);
  ASSERT_TRUE(fs::exists(good));
  RegistryFile reg(Entry("8200A001", CodecMainTypeDecoder, 0x100, "dword:00000002", good) +
                   Entry("8200A0FF", CodecMainTypeDecoder, 0x100, "dword:00000002", good));
  CodecManager* m = Make();
  // Creating the manager loads no module; that waits until a component is asked for.
  EXPECT_FALSE(IsLoaded(good));
  CodecComponent* c = nullptr;
  ASSERT_EQ(CodecCreateComponent(m, 0x8200A001, &c), CodecOk);
  EXPECT_EQ(IdOf(c), 0x8200A001u);
  int32_t major = 0;
  CodecSlotsOf(c)->GetVersion(c, &major, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(major, 9);
  CodecSlotsOf(c)->Close(c);
  EXPECT_TRUE(IsLoaded(good));
  // The module registered its second component too.
  const auto ids = Ids(Enumerate(m));
  // 0x8200A002 has no registry entry, so only the module's own registration can have put it in the
  // list.
  EXPECT_NE(std::find(ids.begin(), ids.end(), 0x8200A002u), ids.end());
  // A listed id the module does not provide: loaded again, still not found, and the module's
  // components stay in place.
  EXPECT_EQ(CodecCreateComponent(m, 0x8200A0FF, &c), CodecNotFound);
  ASSERT_EQ(CodecCreateComponent(m, 0x8200A002, &c), CodecOk);
  CodecSlotsOf(c)->Close(c);
  EXPECT_EQ(CodecManagerDestroy(m), CodecOk);
  // The manager is destroyed in the test body to observe the unloading, so TearDown must find null
  // here.
  manager_ = nullptr;
  EXPECT_FALSE(IsLoaded(good));  // unloaded with the manager
}

TEST_F(CodecManagerTest, ModulesThatCannotRegisterAreUnloaded) {
  const std::string failing = Plugin(1);
  const std::string noExport = Plugin(2);
  RegistryFile reg(
      Entry("8200B001", CodecMainTypeDecoder, 0x100, "dword:00000002", failing) +
      Entry("8200C001", CodecMainTypeDecoder, 0x100, "dword:00000002", noExport) +
      Entry("8200D001", CodecMainTypeDecoder, 0x100, "dword:00000002", "libcodec_test_plugin0.so") +
      Entry("8200D002", CodecMainTypeDecoder, 0x100, "dword:00000002", CODEC_TEST_PLUGIN_DIR) +
      Entry("8200D003", CodecMainTypeDecoder, 0x100, "dword:00000002", ""));
  CodecManager* m = Make();
  CodecComponent* c = nullptr;
  // Registration fails after registering one component: it is withdrawn and the module unloaded.
  EXPECT_EQ(CodecCreateComponent(m, 0x8200B001, &c), CodecNotFound);
  EXPECT_FALSE(IsLoaded(failing));
  // No registration export.
  EXPECT_EQ(CodecCreateComponent(m, 0x8200C001, &c), CodecNotFound);
  EXPECT_FALSE(IsLoaded(noExport));
  // A bare name (search path), a folder, no path at all.
  for (uint32_t id : {0x8200D001u, 0x8200D002u, 0x8200D003u})
    EXPECT_EQ(CodecCreateComponent(m, id, &c), CodecNotFound) << std::hex << id;
  EXPECT_FALSE(IsLoaded(Plugin(0)));
  // All of them are still listed (as registry entries), none as registrations.
  const auto ids = Ids(Enumerate(m));
  // Five registry entries and the loader.
  EXPECT_EQ(ids.size(), 6u);
}

TEST_F(CodecManagerTest, LoaderSlots) {
  RegistryFile reg(Entry("8200A001", CodecMainTypeDecoder, 0x100, "dword:00000002", Plugin(0)));
  CodecManager* m = Make();
  CodecComponent* loader = nullptr;
  ASSERT_EQ(CodecCreateComponent(m, CodecIdPluginLoader, &loader), CodecOk);
  // The loader has a slot table of its own with Open, ReadEntry and LoadModule, and its GetVersion
  // takes no trailing length argument.
  const CodecPluginLoaderSlots* slots = CodecLoaderSlotsOf(loader);
  // Starting at -1 makes the zeros expected for minor and build prove that they were written.
  int32_t major = -1, minor = -1, build = -1;
  char text[9] = {};
  EXPECT_EQ(slots->GetVersion(loader, &major, &minor, &build, text), CodecOk);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(build, 0);
  EXPECT_STREQ(text, "05072006");
  uint32_t id = 0;
  EXPECT_EQ(slots->GetId(loader, &id), CodecOk);
  EXPECT_EQ(id, CodecIdPluginLoader);
  EXPECT_EQ(slots->Open(loader, "SOFTWARE\\Nobody"), CodecNotFound);
  // A null key selects the default one, under which the entry written above is found.
  ASSERT_EQ(slots->Open(loader, nullptr), CodecOk);
  CodecPluginRecord record{};
  EXPECT_EQ(slots->ReadEntry(loader, 0x8200A001, &record), CodecOk);
  EXPECT_EQ(record.priority, 2);
  // The module offers this id, but ReadEntry consults only the registry.
  EXPECT_EQ(slots->ReadEntry(loader, 0x8200A002, &record), CodecNotFound);
  EXPECT_EQ(slots->LoadModule(loader, 0x8200A002), CodecRefused);  // no subkey
  EXPECT_EQ(slots->Close(loader), CodecOk);
}

}  // namespace
