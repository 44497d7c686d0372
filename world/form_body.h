// Decoding of form-encoded request bodies ("data=<form-encoded JSON>"). Pure
// functions; any thread.
#pragma once

#include <json/json.h>

#include <string>

namespace vesk::world {

// Form decoding: "+" is a space, "%XY" with two hex digits is that byte; a "%" not
// followed by two hex digits stays as it is.
std::string FormDecode(const std::string& text);

// The value of field `name` of a form body ("a=1&data=..."), decoded; false when absent.
bool FormField(const std::string& body, const std::string& name, std::string* value);

// The request object of an account request: the "data" field decoded and parsed.
// False (with a reason) when the field is missing, not JSON, or not an object.
bool ParseDataBody(const std::string& body, Json::Value* request, std::string* why);

}  // namespace vesk::world
