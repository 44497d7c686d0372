// The game server's dungeons (see dungeon_handlers.h) and their route table.
#include "world/game/dungeon_handlers.h"

#include <algorithm>
#include <map>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "proto/dungeon_price.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/player_record.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

// The open dungeons by their owner's id, guarded by the game lock.
std::map<int, Json::Value>& Directory() {
    // A function-local static, so one directory serves the whole process, a second game server in
    // it included.
    static std::map<int, Json::Value> directory;
    return directory;
}

// The ranges are inclusive and have gaps: 199 and 1199 pass, while 2, 99, 200 and 1200 fail. Only
// 0 and 1 lie below 100, the bound by which FuBenList splits its two lists.
bool KnownKind(int k) {
    return k == 0 || k == 1 || (k >= 100 && k <= 199) || (k >= 1000 && k <= 1199) ||
           (k >= 2000 && k <= 2099);
}

// A missing or non-numeric expiry counts as 0, hence as long past. The end second itself is
// already expired: with expires 5000, a now of 4999 is still open and 5000 is not.
bool Expired(const Json::Value& d, int64_t now) {
    return static_cast<int64_t>(JMember(d, "expires").isNumeric() ? d["expires"].asInt64() : 0) <=
           now;
}

// The sender's own dungeon, null when they have none open. A dungeon of the record that
// the directory lost (a restart) is put back; an expired one is forgotten.
Json::Value* OwnDungeon(Sender& sender, Outcome* out) {
    std::map<int, Json::Value>& dir = Directory();
    Json::Value& record = sender.record;
    if (record.isObject() && record.isMember("fuBen")) {
        const Json::Value& saved = record["fuBen"];
        if (!saved.isObject() || Expired(saved, sender.now)) {
            record.removeMember("fuBen");
            dir.erase(sender.playerId);
            out->dirty = true;
            return nullptr;
        }
        // The record decides whether a dungeon exists, the directory what it holds now: an entry
        // already there wins over the saved copy, since members may have joined it since. The
        // returned pointer leads into the map and holds until that entry is erased.
        auto it = dir.find(sender.playerId);
        if (it == dir.end()) it = dir.emplace(sender.playerId, saved).first;
        return &it->second;
    }
    // Without a saved dungeon there is no open one, so a leftover entry under this id goes too.
    dir.erase(sender.playerId);
    return nullptr;
}

// Writes the directory's copy of the sender's dungeon back into their record.
void KeepOwn(Sender& sender, const Json::Value& d, Outcome* out) {
    if (sender.record.isObject()) sender.record["fuBen"] = d;
    out->dirty = true;
}

// An empty list is left out, so the answer then has no "players" key, just like the one for a
// player without a dungeon.
Json::Value MembersAnswer(const Json::Value& d) {
    Json::Value r = Msg(CLI_FU_BEN_MEMBERS);
    const Json::Value& members = JMember(d, "members");
    if (JSize(members) > 0) r["players"] = members;
    return r;
}

}  // namespace

int dungeon::Price(int n, int t, int k, bool vip) {
    return vesk::DungeonPrice(n, t, k, vip);  // what the client showed
}

void CreateFuBen(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value& record = sender.record;
    // Refusals are 1 for a dungeon already open, 2 for bad terms and 3 for too little gold, and
    // gold is spent only after all three checks. An expired dungeon does not block, as OwnDungeon
    // drops it first.
    if (OwnDungeon(sender, out) != nullptr) {
        out->replies.push_back(Result(CLI_CREATE_FU_BEN, 1));
        return;
    }
    const int n = JInt(msg, "playerNum"), t = JInt(msg, "time"), k = JInt(msg, "fuBenType");
    const int big = JInt(msg, "bigMap"), small = JInt(msg, "smallMap");
    const std::string pwd = JString(msg, "pwd");
    // The level alone is not enough: once VIPDate has passed, the price is asked as for a player
    // without VIP.
    const bool vip = JInt(record, "VIPLev") >= dungeon::kVipLevel &&
                     static_cast<int64_t>(JInt(record, "VIPDate")) > sender.now;
    const int price = dungeon::Price(n, t, k, vip);
    if (price < 0 || !KnownKind(k) || (big != 2 && big != 3) || small < 0 ||
        pwd.size() < dungeon::kPwdMin || pwd.size() > dungeon::kPwdMax) {
        out->replies.push_back(Result(CLI_CREATE_FU_BEN, 2));
        return;
    }
    // The balance is Gold minus ConsumeGold, taken in 64 bits so that the subtraction cannot
    // overflow. With Gold 500 and ConsumeGold 450, a price of 50 passes and 51 answers 3.
    if (static_cast<int64_t>(JInt(record, "Gold")) - JInt(record, "ConsumeGold") < price) {
        out->replies.push_back(Result(CLI_CREATE_FU_BEN, 3));
        return;
    }
    // Paying raises the spent total and leaves Gold as it is.
    record["ConsumeGold"] = JInt(record, "ConsumeGold") + price;
    Json::Value d(Json::objectValue);
    d["playerId"] = sender.playerId;
    d["name"] = sender.name;
    d["bigMap"] = big;
    d["smallMap"] = small;
    d["playerNum"] = n;
    d["fuBenType"] = k;
    // Hours become seconds: 2 hours add 7200 to now. The int64_t constant makes the product 64
    // bits wide.
    d["expires"] = static_cast<Json::Int64>(sender.now + t * dungeon::kSecondsAnHour);
    d["pwd"] = pwd;
    d["members"] = Json::Value(Json::arrayValue);
    // Both places need the dungeon: joins and lists read the directory, and without the record's
    // copy the next OwnDungeon call would erase the entry.
    Directory()[sender.playerId] = d;
    KeepOwn(sender, d, out);
    out->replies.push_back(Result(CLI_CREATE_FU_BEN, 0));
    out->replies.push_back(GoldUpdate(record));
}

