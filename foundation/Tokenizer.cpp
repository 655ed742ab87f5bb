#include "foundation/Tokenizer.h"

#include <cwchar>

namespace MyApp {

const wchar_t* FindFirstOf(const wchar_t* text, const wchar_t* set) {
  if (!text || !set) return nullptr;
  for (const wchar_t* p = text; *p; ++p)
    if (std::wcschr(set, *p)) return p;
  return nullptr;
}

wchar_t* FindFirstOf(wchar_t* text, const wchar_t* set) {
  return const_cast<wchar_t*>(FindFirstOf(static_cast<const wchar_t*>(text), set));
}

wchar_t* NextToken(wchar_t** text, const wchar_t* delimiters) {
  if (!text || !*text) return nullptr;
  wchar_t* current = *text;
  wchar_t* delimiter = FindFirstOf(current, delimiters);
  if (delimiter) {
    *delimiter = L'\0';
    *text = delimiter + 1;
  } else {
    *text = nullptr;
  }
  return current;
}

StringTokenizer::StringTokenizer(wchar_t* text, int32_t count, const wchar_t* delimiters) {
  if (!text) return;
  size_t end;
  bool endIsNul = true;  // text[end] is a NUL that may be read
  wchar_t listDelimiter[2] = {L'*', L'\0'};
  if (delimiters) {
    end = std::wcslen(text);
  } else {
    delimiters = listDelimiter;
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    end = n;
    endIsNul = false;
    for (size_t i = 0; i < n; ++i) {
      if (text[i] != L'\0') continue;
      text[i] = L'*';
      if (i + 1 < n && text[i + 1] == L'\0') {
        end = i + 1;
        endIsNul = true;
        break;
      }
    }
    if (n == 0) end = std::wcslen(text), endIsNul = true;
  }
  size_t i = 0;
  while (i < end) {
    while (i < end && (text[i] == L'\0' || std::wcschr(delimiters, text[i]))) ++i;
    if (i >= end) break;
    size_t j = i;
    while (j < end && text[j] != L'\0' && !std::wcschr(delimiters, text[j])) ++j;
    if (j < end)
      text[j] = L'\0';
    else if (!endIsNul)
      break;  // an item cut off by `count` has no terminator to stop at
    tokens_.push_back(text + i);
    i = j + 1;
    if (j >= end) break;
  }
}

const wchar_t* StringTokenizer::GetToken(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return tokens_[static_cast<size_t>(index)];
}

}  // namespace MyApp
