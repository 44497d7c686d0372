// The type-safe formatter for message texts. Texts are printf formats read from data
// files that the resource server may replace, so the format is never trusted: each
// specifier takes the next argument the caller really passed, and is written only
// when that argument is of its kind. Stateless; any thread may call it.
//
// The rule: %d %i %u %x %X %o %c take integers; %f %F %e %E %g %G take numbers
// (integers are converted); %s takes texts. Flags, width and precision are kept
// (widths and precisions are capped at 256), length modifiers (h hh l ll j z t L) are
// accepted and ignored because the argument's own type decides. A specifier whose
// argument is missing or of another kind writes an empty field and still consumes
// that argument; %n, %p and unknown conversions write nothing. "%%" writes "%".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vesk {

// One argument with its real type.
struct FmtArg {
    enum Kind { kInt, kUInt, kDouble, kText };
    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string_view s;
    int bits = 32;  // width of an integer argument, for %u and %x of negative values

    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FmtArg(T v) : kind(kInt), i(v), bits(sizeof(T) > 4 ? 64 : 32) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
    FmtArg(T v) : kind(kUInt), u(v), bits(sizeof(T) > 4 ? 64 : 32) {}
    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    FmtArg(T v) : kind(kDouble), d(static_cast<double>(v)) {}
    FmtArg(const char* v) : kind(kText), s(v != nullptr ? v : "") {}
    FmtArg(char* v) : FmtArg(static_cast<const char*>(v)) {}
    FmtArg(const std::string& v) : kind(kText), s(v) {}
    FmtArg(std::string_view v) : kind(kText), s(v) {}
};

// Formats `format` with `args` under the rule above.
std::string FormatArgs(std::string_view format, const std::vector<FmtArg>& args);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return FormatArgs(format, std::vector<FmtArg>{FmtArg(args)...});
}

// The argument kinds a format asks for, one letter per argument in order: 'i' for
// an integer, 'f' for a number, 's' for a text (a '*' width or precision asks for an
// 'i'). False when a specifier is malformed or unknown (including %n and %p) or the
// text ends inside a specifier.
bool FormatArgKinds(std::string_view format, std::string* kinds);

}  // namespace vesk

// The text of message `key` formatted with `args`; a key the message table lacks,
// or whose text is not a string, gives "".
template <typename... Args>
std::string Mess(const char* key, const Args&... args);

// The raw text of message `key` ("" when missing).
std::string MessText(const char* key);

template <typename... Args>
std::string Mess(const char* key, const Args&... args) {
    std::string text = MessText(key);
    if (text.empty()) return text;
    return vesk::Format(text, args...);
}
