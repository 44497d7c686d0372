// _ZHAN_DOU, the battle record of the map panel: both sides' groups as the server sent
// them, where the player stands, whose turn it is, the battle type and the live groups of
// the group battles. A plain value owned by CMapsUI; main thread only.
#pragma once

#include <json/json.h>

#include <set>

struct _ZHAN_DOU {
    // Battle types.
    static constexpr int kNone = -1;
    static constexpr int kPvE = 0;      // one player against monsters
    static constexpr int kPvP = 1;      // player against player
    static constexpr int kMPvE = 2;     // a group against monsters
    static constexpr int kMPvMP = 3;    // group against group
    static constexpr int kMPvME = 4;    // groups against monster groups
    static constexpr int kFastPvE = 6;  // real time, one player against monsters

    Json::Value side0 = Json::Value(Json::arrayValue);
    Json::Value side1 = Json::Value(Json::arrayValue);
    int mySide = 0;
    int myGroup = 0;
    int readyMember = -1;  // legion position whose turn it is, -1 when none of mine
    int targetGroup = 0;   // enemy group aimed at, -1 when none
    int type = kNone;
    int turnTime = 0;  // ms; the cool-down of the real-time type
    std::set<int> live0;
    std::set<int> live1;

    void clear() { *this = _ZHAN_DOU(); }

    Json::Value& Side(int s) { return s == 0 ? side0 : side1; }
    std::set<int>& Live(int s) { return s == 0 ? live0 : live1; }
    bool IsRealTime() const { return type > 5; }
    // Monsters fight on the other side in these types.
    bool AgainstMonsters() const {
        return type == kPvE || type == kMPvE || type == kMPvME || type == kFastPvE;
    }
};

// A position of a turn message packed into one integer: side in bits 0-7, group in
// 8-15, member in 16-23, each a signed byte.
struct CPackedPos {
    int side = 0;
    int group = 0;
    int member = 0;
    static CPackedPos Unpack(int packed) {
        auto byte = [packed](int shift) {
            return static_cast<int>(static_cast<signed char>((packed >> shift) & 0xff));
        };
        return CPackedPos{byte(0), byte(8), byte(16)};
    }
};
