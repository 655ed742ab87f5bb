/*
 * Exercises reference counting, smart pointers, the lock guard, the type-erased value and the
 * image block holder. Probe makes lifetimes visible by raising a counter owned by the test when it
 * is destroyed, so a test can tell a leaked reference from one released too early. The threaded
 * tests share plain or atomic state between four workers and check totals only after joining them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Any.h"
#include "foundation/AppAutoPtr.h"
#include "foundation/AppLock.h"
#include "foundation/ImageData.h"
#include "foundation/UnknownImp.h"

namespace {

using namespace MyApp;

// Counts its destructions; refuses every interface (the library's default answer).
class Probe : public CUnknownObject<IUnknown> {
 public:
  explicit Probe(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
  // The counter belongs to the test and is held by raw pointer, so it must outlive the Probe.
  ~Probe() override { ++*m_destroyed; }

 private:
  std::atomic<int>* m_destroyed;
};

constexpr plat::IID kOtherIid{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(ObjectModel, LastReleaseOnAnyThreadDestroysOnce) {
  std::atomic<int> destroyed{0};
  auto* p = new Probe(&destroyed);
  // A new object starts with no references, so this first AddRef answers 1 and keeps the object
  // alive while the workers' paired calls go up and down.
  EXPECT_EQ(p->AddRef(), 1u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([p] {
      for (int i = 0; i < 5000; ++i) {
        p->AddRef();
        p->Release();
      }
    });
  }
  // These four references are the ones the releasers drop. The count goes from 1 to 5 and back to
  // 1 once the workers' pairs cancel out, so only the final Release below may destroy the object.
  for (int t = 0; t < 4; ++t) p->AddRef();
  for (auto& t : threads) t.join();
  std::vector<std::thread> releasers;
  for (int t = 0; t < 4; ++t) releasers.emplace_back([p] { p->Release(); });
  for (auto& t : releasers) t.join();
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(p->Release(), 0u);
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ObjectModel, QueryInterfaceAnswersAsTheClassChooses) {
  std::atomic<int> destroyed{0};
  CAppAutoPtr<Probe> refusing(new Probe(&destroyed));
  CAppAutoPtr<CImageData> baseOnly(new CImageData);
  // A non-null marker shows up a refusal that writes null to the output as well as one that writes
  // a pointer.
  void* sentinel = reinterpret_cast<void*>(0x1);

  struct Case {
    const char* name;
    IUnknown* object;
    const plat::IID* iid;
    bool answers;
  } cases[] = {
      {"refusing, IUnknown", refusing.Get(), &IID_IUnknown, false},
      {"refusing, other", refusing.Get(), &kOtherIid, false},
      {"base only, IUnknown", baseOnly.Get(), &IID_IUnknown, true},
      {"base only, other", baseOnly.Get(), &kOtherIid, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    void* out = sentinel;
    const HRESULT hr = c.object->QueryInterface(*c.iid, &out);
    if (c.answers) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(out, c.object);
      // The smart pointer holds one reference and the answer added a second, so giving the answer
      // back leaves 1.
      EXPECT_EQ(c.object->Release(), 1u);  // the answer carried its own reference
    } else {
      EXPECT_EQ(hr, E_FAIL);
      EXPECT_EQ(out, sentinel);  // untouched
    }
    EXPECT_EQ(c.object->QueryInterface(IID_IUnknown, nullptr), E_FAIL);
  }
}

TEST(ObjectModel, CopyInterfaceHandsOutItsOwnReference) {
  std::atomic<int> destroyed{0};
  CAppAutoPtr<Probe> held(new Probe(&destroyed));
  Probe* out = nullptr;
  EXPECT_EQ(CopyInterface<Probe>(nullptr, &out), E_FAIL);
  EXPECT_EQ(CopyInterface(held.Get(), static_cast<Probe**>(nullptr)), E_FAIL);
  ASSERT_EQ(CopyInterface(held.Get(), &out), S_OK);
  EXPECT_EQ(out, held.Get());
  held = nullptr;
  EXPECT_EQ(destroyed.load(), 0);  // the copy keeps it alive
  out->Release();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(AppAutoPtr, HoldsExactlyOneReference) {
  std::atomic<int> destroyed{0};
  auto* raw = new Probe(&destroyed);
  {
    CAppAutoPtr<Probe> a(raw);
    CAppAutoPtr<Probe> b(a);
    a = raw;  // the held pointer again: nothing changes
    CAppAutoPtr<Probe>& alias = a;
    a = alias;
    a.Assign(raw);
    // a and b hold one reference each, so the extra one makes 3. Any higher number would mean that
    // one of the repeated assignments above had leaked a reference.
    EXPECT_EQ(raw->AddRef(), 3u);
    raw->Release();
    b = nullptr;
    EXPECT_TRUE(b == nullptr);
    EXPECT_TRUE(a != nullptr);
    EXPECT_EQ(destroyed.load(), 0);
    // This counter is declared after a and b and so goes out of scope before them; the second
    // Probe has to be destroyed before the block ends.
    std::atomic<int> destroyed2{0};
    a = new Probe(&destroyed2);  // assigning another object releases the old one
    EXPECT_EQ(destroyed.load(), 1);
    CAppAutoPtr<Probe> moved(std::move(a));
    EXPECT_TRUE(a == nullptr);
    // Detach gives up the pointer without releasing it. Had Attach added a reference, the count
    // would be 2 and clearing adopted would not destroy the object.
    Probe* detached = moved.Detach();
    CAppAutoPtr<Probe> adopted;
    adopted.Attach(detached);  // takes the reference over without adding one
    EXPECT_EQ(destroyed2.load(), 0);
    adopted = nullptr;
    EXPECT_EQ(destroyed2.load(), 1);
  }
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(AppLock, GuardIsRecursiveAndExcludesOtherThreads) {
  CAppLock lock;
  int shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        CAppAutoLock_ outer(lock);
        // The same thread takes the lock a second time here; a lock that was not recursive would
        // block on itself.
        CAppAutoLock_ inner(lock);
        ++shared;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 20000);
}

TEST(Any, HoldsACopyAndAnswersNullWhenEmpty) {
  any empty;
  EXPECT_EQ(empty.GetValue(), nullptr);
  EXPECT_TRUE(empty.Empty());

  std::wstring text = L"C:/Photos/a.jpg";
  any a(text);
  text = L"changed";
  ASSERT_NE(a.GetValue(), nullptr);
  EXPECT_EQ(*static_cast<std::wstring*>(a.GetValue()), L"C:/Photos/a.jpg");

  any copy(a);
  *static_cast<std::wstring*>(copy.GetValue()) = L"copy";
  EXPECT_EQ(*a.GetValueAs<std::wstring>(), L"C:/Photos/a.jpg");  // the copy is a clone
  EXPECT_EQ(a.GetValueAs<int>(), nullptr);
  EXPECT_EQ(a.GetType(), typeid(std::wstring));
}

TEST(ImageData, AttachAndSetDataOwnTheBlock) {
  CAppAutoPtr<CImageData> image(new CImageData);
  // Starting from -1 proves that GetSize writes zeros for an image without data, rather than
  // leaving the caller's values alone.
  SIZE size{-1, -1};
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 0);
  EXPECT_EQ(image->GetData(), nullptr);
  EXPECT_EQ(image->GetKind(), 1);
  EXPECT_EQ(image->GetFlag(), 0);

  // Three pixels of 3 bytes make 9 bytes, rounded up to 12 per row, so the block is 40 + 24 = 64
  // bytes.
  const uint32_t bytes = 40 + 2 * static_cast<uint32_t>(CImageData::RowBytes(24, 3));  // 3x2, 24-bit
  EXPECT_EQ(bytes, 40u + 2 * 12);
  void* block = std::malloc(bytes);
  std::memset(block, 0x5A, bytes);
  ASSERT_TRUE(image->Attach(block, bytes, 3, 2, 1, 0));
  EXPECT_EQ(image->GetData(), block);

  // Refused attaches keep the current block.
  void* spare = std::malloc(8);
  EXPECT_FALSE(image->Attach(nullptr, bytes, 9, 9, 1, 0));
  EXPECT_FALSE(image->Attach(spare, 0, 9, 9, 1, 0));
  // A refused Attach leaves ownership with the caller, so the test frees this block itself; the
  // accepted block above is the image's to free.
  std::free(spare);
  EXPECT_EQ(image->GetData(), block);
  EXPECT_EQ(image->GetDataSize(), bytes);
  image->GetSize(&size);
  EXPECT_EQ(size.cx, 3);
  EXPECT_EQ(size.cy, 2);
  image->GetSize(nullptr);

  // SetData copies, so a stack array will do as the source, and the image's pointer must differ
  // from it.
  unsigned char mine[16] = {1, 2, 3};
  ASSERT_TRUE(image->SetData(mine, sizeof mine, 4, 1, 7, 9));  // frees the attached block (ASan checks)
  EXPECT_NE(image->GetData(), static_cast<void*>(mine));
  EXPECT_EQ(std::memcmp(image->GetData(), mine, sizeof mine), 0);
  EXPECT_EQ(image->GetKind(), 7);
  EXPECT_EQ(image->GetFlag(), 9);
}

}  // namespace
