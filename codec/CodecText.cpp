/*
 * Wraps the C runtime's narrow and wide text routines with 32-bit lengths and results, writes
 * numbers and version texts into caller buffers, and puts status codes into words. Nothing is
 * allocated and no state is kept here, so the caller owns every target buffer and must make it
 * large enough for copies and concatenations. CodecFormatVersion builds its text from
 * CodecFormatUInt, which adds no terminator, and terminates the result itself.
 */
#include "codec/CodecText.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

int32_t CodecStrLen(const char* text) {
  return static_cast<int32_t>(std::strlen(text));
}
char* CodecStrCat(char* target, const char* source) {
  return std::strcat(target, source);
}
char* CodecStrCopy(char* target, const char* source) {
  return std::strcpy(target, source);
}
char* CodecStrNCopy(char* target, const char* source, int32_t count) {
  // The count is tested before the cast, since a negative one would become a huge size_t. As with
  // strncpy, a source of count or more characters leaves the target without a terminator.
  return count > 0 ? std::strncpy(target, source, static_cast<size_t>(count)) : target;
}
int32_t CodecStrNCompare(const char* first, const char* second, int32_t count) {
  return count > 0 ? std::strncmp(first, second, static_cast<size_t>(count)) : 0;
}
int32_t CodecStrICompare(const char* first, const char* second) {
  for (;; ++first, ++second) {
    // tolower is defined just for unsigned char values and EOF, so a negative char must be cast
    // first.
    const int a = std::tolower(static_cast<unsigned char>(*first));
    const int b = std::tolower(static_cast<unsigned char>(*second));
    if (a != b || a == 0) return a - b;
  }
}
uint32_t CodecStrToUL(const char* text, char** end, int32_t base) {
  return static_cast<uint32_t>(std::strtoul(text, end, base));
}
const wchar_t* CodecWcsRChr(const wchar_t* text, wchar_t c) {
  return std::wcsrchr(text, c);
}
int32_t CodecWcsICompare(const wchar_t* first, const wchar_t* second) {
  for (;; ++first, ++second) {
    const auto a = static_cast<wint_t>(std::towlower(static_cast<wint_t>(*first)));
    const auto b = static_cast<wint_t>(std::towlower(static_cast<wint_t>(*second)));
    // Compared rather than subtracted, because wint_t may be unsigned and a difference could wrap.
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

int32_t CodecFormatUInt(uint32_t value, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Ten digits hold the largest 32-bit value, 4294967295.
  char digits[10];
  int32_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const int32_t count = n < size ? n : size;
  // The digits were stored lowest first, so they are copied backwards, and a short buffer keeps
  // the leading ones: 1234 with size 2 gives "12".
  for (int32_t i = 0; i < count; ++i) buffer[i] = digits[n - 1 - i];
  return count;
}

CodecStatus CodecFormatVersion(uint32_t major, uint32_t minor, uint32_t build, const char* text, char* buffer,
                               int32_t size) {
  if (text == nullptr || buffer == nullptr || size <= 0) return CodecBadArgument;
  const uint32_t numbers[3] = {major, minor, build};
  int32_t at = 0;
  for (int i = 0; i < 3; ++i) {
    at += CodecFormatUInt(numbers[i], buffer + at, size - at);
    // Room is needed for the separator (or terminator) and one more byte.
    if (size - at < 2) {
      buffer[size - 1] = '\0';
      return CodecBufferTooSmall;
    }
    if (i < 2) buffer[at++] = '.';
  }
  if (text[0] != '\0') {
    buffer[at++] = '.';
    // One byte stays reserved for the terminator. With 1, 2, 3 and size 7, the separator lands at
    // index 5, room is 0 and the result is "1.2.3." without any of the text.
    const int32_t room = size - 1 - at;
    int32_t n = 0;
    while (n < room && text[n] != '\0') {
      buffer[at + n] = text[n];
      ++n;
    }
    at += n;
  }
  buffer[at] = '\0';
  return CodecOk;
}

const char* CodecStatusText(CodecStatus status) {
  switch (status) {
    case CodecOk:
      return "done";
    case CodecNotFound:
      return "not found";
    case CodecBadArgument:
      return "bad argument";
    case CodecUnsupported:
      return "unsupported";
    case CodecNoMemory:
      return "out of memory";
    case CodecRefused:
      return "refused";
    case CodecBufferTooSmall:
      return "buffer too small";
    case CodecStatus1004:
      return "encoder failure";
    case CodecStreamError:
      return "seek failed";
    case CodecBadData:
      return "data cut short or malformed";
    case CodecWriteError:
      return "write failed";
    case CodecStatus1008:
      return "cancelled";
    case CodecNoComponent:
      return "no component for the format";
    default:
      return nullptr;
  }
}
