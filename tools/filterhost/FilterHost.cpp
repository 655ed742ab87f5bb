/*
 * Plays the editor's side of the filter interface for one loaded module and one in-memory image.
 * Load resolves the entry point, Run builds a fresh filter record and sends the selectors in
 * order, and the module calls back through the procedure tables to fetch tiles, draw previews and
 * store strings. The callbacks receive no host argument, so they find the current host through
 * g_host, which must be set before any of them runs. Pixels travel by way of AdvanceState: it
 * writes the finished output tile back into the image, then delivers the newly requested
 * rectangles. Handles are registered with the host and outlive a run unless disposed.
 */
#include "tools/filterhost/FilterHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/Module.h"

// The editor's handles: a block of bytes, or a descriptor's values.
struct PSHandleRecord {
  std::vector<uint8_t> bytes;
  std::map<PSFourCC, std::string> strings;
};
// Buffers, unlike handles, are not registered with the host; FreeBuffer is what releases one.
struct PSBufferRecord {
  std::vector<uint8_t> bytes;
};

namespace filterhost {

namespace {

// The largest coordinate a signed 16-bit field can hold; a bigger image also needs the 32-bit
// rectangles of the big document record.
constexpr int32_t kBigCoordinate = 32767;

// Rounds up to a multiple of four: 15 becomes 18 / 4 * 4 = 16, and 16 stays 16. The sum is done in
// 64 bits before it is narrowed.
int32_t Align4(int64_t n) {
  return static_cast<int32_t>((n + 3) / 4 * 4);
}

}  // namespace

struct FilterHost::Impl {
  FilterHost* owner = nullptr;
  PSFilterEntryProc entry = nullptr;
  intptr_t data = 0;              // the module's data handle, kept between calls and runs
  PSHandle parameters = nullptr;  // the module's parameters handle, kept between runs
  std::vector<PSHandle> handles;  // every handle made, freed with the host

  PSFilterRecord filter{};
  PSBigDocument big{};
  PSHandleProcs handleProcs{};
  PSBufferProcs bufferProcs{};
  PSPlatformData platform{};
  PSDocumentInfo document{};
  PSDescriptorParameters descriptor{};
  PSReadDescriptorProcs readProcs{};
  PSWriteDescriptorProcs writeProcs{};
  PSBasicSuite basic{};
  PSDescriptorRegistrySuite registry{};
  PSActionDescriptorSuite actions{};

