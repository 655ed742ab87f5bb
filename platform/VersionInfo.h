#pragma once
// File version information. Every binary that links the platform layer carries a version record,
// compiled in from the build, in an ELF section of its own; it can be read from the running program
// or from any other binary file.

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

struct VersionRecord {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
  std::string company;  // UTF-8
  std::string product;  // UTF-8
};

// Name of the ELF section that carries the record.
inline constexpr const char* kVersionSection = ".lumetrix.version";

// The record compiled into this binary.
VersionRecord OwnVersion();

// The first line of a program's --version, as GNU programs print it:
// "<program> (<product>) <major>.<minor>.<build>", with ".<revision>" when that is not 0.
std::string VersionLine(const std::string& program);

// The record of a binary file (UTF-8 path); none when the file cannot be read, is no 64-bit
// little-endian ELF file or carries no well-formed record.
std::optional<VersionRecord> ReadFileVersion(const std::string& path);

}  // namespace plat
