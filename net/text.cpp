/*
 * Formats text into bounded buffers, converts between narrow and wide strings, and offers small
 * helpers for UTF-8, word splitting, trimming and file sizes. Conversions follow two routes:
 * wtoutf8 and utf8tow do the bit work themselves and depend on no locale, while wtos and stow run
 * the C library's converters through ConvertText under a named locale. That locale, like the UTF-8
 * one used for wide formatting, is switched on for the current thread only and put back by
 * ScopedThreadLocale. Failures show up as empty, shortened or marked text and not as error codes.
 */
#include "net/text.h"

#include <locale.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <type_traits>

namespace NetE {

namespace {

// Makes `locale` (a character-type locale) current on this thread for the scope,
// leaving the process locale and every other thread alone.
class ScopedThreadLocale {
public:
    // A null locale leaves the thread's setting untouched, and the zero kept in previous_ tells
    // the destructor that there is nothing to restore.
    explicit ScopedThreadLocale(locale_t locale)
        : previous_(locale ? uselocale(locale) : static_cast<locale_t>(0)) {}
    // The old locale is restored on the thread that runs this, so an object must end on the thread
    // that created it, and nested ones in reverse order.
    ~ScopedThreadLocale() {
        if (previous_) uselocale(previous_);
    }
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

private:
    locale_t previous_;
};

// The UTF-8 character-type locale that narrow arguments of wide formats are read in.
locale_t Utf8Ctype() {
    // Created once on first use and kept for the life of the process, so no thread can find it
    // freed. Systems spell the name differently, hence the second try. If both fail the result is
    // null and vwbuilds works under the thread's current locale.
    static const locale_t kUtf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l ? l : newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(0));
    }();
    return kUtf8;
}

// A character-type locale by name, owned by the caller's unique_ptr.
struct LocaleDeleter {
    void operator()(locale_t l) const { freelocale(l); }
};
using LocalePtr = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter>;

LocalePtr OpenCtype(const std::string& name) {
    return LocalePtr(newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0)));
}

void LogConversionFailure() {
    OutLogA(kNetLog, "Couldn't convert string. Code page may not be available.\n");
}

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

// A result holds at most kMaxFormatted bytes. The argument list is used up by the call, so the
// caller may only end it afterwards, as builds does.
std::string vbuilds(const char* format, va_list args) {
    char buf[kMaxFormatted + 1];
    buf[0] = '\0';
    // vsnprintf cuts a longer result and always terminates it.
    std::vsnprintf(buf, sizeof buf, format, args);
    return std::string(buf);
}

std::string builds(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = vbuilds(format, args);
    va_end(args);
    return s;
}

std::wstring vwbuilds(const wchar_t* format, va_list args) {
    // Zeroed, because vswprintf fails outright (-1) on a longer result or a narrow
    // argument that does not decode; what it wrote until then is kept.
    wchar_t buf[kMaxFormatted + 1] = {};
    ScopedThreadLocale utf8(Utf8Ctype());
    std::vswprintf(buf, kMaxFormatted + 1, format, args);
    // The last element is zeroed again so that the string constructor finds an end even after a
    // failed call.
    buf[kMaxFormatted] = L'\0';
    return std::wstring(buf);
}

std::wstring wbuilds(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring s = vwbuilds(format, args);
    va_end(args);
    return s;
}

// Writes one to four bytes per character: 0x20AC becomes E2 82 AC, from its top 4, middle 6 and
// low 6 bits. This relies on one wchar_t holding a whole code point, and values above 0x10FFFF are
// dropped without a mark.
std::string wtoutf8(const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0xFFFF) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Malformed input never stops the conversion; it leaves replacement characters in the result. Tabs
// at the very end are removed, so "abc" followed by two tabs comes back as "abc", while tabs
// inside the text stay.
std::wstring utf8tow(const std::string& text) {
    static const wchar_t kReplacement = 0xFFFD;
    std::wstring out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra;
        uint32_t c;
        if (lead < 0x80) {
            extra = 0, c = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            extra = 1, c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            extra = 3, c = lead & 0x07;
        } else {  // a stray continuation byte or a byte no UTF-8 text holds
            out += kReplacement;
            ++i;
            continue;
        }
        // k counts the bytes taken, lead included. For E2 82 41 it stops at 2 because 41 is no
        // continuation: one replacement character is written, i moves on by 2, and 41 is then read
        // as "A".
        size_t k = 1;
        while (k <= extra && i + k < n && IsContinuation(static_cast<unsigned char>(text[i + k]))) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            ++k;
        }
        if (k <= extra) {  // cut short: the byte that broke it starts the next character
            out += kReplacement;
            i += k;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += k;
    }
    while (!out.empty() && out.back() == L'\t') out.pop_back();
    return out;
}