  // The current run.
  HostImage* image = nullptr;
  HostLayout layout;
  std::vector<uint8_t> in, out;
  PSVRect outArea{};
  int32_t outPlanes = 0;
  std::string documentPath;
  int16_t result = 0;
};

namespace {

// Call, About and Run each set this before entering the module. NewHandle and DisposeHandle use it
// too, so it must also be set before the host itself makes a descriptor.
FilterHost::Impl* g_host = nullptr;  // the host whose callbacks run (one at a time)

PSHandle NewHandle(int32_t size) {
  if (size < 0) return nullptr;
  auto* h = new PSHandleRecord;
  h->bytes.assign(static_cast<size_t>(size), 0);
  g_host->handles.push_back(h);
  return h;
}
// The handle is looked up by address before it is touched, so null, or a handle no longer in the
// list, is ignored.
void DisposeHandle(PSHandle h) {
  auto& all = g_host->handles;
  auto it = std::find(all.begin(), all.end(), h);
  if (it == all.end()) return;
  all.erase(it);
  delete h;
}
int32_t HandleSize(PSHandle h) {
  return static_cast<int32_t>(h->bytes.size());
}
// Resizing can move the bytes, so a pointer from an earlier LockHandle must be fetched again.
// Added bytes are zero, and a negative size counts as zero.
PSOSErr SetHandleSize(PSHandle h, int32_t size) {
  h->bytes.resize(static_cast<size_t>(std::max(size, 0)));
  return kNoErr;
}
uint8_t* LockHandle(PSHandle h, PSBoolean) {
  return h ? h->bytes.data() : nullptr;
}
void UnlockHandle(PSHandle) {}

PSOSErr AllocateBuffer(int32_t size, PSBufferID* buffer) {
  if (size <= 0) return kMemFullErr;
  auto* b = new PSBufferRecord;
  b->bytes.resize(static_cast<size_t>(size));
  *buffer = b;
  return kNoErr;
}
uint8_t* LockBuffer(PSBufferID b, PSBoolean) {
  return b->bytes.data();
}
void UnlockBuffer(PSBufferID) {}
void FreeBuffer(PSBufferID b) {
  delete b;
}
// A fixed answer, the same figure Run reports as maxSpace, and not a measurement of free memory.
int32_t BufferSpace() {
  return 1 << 30;
}

// Both sides have to agree: the host must have offered the big document record in this run and the
// module must have set its flag in it. Otherwise the 16-bit rectangles count.
bool UsesBig(const FilterHost::Impl* h) {
  return h->filter.bigDocumentData && h->big.PluginUsing32BitCoordinates;
}
PSVRect Read(const FilterHost::Impl* h, const PSRect& r16, const PSVRect& r32) {
  return UsesBig(h) ? r32 : PSVRect{r16.top, r16.left, r16.bottom, r16.right};
}

// Rows of `planes` lo..hi of the image's rectangle, interleaved, `rowBytes` apart.
std::vector<uint8_t> Deliver(const HostImage& image, const PSVRect& area, int32_t lo, int32_t hi,
                             int32_t rowBytes) {
  // Both plane bounds are inclusive, so planes 0 to 2 make three. A plane the image lacks is
  // filled with 255: asking for 0 to 3 of a three-plane image gives a fourth channel that is fully
  // 255.
  const int32_t n = hi - lo + 1;
  // Rows start out zeroed, so alignment and padding bytes after the pixels stay zero.
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * static_cast<size_t>(area.bottom - area.top), 0);
  for (int64_t y = area.top; y < area.bottom; ++y) {
    const uint8_t* src = image.pixels.data() + (y * image.width + area.left) * image.planes;
    uint8_t* dst = rows.data() + (y - area.top) * rowBytes;
    for (int32_t x = 0; x < area.right - area.left; ++x)
      for (int32_t p = 0; p < n; ++p)
        dst[x * n + p] = lo + p < image.planes ? src[x * image.planes + lo + p] : 255;
  }
  return rows;
}

// Writes the output rows the module filled back into the document (colour planes only).
void TakeOutput(FilterHost::Impl* h) {
  // An empty buffer means no output tile is pending. Clearing it at the end ensures that a tile is
  // written back once, even though both AdvanceState and Run call this.
  if (h->out.empty()) return;
  HostImage& image = *h->image;
  const PSVRect a = h->outArea;
  const int32_t rowBytes = h->filter.outRowBytes;
  for (int64_t y = a.top; y < a.bottom; ++y) {
    const uint8_t* src = h->out.data() + (y - a.top) * rowBytes;
    uint8_t* dst = image.pixels.data() + (y * image.width + a.left) * image.planes;
    // Planes from the fourth on are stepped over, so a transparency plane keeps its old values
    // whatever the module put there.
    for (int32_t x = 0; x < a.right - a.left; ++x)
      for (int32_t p = 0; p < h->outPlanes && p < 3; ++p)
        dst[x * image.planes + p] = src[x * h->outPlanes + p];
  }
  h->out.clear();
}

// Bottom and right are exclusive, so they may equal the image's size. Empty rectangles fail too,
// which is how a module says it wants no data.
bool Inside(const PSVRect& r, const HostImage& image) {
  return r.top >= 0 && r.left >= 0 && r.bottom <= image.height && r.right <= image.width &&
         r.top < r.bottom && r.left < r.right;
}

PSOSErr AdvanceState() {
  FilterHost::Impl* h = g_host;
  PSFilterRecord& f = h->filter;
  // This must come first: the code below replaces the output buffer, its area and its row size,
  // which the write-back still needs. It also means that new tiles are cut from an image that
  // already holds the finished output.
  TakeOutput(h);
  const HostImage& image = *h->image;
  const PSVRect in = Read(h, f.inRect, h->big.inRect32);
  const PSVRect out = Read(h, f.outRect, h->big.outRect32);
  const PSVRect mask = Read(h, f.maskRect, h->big.maskRect32);
  // A request that is empty or outside the image thus leaves a null pointer, not one to the
  // previous tile. The call still returns kNoErr, so the pointer is the only sign.
  f.inData = f.outData = f.maskData = nullptr;
  if (Inside(in, image)) {
    const int32_t n = f.inHiPlane - f.inLoPlane + 1;
    // Five pixels of three planes take 15 bytes, aligned to 16, plus the layout's padding. Modules
    // have to step by this value and not by width times planes.
    f.inRowBytes = Align4(int64_t{in.right - in.left} * n) + h->layout.inRowPadding;
    h->in = Deliver(image, in, f.inLoPlane, f.inHiPlane, f.inRowBytes);
    f.inData = h->in.data();
  }
  if (Inside(out, image)) {
    h->outPlanes = f.outHiPlane - f.outLoPlane + 1;
    f.outRowBytes = Align4(int64_t{out.right - out.left} * h->outPlanes) + h->layout.outRowPadding;
    h->out = Deliver(image, out, f.outLoPlane, f.outHiPlane, f.outRowBytes);
    h->outArea = out;
    f.outData = h->out.data();
  }
  // The mask is not copied: the pointer leads into the layout's own mask, one byte per pixel with
  // rows as wide as the image, so that mask must stay alive during the run.
  if (h->layout.mask && Inside(mask, image)) {
    f.maskRowBytes = image.width;
    f.maskData = const_cast<uint8_t*>(h->layout.mask->data() + int64_t{mask.top} * image.width + mask.left);
  }
  return kNoErr;
}

// The editor's screen rendering: R, G, B rows into the module's bottom-up B, G, R bitmap.
PSOSErr DisplayPixels(const PSPixelMap* source, const PSVRect* src, int32_t dstRow, int32_t dstCol,
                      void* context) {
  auto* bitmap = static_cast<PSDisplayBitmap*>(context);
  ++g_host->owner->displayTiles;
  const auto* base = static_cast<const uint8_t*>(source->baseAddr);
  // Source coordinates are counted from baseAddr itself, not from the corner of `src`. Pixels that
  // land outside the bitmap are dropped one by one, so a tile may overlap its border.
  for (int32_t y = src->top; y < src->bottom; ++y) {
    const int32_t row = dstRow + (y - src->top);
    if (row < 0 || row >= bitmap->height) continue;
    // The bitmap's first stored row is its lowest one: with a height of 100, row 0 goes to stored
    // row 99.
    uint8_t* dst = bitmap->pixels + int64_t{bitmap->height - 1 - row} * bitmap->stride;
    for (int32_t x = src->left; x < src->right; ++x) {
      const int32_t col = dstCol + (x - src->left);
      if (col < 0 || col >= bitmap->width) continue;
      const uint8_t* p = base + int64_t{y} * source->rowBytes + int64_t{x} * source->colBytes;
      dst[3 * col] = p[2];
      dst[3 * col + 1] = p[1];
      dst[3 * col + 2] = p[0];
    }
  }
  return kNoErr;
}

void SetWindowEnabled(void*, int32_t enabled) {
  g_host->owner->windowEnabled.push_back(enabled);
}

// Suites.
int32_t AcquireSuite(const char* name, int32_t, const void** suite) {
  if (std::strcmp(name, kPSDescriptorRegistrySuite) == 0) {
    *suite = &g_host->registry;
    return 0;
  }
  if (std::strcmp(name, kPSActionDescriptorSuite) == 0) {
    *suite = &g_host->actions;
    return 0;
  }
  return -1;
}
int32_t ReleaseSuite(const char*, int32_t) {
  return 0;
}
// Only the path under one fixed key is kept; another key, or a descriptor without a path, is
// accepted with 0 but stores nothing. The path lives in the host's state, which Run does not
// reset, so a later run can read it.
int32_t RegistryRegister(const char* key, PSDescriptor d, PSBoolean) {
  const auto* h = static_cast<PSHandleRecord*>(d);
  auto it = h->strings.find(PSFourCharCode("Path"));
  if (std::strcmp(key, "606EF682-62F8-4f65-8AA3-7498642B882E") == 0 && it != h->strings.end())
    g_host->owner->state.registeredPath = it->second;
  return 0;
}
int32_t RegistryErase(const char*) {
  return 0;
}
// Each successful call makes a new descriptor, which the module releases with DescriptorFree;
// otherwise it lasts as long as the host. With nothing registered yet the result is -1 and a null
// descriptor.
int32_t RegistryGet(const char* key, PSDescriptor* d) {
  *d = nullptr;
  if (std::strcmp(key, "606EF682-62F8-4f65-8AA3-7498642B882E") != 0 ||
      g_host->owner->state.registeredPath.empty())
    return -1;
  PSHandle h = NewHandle(0);
  h->strings[PSFourCharCode("Path")] = g_host->owner->state.registeredPath;
  *d = h;
  return 0;
}
int32_t DescriptorMake(PSDescriptor* d) {
  *d = NewHandle(0);
  return 0;
}
int32_t DescriptorFree(PSDescriptor d) {
  DisposeHandle(static_cast<PSHandle>(d));
  return 0;
}
int32_t DescriptorPutString(PSDescriptor d, PSFourCC key, const char* text) {
  static_cast<PSHandle>(d)->strings[key] = text;
  return 0;
}
int32_t DescriptorGetString(PSDescriptor d, PSFourCC key, char* buffer, uint32_t max) {
  const auto& strings = static_cast<PSHandle>(d)->strings;
  auto it = strings.find(key);
  // Testing for max == 0 here keeps max - 1 below from wrapping. Longer text is cut without
  // notice: ten characters into a buffer of 8 give seven and the closing zero.
  if (it == strings.end() || max == 0) return -1;
  const size_t n = std::min<size_t>(it->second.size(), max - 1);
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = 0;
  return 0;
}

// Recorded actions.
struct Reader {
  PSHandle descriptor;
  std::map<PSFourCC, std::string>::const_iterator next;
  std::string current;
};
// The module's list of wanted keys is ignored; GetKey offers every string the descriptor has.
PSReadToken OpenRead(PSHandle d, const PSFourCC*) {
  return new Reader{d, d->strings.begin(), {}};
}
PSOSErr CloseRead(PSReadToken t) {
  delete static_cast<Reader*>(t);
  return kNoErr;
}
PSBoolean GetKey(PSReadToken t, PSFourCC* key, PSFourCC* type, int32_t* flags) {
  auto* r = static_cast<Reader*>(t);
  if (r->next == r->descriptor->strings.end()) return 0;
  *key = r->next->first;
  *type = PSFourCharCode("TEXT");
  *flags = 0;
  // The value is copied before the iterator moves on, because GetString is called afterwards and
  // must return the text of the key just reported.
  r->current = r->next->second;
  ++r->next;
  return 1;
}
// The text gets a length byte in front and a zero behind, so the caller's buffer needs up to 257
// bytes. Longer strings are cut to 255, the most the length byte can express.
PSOSErr GetString(PSReadToken t, uint8_t* text) {
  const std::string& s = static_cast<Reader*>(t)->current;
  const size_t n = std::min<size_t>(s.size(), 255);
  text[0] = static_cast<uint8_t>(n);
  std::memcpy(text + 1, s.data(), n);
  text[n + 1] = 0;
  return kNoErr;
}
struct Writer {
  std::map<PSFourCC, std::string> strings;
};
PSWriteToken OpenWrite() {
  return new Writer;
}
// The collected strings move to a new registered handle and the writer is deleted, so the token is
// dead afterwards. If the module puts the handle into its descriptor parameters, Run reads and
// disposes it.
PSOSErr CloseWrite(PSWriteToken t, PSHandle* d) {
  auto* w = static_cast<Writer*>(t);
  PSHandle h = NewHandle(0);
  h->strings = w->strings;
  delete w;
  *d = h;
  return kNoErr;
}
PSOSErr PutString(PSWriteToken t, PSFourCC key, const uint8_t* text) {
  static_cast<Writer*>(t)->strings[key] = std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  return kNoErr;
}

}  // namespace

