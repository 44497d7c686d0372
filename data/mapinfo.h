// The small lookup tables read on first use: map names "mapinfo.json" (big map, then
// small map, to the spoken name) and the sound table "rpgsound.json" (sound name to
// [file, length in seconds]). Process-wide, never reloaded; main thread only.
#pragma once

#include <json/json.h>

#include <string>

#include "data/messinfo.h"

class CMapInfo {
public:
    static Json::Value& get();
    // The spoken name of a place, or "" when the table has none.
    static std::string Name(int bigMap, int smallMap);
    static void Reset();

private:
    static CDataTable m_hInfo;
};

class CRpgSound {
public:
    static Json::Value& get();
    // Element 0 of the entry `name`: the sound file ("" when absent).
    static std::string File(const char* name);
    // Element 1 of the entry `name`: its length in seconds (0 when absent).
    static double Length(const char* name);
    static void Reset();

private:
    static CDataTable m_hSound;
};
