/*
 * Builds the settings file given to clients: ServiceHostNames lists the names to redirect, and
 * WriteClientSettings enters them in the hosts table of a copy of the source. The source is read
 * and parsed in full before anything is written, and a failure returns false with dest unchanged.
 */
#include "world/client_settings.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "net/json_safe.h"

namespace vesk::world {

std::vector<std::string> ServiceHostNames(const BuildSettings& settings) {
    std::vector<std::string> names = {settings.accountHost, settings.resourceHost};
    for (int n = 0; n <= 5; ++n) names.push_back(settings.SeriesHost(n));
    return names;
}

bool WriteClientSettings(const std::string& source, const std::string& dest,
                         const std::string& address, const std::vector<std::string>& names,
                         const std::string& caFile, std::string* error) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + source;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json::Value root;
    std::string why;
    if (!NetE::JParse(text.str(), &root, &why) || !root.isObject()) {
        if (error) *error = source + " is not a settings object: " + why;
        return false;
    }
    Json::Value hosts = NetE::JMember(root, "hosts");
    // A missing or malformed table starts empty, since names can be set only on an object.
    if (!hosts.isObject()) hosts = Json::Value(Json::objectValue);
    for (const std::string& name : names) hosts[name] = address;
    root["hosts"] = hosts;
    root["caFile"] = caFile;

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "    ";
    std::string tmp = dest + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << Json::writeString(builder, root) << "\n";
        out.close();
        // Tested after close, because buffered data may fail to reach the file only when it is
        // flushed.
        if (!out) {
            std::remove(tmp.c_str());
            if (error) *error = "cannot write " + tmp;
            return false;
        }
    }
    // The rename replaces dest in one step, so a reader finds the old file or the new one, not a
    // part.
    if (std::rename(tmp.c_str(), dest.c_str()) != 0) {
        std::remove(tmp.c_str());
        if (error) *error = "cannot replace " + dest;
        return false;
    }
    return true;
}

}  // namespace vesk::world
