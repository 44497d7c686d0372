// The message table "messinfo.json": message key to spoken text (a printf format for
// the keys that take arguments; format them with data/format.h). Process-wide, loaded
// on first use and never reloaded; main thread only.
#pragma once

#include <json/json.h>

// A process-wide table read from one deciphered data file on first use.
class CDataTable {
public:
    explicit CDataTable(const char* file) : file_(file) {}
    Json::Value& get();
    // Forgets the table so the next get() reads the file again (tests).
    void Reset();

private:
    const char* file_;
    Json::Value value_;
    bool loaded_ = false;
};

class CMessInfo {
public:
    static Json::Value& get();
    // The text of `key`, or "" when the table lacks it or it is not a text.
    static std::string Text(const char* key);
    static void Reset();

private:
    static CDataTable m_hMessInfo;
};
