/*
 * Turns a page's request into a started program or an opened link. StartProduct looks the product
 * id up in the registry through FindProductApp and spawns the path found there; OpenLink hands an
 * address to the desktop only after IsWebAddress accepts it. Failures come back as false.
 */
#include "notice/ProductLauncher.h"

#include <cwctype>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Registry.h"
#include "platform/Spawn.h"
#include "platform/Text.h"

namespace dravnote {
namespace {

constexpr size_t kMaxKeyName = 260;
constexpr size_t kMaxValueBytes = 1040;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ASCII letters compared without case.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// `path` is filled only after "AppID" matched. A matching key whose "AppName" cannot be read
// counts as no match, and the search goes on.
bool Matches(const plat::RegistryKey& key, const std::string& wanted, std::string* path) {
  std::string id;
  if (!key.QueryString("AppID", kMaxValueBytes, &id) || !SameIgnoringCase(id, wanted)) return false;
  return key.QueryString("AppName", kMaxValueBytes, path);
}

}  // namespace

bool FindProductApp(const std::wstring& productId, std::string* path) {
  const std::unique_ptr<plat::RegistryKey> maker = plat::RegistryKey::Open("SOFTWARE\\Velmora\\");
  if (!maker) return false;
  const std::string wanted = plat::WideToUtf8(productId);
  std::string name;
  // Each key is tried before its own sub-keys, and those before the next key: A, A\x, A\y, then B.
  // The first match wins, so with duplicate ids the order of enumeration decides.
  for (uint32_t i = 0; maker->EnumSubKey(i, kMaxKeyName, &name); ++i) {
    const std::unique_ptr<plat::RegistryKey> product = maker->OpenSubKey(name);
    if (!product) continue;
    if (Matches(*product, wanted, path)) return true;
    std::string inner;
    for (uint32_t j = 0; product->EnumSubKey(j, kMaxKeyName, &inner); ++j) {
      const std::unique_ptr<plat::RegistryKey> sub = product->OpenSubKey(inner);
      if (sub && Matches(*sub, wanted, path)) return true;
    }
  }
  return false;
}

bool IsWebAddress(const std::wstring& address) {
  for (wchar_t c : address)
    if (std::iswcntrl(static_cast<wint_t>(c))) return false;
  const std::string narrow = plat::WideToUtf8(address);
  const std::string_view text(narrow);
  return (text.size() > 7 && SameIgnoringCase(text.substr(0, 7), "http://")) ||
         (text.size() > 8 && SameIgnoringCase(text.substr(0, 8), "https://"));
}

bool ProductLauncher::StartProduct(int32_t productId, const std::wstring& argument) {
  std::string path;
  // The id is compared as decimal text: 12 matches "12" but not "012". Requiring a leading '/'
  // keeps a relative path from depending on the current folder.
  if (!FindProductApp(std::to_wstring(productId), &path) || path.empty() || path[0] != '/') return false;
  // The program and the page's argument as two elements of the argument vector: no shell, no
  // quoting, the argument stays one argument whatever it holds.
  return plat::SpawnProgram({path, plat::WideToUtf8(argument)}, false, false).started;
}

bool ProductLauncher::OpenLink(const std::wstring& address) {
  // The check comes first, so a refused address never reaches ShellOpen.
  return IsWebAddress(address) && plat::ShellOpen(plat::WideToUtf8(address));
}

}  // namespace dravnote
