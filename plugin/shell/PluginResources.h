#pragma once
// The property list and the scripting terminology by which the image editor finds, lists and enables the filter: what kind of
// plug-in it is, its menu item and category, its entry point, its scripting terminology, the image
// modes it accepts and how it handles transparency and selections. Built here as the bytes the editor
// reads (little-endian; a four-character code stored as a 32-bit number, its bytes backwards).

#include <cstdint>
#include <vector>

#include "plugin/shell/FilterApi.h"

namespace LumetrixShell {

inline constexpr int32_t kPropertyListId = 16000;
inline constexpr const char* kFilterMenuName = "Lumetrix+...";
inline constexpr const char* kFilterCategory = "Velmora";
// The modes the start accepts: RGB colour only (bit 12 of the editor's mode flags, first byte high).
inline constexpr uint16_t kSupportedModes = 0x1000;
inline constexpr const char* kEnableExpression = "in (PSHOP_ImageMode, RGBMode)";

std::vector<uint8_t> PluginPropertyList();

// The scripting terminology (identifier 16000): one suite with one event whose one parameter is
// 'Path', the file name of the recorded settings. Texts length-prefixed, packed without alignment.
inline constexpr const char* kTerminologyText = "Velmora Lumetrix+ filter plug-in";
std::vector<uint8_t> PluginTerminology();

}  // namespace LumetrixShell

// Both resources as the module exports them (kPluginResourcesName).
extern "C" const PSPluginResource* PSPluginResources(int32_t* count);
