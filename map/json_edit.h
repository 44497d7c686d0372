// Writing into JSON documents from the server without the accessors that throw: every
// helper answers null or does nothing when the place is not what it should be. An
// element of an array is NetE::JObjectAt (net/json_safe.h).
#pragma once

#include <json/json.h>

namespace vesk {

// Member `key` of an object when that member is an object, else null.
inline Json::Value* ObjectMember(Json::Value& v, const char* key) {
    if (!v.isObject()) return nullptr;
    if (!v.isMember(key)) return nullptr;
    Json::Value& m = v[key];
    return m.isObject() ? &m : nullptr;
}

// Sets `key` of an object; a null or non-object target is left alone.
inline void SetMember(Json::Value* obj, const char* key, const Json::Value& value) {
    if (obj != nullptr && obj->isObject()) (*obj)[key] = value;
}

}  // namespace vesk
