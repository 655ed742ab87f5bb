// ENTRYPOINT and the selectors other than the start: the two handles that live between calls, the
// memory the filter states at prepare, the end of the host's data requests, the scripting record at
// finish, and the rectangle helpers.

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/VersionInfo.h"
#include "plugin/shell/FilterShell.h"

namespace LumetrixShell {

// Each host call runs against one static context: ENTRYPOINT stores the call's pointers there, the
// selector functions work through it, and result codes go out through the host's own pointer. The
// two handles outlive a call but their locked addresses do not, so steps that need the settings
// path or the dialog flag lock first, and ENTRYPOINT unlocks once the selector is done. The
// rectangle helpers pick the 32-bit or 16-bit fields, so callers deal in 32-bit values only.
// Nothing guards the context, so calls must not overlap.
ShellContext& Context() {
  static ShellContext context;
  return context;
}

void SetResult(int16_t code) {
  if (Context().result) *Context().result = code;
}

// Doubles as the error state between steps: a helper that fails sets the code, and its caller
// tests it here before going on.
int16_t Result() {
  return Context().result ? *Context().result : kNoErr;
}

namespace {

// ENTRYPOINT sets this flag whenever the host supplies the block, before any selector runs, so
// getters and setters agree on one set of fields for the whole call.
bool UsesBigDocument(const PSFilterRecord* filter) {
  return filter->bigDocumentData && filter->bigDocumentData->PluginUsing32BitCoordinates != 0;
}

PSVRect Widen(const PSRect& r) {
  return {r.top, r.left, r.bottom, r.right};
}

// Values up to 32767 survive; 40000 comes out as -25536.
PSRect Narrow(const PSVRect& r) {
  // Each value keeps its low 16 bits (the 16-bit fields cannot hold more).
  auto low = [](int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); };
  return {low(r.top), low(r.left), low(r.bottom), low(r.right)};
}

PSHandle DataHandle() {
  return Context().data ? reinterpret_cast<PSHandle>(*Context().data) : nullptr;
}

// Steps 1 and 2 of the parameters selector: both handles exist afterwards, or the result says why not.
void CreateHandles() {
  ShellContext& c = Context();
  PSHandleProcs* procs = c.filter->handleProcs;
  // A handle that already exists is kept, so a repeated parameters call allocates nothing new.
  if (!c.filter->parameters) {
    c.filter->parameters = procs && procs->newProc ? procs->newProc(kShellParametersSize) : nullptr;
    if (!c.filter->parameters) SetResult(kMemFullErr);
  }
  // The host's data slot holds the handle as an integer, with zero meaning not yet created.
  // Without a slot nothing is made here, and LockHandles then reports kFilterBadParameters.
  if (c.data && !*c.data) {
    PSHandle h = procs && procs->newProc ? procs->newProc(kShellDataSize) : nullptr;
    *c.data = reinterpret_cast<intptr_t>(h);
    if (!h) SetResult(kMemFullErr);
  }
}

}  // namespace

PSVRect GetFilterRect() {
  const PSFilterRecord* f = Context().filter;
  return UsesBigDocument(f) ? f->bigDocumentData->filterRect32 : Widen(f->filterRect);
}

PSVRect GetInRect() {
  const PSFilterRecord* f = Context().filter;
  return UsesBigDocument(f) ? f->bigDocumentData->inRect32 : Widen(f->inRect);
}

void SetInRect(const PSVRect& rect) {
  PSFilterRecord* f = Context().filter;
  if (UsesBigDocument(f))
    f->bigDocumentData->inRect32 = rect;
  else
    f->inRect = Narrow(rect);
}

void SetOutRect(const PSVRect& rect) {
  PSFilterRecord* f = Context().filter;
  if (UsesBigDocument(f))
    f->bigDocumentData->outRect32 = rect;
  else
    f->outRect = Narrow(rect);
}

void SetMaskRect(const PSVRect& rect) {
  PSFilterRecord* f = Context().filter;
  if (UsesBigDocument(f))
    f->bigDocumentData->maskRect32 = rect;
  else
    f->maskRect = Narrow(rect);
}

void LockHandles() {
  ShellContext& c = Context();
  PSHandle data = DataHandle();
  if (!c.filter->parameters || !data) {
    SetResult(kFilterBadParameters);
    return;
  }
  PSHandleProcs* procs = c.filter->handleProcs;
  if (!procs || !procs->lockProc) {
    SetResult(kMemFullErr);
    return;
  }
  c.parameters = reinterpret_cast<char*>(procs->lockProc(c.filter->parameters, 1));
  c.showDialog = procs->lockProc(data, 1);
  if (!c.parameters || !c.showDialog) SetResult(kMemFullErr);
}

void UnlockHandles() {
  ShellContext& c = Context();
  PSHandleProcs* procs = c.filter ? c.filter->handleProcs : nullptr;
  if (procs && procs->unlockProc) {
    if (PSHandle data = DataHandle()) procs->unlockProc(data);
    if (c.filter->parameters) procs->unlockProc(c.filter->parameters);
  }
  // These addresses hold only while the handles are locked, so they are cleared to keep a later
  // call from using stale ones.
  c.parameters = nullptr;
  c.showDialog = nullptr;
}

