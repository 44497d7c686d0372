/*
 * Takes the request JSON out of a form-encoded body: ParseDataBody asks FormField for "data", and
 * FormField splits on the raw '&' and '=' before FormDecode runs on the parts. That order matters,
 * since an encoded %26 or %3D inside the JSON must not act as a separator.
 */
#include "world/form_body.h"

#include "net/json_safe.h"

namespace vesk::world {

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string FormDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass, so "a%2Bb+c" gives "a+b c" and "%2541" gives "%41", which is not decoded again.
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) << 4 | HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool FormField(const std::string& body, const std::string& name, std::string* value) {
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string::npos) end = body.size();
        size_t eq = body.find('=', pos);
        // The '=' found may belong to a later field: in "x&data=1" the first field ends at 1 and
        // the '=' is at 6, so "x" is skipped. The first field of a repeated name wins.
        if (eq != std::string::npos && eq < end && FormDecode(body.substr(pos, eq - pos)) == name) {
            *value = FormDecode(body.substr(eq + 1, end - eq - 1));
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool ParseDataBody(const std::string& body, Json::Value* request, std::string* why) {
    std::string data;
    if (!FormField(body, "data", &data)) {
        if (why) *why = "no data field";
        return false;
    }
    // Parsed into a local, so that request keeps its old value on failure.
    Json::Value parsed;
    std::string error;
    if (!NetE::JParse(data, &parsed, &error)) {
        if (why) *why = "data is not JSON";
        return false;
    }
    if (!parsed.isObject()) {
        if (why) *why = "data is not an object";
        return false;
    }
    *request = std::move(parsed);
    return true;
}

}  // namespace vesk::world
