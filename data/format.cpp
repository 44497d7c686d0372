/*
 * Walks a printf format and writes each specifier from an argument whose type is already known.
 * ParseSpecifier breaks the text after '%' into parts, FormatArgs fetches the arguments in order,
 * AppendOne compares the conversion with the argument's kind, and PrintfSpecifier rebuilds a
 * directive for snprintf. FormatArgKinds runs the same parser without arguments, so both agree on
 * which specifiers are valid.
 */
#include "data/format.h"

#include <cstdio>
#include <cstring>

namespace vesk {

namespace {

constexpr int kMaxField = 256;

struct Specifier {
    std::string flags;
    int width = -1;         // -1: none
    bool widthArg = false;  // '*'
    int precision = -1;     // -1: none
    bool precisionArg = false;
    char conv = 0;
};

bool IsFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

// Parses the specifier after '%' starting at `pos`; on success `pos` is past it.
bool ParseSpecifier(std::string_view f, size_t& pos, Specifier* out) {
    size_t p = pos;
    // A zero here is a flag, not the start of the width: "%05d" gives the flag '0' and width 5.
    while (p < f.size() && IsFlag(f[p])) {
        if (out->flags.find(f[p]) == std::string::npos) out->flags += f[p];
        ++p;
    }
    if (p < f.size() && f[p] == '*') {
        out->widthArg = true;
        ++p;
    } else {
        int w = -1;
        while (p < f.size() && f[p] >= '0' && f[p] <= '9') {
            w = (w < 0 ? 0 : w) * 10 + (f[p] - '0');
            // Capping after every digit keeps the next step at 256 * 10 + 9 or less, so a long run
            // of digits cannot overflow the int.
            if (w > kMaxField) w = kMaxField;
            ++p;
        }
        out->width = w;
    }
    if (p < f.size() && f[p] == '.') {
        ++p;
        if (p < f.size() && f[p] == '*') {
            out->precisionArg = true;
            ++p;
        } else {
            // A bare point means precision 0, as in C, so "%.f" prints no decimals.
            int pr = 0;
            while (p < f.size() && f[p] >= '0' && f[p] <= '9') {
                pr = pr * 10 + (f[p] - '0');
                if (pr > kMaxField) pr = kMaxField;
                ++p;
            }
            out->precision = pr;
        }
    }
    // Length modifiers: the argument's own type decides, so they are skipped.
    // (strchr finds a NUL byte in any set, so NUL is ruled out first.)
    while (p < f.size() && f[p] != '\0' && std::strchr("hljztLq", f[p]) != nullptr) ++p;
    if (p >= f.size()) {
        pos = f.size();
        return false;
    }
    out->conv = f[p];
    // Moves past the conversion character even when it is unknown, so FormatArgs drops the whole
    // specifier: "%5pX" writes just "X".
    pos = p + 1;
    return out->conv != '\0' && std::strchr("diuxXocfFeEgGs", out->conv) != nullptr;
}

char KindOf(char conv) {
    if (std::strchr("diuxXoc", conv)) return 'i';
    if (std::strchr("fFeEgG", conv)) return 'f';
    return 's';
}

// Builds the directive from the parsed parts instead of copying the source text. "%-5hd" with
// length "ll" becomes "%-5lld", which matches the long long that AppendOne passes.
std::string PrintfSpecifier(const Specifier& s, int width, int precision, const char* length) {
    std::string out = "%";
    for (char flag : s.flags) {
        // '#' means nothing for decimal conversions and is undefined there in C.
        if (flag == '#' && (s.conv == 'd' || s.conv == 'i' || s.conv == 'u')) continue;
        out += flag;
    }
    if (width >= 0) out += std::to_string(width);
    if (precision >= 0) out += "." + std::to_string(precision);
    out += length;
    out += s.conv;
    return out;
}

template <typename T>
void Append(std::string* out, const std::string& directive, T value) {
    // The largest double in fixed notation has 309 digits before the point. With 256 decimals, a
    // sign and the point that makes 567 characters, well inside these 2 * 256 + 400 = 912 bytes.
    char buf[kMaxField * 2 + 400];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(buf, sizeof buf, directive.c_str(), value);
#pragma GCC diagnostic pop
    if (n > 0) out->append(buf, static_cast<size_t>(n) < sizeof buf ? n : sizeof buf - 1);
}

void AppendText(std::string* out, std::string_view text, const Specifier& s, int width,
                int precision) {
    std::string_view body = text;
    // Width and precision count bytes, as printf does: "%5.3s" with "abcdef" keeps "abc" and puts
    // two spaces before it.
    if (precision >= 0 && static_cast<size_t>(precision) < body.size())
        body = body.substr(0, precision);
    size_t pad = width > 0 && static_cast<size_t>(width) > body.size() ? width - body.size() : 0;
    bool left = s.flags.find('-') != std::string::npos;
    if (!left) out->append(pad, ' ');
    out->append(body);
    if (left) out->append(pad, ' ');
}

// Integer value of an argument for '*', or false when it is not an integer.
bool StarValue(const FmtArg* a, int* value) {
    if (a == nullptr) return false;
    int64_t v;
    if (a->kind == FmtArg::kInt) {
        v = a->i;
    } else if (a->kind == FmtArg::kUInt) {
        // Compared while still unsigned, because a value above the int64_t range would turn
        // negative in the cast and read as a left-aligned width.
        v = a->u > static_cast<uint64_t>(kMaxField) ? kMaxField : static_cast<int64_t>(a->u);
    } else {
        return false;
    }
    if (v > kMaxField) v = kMaxField;
    if (v < -kMaxField) v = -kMaxField;
    *value = static_cast<int>(v);
    return true;
}

void AppendOne(std::string* out, const Specifier& s, const FmtArg* a, int width, int precision) {
    if (a == nullptr) return;
    char kind = KindOf(s.conv);
    if (kind == 's') {
        if (a->kind == FmtArg::kText) AppendText(out, a->s, s, width, precision);
        return;
    }
    if (kind == 'f') {
        double d;
        if (a->kind == FmtArg::kDouble) {
            d = a->d;
        } else if (a->kind == FmtArg::kInt) {
            d = static_cast<double>(a->i);
        } else if (a->kind == FmtArg::kUInt) {
            d = static_cast<double>(a->u);
        } else {
            return;
        }
        Append(out, PrintfSpecifier(s, width, precision, ""), d);
        return;
    }
    // Integer conversions.
    if (a->kind != FmtArg::kInt && a->kind != FmtArg::kUInt) return;
    if (s.conv == 'c') {
        int64_t v = a->kind == FmtArg::kInt ? a->i : static_cast<int64_t>(a->u);
        Specifier text = s;
        // Keeps the low byte only: 321 becomes 65, which is 'A'. Precision has no meaning for a
        // character, hence the -1 below.
        std::string one(1, static_cast<char>(static_cast<unsigned char>(v)));
        AppendText(out, one, text, width, -1);
        return;
    }
    bool isSigned = s.conv == 'd' || s.conv == 'i';
    if (isSigned) {
        long long v = a->kind == FmtArg::kInt ? a->i : static_cast<long long>(a->u);
        Append(out, PrintfSpecifier(s, width, precision, "ll"), v);
    } else {
        unsigned long long v;
        if (a->kind == FmtArg::kUInt) {
            v = a->u;
        } else if (a->bits == 32) {
            // Cut to 32 bits first so that a negative int prints as plain %x would print it: -1
            // gives ffffffff, not sixteen f's.
            v = static_cast<uint32_t>(static_cast<int32_t>(a->i));
        } else {
            v = static_cast<uint64_t>(a->i);
        }
        Append(out, PrintfSpecifier(s, width, precision, "ll"), v);
    }
}

}  // namespace

std::string FormatArgs(std::string_view f, const std::vector<FmtArg>& args) {
    std::string out;
    out.reserve(f.size() + 16);
    size_t next = 0;
    // Hands out the arguments in order and null after the last one; StarValue fails on null and
    // AppendOne writes nothing for it.
    auto take = [&]() -> const FmtArg* { return next < args.size() ? &args[next++] : nullptr; };
    size_t pos = 0;
    while (pos < f.size()) {
        char c = f[pos];
        if (c != '%') {
            size_t end = f.find('%', pos);
            if (end == std::string_view::npos) end = f.size();
            out.append(f.substr(pos, end - pos));
            pos = end;
            continue;
        }
        if (pos + 1 < f.size() && f[pos + 1] == '%') {
            out += '%';
            pos += 2;
            continue;
        }
        size_t after = pos + 1;
        Specifier s;
        if (!ParseSpecifier(f, after, &s)) {
            // Unknown or cut-off specifiers write nothing and take no argument.
            pos = after;
            continue;
        }
        pos = after;
        int width = s.width;
        int precision = s.precision;
        bool ok = true;
        if (s.widthArg) {
            int w = 0;
            ok = StarValue(take(), &w);
            if (w < 0) {
                // A negative '*' width means left-aligned with the positive width, as in C: -8
                // becomes the flag '-' and width 8.
                s.flags += '-';
                w = -w;
            }
            width = w;
        }
        if (s.precisionArg) {
            int pr = -1;
            // take() stands before "&& ok" so that the precision argument is consumed even after a
            // bad width; otherwise the later specifiers would get the wrong arguments.
            ok = StarValue(take(), &pr) && ok;
            precision = pr < 0 ? -1 : pr;
        }
        const FmtArg* a = take();
        if (ok) AppendOne(&out, s, a, width, precision);
    }
    return out;
}

bool FormatArgKinds(std::string_view f, std::string* kinds) {
    kinds->clear();
    size_t pos = 0;
    while (pos < f.size()) {
        if (f[pos] != '%') {
            ++pos;
            continue;
        }
        if (pos + 1 < f.size() && f[pos + 1] == '%') {
            pos += 2;
            continue;
        }
        size_t after = pos + 1;
        Specifier s;
        if (!ParseSpecifier(f, after, &s)) return false;
        // The letters follow the order in which FormatArgs takes the arguments: "%*.*f" gives
        // "iif".
        if (s.widthArg) *kinds += 'i';
        if (s.precisionArg) *kinds += 'i';
        *kinds += KindOf(s.conv);
        pos = after;
    }
    return true;
}

}  // namespace vesk
