// The device's external address, read once at start-up from the what-is-my-address
// page named in the build settings. The text goes into an HTTP header later, so only
// a well-formed dotted IPv4 address is ever kept. Blocks the calling thread.
#pragma once

#include <string>

// Fetches the page and answers the address on it, or an empty text.
std::string GetLanIp();

namespace vesk::session {

// The address in a page body: the text behind the marker A3 BA 5B up to the next "]",
// kept only when it is a dotted IPv4 address ("" otherwise).
std::string ExtractLanIp(const std::string& body);

}  // namespace vesk::session
