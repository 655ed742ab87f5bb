#pragma once
// Components and the component manager. Everything that decodes or encodes a format, and the
// loader of plug-in modules, is a component: an object with a 32-bit id whose first field points
// to its slot table, made on demand by a factory. A manager keeps the registrations (id, main
// type, sub type, priority, factory), makes instances by id, lists the registered and the
// registry-listed components, and answers service lookups.

#include <cstdint>

#include "codec/CodecMemory.h"
#include "codec/CodecTypes.h"

struct CodecManager;

// Every component begins with this field; the rest is the component's own state.
struct CodecComponent {
  const void* slots;
};

// (manager, out instance): 2 for a null argument, 4 when memory runs out, 0 with the instance.
// An instance is released by its own Close slot, never by the manager.
using CodecComponentFactory = CodecStatus (*)(CodecManager* manager, CodecComponent** outInstance);

// Slot table of decoders and encoders, in slot order.
struct CodecComponentSlots {
  // The stream (decoders) or the encoder set-up record (encoders).
  CodecStatus (*Open)(CodecComponent* self, void* argument);
  CodecStatus (*Close)(CodecComponent* self);  // frees the instance
  CodecStatus (*GetId)(CodecComponent* self, uint32_t* outId);
  CodecStatus (*GetVersion)(CodecComponent* self, int32_t* outMajor, int32_t* outMinor, int32_t* outBuild,
                            char* text, int32_t textSize);
  CodecStatus (*GetProperty)(CodecComponent* self, uint16_t property, void* buffer, int32_t size);
  CodecStatus (*SetProperty)(CodecComponent* self, uint16_t property, const void* buffer, int32_t size);
  CodecStatus (*Process)(CodecComponent* self, void* rowArguments);
};

inline const CodecComponentSlots* CodecSlotsOf(const CodecComponent* component) {
  return static_cast<const CodecComponentSlots*>(component->slots);
}

// Main types.
constexpr int32_t CodecMainTypeDecoder = 0x1000000;
constexpr int32_t CodecMainTypeEncoder = 0x2000000;
constexpr int32_t CodecMainTypePluginLoader = 0x120;
constexpr int32_t CodecSubTypePluginLoader = 0x110;

// Component ids of the built-in set.
constexpr uint32_t CodecIdJpegDecoder = 0x81001202;
constexpr uint32_t CodecIdJpegEncoder = 0x81002202;
constexpr uint32_t CodecIdBmpDecoder = 0x81001001;
constexpr uint32_t CodecIdBmpEncoder = 0x81002001;
constexpr uint32_t CodecIdTiffDecoder = 0x81001006;
constexpr uint32_t CodecIdTiffEncoder = 0x81002006;
constexpr uint32_t CodecIdPngDecoder = 0x81001204;
constexpr uint32_t CodecIdPngEncoder = 0x81002004;
constexpr uint32_t CodecIdRawImageSource = 0x81001008;
constexpr uint32_t CodecIdPluginLoader = 0x81000010;

// Service ids.
constexpr uint32_t CodecServiceAllocator = 0x80000001;     // 8 bytes: a CodecAllocator
constexpr uint32_t CodecServiceRegistryPath = 0x80000003;  // up to 256 bytes: a registry key path

// What enumeration hands out.
struct CodecComponentInfo {
  uint32_t id;
  int32_t mainType;
  int32_t subType;
  int32_t priority;
};

struct CodecEnumState;

// 2 for a null out pointer; 4 when the set-up fails; 0.
CodecStatus CodecManagerCreate(CodecAllocator allocator, CodecManager** outManager);
// 2 for null; 0. Closes the plug-in loader, which unloads the plug-in modules.
CodecStatus CodecManagerDestroy(CodecManager* manager);

// 2 for a null manager or factory; 5 when the id is already registered; 4 when the list cannot
// grow; 0.
CodecStatus CodecRegisterComponent(CodecManager* manager, uint32_t id, int32_t mainType, int32_t subType,
                                   int32_t priority, CodecComponentFactory factory);
// 2 for a null manager or out pointer; 1 when the id is neither registered nor loadable from a
// plug-in module; else the factory's status.
CodecStatus CodecCreateComponent(CodecManager* manager, uint32_t id, CodecComponent** outInstance);

// 2 for a null manager or buffer; 1 when no entry has the id; 9 when the entry's data is larger
// than size; 0 after copying the data.
CodecStatus CodecGetService(CodecManager* manager, uint32_t id, void* buffer, int32_t size);
// 2 for a null manager or out pointer or size <= 0; 1 when no entry has the id; 0, with the
// pointer set to the entry's data only when size >= the data size.
CodecStatus CodecGetServicePointer(CodecManager* manager, uint32_t id, void** outPointer, int32_t size);

// Registered components first, ascending by id, then registry-listed plug-ins not registered, in
// registry order. Next: 0 with a record; 5 when exhausted without a registry; the loader's status
// (1) when the registry is exhausted; 2 for null arguments or a registry cursor without a loader.
CodecStatus CodecEnumComponentsBegin(CodecManager* manager, CodecEnumState** outState);
CodecStatus CodecEnumComponentsNext(CodecManager* manager, CodecEnumState* state,
                                    CodecComponentInfo* outInfo);
CodecStatus CodecEnumComponentsEnd(CodecManager* manager, CodecEnumState* state);

// The allocator the manager was made with.
CodecAllocator CodecManagerAllocator(const CodecManager* manager);
