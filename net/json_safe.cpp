#include "net/json_safe.h"

#include <exception>
#include <memory>
#include <sstream>

namespace NetE {

namespace {

// Building a reader or writer parses its settings; one per thread is kept instead,
// since every frame and request body goes through here.
Json::StreamWriter& CompactWriter() {
    thread_local std::unique_ptr<Json::StreamWriter> writer([] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return builder.newStreamWriter();
    }());
    return *writer;
}

Json::CharReader& Reader() {
    thread_local std::unique_ptr<Json::CharReader> reader([] {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = true;
        builder["collectComments"] = false;
        return builder.newCharReader();
    }());
    return *reader;
}

}  // namespace

std::string JCompact(const Json::Value& v) {
    std::ostringstream out;
    CompactWriter().write(v, &out);
    return out.str();
}

void JCompactTo(const Json::Value& v, std::ostream* out) {
    CompactWriter().write(v, out);
}

bool JParse(const std::string& text, Json::Value* out, std::string* error) {
    Json::Value v;
    std::string errs;
    bool ok = false;
    try {  // the reader throws when nesting exceeds its stack limit
        ok = Reader().parse(text.data(), text.data() + text.size(), &v, &errs);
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

bool JParsePrefix(const std::string& text, Json::Value* out) {
    // The reader builds the value as it goes, so after an error it holds what came before.
    Json::Value v;
    std::string errs;
    bool ok = false;
    try {
        ok = Reader().parse(text.data(), text.data() + text.size(), &v, &errs);
    } catch (const std::exception&) {
        v = Json::Value();  // too deeply nested: nothing is trusted
    }
    *out = std::move(v);
    return ok;
}

}  // namespace NetE
