#pragma once
// Starting another of the maker's products and opening links for a notice page. A product is found
// only among those registered under the maker's registry key, and it runs as the current user with
// the page's argument as one argument of its own; links open only when they are web addresses.

#include <string>

namespace dravnote {

// The program file registered for the product id text: a sub-key (or a sub-key of a sub-key) of
// "SOFTWARE\Velmora" whose "AppID" equals the text ignoring case, its "AppName" the path. The first
// level is searched before its own sub-keys, earlier keys before later ones. False when none.
bool FindProductApp(const std::wstring& productId, std::string* path);

class ProductLauncher {
 public:
  virtual ~ProductLauncher() = default;
  // Starts the product registered for `productId` with `argument`; false when none is registered, its
  // path is not absolute, or it could not start.
  virtual bool StartProduct(int32_t productId, const std::wstring& argument);
  // Opens an http or https address with the desktop's browser; false for anything else.
  virtual bool OpenLink(const std::wstring& address);
};

// True for "http://..." and "https://..." addresses (scheme case ignored) without control characters.
bool IsWebAddress(const std::wstring& address);

}  // namespace dravnote
