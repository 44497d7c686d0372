// Game messages built from the records and texts of res/: lists of items, monsters,
// pets and tasks with their numbers changed the way a player's own copies differ,
// boards and mail holding the message texts with names and numbers filled in, and the
// small requests the client sends. Every seed gives a different message; the same seed
// always the same one. For the wire benchmark and the byte-identity tests. Header-only.
#pragma once

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "tests/support/wire_corpus.h"

namespace vesk_test {

// The records (objects one level inside a file) and texts (every string of the
// message table and every "note") of a res/ folder, and each file's compact text.
struct ResPool {
    std::vector<std::vector<Json::Value>> records;  // one list per file that has any
    std::vector<std::string> texts;
    std::vector<std::string> names;
    std::vector<std::string> files;  // each file's compact JSON

    bool empty() const { return records.empty() || texts.empty(); }
};

inline void CollectTexts(const Json::Value& v, ResPool* pool) {
    if (v.isString()) {
        if (v.asString().size() > 3) pool->texts.push_back(v.asString());
    } else if (v.isArray() || v.isObject()) {
        for (const Json::Value& m : v) CollectTexts(m, pool);
    }
}

inline ResPool LoadResPool(const std::string& folder) {
    ResPool pool;
    std::error_code ec;
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".json") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Json::Value v;
        if (!NetE::JParse(text.str(), &v)) continue;
        pool.files.push_back(NetE::JCompact(v));
        std::vector<Json::Value> records;
        for (const Json::Value& m : v) {
            if (!m.isObject()) continue;
            records.push_back(m);
            for (const char* key : {"name", "itemname"})
                if (m[key].isString()) pool.names.push_back(m[key].asString());
            if (m["note"].isString()) pool.texts.push_back(m["note"].asString());
        }
        if (path.filename() == "messinfo.json") CollectTexts(v, &pool);
        if (!records.empty()) pool.records.push_back(std::move(records));
    }
    if (pool.names.empty()) pool.names.push_back("Lan Feng");
    return pool;
}

// The pool of the source tree's res/ folder, loaded once.
inline const ResPool& SourceResPool() {
#ifdef VESK_SOURCE_DIR
    static const ResPool pool = LoadResPool(std::string(VESK_SOURCE_DIR) + "/res");
#else
    static const ResPool pool;
#endif
    return pool;
}

// A record with its numbers changed as a player's copy of it would differ.
inline Json::Value VaryRecord(const Json::Value& record, CorpusRandom* rnd) {
    Json::Value out = record;
    for (const std::string& key : record.getMemberNames()) {
        Json::Value& v = out[key];
        if (v.isInt() && rnd->Below(2) == 0) {
            int n = v.asInt();
            int spread = n / 4 + 2;
            v = n + rnd->Below(2 * spread + 1) - spread;
        }
    }
    out["num"] = 1 + rnd->Below(99);
    if (rnd->Below(2)) out["pos"] = rnd->Below(60);
    return out;
}

// A message text with its printf slots filled by names and numbers.
inline std::string FillText(const std::string& format, const ResPool& pool, CorpusRandom* rnd) {
    std::string out;
    for (size_t k = 0; k < format.size(); ++k) {
        if (format[k] == '%' && k + 1 < format.size()) {
            char c = format[++k];
            if (c == 's')
                out += pool.names[rnd->Below(static_cast<int>(pool.names.size()))];
            else if (c == 'd' || c == 'u')
                out += std::to_string(rnd->Below(100000));
            else
                out += c;
            continue;
        }
        out += format[k];
    }
    return out;
}

// A server message of about `targetSize` bytes of compact JSON (never less, at most
// one list entry more): a list of varied records, a board of texts, or a player's
// sheet with both.
inline Json::Value ResMessageValue(const ResPool& pool, size_t targetSize, uint64_t seed) {
    CorpusRandom rnd(seed);
    Json::Value m(Json::objectValue);
    m["cmd"] = 16384 + rnd.Below(600);
    m["result"] = 0;
    const int shape = rnd.Below(3);
    const auto& records = pool.records[rnd.Below(static_cast<int>(pool.records.size()))];
    Json::Value& list = m["list"];
    list = Json::Value(Json::arrayValue);
    size_t size = NetE::JCompact(m).size();
    while (size < targetSize) {
        Json::Value entry;
        if (shape == 0 || (shape == 2 && rnd.Below(2))) {
            entry = VaryRecord(records[rnd.Below(static_cast<int>(records.size()))], &rnd);
        } else {
            entry["id"] = 100000 + rnd.Below(900000);
            entry["playerId"] = 1000000 + rnd.Below(9000000);
            entry["name"] = pool.names[rnd.Below(static_cast<int>(pool.names.size()))];
            entry["text"] =
                FillText(pool.texts[rnd.Below(static_cast<int>(pool.texts.size()))], pool, &rnd);
            entry["time"] = 1700000000 + rnd.Below(30000000);
        }
        size += NetE::JCompact(entry).size() + 1;
        list.append(std::move(entry));
    }
    return m;
}

inline std::string ResMessage(const ResPool& pool, size_t targetSize, uint64_t seed) {
    return NetE::JCompact(ResMessageValue(pool, targetSize, seed));
}

// A request as the client sends it: a command with a few fields taken from a record
// (an item to use, a pet to feed, a text to post), about 60 to 300 bytes.
inline Json::Value ResRequestValue(const ResPool& pool, uint64_t seed) {
    CorpusRandom rnd(seed);
    Json::Value m(Json::objectValue);
    m["cmd"] = 16384 + rnd.Below(600);
    const auto& records = pool.records[rnd.Below(static_cast<int>(pool.records.size()))];
    const Json::Value& record = records[rnd.Below(static_cast<int>(records.size()))];
    int fields = 1 + rnd.Below(4);
    for (const std::string& key : record.getMemberNames()) {
        if (fields == 0) break;
        if (record[key].isInt() || (record[key].isString() && rnd.Below(3) == 0)) {
            m[key] = record[key];
            --fields;
        }
    }
    if (rnd.Below(4) == 0)
        m["text"] =
            FillText(pool.texts[rnd.Below(static_cast<int>(pool.texts.size()))], pool, &rnd);
    m["playerId"] = 1000000 + rnd.Below(9000000);
    return m;
}

// `count` distinct server messages of about `targetSize` bytes.
inline std::vector<std::string> ResMessages(const ResPool& pool, size_t targetSize, int count,
                                            uint64_t seed) {
    std::vector<std::string> out;
    out.reserve(count);
    for (int k = 0; k < count; ++k) out.push_back(ResMessage(pool, targetSize, seed + k));
    return out;
}

}  // namespace vesk_test
