// Accessors for JSON read from the server, data files and settings. None of them
// throws and none asserts: a missing member, a member of another kind or a
// non-object parent reads as the fallback. Use these instead of Json::Value's
// asInt()/asString()/operator[] on anything that came from outside.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace NetE {

// The member `key` of `v`, or a shared null value when `v` is not an object or has none.
inline const Json::Value& JMember(const Json::Value& v, const char* key) {
    static const Json::Value kNull;
    if (!v.isObject()) return kNull;
    const Json::Value* found = v.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : kNull;
}

// Element `i` of an array, or null when `v` is not an array or is too short.
inline const Json::Value& JAt(const Json::Value& v, Json::ArrayIndex i) {
    static const Json::Value kNull;
    if (!v.isArray() || i >= v.size()) return kNull;
    return v[i];
}

// Element `i` of an array for writing, when it is an object; null when `v` is not an
// array, `i` is outside it or the element is of another kind. Nothing is added to `v`.
inline Json::Value* JObjectAt(Json::Value& v, int i) {
    if (!v.isArray() || i < 0 || i >= static_cast<int>(v.size())) return nullptr;
    Json::Value& e = v[static_cast<Json::ArrayIndex>(i)];
    return e.isObject() ? &e : nullptr;
}

// Number of elements of an array (0 for anything else).
inline Json::ArrayIndex JSize(const Json::Value& v) {
    return v.isArray() ? v.size() : 0;
}

// An integer: ints, and reals inside the int range (truncated); anything else is the fallback.
inline int JInt(const Json::Value& v, int fallback = 0) {
    if (v.isInt()) return v.asInt();
    if (v.isUInt()) return static_cast<int>(v.asUInt());  // wraps like the 32-bit wire field
    if (v.isDouble()) {
        double d = v.asDouble();
        if (d >= -2147483648.0 && d < 2147483648.0) return static_cast<int>(d);
    }
    if (v.isBool()) return v.asBool() ? 1 : 0;
    return fallback;
}

inline int64_t JInt64(const Json::Value& v, int64_t fallback = 0) {
    if (v.isInt64()) return v.asInt64();
    if (v.isUInt64()) return static_cast<int64_t>(v.asUInt64());
    if (v.isDouble()) {
        double d = v.asDouble();
        if (d >= -9.2e18 && d <= 9.2e18) return static_cast<int64_t>(d);
    }
    if (v.isBool()) return v.asBool() ? 1 : 0;
    return fallback;
}

inline uint32_t JUInt(const Json::Value& v, uint32_t fallback = 0) {
    if (v.isUInt()) return v.asUInt();
    if (v.isInt()) return static_cast<uint32_t>(v.asInt());
    if (v.isDouble()) {
        double d = v.asDouble();
        if (d >= -2147483648.0 && d < 4294967296.0)
            return static_cast<uint32_t>(static_cast<int64_t>(d));
    }
    return fallback;
}

inline double JDouble(const Json::Value& v, double fallback = 0.0) {
    return v.isNumeric() ? v.asDouble() : fallback;
}

inline bool JBool(const Json::Value& v, bool fallback = false) {
    if (v.isBool()) return v.asBool();
    if (v.isNumeric()) return v.asDouble() != 0.0;
    return fallback;
}

// A text: strings as they are; anything else is the fallback (numbers are not converted).
inline std::string JString(const Json::Value& v, const std::string& fallback = std::string()) {
    return v.isString() ? v.asString() : fallback;
}

// Member shorthands: JInt(msg, "cmd") reads msg["cmd"] safely.
inline int JInt(const Json::Value& v, const char* key, int fallback = 0) {
    return JInt(JMember(v, key), fallback);
}
inline int64_t JInt64(const Json::Value& v, const char* key, int64_t fallback = 0) {
    return JInt64(JMember(v, key), fallback);
}
inline uint32_t JUInt(const Json::Value& v, const char* key, uint32_t fallback = 0) {
    return JUInt(JMember(v, key), fallback);
}
inline double JDouble(const Json::Value& v, const char* key, double fallback = 0.0) {
    return JDouble(JMember(v, key), fallback);
}
inline bool JBool(const Json::Value& v, const char* key, bool fallback = false) {
    return JBool(JMember(v, key), fallback);
}
inline std::string JString(const Json::Value& v, const char* key,
                           const std::string& fallback = std::string()) {
    return JString(JMember(v, key), fallback);
}
inline bool JHas(const Json::Value& v, const char* key) {
    return !JMember(v, key).isNull();
}

// Compact one-line JSON text, as sent on the wire and in request bodies.
std::string JCompact(const Json::Value& v);
// The same text written to a stream (the calling thread's writer, no copy made).
void JCompactTo(const Json::Value& v, std::ostream* out);
// Parses JSON text (comments allowed). False, leaving *out null, on anything malformed.
bool JParse(const std::string& text, Json::Value* out, std::string* error = nullptr);
// Parses as much of a damaged text as it can: *out holds what was complete before the
// first error (the members and elements read so far; a member whose value was cut is
// null), or null when nothing was. True only when the whole text parsed.
bool JParsePrefix(const std::string& text, Json::Value* out);

}  // namespace NetE
