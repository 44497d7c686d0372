// Joining the pieces of a spoken sentence. Message texts are fragments from data files
// that may begin or end with their own commas and spaces; a listener must hear one comma
// and one space between pieces, never a piece that is empty, a leading or doubled comma,
// or a list that ends in its separator. Stateless; any thread may call it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// `text` without the spaces and commas around it.
std::string_view TrimSpoken(std::string_view text);

// The non-empty trimmed pieces, joined by ", ".
std::string JoinSpoken(std::initializer_list<std::string_view> parts);
std::string JoinSpoken(const std::vector<std::string>& parts);

// Two pieces that belong in one phrase ("Red fox" and "fell"): trimmed, joined by one
// space; either may be empty.
std::string Phrase(std::string_view first, std::string_view second);

// `count` with the form that agrees with it: `one` for 1, else `many` ("%d" in either
// is replaced by the count when it holds one; otherwise the count and a space lead).
std::string CountOf(int count, std::string_view one, std::string_view many);

}  // namespace vesk
