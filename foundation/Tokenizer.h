#pragma once
// Splitting wide text in place.

#include <cstdint>
#include <vector>

namespace MyApp {

// The first character of `text` that occurs in `set`; null when there is none or either is null.
const wchar_t* FindFirstOf(const wchar_t* text, const wchar_t* set);
wchar_t* FindFirstOf(wchar_t* text, const wchar_t* set);

// Returns the current text; its first delimiter becomes a NUL and `*text` moves past it, or becomes
// null when there is none. Null when `text` or `*text` is null.
wchar_t* NextToken(wchar_t** text, const wchar_t* delimiters);

// Splits `text` in place into the runs of characters that are not delimiters (empty runs are
// skipped). With null delimiters the text is a list of NUL-separated items ending in a second NUL:
// within the first `count` characters each NUL up to the list's end becomes '*', which is then the
// delimiter; the list is never read past `count` characters. The tokens point into `text`.
class StringTokenizer {
 public:
  StringTokenizer(wchar_t* text, int32_t count, const wchar_t* delimiters);
  virtual ~StringTokenizer() = default;
  int32_t GetCount() const { return static_cast<int32_t>(tokens_.size()); }
  const wchar_t* GetToken(int32_t index) const;

 private:
  std::vector<wchar_t*> tokens_;
};

}  // namespace MyApp