void JionFuBen(const Json::Value& msg, Sender& sender, Outcome* out, Json::Value* joined) {
    OwnDungeon(sender, out);  // the sender's own dungeon back in the directory
    const int id = JInt(msg, "bianHao");
    auto reply = [&](int result) {
        Json::Value r = Result(CLI_JION_FU_BEN, result);
        r["bianHao"] = id;
        out->replies.push_back(std::move(r));
    };
    auto it = Directory().find(id);
    if (it == Directory().end() || Expired(it->second, sender.now)) {
        if (it != Directory().end()) Directory().erase(it);
        return reply(1);
    }
    Json::Value& d = it->second;
    Json::Value& members = d["members"];
    if (!members.isArray()) members = Json::Value(Json::arrayValue);
    bool already = false;
    for (Json::ArrayIndex i = 0; i < members.size(); ++i) {
        if (JInt(members[i], "playerId") == sender.playerId) already = true;
    }
    const bool owner = id == sender.playerId;
    // Tested before the password, so a full dungeon answers 2 whatever was typed. With playerNum 4
    // and 4 members listed, a newcomer is refused but a listed member passes.
    if (!already && static_cast<int>(members.size()) >= JInt(d, "playerNum")) return reply(2);
    // A listed member must give the current password again; the owner needs none.
    if (!owner && JString(msg, "pwd") != JString(d, "pwd")) return reply(3);
    if (!already) {
        Json::Value m(Json::objectValue);
        m["playerId"] = sender.playerId;
        m["name"] = sender.name;
        members.append(std::move(m));
    }
    // The sender's record is the right one only when the owner joins. For others, HandleJionFuBen
    // copies the new list into the owner's record through KeepFuBen.
    if (owner) KeepOwn(sender, d, out);
    // Filled on success alone, so a value still null tells the caller that the join was refused.
    if (joined) {
        (*joined)["bigMap"] = JInt(d, "bigMap");
        (*joined)["smallMap"] = JInt(d, "smallMap");
    }
    reply(0);
}

void DestoryFuBen(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    if (OwnDungeon(sender, out) == nullptr) {
        out->replies.push_back(Result(CLI_DESTORY_FU_BEN, 1));
        return;
    }
    // Both copies must go: with the record's left behind, OwnDungeon would put the dungeon back in
    // the directory.
    Directory().erase(sender.playerId);
    sender.record.removeMember("fuBen");
    out->dirty = true;
    out->replies.push_back(Result(CLI_DESTORY_FU_BEN, 0));
}

// A missing dungeon and a password of the wrong length share result 1. Members stay listed after a
// change but need the new password to join again.
void ChangeFuBenPwd(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value* d = OwnDungeon(sender, out);
    const std::string pwd = JString(msg, "pwd");
    const size_t chars = NetE::utf8_size(pwd);
    if (d == nullptr || chars < dungeon::kPwdMin || chars > dungeon::kPwdMax) {
        out->replies.push_back(Result(CLI_FU_BEN_CHANGE_PWD, 1));
        return;
    }
    (*d)["pwd"] = pwd;
    KeepOwn(sender, *d, out);
    out->replies.push_back(Result(CLI_FU_BEN_CHANGE_PWD, 0));
}

void FuBenMembers(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    Json::Value* d = OwnDungeon(sender, out);
    out->replies.push_back(d ? MembersAnswer(*d) : Msg(CLI_FU_BEN_MEMBERS));
}

