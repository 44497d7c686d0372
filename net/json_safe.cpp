#include "net/json_safe.h"

#include <exception>
#include <memory>

namespace NetE {

std::string JCompact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, v);
}

bool JParse(const std::string& text, Json::Value* out, std::string* error) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errs;
    bool ok = false;
    try {  // the reader throws when nesting exceeds its stack limit
        ok = reader->parse(text.data(), text.data() + text.size(), &v, &errs);
    } catch (const std::exception& e) {
        errs = e.what();
    }
    if (!ok) {
        *out = Json::Value();
        if (error) *error = errs;
        return false;
    }
    *out = std::move(v);
    return true;
}

}  // namespace NetE
