#include "platform/VersionInfo.h"

#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

namespace plat {
namespace {

// The byte layout of the record in the section (little-endian, as the machine stores it).
struct RawVersionRecord {
  char magic[8];
  uint16_t major;
  uint16_t minor;
  uint16_t build;
  uint16_t revision;
  char company[120];
  char product[120];
};
static_assert(sizeof(RawVersionRecord) == 256, "the version record is 256 bytes");
static_assert(offsetof(RawVersionRecord, company) == 16 && offsetof(RawVersionRecord, product) == 136);

constexpr char kMagic[8] = {'L', 'M', 'X', 'V', 'E', 'R', '1', '\0'};

#ifndef LUMETRIX_VERSION_MAJOR
#error "the build defines the version numbers"
#endif

[[gnu::used, gnu::section(".lumetrix.version")]] const RawVersionRecord kOwnRecord = {
    {'L', 'M', 'X', 'V', 'E', 'R', '1', '\0'},
    LUMETRIX_VERSION_MAJOR,
    LUMETRIX_VERSION_MINOR,
    LUMETRIX_VERSION_BUILD,
    LUMETRIX_VERSION_REVISION,
    LUMETRIX_COMPANY_NAME,
    LUMETRIX_PRODUCT_NAME,
};

bool FieldText(const char* field, size_t size, std::string& out) {
  const void* nul = std::memchr(field, 0, size);
  if (!nul) return false;
  out.assign(field, static_cast<const char*>(nul));
  return true;
}

std::optional<VersionRecord> FromRaw(const RawVersionRecord& raw) {
  if (std::memcmp(raw.magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
  VersionRecord r;
  r.major = raw.major;
  r.minor = raw.minor;
  r.build = raw.build;
  r.revision = raw.revision;
  if (!FieldText(raw.company, sizeof raw.company, r.company)) return std::nullopt;
  if (!FieldText(raw.product, sizeof raw.product, r.product)) return std::nullopt;
  return r;
}

template <typename T>
T Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

class Reader {
 public:
  explicit Reader(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      const auto end = in_.tellg();
      size_ = end < 0 ? 0 : static_cast<uint64_t>(end);
    }
  }
  bool ok() const { return static_cast<bool>(in_); }
  uint64_t size() const { return size_; }
  bool Read(uint64_t offset, void* out, uint64_t n) {
    if (offset > size_ || n > size_ - offset) return false;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
    return static_cast<uint64_t>(in_.gcount()) == n;
  }

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

struct Section {
  uint32_t name;
  uint32_t type;
  uint32_t link;
  uint64_t offset;
  uint64_t size;
};

constexpr uint32_t kNoBits = 8;
constexpr uint16_t kExtendedIndex = 0xFFFF;
constexpr uint64_t kMaxSections = 1u << 16;
constexpr uint64_t kMaxNames = 1u << 20;

}  // namespace

VersionRecord OwnVersion() {
  auto r = FromRaw(kOwnRecord);
  return r ? *r : VersionRecord{};
}

std::string VersionLine(const std::string& program) {
  const VersionRecord v = OwnVersion();
  std::string line = program + " (" + v.product + ") " + std::to_string(v.major) + "." +
                     std::to_string(v.minor) + "." + std::to_string(v.build);
  if (v.revision != 0) line += "." + std::to_string(v.revision);
  return line;
}

std::optional<VersionRecord> ReadFileVersion(const std::string& path) {
  Reader in(path);
  if (path.empty() || !in.ok()) return std::nullopt;
  unsigned char eh[64];
  if (!in.Read(0, eh, sizeof eh)) return std::nullopt;
  if (std::memcmp(eh,
                  "\x7F"
                  "ELF",
                  4) != 0 ||
      eh[4] != 2 /*64-bit*/ || eh[5] != 1 /*little-endian*/)
    return std::nullopt;
  const uint64_t shoff = Load<uint64_t>(eh + 0x28);
  const uint16_t shentsize = Load<uint16_t>(eh + 0x3A);
  uint64_t shnum = Load<uint16_t>(eh + 0x3C);
  uint32_t shstrndx = Load<uint16_t>(eh + 0x3E);
  if (shoff == 0 || shentsize < 64) return std::nullopt;

  auto section = [&](uint64_t index, Section& s) {
    unsigned char sh[64];
    if (index > (in.size() - shoff) / shentsize) return false;
    if (!in.Read(shoff + index * shentsize, sh, sizeof sh)) return false;
    s.name = Load<uint32_t>(sh + 0);
    s.type = Load<uint32_t>(sh + 4);
    s.offset = Load<uint64_t>(sh + 0x18);
    s.size = Load<uint64_t>(sh + 0x20);
    s.link = Load<uint32_t>(sh + 0x28);
    return true;
  };
  if (shoff > in.size()) return std::nullopt;
  // Large files keep the real section count and name-table index in section 0.
  if (shnum == 0 || shstrndx == kExtendedIndex) {
    Section first{};
    if (!section(0, first)) return std::nullopt;
    if (shnum == 0) shnum = first.size;
    if (shstrndx == kExtendedIndex) shstrndx = first.link;
  }
  if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum) return std::nullopt;
  if (shnum * shentsize > in.size() - shoff) return std::nullopt;  // the table must fit in the file

  Section names{};
  if (!section(shstrndx, names) || names.type == kNoBits || names.size == 0 || names.size > kMaxNames)
    return std::nullopt;
  std::vector<char> table(names.size);
  if (!in.Read(names.offset, table.data(), names.size)) return std::nullopt;
  table.back() = '\0';

  for (uint64_t i = 1; i < shnum; ++i) {
    Section s{};
    if (!section(i, s)) return std::nullopt;
    if (s.name >= table.size() || std::strcmp(&table[s.name], kVersionSection) != 0) continue;
    if (s.type == kNoBits || s.size < sizeof(RawVersionRecord)) return std::nullopt;
    RawVersionRecord raw;
    if (!in.Read(s.offset, &raw, sizeof raw)) return std::nullopt;
    return FromRaw(raw);
  }
  return std::nullopt;
}

}  // namespace plat
