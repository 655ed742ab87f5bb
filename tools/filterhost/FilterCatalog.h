#pragma once
// How the editor finds its filters: each module of its plug-in folder (and of the folders right below
// it) that exports the plug-in resources (kPluginResourcesName) is loaded and asked for them; its
// property list says whether it is a filter, its menu item and category, the entry point to call and
// the image modes it takes, its scripting terminology the event and parameters it records.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plugin/shell/FilterApi.h"

namespace filterhost {

struct FilterListing {
  std::string module;      // the module's absolute path
  std::string name;        // the menu item ('name')
  std::string category;    // the filter menu's sub-menu ('catg')
  std::string entryPoint;  // the 64-bit code's entry point ('8664')
  uint32_t version = 0;    // filter interface version, major in the high 16 bits ('vers')
  uint16_t modes = 0;      // image modes taken, bit 15 - mode ('mode', first byte high)
  std::string enable;      // the enable expression ('enbl')
  std::string uniqueKey;   // the descriptor registry's key ('hstm')
  std::string event;       // the scripting event's name
  std::vector<std::pair<PSFourCC, std::string>> parameters;  // its parameters: key and name
  bool TakesMode(int16_t mode) const { return mode >= 0 && mode < 16 && (modes & (0x8000u >> mode)) != 0; }
};

// A property list and a scripting terminology as the module gives them; false with the reason when the
// bytes are not one or do not describe a filter.
bool ReadPropertyList(const uint8_t* data, size_t size, FilterListing* out, std::string* why);
bool ReadTerminology(const uint8_t* data, size_t size, FilterListing* out, std::string* why);

// The module's resources ('PIPL', 'AETE') read into a listing; false with the reason when it cannot be
// loaded, exports none or is no filter. The module stays loaded.
bool ListFilter(const std::string& modulePath, FilterListing* out, std::string* why);

// The filters of a plug-in folder and of its sub-folders (one level), by category and then name. Only
// files named *.so that name the export are loaded; the others that were looked at and found no
// filter go to `notFilters` with their reason (may be null).
std::vector<FilterListing> FindFilters(const std::string& folder, std::vector<std::string>* notFilters);

}  // namespace filterhost
