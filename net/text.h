// Text helpers of the network library: formatting into strings, UTF-8 and wide
// conversions, character counting, word and blank handling. Wide characters are
// 4-byte UTF-32 code units. All functions are pure and may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "net/log.h"  // NETE_PRINTF

namespace NetE {

// Longest result of the formatting functions, in bytes (builds) or wide characters
// (wbuilds); longer results are cut, never written past the buffer.
inline constexpr size_t kMaxFormatted = 4095;

// printf-style formatting into a string, cut to kMaxFormatted bytes.
std::string builds(const char* format, ...) NETE_PRINTF(1, 2);
std::string vbuilds(const char* format, va_list args);
// wprintf-style formatting, cut to kMaxFormatted wide characters. A narrow "%s"
// argument is read as UTF-8 whatever the process locale is.
std::wstring wbuilds(const wchar_t* format, ...);
std::wstring vwbuilds(const wchar_t* format, va_list args);

// UTF-8 text of a wide text; code units above 0x10FFFF are dropped.
std::string wtoutf8(const std::wstring& wide);
// Wide text of a UTF-8 text, with the tab characters at its end removed. Sequences
// of one to four bytes are decoded; a byte that does not start a complete sequence
// becomes U+FFFD, so malformed input never swallows the characters after it.
std::wstring utf8tow(const std::string& text);

// Conversions through the C library's multibyte functions under the named
// character-type locale (set for the calling thread only). Empty, with a line in
// "nete.log", when the locale is missing or the text does not convert.
std::string wtos(const std::wstring& wide, const std::string& locale);
std::wstring stow(const std::string& text, const std::string& locale);

// True when every lead byte (sequences of up to six bytes) is followed by its
// continuation bytes and the text holds no ASCII control character other than
// 7 to 10, 12, 13 and 27. False for an empty text.
bool is_utf8(const std::string& text);
// Number of characters: the bytes that are not continuation bytes (0x80 to 0xBF).
size_t utf8_size(const std::string& text);
// One string per character, in order (a continuation byte stays with its lead).
std::vector<std::string> utf8_to_vector(const std::string& text);

// Copies the first word of `in` (after leading spaces and tabs, up to the next
// space, tab or end) to `out`, skips the blanks after it and answers the offset of
// the next word in `in`; 0 (and `out` empty) when there was no word.
size_t ParseSpace(std::string& out, const char* in);
// Removes leading and trailing spaces in place; tabs stay.
void strtrim(std::wstring& wide);
// Size of an open file in bytes, its position left where it was; 0 for no file.
long GetSizeFormLen(FILE* file);

}  // namespace NetE