namespace {

// Converts between narrow and wide text under `locale` with the C library's restartable
// converter `convert` (wcsrtombs or mbsrtowcs): one pass to measure, one to write.
template <typename To, typename From>
std::basic_string<To> ConvertText(const std::basic_string<From>& in, const std::string& locale,
                                  size_t (*convert)(To*, const From**, size_t, std::mbstate_t*)) {
    // Declared before the scope below so that it is destroyed after it: the thread has left this
    // locale by the time it is freed.
    LocalePtr ctype = OpenCtype(locale);
    if (!ctype) {
        LogConversionFailure();
        return std::basic_string<To>();
    }
    ScopedThreadLocale scope(ctype.get());
    std::mbstate_t state{};
    // The converters stop at the first zero character, so anything behind an embedded zero is not
    // converted.
    const From* src = in.c_str();
    size_t len = convert(nullptr, &src, 0, &state);
    if (len == static_cast<size_t>(-1)) {
        LogConversionFailure();
        return std::basic_string<To>();
    }
    // The measured length excludes the closing zero. Passing the same length as the limit makes
    // the second pass fill the string exactly, and the string supplies its own terminator.
    std::basic_string<To> out(len, To());
    src = in.c_str();
    // The second pass must begin with a fresh state and the start of the text, or it would not
    // repeat what was measured.
    state = std::mbstate_t{};
    convert(out.data(), &src, len, &state);
    return out;
}

}  // namespace

// The template types are spelled out because they can't be deduced from a lambda, which turns into
// the plain function pointer only once they are known. An empty result means either empty input or
// a failure, and only the failure is logged.
std::string wtos(const std::wstring& wide, const std::string& locale) {
    return ConvertText<char, wchar_t>(
        wide, locale, [](char* to, const wchar_t** from, size_t n, std::mbstate_t* state) {
            return std::wcsrtombs(to, from, n, state);
        });
}

std::wstring stow(const std::string& text, const std::string& locale) {
    return ConvertText<wchar_t, char>(
        text, locale, [](wchar_t* to, const char** from, size_t n, std::mbstate_t* state) {
            return std::mbsrtowcs(to, from, n, state);
        });
}

// Answers whether bytes look like UTF-8 text, so empty input gives false, and so do control bytes
// other than 7 to 10, 12, 13 and 27. Only the pattern of lead and continuation bytes is tested,
// including the old five- and six-byte forms, not the code points they encode.
bool is_utf8(const std::string& text) {
    if (text.empty()) return false;
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t extra;
        if (b < 0x80) {
            bool allowedControl = (b >= 7 && b <= 10) || b == 12 || b == 13 || b == 27;
            if ((b < 0x20 || b == 0x7F) && !allowedControl) return false;
            extra = 0;
        } else if (b >= 0xC0 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
        } else if (b >= 0xF0 && b <= 0xF7) {
            extra = 3;
        } else if (b >= 0xF8 && b <= 0xFB) {
            extra = 4;
        } else if (b >= 0xFC && b <= 0xFD) {
            extra = 5;
        } else {
            return false;  // a continuation byte without a lead, or 0xFE / 0xFF
        }
        // i is below n here, so the subtraction can't wrap. A text ending in E2 82 has one byte
        // after the lead where two are needed, and is rejected before anything is read past the
        // end.
        if (extra > n - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if (!IsContinuation(static_cast<unsigned char>(text[i + k]))) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Counts the bytes that start a character, so C3 A9 counts as 1. The text is not validated.
size_t utf8_size(const std::string& text) {
    size_t count = 0;
    for (char ch : text) {
        if (!IsContinuation(static_cast<unsigned char>(ch))) ++count;
    }
    return count;
}

std::vector<std::string> utf8_to_vector(const std::string& text) {
    std::vector<std::string> out;
    for (char ch : text) {
        // A leading continuation byte has no character to join: it stands alone,
        // so the pieces always add up to the text and match utf8_size.
        if (IsContinuation(static_cast<unsigned char>(ch)) && !out.empty()) {
            out.back() += ch;
        } else {
            out.emplace_back(1, ch);
        }
    }
    return out;
}

// Returns how far to advance for the next word, or 0 when none is left, so a caller can loop until
// 0. For "  ab  c" the word is "ab" and the result 6, the index of "c". Line breaks count as part
// of a word. The input must not point into out, which is cleared first.
size_t ParseSpace(std::string& out, const char* in) {
    out.clear();
    if (!in) return 0;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t i = 0;
    while (blank(in[i])) ++i;
    size_t start = i;
    while (in[i] != '\0' && !blank(in[i])) ++i;
    if (i == start) return 0;
    out.assign(in + start, i - start);
    while (blank(in[i])) ++i;
    return i;
}

void strtrim(std::wstring& wide) {
    size_t first = wide.find_first_not_of(L' ');
    // Text made only of spaces has no first character to keep, and substr would throw if given
    // npos as its start.
    if (first == std::wstring::npos) {
        wide.clear();
        return;
    }
    // For "  a b " first is 2 and last is 4, which keeps 3 characters, "a b". Tabs are not
    // trimmed.
    size_t last = wide.find_last_not_of(L' ');
    wide = wide.substr(first, last - first + 1);
}

// Measures by seeking to the end and then returns to the caller's position, so reading can go on
// where it was. A null file, one that can't seek, such as a pipe, and an empty file all give 0.
long GetSizeFormLen(FILE* file) {
    if (!file) return 0;
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
    long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size < 0 ? 0 : size;
}

}  // namespace NetE