void DoParameters() {
  CreateHandles();
  if (Result() != kNoErr) return;
  LockHandles();
  if (Result() != kNoErr) return;
  // Clearing the whole block leaves an empty, terminated path and drops one from an earlier run;
  // DoStart passes on a settings file only when this text is not empty.
  std::memset(Context().parameters, 0, kShellParametersSize);
  *Context().showDialog = 1;
}

void DoPrepare() {
  PSFilterRecord* f = Context().filter;
  // The host may reach prepare without a parameters call, in which case the handles are created
  // and given their defaults here.
  if (f->parameters)
    LockHandles();
  else
    DoParameters();
  f->bufferSpace = 0;
  // 9 bytes a pixel, in 64 bits: 9 * v * h passes 2^31 near 15,000 x 15,000 pixels. A need that the
  // 32-bit field cannot hold leaves the host's offer as it is.
  const int64_t need = int64_t{9} * f->imageSize.v * f->imageSize.h;
  // The offer is only ever lowered: 4000 x 3000 pixels need 108,000,000 bytes, so a larger
  // maxSpace drops to that and a smaller one stays. Comparing as unsigned makes a negative field
  // count as an offer above 2 GB.
  if (need >= 0 && need <= INT32_MAX &&
      static_cast<uint64_t>(static_cast<uint32_t>(f->maxSpace)) > static_cast<uint64_t>(need))
    f->maxSpace = static_cast<int32_t>(need);
  char line[96];
  std::snprintf(line, sizeof line, "ENTRYPOINT filterSelectorPrepare bufferSpace= %d,maxspace =%d",
                f->bufferSpace, f->maxSpace);
  plat::OutputDebugString(line);
}

// DoStart handles the whole image in one pass, so the rectangles are emptied; left filled, they
// would ask the host for another portion and another continue call.
void DoContinue() {
  const PSVRect none{0, 0, 0, 0};
  SetInRect(none);
  SetOutRect(none);
  SetMaskRect(none);
}

void DoFinish() {
  LockHandles();
  // LockHandles has already set the error code, so there is nothing to add before leaving.
  if (!Context().parameters) return;
  WriteScriptParams();
  WriteRegistryParams();
}

std::string AboutVersionText() {
  return AboutVersionText(EditionLibraryPath());
}

std::string AboutVersionText(const std::string& path) {
  if (path.empty() || !plat::IsRegularFile(plat::Utf8ToWide(path))) return {};
  // A library whose version record cannot be read shows as 1.0.0.0.
  const plat::VersionRecord v = plat::ReadFileVersion(path).value_or(plat::VersionRecord{1, 0, 0, 0, {}, {}});
  char text[64];
  std::snprintf(text, sizeof text, "%s %d.%d.%d.%d", "Version:", v.major, v.minor, v.build, v.revision);
  return text;
}

}  // namespace LumetrixShell

extern "C" __attribute__((visibility("default"))) void ENTRYPOINT(int16_t selector, void* record,
                                                                  intptr_t* data, int16_t* result) {
  using namespace LumetrixShell;
  ShellContext& c = Context();
  c.data = data;
  c.result = result;
  // Both record pointers are cleared first, so that a call never sees the record of the one
  // before.
  c.filter = nullptr;
  c.about = nullptr;
  if (!record) return;
  // The selector decides the record's type: only the about call passes a PSAboutRecord, and
  // c.filter stays null for it.
  if (selector == kFilterSelectorAbout) {
    c.about = static_cast<PSAboutRecord*>(record);
    c.basic = c.about->sSPBasic;
  } else {
    c.filter = static_cast<PSFilterRecord*>(record);
    c.basic = c.filter->sSPBasic;
    // Work in 32-bit coordinates whenever the host offers them.
    if (c.filter->bigDocumentData) c.filter->bigDocumentData->PluginUsing32BitCoordinates = 1;
  }
  char line[48];
  std::snprintf(line, sizeof line, "ENTRYPOINT selector = %d", selector);
  plat::OutputDebugString(line);
  try {
    switch (selector) {
      case kFilterSelectorAbout:
        DoAbout();
        break;
      case kFilterSelectorParameters:
        DoParameters();
        break;
      case kFilterSelectorPrepare:
        DoPrepare();
        break;
      case kFilterSelectorStart:
        DoStart();
        break;
      case kFilterSelectorContinue:
        DoContinue();
        break;
      case kFilterSelectorFinish:
        DoFinish();
        break;
      default:
        break;
    }
  } catch (...) {
    // Nothing is thrown across the entry point.
    SetResult(kMemFullErr);
  }
  // Placed after the catch so that the handles are also released when a selector throws. The about
  // call has no filter record to supply the handle procedures.
  if (selector != kFilterSelectorAbout) UnlockHandles();
}