// The tables are filled by position, so the order in each list must match the fields of its
// struct. They point to functions shared by all hosts; `owner` leads the callbacks back to this
// one.
FilterHost::FilterHost() : impl_(std::make_unique<Impl>()) {
  Impl& h = *impl_;
  h.owner = this;
  h.handleProcs = {NewHandle, DisposeHandle, HandleSize, SetHandleSize, LockHandle, UnlockHandle};
  h.bufferProcs = {AllocateBuffer, LockBuffer, UnlockBuffer, FreeBuffer, BufferSpace};
  h.readProcs = {OpenRead, CloseRead, GetKey, GetString};
  h.writeProcs = {OpenWrite, CloseWrite, PutString};
  h.basic = {AcquireSuite, ReleaseSuite};
  h.registry = {RegistryRegister, RegistryErase, RegistryGet};
  h.actions = {DescriptorMake, DescriptorFree, DescriptorPutString, DescriptorGetString};
  h.platform = {nullptr, SetWindowEnabled, 1920, 1080};  // this editor has no window of its own
}

FilterHost::~FilterHost() {
  // Handles are deleted directly, because DisposeHandle would search the list of whichever host is
  // current and erase from it during this loop.
  for (PSHandle h : impl_->handles) delete h;
}

PSFilterRecord& FilterHost::record() {
  return impl_->filter;
}