void KickFuBen(const Json::Value& msg, Sender& sender, Outcome* out) {
    Json::Value* d = OwnDungeon(sender, out);
    if (d == nullptr) {
        out->replies.push_back(Msg(CLI_FU_BEN_MEMBERS));
        return;
    }
    const int kicked = JInt(msg, "playerId");
    // The list is rebuilt without the kicked id, so an id that is not in it changes nothing.
    Json::Value kept(Json::arrayValue);
    const Json::Value& members = JMember(*d, "members");
    for (Json::ArrayIndex i = 0; i < JSize(members); ++i) {
        if (JInt(members[i], "playerId") != kicked) kept.append(members[i]);
    }
    (*d)["members"] = kept;
    KeepOwn(sender, *d, out);
    // The owner's list is answered again, without the member.
    out->replies.push_back(MembersAnswer(*d));
}

void FuBenList(const Json::Value& msg, Sender& sender, Outcome* out) {
    // Puts the sender's own dungeon back first, so that it can show up in the list below.
    OwnDungeon(sender, out);
    // List 1: the plain kinds; list 2: marriage, family and the others.
    const bool plain = JInt(msg, "type") != 2;
    Json::Value list(Json::arrayValue);
    for (auto it = Directory().begin(); it != Directory().end();) {
        if (Expired(it->second, sender.now)) {
            // Listing also sweeps out expired dungeons; erase returns the next entry, so the loop
            // must not advance again.
            it = Directory().erase(it);
            continue;
        }
        const Json::Value& d = it->second;
        // Both sides are truth values: kind 150 gives false and matches only when list 2 was asked
        // for, kind 1 gives true and matches list 1.
        if ((JInt(d, "fuBenType") < 100) == plain) {
            Json::Value e(Json::objectValue);
            e["playerId"] = it->first;
            e["name"] = JString(d, "name");
            e["bigMap"] = JInt(d, "bigMap");
            e["smallMap"] = JInt(d, "smallMap");
            // The time left in milliseconds: 90 seconds before the end gives 90000. Expired
            // entries were skipped above, so it is positive.
            e["time"] = static_cast<Json::Int64>((d["expires"].asInt64() - sender.now) * 1000);
            e["players"] = static_cast<int>(JSize(JMember(d, "members")));
            e["playerNum"] = JInt(d, "playerNum");
            list.append(std::move(e));
        }
        ++it;
    }
    Json::Value r = Msg(CLI_FU_BEN_LIST);
    r["fuBen"] = list;
    out->replies.push_back(std::move(r));
}

bool KeepFuBen(int ownerId, Json::Value& record) {
    auto it = Directory().find(ownerId);
    if (it == Directory().end() || !record.isObject()) return false;
    record["fuBen"] = it->second;
    return true;
}

// Clears the directory only; a dungeon still saved in a record returns with its owner's next
// OwnDungeon call.
void ForgetDungeons() {
    Directory().clear();
}

// [SECTION] The route table and the join, which the map join follows

void CGameServer::HandleJionFuBen(const SessionPtr& s, const Json::Value& m) {
    Outcome o;
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_};
    Json::Value joined;
    JionFuBen(m, sender, &o, &joined);
    Apply(s, std::move(o));
    // The owner's record keeps the members that joined while the owner is online.
    auto owner = byPlayer_.find(JInt(m, "bianHao"));
    // An owner joining their own dungeon is left out, because JionFuBen has already written that
    // record.
    if (!joined.isNull() && owner != byPlayer_.end() && owner->second != s &&
        KeepFuBen(owner->first, owner->second->record)) {
        owner->second->dirty = true;
    }
    // A player in battle still becomes a member, but is not moved to the map.
    if (joined.isNull() || InBattle(s)) return;
    // The dungeon's map, entered at its start; the join's answer carries the dungeon id.
    s->pendingMap = true;
    // HandleJoinMap gets nothing but the session, so the destination has to be set in these fields
    // before the call.
    s->pendingBig = JInt(joined, "bigMap");
    s->pendingSmall = JInt(joined, "smallMap");
    s->pendingPos = 0;
    s->pendingFuBen = JInt(m, "bianHao");
    HandleJoinMap(s);
}

// Handlers that need only message, sender and outcome stand here directly. The join goes through a
// server member, since it also reaches the owner's session and the map join.
std::vector<Route> CGameServer::DungeonRoutes() {
    return {
        {CLI_CREATE_FU_BEN, CreateFuBen},   {CLI_JION_FU_BEN, Call<&CGameServer::HandleJionFuBen>},
        {CLI_DESTORY_FU_BEN, DestoryFuBen}, {CLI_FU_BEN_CHANGE_PWD, ChangeFuBenPwd},
        {CLI_FU_BEN_MEMBERS, FuBenMembers}, {CLI_FU_BEN_KICK, KickFuBen},
        {CLI_FU_BEN_LIST, FuBenList},
    };
}

}  // namespace vesk::world::game
