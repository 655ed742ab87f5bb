/*
 * Turns the bytes a plug-in module exports into FilterListing records. FindFilters gathers
 * candidate paths, drops files that do not contain the export's name and passes the rest to
 * ListFilter, which loads the module, walks its resource array and hands each block to
 * ReadPropertyList or ReadTerminology. Both parsers read through ResourceReader, so truncated data
 * ends in a refusal with a reason. They fill different fields of one listing, so the blocks may
 * come in either order, and ListFilter hands the listing over only once the whole array is
 * accepted.
 */
#include "tools/filterhost/FilterCatalog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "platform/Module.h"

namespace filterhost {

namespace {

// Little-endian reading with bounds: every read past the end fails the whole reading.
class ResourceReader {
 public:
  ResourceReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U8(uint8_t* v) {
    if (!Has(1)) return false;
    *v = data_[at_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (!Has(2)) return false;
    *v = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  // The top byte is widened to unsigned before its shift, because a byte of 0x80 or more moved up
  // by 24 bits would not fit a signed int. The bytes 01 02 00 00 give 0x0201, which is 513.
  bool U32(uint32_t* v) {
    if (!Has(4)) return false;
    *v = data_[at_] | (data_[at_ + 1] << 8) | (data_[at_ + 2] << 16) |
         (static_cast<uint32_t>(data_[at_ + 3]) << 24);
    at_ += 4;
    return true;
  }
  // A length byte and that many characters.
  bool Pascal(std::string* text) {
    uint8_t n = 0;
    if (!U8(&n) || !Has(n)) return false;
    text->assign(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (!Has(n)) return false;
    at_ += n;
    return true;
  }
  size_t At() const { return at_; }
  // The cursor never passes the end, so the subtraction cannot wrap. Testing at_ + n against size_
  // instead could overflow for a huge n.
  bool Has(size_t n) const { return n <= size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A zero-terminated text inside [data, data + size); false without its zero.
bool ZeroTerminated(const uint8_t* data, size_t size, std::string* text) {
  const uint8_t* end = std::find(data, data + size, 0);
  if (end == data + size) return false;
  text->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
  return true;
}

// The result is always false, so a parser can leave with the reason in a single return statement.
// The reason is dropped when `why` is null.
bool Refuse(std::string* why, const std::string& reason) {
  if (why) *why = reason;
  return false;
}

}  // namespace

// Fields are stored as they are met, so a refusal can leave `out` partly filled; ListFilter
// therefore passes its own local listing. Unknown keys are stepped over, and a repeated key
// overwrites the earlier value.
bool ReadPropertyList(const uint8_t* data, size_t size, FilterListing* out, std::string* why) {
  ResourceReader in(data, size);
  uint16_t lead = 0;
  uint32_t version = 0, count = 0;
  if (!in.U16(&lead) || lead != 1 || !in.U32(&version) || !in.U32(&count))
    return Refuse(why, "not a property list");
  bool isFilter = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t vendor = 0, key = 0, id = 0, length = 0;
    if (!in.U32(&vendor) || !in.U32(&key) || !in.U32(&id) || !in.U32(&length) || !in.Has(length))
      return Refuse(why, "the property list ends inside a property");
    const uint8_t* p = data + in.At();
    // The cursor moves by the declared length before the value is interpreted, so a value that
    // uses fewer bytes than it declares cannot shift the next property. The bounds check above has
    // already covered this skip.
    in.Skip(length);
    if (vendor != PSFourCharCode("8BIM")) continue;
    ResourceReader value(p, length);
    std::string text;
    if (key == PSFourCharCode("kind")) {
      uint32_t kind = 0;
      isFilter = value.U32(&kind) && kind == PSFourCharCode("8BFM");
    } else if (key == PSFourCharCode("name")) {
      if (!value.Pascal(&out->name)) return Refuse(why, "a bad menu item");
    } else if (key == PSFourCharCode("catg")) {
      if (!value.Pascal(&out->category)) return Refuse(why, "a bad category");
    } else if (key == PSFourCharCode("vers")) {
      // A value too short for a version leaves the field as it was and does not refuse the module.
      value.U32(&out->version);
    } else if (key == PSFourCharCode("8664")) {
      if (!ZeroTerminated(p, length, &out->entryPoint)) return Refuse(why, "a bad entry point");
    } else if (key == PSFourCharCode("mode")) {
      // The mask is stored high byte first, unlike the little-endian numbers around it. The bytes
      // 0x10 0x00 become 0x1000, which TakesMode(3) accepts because 0x8000 >> 3 is 0x1000.
      uint8_t high = 0, low = 0;
      if (value.U8(&high) && value.U8(&low)) out->modes = static_cast<uint16_t>(high << 8 | low);
    } else if (key == PSFourCharCode("enbl")) {
      ZeroTerminated(p, length, &out->enable);
    } else if (key == PSFourCharCode("hstm")) {
      // Version, class, event, terminology id, then the key (after the zeros that align it).
      size_t at = 14;
      while (at < length && p[at] == 0) ++at;
      // The length test has to come first, since length - at would wrap for an entry shorter than
      // 14 bytes. An entry with only zeros after its header leaves `at` equal to `length`, and
      // ZeroTerminated refuses that empty range.
      if (length < 14 || !ZeroTerminated(p + at, length - at, &out->uniqueKey))
        return Refuse(why, "a bad terminology entry");
    }
  }
  if (!isFilter) return Refuse(why, "not a filter");
  if (out->entryPoint.empty()) return Refuse(why, "no 64-bit entry point");
  if (out->name.empty()) return Refuse(why, "no menu item");
  return true;
}

bool ReadTerminology(const uint8_t* data, size_t size, FilterListing* out, std::string* why) {
  ResourceReader in(data, size);
  uint16_t lead = 0, language = 0, script = 0, suites = 0;
  uint8_t major = 0, minor = 0;
  if (!in.U16(&lead) || lead != 1 || !in.U8(&major) || !in.U8(&minor) || !in.U16(&language) ||
      !in.U16(&script) || !in.U16(&suites))
    return Refuse(why, "not a terminology");
  // Texts have varying lengths and follow each other without padding, so fields nobody keeps must
  // still be read in sequence to reach the later ones. `text` and `flags` merely receive such
  // values.
  std::string text;
  uint32_t code = 0;
  uint16_t level = 0, version = 0, events = 0, flags = 0, parameters = 0;
  // The first suite's first event: the filter's.
  if (suites == 0 || !in.Pascal(&text) || !in.Pascal(&text) || !in.U32(&code) || !in.U16(&level) ||
      !in.U16(&version) || !in.U16(&events) || events == 0)
    return Refuse(why, "no scripting event");
  uint32_t eventClass = 0, eventCode = 0, replyType = 0, directType = 0;
  if (!in.Pascal(&out->event) || !in.Pascal(&text) || !in.U32(&eventClass) || !in.U32(&eventCode) ||
      !in.U32(&replyType) || !in.Pascal(&text) || !in.U16(&flags) || !in.U32(&directType) ||
      !in.Pascal(&text) || !in.U16(&flags) || !in.U16(&parameters))
    return Refuse(why, "the terminology ends inside its event");
  out->parameters.clear();
  for (uint16_t i = 0; i < parameters; ++i) {
    std::string name;
    uint32_t key = 0, type = 0;
    if (!in.Pascal(&name) || !in.U32(&key) || !in.U32(&type) || !in.Pascal(&text) || !in.U16(&flags))
      return Refuse(why, "the terminology ends inside a parameter");
    out->parameters.emplace_back(key, name);
  }
  return true;
}

bool ListFilter(const std::string& modulePath, FilterListing* out, std::string* why) {
  plat::ModuleHandle module = plat::ModuleLoad(modulePath);
  if (!module) return Refuse(why, "cannot be loaded");
  auto resources = reinterpret_cast<PSPluginResourcesProc>(plat::ModuleSymbol(module, kPluginResourcesName));
  if (!resources) return Refuse(why, "exports no plug-in resources");
  int32_t count = 0;
  const PSPluginResource* list = resources(&count);
  FilterListing listing;
  listing.module = modulePath;
  bool found = false;
  for (int32_t i = 0; list && i < count; ++i) {
    const PSPluginResource& r = list[i];
    // A negative size has to be dropped here, because the casts below would turn it into a huge
    // unsigned one.
    if (!r.data || r.size < 0) continue;
    if (r.type == PSFourCharCode("PIPL")) {
      if (!ReadPropertyList(r.data, static_cast<size_t>(r.size), &listing, why)) return false;
      found = true;
    } else if (r.type == PSFourCharCode("AETE")) {
      if (!ReadTerminology(r.data, static_cast<size_t>(r.size), &listing, why)) return false;
    }
  }
  // The property list is required, while a filter without a scripting terminology is still listed,
  // with no event or parameters.
  if (!found) return Refuse(why, "has no property list");
  *out = std::move(listing);
  return true;
}

std::vector<FilterListing> FindFilters(const std::string& folder, std::vector<std::string>* notFilters) {
  namespace fs = std::filesystem;
  std::vector<fs::path> candidates;
  std::error_code ec;
  // Module paths are built from this root, which makes them absolute. Errors go to `ec`, so a
  // folder that cannot be opened iterates as empty and does not throw.
  const fs::path root = fs::absolute(folder, ec);
  auto look = [&](const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.is_regular_file(ec) && entry.path().extension() == ".so") candidates.push_back(entry.path());
  };
  look(root);
  for (const auto& entry : fs::directory_iterator(root, ec))
    if (entry.is_directory(ec)) look(entry.path());
  // Directory order is unspecified; sorting fixes the order in which modules are loaded and
  // refusals are reported.
  std::sort(candidates.begin(), candidates.end());
  std::vector<FilterListing> filters;
  const std::string exportName = kPluginResourcesName;
  for (const fs::path& path : candidates) {
    // Loading runs a module's code: only a file whose symbol names include the export is loaded.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The appended zero demands the end of the name, so a longer symbol that merely starts with
    // the export's name does not match.
    if (bytes.find(exportName + '\0') == std::string::npos) continue;
    FilterListing listing;
    std::string why;
    if (ListFilter(path.string(), &listing, &why))
      filters.push_back(std::move(listing));
    else if (notFilters)
      notFilters->push_back(path.string() + ": " + why);
  }
  // The module path comes last in the key, so two filters with the same category and menu item
  // still have a fixed order.
  std::sort(filters.begin(), filters.end(), [](const FilterListing& a, const FilterListing& b) {
    return std::tie(a.category, a.name, a.module) < std::tie(b.category, b.name, b.module);
  });
  return filters;
}

}  // namespace filterhost