// `filter` here is the listing, not the record of the same name inside Impl. ListFilter has
// already loaded the module to read its resources, and the second load obtains the handle for
// looking up the entry point. `error` may be null.
bool FilterHost::Load(const std::string& modulePath, std::string* error) {
  std::string why;
  if (!ListFilter(modulePath, &filter, &why)) {
    if (error) *error = "the filter module " + modulePath + " " + why;
    return false;
  }
  plat::ModuleHandle module = plat::ModuleLoad(modulePath);
  impl_->entry =
      module ? reinterpret_cast<PSFilterEntryProc>(plat::ModuleSymbol(module, filter.entryPoint.c_str()))
             : nullptr;
  if (!impl_->entry && error) *error = "the filter module has no " + filter.entryPoint + ": " + modulePath;
  return impl_->entry != nullptr;
}

// Load must have succeeded, since the entry pointer is null until then. Run clears the whole
// record, so the parameters handle is kept in Impl, put in before each call and taken back
// afterwards in case the module made or replaced it.
int16_t FilterHost::Call(int16_t selector) {
  Impl& h = *impl_;
  g_host = &h;
  selectors.push_back(selector);
  int16_t result = kNoErr;
  h.filter.parameters = h.parameters;
  h.entry(selector, &h.filter, &h.data, &result);
  h.parameters = h.filter.parameters;
  return result;
}

