/*
 * Builds spoken sentences from text fragments by trimming each piece, skipping empty ones and
 * adding the separators itself. Both joiners and Phrase rely on TrimSpoken, and CountOf uses
 * Phrase when its form has no placeholder.
 */
#include "data/spoken.h"

#include "data/format.h"

namespace vesk {

namespace {
bool Separator(char c) {
    return c == ' ' || c == ',' || c == '\t' || c == '\n';
}
}  // namespace

// The result is a view into the caller's text and must not outlive it.
std::string_view TrimSpoken(std::string_view text) {
    while (!text.empty() && Separator(text.front())) text.remove_prefix(1);
    while (!text.empty() && Separator(text.back())) text.remove_suffix(1);
    return text;
}

std::string JoinSpoken(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        const std::string_view piece = TrimSpoken(part);
        if (piece.empty()) continue;
        // Testing the output instead of the index avoids a leading comma: "", " a,", "b" gives "a,
        // b".
        if (!out.empty()) out += ", ";
        out += piece;
    }
    return out;
}

std::string JoinSpoken(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        const std::string_view piece = TrimSpoken(part);
        if (piece.empty()) continue;
        if (!out.empty()) out += ", ";
        out += piece;
    }
    return out;
}

std::string Phrase(std::string_view first, std::string_view second) {
    const std::string_view a = TrimSpoken(first), b = TrimSpoken(second);
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string out(a);
    out += ' ';
    out += b;
    return out;
}

std::string CountOf(int count, std::string_view one, std::string_view many) {
    // Zero and negative counts take the plural: 0 with "card" and "cards" gives "0 cards".
    const std::string_view form = count == 1 ? one : many;
    if (form.find('%') != std::string_view::npos) return Format(form, count);
    return Phrase(std::to_string(count), form);
}

}  // namespace vesk
