// A codec plug-in module for the tests: registers small decoder components with the manager that
// loads it. Built three times: one that registers two components, one whose registration fails
// after registering one, and one without the registration export.

#include <cstdlib>

#include "codec/CodecManager.h"

#ifndef TEST_PLUGIN_MODE
// A build that defines no mode gets the variant that registers two components.
#define TEST_PLUGIN_MODE 0
#endif

namespace {

// `base` must stay first: Close frees the component pointer it is given, which has to be the
// address malloc returned.
struct TestComponent {
  CodecComponent base;
  uint32_t id;
};

// The id is a template argument, so the function needs nothing from the component it is called on.
template <uint32_t Id>
CodecStatus GetId(CodecComponent*, uint32_t* out) {
  if (out == nullptr) return CodecBadArgument;
  *out = Id;
  return CodecOk;
}

CodecStatus Open(CodecComponent*, void*) {
  return CodecOk;
}
// Pairs with the malloc in Factory, so a component must be released through this slot and not with
// delete.
CodecStatus Close(CodecComponent* self) {
  std::free(self);
  return CodecOk;
}
// Each number is optional and a null pointer skips it. The text buffer is left untouched.
CodecStatus GetVersion(CodecComponent*, int32_t* major, int32_t* minor, int32_t* build, char*, int32_t) {
  if (major) *major = 9;
  if (minor) *minor = 8;
  if (build) *build = 7;
  return CodecOk;
}
CodecStatus GetProperty(CodecComponent*, uint16_t, void*, int32_t) {
  return CodecUnsupported;
}
CodecStatus SetProperty(CodecComponent*, uint16_t, const void*, int32_t) {
  return CodecUnsupported;
}
CodecStatus Process(CodecComponent*, void*) {
  return CodecUnsupported;
}

template <uint32_t Id>
CodecStatus Factory(CodecManager* manager, CodecComponent** out) {
  // One table per id, living inside this module, so components and their slots can be used just as
  // long as the module stays loaded.
  static const CodecComponentSlots slots = {Open,        Close,       GetId<Id>, GetVersion,
                                            GetProperty, SetProperty, Process};
  if (manager == nullptr || out == nullptr) return CodecBadArgument;
  auto* c = static_cast<TestComponent*>(std::malloc(sizeof(TestComponent)));
  if (c == nullptr) return CodecNoMemory;
  c->base.slots = &slots;
  c->id = Id;
  *out = &c->base;
  return CodecOk;
}

}  // namespace

#if TEST_PLUGIN_MODE == 0
extern "C" __attribute__((visibility("default"))) CodecStatus KPL_RegisterComponents(CodecManager* manager) {
  CodecStatus s =
      CodecRegisterComponent(manager, 0x8200A001, CodecMainTypeDecoder, 0x100, 2, Factory<0x8200A001>);
  // Stops at the first failure, leaving the second component unregistered.
  if (s != CodecOk) return s;
  return CodecRegisterComponent(manager, 0x8200A002, CodecMainTypeEncoder, 0x100, 2, Factory<0x8200A002>);
}
#elif TEST_PLUGIN_MODE == 1
extern "C" __attribute__((visibility("default"))) CodecStatus KPL_RegisterComponents(CodecManager* manager) {
  // The result is dropped on purpose of the mode: the loader gets a failure while the manager has
  // already been handed a factory from this module.
  CodecRegisterComponent(manager, 0x8200B001, CodecMainTypeDecoder, 0x100, 2, Factory<0x8200B001>);
  return CodecUnsupported;
}
#else
// Exports a registration function under another name only.
extern "C" __attribute__((visibility("default"))) CodecStatus KPL_Other(CodecManager* manager) {
  return CodecRegisterComponent(manager, 0x8200C001, CodecMainTypeDecoder, 0x100, 2, Factory<0x8200C001>);
}
#endif
