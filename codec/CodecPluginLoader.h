#pragma once
// The plug-in loader component (id 0x81000010): lists the codec components that the registry names
// under its key, one subkey per component id ("%08X") with the values MAIN_TYPE, SUB_TYPE,
// PRIORITY (4-byte integers) and path (the module file), and loads a listed module so that it
// registers its components through its export KPL_RegisterComponents.

#include <cstdint>

#include "codec/CodecManager.h"

using CodecPluginRecord = CodecComponentInfo;

// The default key, under HKEY_LOCAL_MACHINE.
inline constexpr char kCodecPluginRegistryKey[] = "SOFTWARE\\Velmora\\product\\xcdm\\plug_in\\";
// The module export.
inline constexpr char kCodecPluginRegisterExport[] = "KPL_RegisterComponents";
using CodecPluginRegisterFunction = CodecStatus (*)(CodecManager* manager);

struct CodecPluginCursor;

struct CodecPluginLoaderSlots {
  // 1 when the key (the given path, or the default key for null) cannot be opened.
  CodecStatus (*Open)(CodecComponent* self, const char* registryPath);
  // Closes the key, unloads every module in load order and frees the instance.
  CodecStatus (*Close)(CodecComponent* self);
  CodecStatus (*GetId)(CodecComponent* self, uint32_t* outId);
  // 1, 0, 0 and "05072006" (the text buffer must hold 9 bytes); each output only when not null.
  CodecStatus (*GetVersion)(CodecComponent* self, int32_t* outMajor, int32_t* outMinor, int32_t* outBuild,
                            char* text);
  CodecStatus (*EnumBegin)(CodecComponent* self, CodecPluginCursor** outCursor);
  // 1 when no further subkey can be read; entries with a missing value are skipped.
  CodecStatus (*EnumNext)(CodecComponent* self, CodecPluginCursor* cursor, CodecPluginRecord* outRecord);
  CodecStatus (*EnumEnd)(CodecComponent* self, CodecPluginCursor* cursor);
  // 1 when the subkey is missing or a value cannot be read.
  CodecStatus (*ReadEntry)(CodecComponent* self, uint32_t id, CodecPluginRecord* outRecord);
  // 5 without the subkey; 1 when the path cannot be read or is not an absolute path to a regular
  // file, the module does not load or lacks the export; else the export's status. A module whose
  // registration fails is unloaded again, after its registrations are withdrawn.
  CodecStatus (*LoadModule)(CodecComponent* self, uint32_t id);
};

inline const CodecPluginLoaderSlots* CodecLoaderSlotsOf(const CodecComponent* component) {
  return static_cast<const CodecPluginLoaderSlots*>(component->slots);
}

CodecStatus CodecPluginLoaderCreate(CodecManager* manager, CodecComponent** outInstance);