int16_t FilterHost::About(uint64_t editorWindow) {
  Impl& h = *impl_;
  g_host = &h;
  selectors.push_back(kFilterSelectorAbout);
  windowEnabled.clear();
  // A copy takes the editor's window, so the handle does not linger in the platform data that
  // later runs pass on. Unlike a run, this call adds to `selectors` without clearing it.
  PSPlatformData platform = h.platform;
  platform.hwnd = reinterpret_cast<void*>(static_cast<uintptr_t>(editorWindow));
  PSAboutRecord about{&platform, &h.basic};
  int16_t result = kNoErr;
  h.entry(kFilterSelectorAbout, &about, &h.data, &result);
  return result;
}

int16_t FilterHost::Run(HostImage& image, RunKind kind, const HostLayout& layout) {
  Impl& h = *impl_;
  g_host = &h;
  selectors.clear();
  windowEnabled.clear();
  displayTiles = 0;
  h.image = &image;
  h.layout = layout;
  h.documentPath = layout.documentPath;
  PSFilterRecord& f = h.filter;
  f = PSFilterRecord{};
  // The layout can ask for the big document record even when the image is small, which exercises
  // the 32-bit path without a huge image.
  const bool big = layout.bigDocument || image.width > kBigCoordinate || image.height > kBigCoordinate;
  // A width of 40000 is reported as 32767 here, while imageSize32 below carries the real value.
  f.imageSize = {static_cast<int16_t>(std::min(image.height, kBigCoordinate)),
                 static_cast<int16_t>(std::min(image.width, kBigCoordinate))};
  f.planes = static_cast<int16_t>(image.planes);
  f.imageMode = image.mode;
  f.filterRect = {0, 0, static_cast<int16_t>(std::min(image.height, kBigCoordinate)),
                  static_cast<int16_t>(std::min(image.width, kBigCoordinate))};
  f.maxSpace = 1 << 30;
  f.supportsPadding = 1;
  f.inRowBytes = Align4(int64_t{image.width} * image.planes);
  f.advanceState = AdvanceState;
  f.displayPixels = DisplayPixels;
  f.bufferProcs = &h.bufferProcs;
  f.handleProcs = &h.handleProcs;
  h.platform.screenWidth = layout.screenWidth;
  h.platform.screenHeight = layout.screenHeight;
  f.platformData = &h.platform;
  // The path is held in Impl, so the pointer stays valid throughout the run.
  h.document.fileSpec = h.documentPath.empty() ? nullptr : h.documentPath.c_str();
  f.documentInfo = &h.document;
  f.sSPBasic = &h.basic;
  h.big = PSBigDocument{};
  if (big) {
    h.big.imageSize32 = {image.height, image.width};
    h.big.filterRect32 = {0, 0, image.height, image.width};
    f.bigDocumentData = &h.big;
  }
  // A played action brings its recorded descriptor; a recording run gets one written.
  h.descriptor = PSDescriptorParameters{};
  h.descriptor.writeDescriptorProcs = &h.writeProcs;
  h.descriptor.readDescriptorProcs = &h.readProcs;
  // A replay with nothing recorded yet gets no descriptor and keeps the default play setting.
  if (kind == RunKind::Replay && !state.recordedName.empty()) {
    PSHandle d = NewHandle(0);
    d->strings[PSFourCharCode("Path")] = state.recordedName;
    h.descriptor.descriptor = d;
    h.descriptor.playInfo = kPlugInDialogSilent;
  }
  f.descriptorParameters = &h.descriptor;

  int16_t result = kNoErr;
  // Only a menu run sends the parameters selector; other kinds start at prepare. A nonzero result
  // there or at prepare, such as a cancelled dialog, skips everything up to the cleanup.
  if (kind == RunKind::Menu) result = Call(kFilterSelectorParameters);
  if (result == kNoErr) result = Call(kFilterSelectorPrepare);
  if (result == kNoErr) {
    result = Call(kFilterSelectorStart);
    // The module asks for no more data at its first continue.
    if (result == kNoErr) Call(kFilterSelectorContinue);
    if (result == kNoErr) {
      // The last tile has no later AdvanceState to collect it, so it is written back here, before
      // the module is told to finish.
      TakeOutput(&h);
      Call(kFilterSelectorFinish);
    }
  }
  // After a failed start this drops the tile still pending, while tiles that AdvanceState already
  // wrote back stay in the image.
  h.out.clear();
  h.in.clear();
  if (h.descriptor.descriptor) {
    auto it = h.descriptor.descriptor->strings.find(PSFourCharCode("Path"));
    // The descriptor may be the replayed one or one the module wrote. Its path is remembered for
    // later replays only when the run succeeded, so a cancelled run keeps the earlier recording.
    if (it != h.descriptor.descriptor->strings.end() && result == kNoErr) state.recordedName = it->second;
    DisposeHandle(h.descriptor.descriptor);
    h.descriptor.descriptor = nullptr;
  }
  h.image = nullptr;
  return result;
}

}  // namespace filterhost
