// The game server's sect answers on the book of sects; see sect_handlers.h.
#include "world/game/sect_handlers.h"

#include <algorithm>

#include "net/json_safe.h"
#include "net/log.h"
#include "net/text.h"
#include "world/crypto_util.h"
#include "net/clock.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/player_record.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

// PasswordHash returns a reference, so its answer for a sect without a hash has to outlive the
// call; a local string would dangle.
const std::string kNoPassword;

// The buildings whose prices a master or deputy sets with one command each.
struct PriceRow {
    int cmd;
    const char* building;
    int max;  // -1: any number from 0 up
};
// Each row turns one command into a SetPrice call, found by `cmd` in HandleSectCommand. A new row
// also needs its command in SectRoutes, or no message is routed to it.
const PriceRow kPriceRows[] = {
    {CLI_RPG_SHIMEN_LLTL_SELL, "lingLiTaLu", -1},
    {CLI_RPG_SHIMEN_BAGUALU_SELL, "baGuaLu", -1},
    {CLI_RPG_SHIMEN_YUSHOUCHAO_SELL, "yuShouChao", -1},
    {CLI_RPG_SHIMEN_TRANSMIT_SELL, "transmit", sect::kMaxPrice},
};

// The buildings built or upgraded with one command each, and what a step costs the
// treasury (the level times this).
struct BuildRow {
    int cmd;
    const char* building;
    const char* stock;  // the member the building holds
    int stepGold;
    int needItem;  // an item the builder must hold (0: none)
};
// Build refills the `stock` member and picks the limit beside it by that name: "lingLi" goes with
// "lingLiLimit", any other stock with "numLimit".
const BuildRow kBuildRows[] = {
    {CLI_RPG_SHIMEN_BUILD_LLTL, "lingLiTaLu", "lingLi", 50000, 0},
    {CLI_RPG_SHIMEN_BUILD_BAGUALU, "baGuaLu", "num", 50000, 0},
    {CLI_RPG_SHIMEN_BUILD_YUSHOUCHAO, "yuShouChao", "num", 50000, 12117},
};
// Build refuses at this level, so its steps start from levels 0 to 4; with a stepGold of 50000
// they cost from 50000 to 250000.
constexpr int kMaxBuildingLevel = 5;
// Indexed by room number, which callers must bound to 0 to 4 first. The names are member keys of
// stored sect records, so renaming or reordering them would detach rooms already built.
constexpr const char* kRooms[] = {"jianShengYeLianGe", "zhanJiaZhiFang", "zuoJiaCheJian",
                                  "hunYuanZhenDing", "xiLianGe"};
// The position is the "gxdType" a client sends to Donate, so the order is part of the protocol.
// Index 0, "duiHuanGold", is the gold Exchange pays out for contribution.
constexpr const char* kGongXianDuKeys[] = {
    "duiHuanGold",       "renShuShangXian", "guiFuShenGong", "buCang",
    "huiFu",             "shenYaoLing",     "kuangShan",     "shengLingJiTan",
    "shengJianYeLianGe", "zhanJiaZhiFang",  "zuoJiaCheJian", "hunYuanZhenDing",
    "xiLianGe",          "yuShouChao",      "chuangZhen",    "lingDiZhan",
};

// Length limits go through utf8_size because std::string::size counts bytes: three Chinese
// characters take nine bytes in UTF-8.
int Chars(const std::string& text) {
    return static_cast<int>(NetE::utf8_size(text));
}

// Reads the first entry of the item only, the one AddItem adds to; HeldItems is the count over all
// entries.
int ItemCount(const Json::Value& record, int itemid) {
    for (const Json::Value& item : JMember(record, "Items")) {
        if (JInt(item, "itemid") == itemid) return JInt(item, "count");
    }
    return 0;
}

// For writing: a missing or malformed member is replaced by an empty object, so the caller can
// assign into it at once. Code that only reads uses JMember, which leaves the record as it is.
Json::Value& SheJiao(Json::Value& record) {
    Json::Value& s = record["SheJiao"];
    if (!s.isObject()) s = Json::Value(Json::objectValue);
    return s;
}

// This is only what the player's record says. The sect may have ended or dropped the player since,
// so a positive number still has to be looked up in the book.
int MemberOf(const Json::Value& record) {
    return JInt(JMember(record, "SheJiao"), "shiMenId");
}

// "creatorId" is the present master rather than the founder: HandOver rewrites it, while the sect
// keeps the founder's number as its key.
bool IsMaster(const Json::Value& sect, int playerId) {
    return JInt(sect, "creatorId") == playerId;
}

// A deputy id of 0 means the post is vacant, so a player id of 0 must not be allowed to match it.
bool IsMasterOrDeputy(const Json::Value& sect, int playerId) {
    return IsMaster(sect, playerId) || (playerId != 0 && JInt(sect, "fuZhangMenId") == playerId);
}

// The pointer leads into the sect's own record, so writes through it change the sect. It must not
// be used after DropMember replaces the players array or the sect is removed.
Json::Value* MemberEntry(Json::Value& sect, int playerId) {
    Json::Value& players = sect["players"];
    if (!players.isArray()) return nullptr;
    for (Json::Value& p : players) {
        if (JInt(p, "playerId") == playerId) return &p;
    }
    return nullptr;
}

// The entry is a copy made when the player founds or joins a sect, so a later change of level or
// name does not show in it by itself. Contribution starts at 0 and grows with gifts in
// BuildShiMen.
Json::Value MemberInfo(const Sender& s) {
    Json::Value p(Json::objectValue);
    p["playerId"] = s.playerId;
    p["name"] = s.name;
    p["sex"] = JInt(s.record, "Sex");
    p["lev"] = JInt(s.record, "Lev", 1);
    p["petName"] = "";
    p["junTuanNum"] = 0;
    p["gongxiandu"] = 0;
    return p;
}

// The inventory is added only when the record has one, so a client is not told to empty its list
// merely because the member is absent.
Json::Value PlayerUpdate(const Json::Value& record) {
    Json::Value u = Msg(CLI_PLAYER_UPDATE);
    u["sheJiao"] = JMember(record, "SheJiao");
    if (record.isMember("Items")) u["items"] = JMember(record, "Items");
    return u;
}

// The fresh record to every member: the sender by reply, the others by id.
void TellMembers(const CSectBook& book, int id, const Sender& sender, Outcome* out) {
    Json::Value info = Msg(CLI_SHIMEN_INFO);
    info["info"] = SectInfo(book, id);
    // The sender gets this reply even when the sect does not exist; the info is then null and
    // nobody else is told.
    out->replies.push_back(info);
    const Json::Value* sect = book.Find(id);
    if (sect == nullptr) return;
    for (const Json::Value& p : JMember(*sect, "players")) {
        const int member = JInt(p, "playerId");
        // These addressees matter beyond the message: HandleSect goes through the same list to
        // find online players whose membership has ended.
        if (member != sender.playerId) out->toPlayers.emplace_back(member, info);
    }
}

void Reply(Outcome* out, int cmd, int result) {
    out->replies.push_back(Result(cmd, result));
}

// The sender's own sect, or null.
Json::Value* OwnSect(Sender& s, CSectBook& book) {
    // Null covers both no membership and a sect that has ended. The player's entry in the sect is
    // not looked up here; commands that need it call MemberEntry.
    const int id = MemberOf(s.record);
    return id > 0 ? book.Find(id) : nullptr;
}

// [SECTION] Membership

void Create(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    const std::string name = JString(m, "name");
    const std::string pwd = JString(m, "pwd");
    // Sects are keyed by the founder's player id. Someone who handed a sect over and left it is in
    // no sect, yet its key is still taken, so the second test keeps Create from overwriting it.
    if (MemberOf(s.record) > 0 || book.Find(s.playerId) != nullptr) {
        return Reply(out, CLI_CREATE_SHIMEN, 3);
    }
    // Gold is tested before the name and password, so a player short of both reads 2 rather than
    // 1.
    if (Gold(s.record) < sect::kCreateGold) return Reply(out, CLI_CREATE_SHIMEN, 2);
    // The name is refused where the client refuses it: a forbidden character or word.
    const bool nameOk = Chars(name) >= 3 && Chars(name) <= 11 &&
                        name.find_first_of("\"'_") == std::string::npos &&
                        (s.data == nullptr || s.data->NameAcceptable(name));
    // Result 1 covers a bad name, a bad password length and a name already in use alike; the
    // client cannot tell which one it was.
    if (!nameOk || Chars(pwd) < 3 || Chars(pwd) > 8 || book.FindByName(name) != nullptr) {
        return Reply(out, CLI_CREATE_SHIMEN, 1);
    }
    // Every refusal lies above this line, so from here on the gold is spent and the founding goes
    // through.
    Spend(s.record, sect::kCreateGold);
    Json::Value r(Json::objectValue);
    r["creatorId"] = s.playerId;
    r["creatorName"] = s.name;
    r["fuZhangMenId"] = 0;
    r["fuZhangMenName"] = "";
    r["name"] = name;
    r["level"] = 0;
    r["players"] = Json::Value(Json::arrayValue);
    r["players"].append(MemberInfo(s));
    r["maxPlayerLimit"] = sect::kMaxPlayers;
    r["gold"] = 0;
    r["maxGoldLimit"] = sect::kMaxGold;
    r["gongGao"] = "";
    r["gongXianDu"] = Json::Value(Json::objectValue);
    r["updateTime"] = static_cast<Json::Int64>(s.now);
    // The record is moved into the book, so `r` must not be read after this; TellMembers fetches
    // the sect from the book again.
    book.Add(s.playerId, std::move(r), pwd);
    // Must come before PlayerUpdate below, which copies this member into the message.
    SheJiao(s.record)["shiMenId"] = s.playerId;
    out->dirty = true;
    Reply(out, CLI_CREATE_SHIMEN, 0);
    out->replies.push_back(GoldUpdate(s.record));
    out->replies.push_back(PlayerUpdate(s.record));
    TellMembers(book, s.playerId, s, out);
}

void Join(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    const int id = JInt(m, "id");
    Json::Value* sect = id > 0 ? book.Find(id) : nullptr;
    if (MemberOf(s.record) > 0) return Reply(out, CLI_JION_SHIMEN, 3);
    if (sect == nullptr) return Reply(out, CLI_JION_SHIMEN, 4);
    // The password is tested before the places and the fee. A wrong password and too little gold
    // both answer 2.
    if (!book.PasswordMatches(id, JString(m, "pwd"))) return Reply(out, CLI_JION_SHIMEN, 2);
    if (static_cast<int>(JSize(JMember(*sect, "players"))) >= JInt(*sect, "maxPlayerLimit")) {
        return Reply(out, CLI_JION_SHIMEN, 1);
    }
    const int baiShi = JInt(JMember(s.record, "SheJiao"), "baiShiGold");
    // The fee is twice "baiShiGold", held between 100 and 60000: 20 gives 100, 5000 gives 10000,
    // 40000 gives 60000. Large values are cut off before doubling, so the product cannot overflow
    // an int.
    const int fee = baiShi > 30000 ? 60000 : std::max(100, 2 * std::max(baiShi, 0));
    if (Gold(s.record) < fee) return Reply(out, CLI_JION_SHIMEN, 2);
    // Nothing below can refuse any more, so the fee, the new entry and the membership change
    // together.
    Spend(s.record, fee);
    (*sect)["players"].append(MemberInfo(s));
    SheJiao(s.record)["shiMenId"] = id;
    out->dirty = true;
    Json::Value r = Result(CLI_JION_SHIMEN, 0);
    r["playerInfo"] = MemberInfo(s);
    out->replies.push_back(r);
    out->replies.push_back(GoldUpdate(s.record));
    out->replies.push_back(PlayerUpdate(s.record));
    TellMembers(book, id, s, out);
}

// The member `playerId` leaves sect `id` (the sender's when leaving).
void DropMember(Json::Value& sect, int playerId) {
    // Builds a new array without the player instead of removing while iterating. Any duplicate
    // entries of the same player go too, and pointers from MemberEntry are no longer valid
    // afterwards.
    Json::Value& players = sect["players"];
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& p : players) {
        if (JInt(p, "playerId") != playerId) kept.append(p);
    }
    players = kept;
    // A deputy who leaves must vacate the post as well, or IsMasterOrDeputy would go on granting
    // the rank. The master's post is not handled here: Quit ends the sect instead, and Kill
    // refuses the master as target.
    if (JInt(sect, "fuZhangMenId") == playerId) {
        sect["fuZhangMenId"] = 0;
        sect["fuZhangMenName"] = "";
    }
}

void Quit(const Json::Value&, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = OwnSect(s, book);
    // Kept now because the record's sect number is set to 0 further down, while Remove still needs
    // it.
    const int id = MemberOf(s.record);
    if (sect == nullptr) return Reply(out, CLI_QUIT_SHIMEN, 1);
    Json::Value gone = Result(CLI_QUIT_SHIMEN, 0);
    gone["playerId"] = s.playerId;
    // The addressees are collected before the sect is changed, since Remove destroys the record
    // `sect` points to. When the master leaves, this list also lets HandleSect clear the
    // membership of those online.
    for (const Json::Value& p : JMember(*sect, "players")) {
        if (JInt(p, "playerId") != s.playerId) out->toPlayers.emplace_back(JInt(p, "playerId"), gone);
    }
    if (IsMaster(*sect, s.playerId)) {
        // The master leaving ends the sect: every member is let go.
        book.Remove(id);
    } else {
        DropMember(*sect, s.playerId);
    }
    // Clears the membership for a member and a master alike, and before PlayerUpdate copies it.
    // From here on `sect` may point to a removed record.
    SheJiao(s.record)["shiMenId"] = 0;
    out->dirty = true;
    out->replies.push_back(gone);
    out->replies.push_back(PlayerUpdate(s.record));
}

void Kill(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = OwnSect(s, book);
    const int target = JInt(m, "playerId");
    // A deputy may expel members too, but not the master. Nobody can expel themselves; leaving
    // goes through Quit, which also handles the end of a sect.
    if (sect == nullptr || !IsMasterOrDeputy(*sect, s.playerId) || target == s.playerId ||
        IsMaster(*sect, target) || MemberEntry(*sect, target) == nullptr) {
        return Reply(out, CLI_KILL_SHIMEN_PLAYER, 1);
    }
    Json::Value gone = Result(CLI_KILL_SHIMEN_PLAYER, 0);
    gone["playerId"] = target;
    // Runs before DropMember so the expelled player is still on the list and hears of it.
    // HandleSect then finds them missing from the sect and clears their record if they are online.
    for (const Json::Value& p : JMember(*sect, "players")) {
        if (JInt(p, "playerId") != s.playerId) out->toPlayers.emplace_back(JInt(p, "playerId"), gone);
    }
    DropMember(*sect, target);
    out->replies.push_back(gone);
    // The expelled player's own record drops the sect when they next load it (their
    // "shiMenId" names a sect without them).
    TellMembers(book, MemberOf(s.record), s, out);
}

void Info(const Json::Value&, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value r = Msg(CLI_SHIMEN_INFO);
    const int id = MemberOf(s.record);
    // SectInfo and this pointer only read, but the non-const Find marks the sect as touched, so
    // asking for the info also has it stored again.
    const Json::Value* sect = id > 0 ? book.Find(id) : nullptr;
    // A membership the sect no longer knows (expelled while away, or the sect ended).
    if (id > 0 && (sect == nullptr || MemberEntry(*book.Find(id), s.playerId) == nullptr)) {
        SheJiao(s.record)["shiMenId"] = 0;
        out->dirty = true;
        out->replies.push_back(PlayerUpdate(s.record));
    }
    // The membership is read again because the block above may just have cleared it; the client
    // then gets a null info after the player update.
    r["info"] = MemberOf(s.record) > 0 ? SectInfo(book, id) : Json::Value();
    out->replies.push_back(r);
}

void Change(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = OwnSect(s, book);
    // A missing type reads as -1 and is refused, instead of passing for type 0, which sets the
    // password.
    const int mode = JInt(m, "type", -1);
    const std::string value = JString(m, "value");
    if (sect == nullptr || !IsMasterOrDeputy(*sect, s.playerId) || mode < 0 || mode > 3) {
        return Reply(out, CLI_CHANGE_SHIMEN, 1);
    }
    const int chars = Chars(value);
    // Type 1, the notice, has only an upper limit, so an empty text clears it. Type 2, the name,
    // takes 3 to 11 characters; types 0 and 3 take 3 to 8.
    const bool fits = mode == 1 ? chars <= sect::kMaxNotice
                                : (chars >= 3 && chars <= (mode == 2 ? 11 : 8));
    // Type 3 is paid in krocoin, the other three in gold, always from the player's own balance and
    // not from the treasury.
    const bool paid = mode == 3 ? JInt(s.record, "KROCoin") - JInt(s.record, "ConsumeKROCoin") >=
                                      sect::kChangeKrocoin
                                : Gold(s.record) >= sect::kChangeGold;
    if (!fits || !paid || (mode == 2 && (value.find_first_of("\"'_") != std::string::npos ||
                                         book.FindByName(value) != nullptr))) {
        return Reply(out, CLI_CHANGE_SHIMEN, 1);
    }
    const int id = MemberOf(s.record);
    // Payment and change happen together after all checks. The password goes through the book,
    // which hashes it; the other values are written straight into the sect record.
    if (mode == 3) {
        s.record["ConsumeKROCoin"] = JInt(s.record, "ConsumeKROCoin") + sect::kChangeKrocoin;
        (*sect)["emblem"] = value;
    } else {
        Spend(s.record, sect::kChangeGold);
        if (mode == 0) book.SetPassword(id, value);
        if (mode == 1) (*sect)["gongGao"] = value;
        if (mode == 2) (*sect)["name"] = value;
    }
    out->dirty = true;
    Reply(out, CLI_CHANGE_SHIMEN, 0);
    out->replies.push_back(GoldUpdate(s.record));
    TellMembers(book, id, s, out);
}

void HandOver(const Json::Value&, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = OwnSect(s, book);
    if (sect == nullptr || !IsMaster(*sect, s.playerId)) {
        return Reply(out, CLI_SHIMEN_CHANGE_ZHANGMEN, 1);
    }
    const int deputy = JInt(*sect, "fuZhangMenId");
    // The post alone is not enough: the deputy must also have an entry among the players, or the
    // sect could end up with a master who is not a member.
    if (deputy == 0 || MemberEntry(*sect, deputy) == nullptr) {
        return Reply(out, CLI_SHIMEN_CHANGE_ZHANGMEN, 2);
    }
    // The sect keeps its number; master and deputy change places.
    const std::string deputyName = JString(*sect, "fuZhangMenName");
    (*sect)["fuZhangMenId"] = s.playerId;
    (*sect)["fuZhangMenName"] = s.name;
    (*sect)["creatorId"] = deputy;
    (*sect)["creatorName"] = deputyName;
    // Only the sect changed, not the sender's record, so `dirty` stays unset; the sect itself is
    // stored because OwnSect marked it as touched.
    Reply(out, CLI_SHIMEN_CHANGE_ZHANGMEN, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void Search(const Json::Value& m, Sender&, CSectBook& book, Outcome* out) {
    const int number = JInt(m, "shiMenId");
    Json::Value found(Json::arrayValue);
    for (const auto& [id, sect] : book.All()) {
        // A number of 0 or below means no filter, and the first sects of the book are listed
        // instead.
        if (number > 0 && id != number) continue;
        found.append(SectInfo(book, id));
        // Stops at 30 results to bound the size of the answer, since each result is a full sect
        // record.
        if (found.size() >= 30) break;
    }
    Json::Value r = Result(CLI_RPG_SEARCH_SHIMEN, 0);
    r["shimen"] = found;
    out->replies.push_back(r);
}

// [SECTION] Buildings, prices and boosts

// The sender's sect when they are its master or deputy, else null (and the refusal
// `result` of `cmd` answered).
Json::Value* RankedSect(Sender& s, CSectBook& book, int cmd, int result, Outcome* out) {
    // On null the refusal is already in `out`, so callers just return; answering again would send
    // the client two results.
    Json::Value* sect = OwnSect(s, book);
    if (sect != nullptr && IsMasterOrDeputy(*sect, s.playerId)) return sect;
    Reply(out, cmd, result);
    return nullptr;
}

void BuildShiMen(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = OwnSect(s, book);
    const int opera = JInt(m, "operaType", -1);
    if (sect == nullptr) return Reply(out, CLI_RPG_BUILD_SHIMEN, 1);
    if (opera == 3) {
        // A gift to the warehouse: any member, from their own gold.
        const int gold = JInt(m, "gold");
        // A gift that would pass the limit is refused whole, not cut to fit. With 900 in a
        // treasury limited to 1000, a gift of 200 fails and the player keeps all of it.
        if (gold <= 0 || Gold(s.record) < gold ||
            JInt64(*sect, "gold") + gold > JInt64(*sect, "maxGoldLimit")) {
            return Reply(out, CLI_RPG_BUILD_SHIMEN, 1);
        }
        Spend(s.record, gold);
        (*sect)["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold") + gold);
        // Each full 100 gold earns one point of contribution, the rest earns nothing: 250 gives 2
        // points and 99 gives none.
        if (Json::Value* me = MemberEntry(*sect, s.playerId)) {
            (*me)["gongxiandu"] = JInt(*me, "gongxiandu") + gold / 100;
        }
        out->dirty = true;
        Reply(out, CLI_RPG_BUILD_SHIMEN, 0);
        out->replies.push_back(GoldUpdate(s.record));
        return TellMembers(book, MemberOf(s.record), s, out);
    }
    // Type 3 has returned above, so this range leaves 0, 1, 2 and 4. Unlike a gift, these spend
    // the treasury and need the rank.
    if (!IsMasterOrDeputy(*sect, s.playerId) || opera < 0 || opera > 4) {
        return Reply(out, CLI_RPG_BUILD_SHIMEN, 1);
    }
    const int level = JInt(*sect, "level");
    // The sect's level sets the price of all four works, not only of the level step: at level 2
    // each costs 300000.
    const int64_t cost = 100000LL * (level + 1);
    if (JInt64(*sect, "gold") < cost) return Reply(out, CLI_RPG_BUILD_SHIMEN, 1);
    (*sect)["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold") - cost);
    if (opera == 0) (*sect)["level"] = std::min(level + 1, 5);
    if (opera == 1) (*sect)["maxPlayerLimit"] = JInt(*sect, "maxPlayerLimit") + 5;
    if (opera == 2) (*sect)["guiFuShenGong"] = JInt(*sect, "guiFuShenGong") + 10;
    if (opera == 4) (*sect)["ygbhCount"] = JInt(*sect, "ygbhCount") + 1;
    Reply(out, CLI_RPG_BUILD_SHIMEN, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void Build(const BuildRow& row, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = RankedSect(s, book, row.cmd, 1, out);
    if (sect == nullptr) return;
    // The item is a condition, not a price: it is looked up but stays in the builder's inventory.
    if (row.needItem != 0 && ItemCount(s.record, row.needItem) < 1) return Reply(out, row.cmd, 1);
    Json::Value& b = (*sect)[row.building];
    if (!b.isObject()) b = Json::Value(Json::objectValue);
    const int level = JInt(b, "level");
    // The first step, from level 0, costs stepGold once; with 50000 the step from level 2 to 3
    // costs 150000.
    const int64_t cost = static_cast<int64_t>(row.stepGold) * (level + 1);
    // Result 2 stands for both the highest level and an empty treasury; 1 is used for rank and the
    // needed item.
    if (level >= kMaxBuildingLevel || JInt64(*sect, "gold") < cost) return Reply(out, row.cmd, 2);
    (*sect)["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold") - cost);
    b["level"] = level + 1;
    // Comparing with a std::string compares the text; two const char pointers would compare
    // addresses. Limit and stock are set to the same figure, so a step from level 2 to 3 sets both
    // to 300, whatever was left before.
    b[row.stock == std::string("lingLi") ? "lingLiLimit" : "numLimit"] = (level + 1) * 100;
    b[row.stock] = (level + 1) * 100;
    Reply(out, row.cmd, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void SetPrice(const PriceRow& row, const Json::Value& m, Sender& s, CSectBook& book,
              Outcome* out) {
    Json::Value* sect = RankedSect(s, book, row.cmd, 1, out);
    if (sect == nullptr) return;
    const int in = JInt(m, "inSell", -1);
    const int outSell = JInt(m, "outSell", -1);
    // "Any number" still gets a ceiling of 1000000000, which fits an int and leaves room above it
    // when prices are added to other sums.
    const int max = row.max < 0 ? 1000000000 : row.max;
    // Both prices have to be sent: a missing one reads as -1 and refuses the command, so neither
    // is changed alone.
    if (in < 0 || outSell < 0 || in > max || outSell > max) return Reply(out, row.cmd, 1);
    Json::Value& b = (*sect)[row.building];
    if (!b.isObject()) b = Json::Value(Json::objectValue);
    b["inSell"] = in;
    b["outSell"] = outSell;
    Reply(out, row.cmd, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void BuildMiShi(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = RankedSect(s, book, CLI_RPG_SHIMEN_BUILD_MISHI, 2, out);
    if (sect == nullptr) return;
    const int room = JInt(m, "type", -1);
    // Guards the index into kRooms. Rank, room number and too little gold all answer 2; 1 is kept
    // for a room the record already has.
    if (room < 0 || room >= 5) return Reply(out, CLI_RPG_SHIMEN_BUILD_MISHI, 2);
    if (sect->isMember(kRooms[room])) return Reply(out, CLI_RPG_SHIMEN_BUILD_MISHI, 1);
    if (JInt64(*sect, "gold") < 100000) return Reply(out, CLI_RPG_SHIMEN_BUILD_MISHI, 2);
    (*sect)["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold") - 100000);
    Json::Value r(Json::objectValue);
    // A new room starts with ten uses at no charge; UseRoom takes one from "num" each time.
    r["num"] = 10;
    r["maxNum"] = 10;
    r["inSell"] = 0;
    r["outSell"] = 0;
    (*sect)[kRooms[room]] = r;
    Reply(out, CLI_RPG_SHIMEN_BUILD_MISHI, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void MiShiSell(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = RankedSect(s, book, CLI_RPG_SHIMEN_MISHI_SELL, 1, out);
    if (sect == nullptr) return;
    const int room = JInt(m, "type", -1);
    const int in = JInt(m, "inSell", -1);
    const int outSell = JInt(m, "outSell", -1);
    // The range test has to stand first, since the room number indexes kRooms in the next
    // condition.
    if (room < 0 || room >= 5 || !(*sect)[kRooms[room]].isObject() || in < 0 || outSell < 0) {
        return Reply(out, CLI_RPG_SHIMEN_MISHI_SELL, 1);
    }
    (*sect)[kRooms[room]]["inSell"] = in;
    (*sect)[kRooms[room]]["outSell"] = outSell;
    Reply(out, CLI_RPG_SHIMEN_MISHI_SELL, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void SyghGxd(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = RankedSect(s, book, CLI_RPG_SHIMEN_SYGH_GXD, 1, out);
    if (sect == nullptr) return;
    const int index = JInt(m, "type", -1);
    const int need = JInt(m, "gongXianDu", -1);
    if (index < 0 || index >= 3 || need < 0 || need > sect::kMaxContribution) {
        return Reply(out, CLI_RPG_SHIMEN_SYGH_GXD, 1);
    }
    Json::Value& needs = (*sect)["shengYuGuangHui"]["needGongXianDu"];
    // Filled up with zeros to three places before the write, so setting place 2 first gives 0, 0
    // and the new value.
    if (!needs.isArray()) needs = Json::Value(Json::arrayValue);
    while (needs.size() < 3) needs.append(0);
    needs[index] = need;
    Reply(out, CLI_RPG_SHIMEN_SYGH_GXD, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void Donate(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = RankedSect(s, book, CLI_GONG_XIAN_DU_DONATE, 1, out);
    if (sect == nullptr) return;
    const int index = JInt(m, "gxdType", -1);
    const int num = JInt(m, "num", -1);
    // The bound of 16 has to match the number of names in kGongXianDuKeys, which the index picks
    // from below.
    if (index < 0 || index >= 16 || num < 0 || num > sect::kMaxContribution) {
        return Reply(out, CLI_GONG_XIAN_DU_DONATE, 1);
    }
    (*sect)["gongXianDu"][kGongXianDuKeys[index]] = num;
    // No gold or contribution moves here. The command only sets a figure of the sect, and the
    // reply repeats which one and its new value.
    Json::Value r = Result(CLI_GONG_XIAN_DU_DONATE, 0);
    r["gxdType"] = index;
    r["num"] = num;
    out->replies.push_back(r);
    TellMembers(book, MemberOf(s.record), s, out);
}

void Boost(int cmd, const char* endKey, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = RankedSect(s, book, cmd, 1, out);
    if (sect == nullptr) return;
    if (JInt64(*sect, "gold") < sect::kBoostGold) return Reply(out, cmd, 2);
    // A running boost cannot be prolonged: the purchase is refused until the stored end is
    // reached, and allowed again from that very second.
    if (JInt64(*sect, endKey) > s.now) return Reply(out, cmd, 3);
    (*sect)["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold") - sect::kBoostGold);
    (*sect)[endKey] = static_cast<Json::Int64>(s.now + sect::kBoostSeconds);
    Json::Value r = Result(cmd, 0);
    // The client gets the end as an absolute time, the same value just stored, along with what is
    // left in the treasury.
    r["time"] = static_cast<Json::Int64>(s.now + sect::kBoostSeconds);
    r["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold"));
    out->replies.push_back(r);
    TellMembers(book, MemberOf(s.record), s, out);
}

// [SECTION] Contribution and products

void Exchange(const Json::Value&, Sender& s, CSectBook& book, Outcome* out) {
    Json::Value* sect = OwnSect(s, book);
    // The client lets only the founding sect's own members in; the world holds to it.
    if (sect == nullptr) return Reply(out, CLI_GONG_XIAN_DU_EXCHANGE, 1);
    // The payout is whatever Donate stored under index 0. Until it is set above 0 the exchange is
    // refused with 1.
    const int gold = JInt(JMember(*sect, "gongXianDu"), "duiHuanGold");
    Json::Value* me = MemberEntry(*sect, s.playerId);
    if (gold <= 0) return Reply(out, CLI_GONG_XIAN_DU_EXCHANGE, 1);
    if (JInt64(*sect, "gold") < gold) return Reply(out, CLI_GONG_XIAN_DU_EXCHANGE, 2);
    // Ten points buy one payout. With a rate of 500, a member holding 25 points keeps 15 and
    // receives 500, and the treasury falls by 500.
    if (me == nullptr || JInt(*me, "gongxiandu") < 10) {
        return Reply(out, CLI_GONG_XIAN_DU_EXCHANGE, 3);
    }
    (*me)["gongxiandu"] = JInt(*me, "gongxiandu") - 10;
    (*sect)["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold") - gold);
    // Adds to the player's total gold; what was spent before stays on record, so the spendable
    // amount rises by exactly this much.
    Earn(s.record, gold);
    out->dirty = true;
    Json::Value r = Result(CLI_GONG_XIAN_DU_EXCHANGE, 0);
    r["gold"] = gold;
    out->replies.push_back(r);
    out->replies.push_back(GoldUpdate(s.record));
    TellMembers(book, MemberOf(s.record), s, out);
}

constexpr const char* kResBuildings[] = {"shenYaoLin", "kuangShan", "shengLingJiTan"};
constexpr int kProductGold = 10000;  // a product's work, from the treasury
constexpr int kProductStep = 10;     // pieces one work adds

// Takes `count` of the item; false (and nothing taken) when fewer are held.
bool TakeOwnItems(Json::Value& record, int itemid, int count) {
    Json::Value& items = record["Items"];
    if (!items.isArray() || count <= 0) return false;
    // Works on the first entry of the item alone, unlike TakeItems, which gathers a count over
    // several entries.
    for (Json::ArrayIndex i = 0; i < items.size(); ++i) {
        if (JInt(items[i], "itemid") != itemid) continue;
        const int left = JInt(items[i], "count") - count;
        if (left < 0) return false;
        // An entry used up is removed rather than left at 0. The loop returns right after, so the
        // shift of later entries does not matter.
        if (left > 0) {
            items[i]["count"] = left;
        } else {
            Json::Value removed;
            items.removeIndex(i, &removed);
        }
        return true;
    }
    return false;
}

// Finds a product in one of the three resource buildings, or adds it at no stock and no price when
// `make` is set. The pointer leads into the sect record, so writes through it are kept; `kind`
// must already be within 0 to 2.
Json::Value* Product(Json::Value& sect, int kind, int itemid, bool make) {
    Json::Value& items = sect[kResBuildings[kind]]["items"];
    if (!items.isArray()) {
        if (!make) return nullptr;
        items = Json::Value(Json::arrayValue);
    }
    for (Json::Value& p : items) {
        if (JInt(p, "itemid") == itemid) return &p;
    }
    if (!make) return nullptr;
    Json::Value p(Json::objectValue);
    p["itemid"] = itemid;
    p["itemname"] = "";
    p["num"] = 0;
    p["inSell"] = 0;
    p["outSell"] = 0;
    return &items.append(p);
}

void BuildRes(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out,
              const CGameData* data) {
    Json::Value* sect = OwnSect(s, book);
    const int kind = JInt(m, "type", -1);
    const int opera = JInt(m, "opera", -1);
    const int itemid = JInt(m, "itemid");
    if (sect == nullptr) return Reply(out, CLI_RPG_BUILD_SHIMEN_RES, 1);
    // Rank has its own answer here, 4, which is why this command does not use RankedSect with its
    // single refusal.
    if (!IsMasterOrDeputy(*sect, s.playerId)) return Reply(out, CLI_RPG_BUILD_SHIMEN_RES, 4);
    if (kind < 0 || kind > 2 || itemid <= 0 || (opera != 0 && opera != 1)) {
        return Reply(out, CLI_RPG_BUILD_SHIMEN_RES, 1);
    }
    if (opera == 1) {
        // Prices can be set only for a product made before; this lookup does not add one.
        Json::Value* p = Product(*sect, kind, itemid, false);
        const int in = JInt(m, "inSell", -1);
        const int outSell = JInt(m, "outSell", -1);
        if (p == nullptr || in < 0 || outSell < 0) return Reply(out, CLI_RPG_BUILD_SHIMEN_RES, 1);
        (*p)["inSell"] = in;
        (*p)["outSell"] = outSell;
    } else {
        // Tested before Product is asked to make an entry, so a treasury that cannot pay gains no
        // empty product.
        if (JInt64(*sect, "gold") < kProductGold) return Reply(out, CLI_RPG_BUILD_SHIMEN_RES, 2);
        (*sect)["gold"] = static_cast<Json::Int64>(JInt64(*sect, "gold") - kProductGold);
        // Work on a known product adds to its stock and keeps its prices; a new one starts at
        // price 0 until they are set with opera 1.
        Json::Value* p = Product(*sect, kind, itemid, true);
        (*p)["num"] = JInt(*p, "num") + kProductStep;
        // Without game data the name stays as it was, which is empty for a new product.
        if (data != nullptr) (*p)["itemname"] = JString(data->Item(itemid), "itemname");
    }
    Reply(out, CLI_RPG_BUILD_SHIMEN_RES, 0);
    TellMembers(book, MemberOf(s.record), s, out);
}

void BuyRes(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out) {
    const int id = JInt(m, "shiMenId");
    const int kind = JInt(m, "type", -1);
    const int itemid = JInt(m, "itemid");
    // The sect comes from the message, not from the buyer's membership, so outsiders can buy as
    // well; membership only decides the price.
    Json::Value* sect = id > 0 ? book.Find(id) : nullptr;
    Json::Value* p = sect != nullptr && kind >= 0 && kind <= 2 ? Product(*sect, kind, itemid, false)
                                                               : nullptr;
    // An unknown sect, a wrong kind, an unknown product and an empty stock share one answer.
    if (p == nullptr || JInt(*p, "num") <= 0) return Reply(out, CLI_RPG_DUI_HUAN_RES, 1);
    // Members pay the members' price, everybody else the other.
    const int price = JInt(*p, MemberOf(s.record) == id ? "inSell" : "outSell");
    if (Gold(s.record) < price) return Reply(out, CLI_RPG_DUI_HUAN_RES, 1);
    // One piece is sold per command. The price goes to the treasury up to its limit and the
    // surplus is lost: with 990 of 1000, a price of 50 leaves 1000.
    Spend(s.record, price);
    (*p)["num"] = JInt(*p, "num") - 1;
    (*sect)["gold"] = static_cast<Json::Int64>(
        std::min<int64_t>(JInt64(*sect, "gold") + price, JInt64(*sect, "maxGoldLimit", sect::kMaxGold)));
    AddItem(s.record, itemid, 1);
    out->dirty = true;
    Json::Value r = Result(CLI_RPG_DUI_HUAN_RES, 0);
    r["itemid"] = itemid;
    out->replies.push_back(r);
    out->replies.push_back(GoldUpdate(s.record));
    out->replies.push_back(PlayerUpdate(s.record));
}

// [SECTION] Rooms and the furnace in use

// What rooms 0 to 2 give (items 0 to 5 of the room panel use room k % 3).
constexpr int kRoomGives[] = {20001, 20101, 20201};

void UseRoom(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out,
             const CGameData* data) {
    const int id = JInt(m, "shiMenId");
    const int type = JInt(m, "type", -1);
    Json::Value* sect = id > 0 ? book.Find(id) : nullptr;
    // Bounds the type before it becomes an index; the highest, 7, turns into 4, the last of
    // kRooms.
    if (sect == nullptr || type < 0 || type > 7) return Reply(out, CLI_RPG_SHIMEN_BUILD_USE, 1);
    // Type 4, for example, uses room 1 and gives item 20101.
    const int room = type < 6 ? type % 3 : type - 3;  // 6: the cauldron, 7: the refining room
    const int itemid = type < 6 ? kRoomGives[room] : JInt(m, "itemid");
    Json::Value& r = (*sect)[kRooms[room]];
    if (!r.isObject() || itemid <= 0) return Reply(out, CLI_RPG_SHIMEN_BUILD_USE, 1);
    // Checked before the price, so a room without uses left answers 2 even to a player who could
    // not pay.
    if (JInt(r, "num") <= 0) return Reply(out, CLI_RPG_SHIMEN_BUILD_USE, 2);
    const int price = JInt(r, MemberOf(s.record) == id ? "inSell" : "outSell");
    if (Gold(s.record) < price) return Reply(out, CLI_RPG_SHIMEN_BUILD_USE, 1);
    Spend(s.record, price);
    r["num"] = JInt(r, "num") - 1;
    AddItem(s.record, itemid, 1);
    out->dirty = true;
    Json::Value reply = Result(CLI_RPG_SHIMEN_BUILD_USE, 0);
    reply["itemid"] = itemid;
    reply["itemname"] = data != nullptr ? JString(data->Item(itemid), "itemname") : "";
    out->replies.push_back(reply);
    out->replies.push_back(GoldUpdate(s.record));
    out->replies.push_back(PlayerUpdate(s.record));
}

void Fuse(const Json::Value& m, Sender& s, CSectBook& book, Outcome* out, const CGameData* data) {
    const int id = JInt(m, "shiMenId");
    Json::Value* sect = id > 0 ? book.Find(id) : nullptr;
    // Without game data the recipe is a JSON null, which the isObject test below refuses like an
    // unknown recipe.
    const Json::Value& row = data != nullptr ? data->Fusion(JInt(m, "id")) : Json::Value::nullSingleton();
    const Json::Value& made = JMember(row, "item");
    const Json::Value& used = JMember(row, "needItems");
    // The furnace needs stock left before anything is taken; "num" is refilled by Build.
    if (sect == nullptr || !row.isObject() || JInt(JMember(*sect, "baGuaLu"), "num") <= 0) {
        return Reply(out, CLI_RPG_SHIMEM_BAGUALU_BUY, 1);
    }
    Json::Value& furnace = (*sect)["baGuaLu"];
    const int price = JInt(furnace, MemberOf(s.record) == id ? "inSell" : "outSell");
    // TakeOwnItems must stay the last condition because it already removes the items when it
    // succeeds. Testing the gold first means a player who cannot pay loses nothing.
    if (Gold(s.record) < price || !TakeOwnItems(s.record, JInt(JAt(used, 0)), JInt(JAt(used, 1)))) {
        return Reply(out, CLI_RPG_SHIMEM_BAGUALU_BUY, 1);
    }
    Spend(s.record, price);
    furnace["num"] = JInt(furnace, "num") - 1;
    // A recipe without a usable count still yields one item, so the ingredients are not spent for
    // none.
    AddItem(s.record, JInt(JAt(made, 0)), std::max(1, JInt(JAt(made, 1))));
    out->dirty = true;
    Reply(out, CLI_RPG_SHIMEM_BAGUALU_BUY, 0);
    out->replies.push_back(GoldUpdate(s.record));
    out->replies.push_back(PlayerUpdate(s.record));
}

}  // namespace

// [SECTION] CSectBook

Json::Value* CSectBook::Find(int id) {
    auto it = sects_.find(id);
    if (it == sects_.end()) return nullptr;
    // Handlers write through the returned pointer without reporting it, so handing it out counts
    // as a change. The price is a needless store after a mere look; the const overload avoids it.
    touched_.insert(id);
    return &it->second;
}

const Json::Value* CSectBook::Find(int id) const {
    auto it = sects_.find(id);
    return it == sects_.end() ? nullptr : &it->second;
}

const Json::Value* CSectBook::FindByName(const std::string& name) const {
    // Goes through all sects and compares the exact text, so names that differ only in case count
    // as different.
    for (const auto& [id, sect] : sects_) {
        if (JString(sect, "name") == name) return &sect;
    }
    return nullptr;
}

Json::Value& CSectBook::Add(int id, Json::Value record, const std::string& pwd) {
    // Only the hash is kept, and apart from the record, so the copies SectInfo sends to players do
    // not carry it.
    pwdHashes_[id] = HashPassword(pwd);
    touched_.insert(id);
    return sects_[id] = std::move(record);
}

void CSectBook::Load(int id, Json::Value record, std::string pwdHash) {
    // Does not mark the sect as touched, since what was just read from the store need not be
    // written back.
    pwdHashes_[id] = std::move(pwdHash);
    sects_[id] = std::move(record);
}

void CSectBook::Remove(int id) {
    sects_.erase(id);
    pwdHashes_.erase(id);
    // The id stays marked although the sect is gone: HandleSect finds no record for it and deletes
    // the stored one.
    touched_.insert(id);
}

bool CSectBook::PasswordMatches(int id, const std::string& pwd) const {
    auto it = pwdHashes_.find(id);
    // A sect without a hash matches no password at all.
    return it != pwdHashes_.end() && CheckPassword(pwd, it->second);
}

const std::string& CSectBook::PasswordHash(int id) const {
    auto it = pwdHashes_.find(id);
    return it == pwdHashes_.end() ? kNoPassword : it->second;
}

void CSectBook::SetPassword(int id, const std::string& pwd) {
    // Keeps a hash from being left behind for a sect that does not exist.
    if (sects_.count(id) == 0) return;
    pwdHashes_[id] = HashPassword(pwd);
    touched_.insert(id);
}

std::set<int> CSectBook::TakeTouched() {
    std::set<int> taken;
    // The swap hands over the set and empties the book's own in one step, so each change is stored
    // once.
    taken.swap(touched_);
    return taken;
}

Json::Value SectInfo(const CSectBook& book, int id) {
    // The book is const here, so this lookup does not mark the sect for storing.
    const Json::Value* sect = book.Find(id);
    return sect != nullptr ? *sect : Json::Value();
}

bool HandleSectCommand(int cmd, const Json::Value& msg, Sender& sender, CSectBook& book,
                       Outcome* out, const CGameData* data) {
    using Fn = void (*)(const Json::Value&, Sender&, CSectBook&, Outcome*);
    // Holds the handlers that share one signature. Those needing a table row, the game data or an
    // end key are matched further down.
    static const struct {
        int cmd;
        Fn fn;
    } kRows[] = {
        {CLI_CREATE_SHIMEN, &Create},
        {CLI_CHANGE_SHIMEN, &Change},
        {CLI_JION_SHIMEN, &Join},
        {CLI_QUIT_SHIMEN, &Quit},
        {CLI_KILL_SHIMEN_PLAYER, &Kill},
        {CLI_SHIMEN_INFO, &Info},
        {CLI_SHIMEN_CHANGE_ZHANGMEN, &HandOver},
        {CLI_RPG_SEARCH_SHIMEN, &Search},
        {CLI_RPG_BUILD_SHIMEN, &BuildShiMen},
        {CLI_RPG_SHIMEN_BUILD_MISHI, &BuildMiShi},
        {CLI_RPG_SHIMEN_MISHI_SELL, &MiShiSell},
        {CLI_RPG_SHIMEN_SYGH_GXD, &SyghGxd},
        {CLI_GONG_XIAN_DU_DONATE, &Donate},
        {CLI_GONG_XIAN_DU_EXCHANGE, &Exchange},
        {CLI_RPG_DUI_HUAN_RES, &BuyRes},
    };
    // Set before the search because each match returns directly, and taken back at the end. A
    // refused command still counts as handled.
    out->handled = true;
    for (const auto& row : kRows) {
        // The comma runs the handler, which returns nothing, and then yields true for the match.
        if (row.cmd == cmd) return row.fn(msg, sender, book, out), true;
    }
    for (const BuildRow& row : kBuildRows) {
        if (row.cmd == cmd) return Build(row, sender, book, out), true;
    }
    for (const PriceRow& row : kPriceRows) {
        if (row.cmd == cmd) return SetPrice(row, msg, sender, book, out), true;
    }
    if (cmd == CLI_RPG_BUILD_SHIMEN_RES) return BuildRes(msg, sender, book, out, data), true;
    if (cmd == CLI_RPG_SHIMEN_BUILD_USE) return UseRoom(msg, sender, book, out, data), true;
    if (cmd == CLI_RPG_SHIMEM_BAGUALU_BUY) return Fuse(msg, sender, book, out, data), true;
    // Both boosts share one routine and differ only in the member holding their end, so they can
    // run side by side.
    if (cmd == CLI_RPG_SHIMEN_JINGUANGSHAQI) {
        return Boost(cmd, "JinGuangShaQi", sender, book, out), true;
    }
    if (cmd == CLI_RPG_SHIMEN_JINZHONGSHENZHAO) {
        return Boost(cmd, "JinZhongShenZhao", sender, book, out), true;
    }
    out->handled = false;
    return false;
}

// [SECTION] The server's side: the route rows, the book loaded and stored

std::vector<Route> CGameServer::SectRoutes() {
    std::vector<Route> rows;
    // Every command HandleSectCommand knows has to be listed here too, since the server finds its
    // handlers through these rows.
    for (int cmd : {CLI_CREATE_SHIMEN, CLI_CHANGE_SHIMEN, CLI_JION_SHIMEN, CLI_QUIT_SHIMEN,
                    CLI_KILL_SHIMEN_PLAYER, CLI_SHIMEN_INFO, CLI_SHIMEN_CHANGE_ZHANGMEN,
                    CLI_GONG_XIAN_DU_DONATE, CLI_GONG_XIAN_DU_EXCHANGE,
                    CLI_RPG_BUILD_SHIMEN_RES, CLI_RPG_DUI_HUAN_RES, CLI_RPG_SEARCH_SHIMEN, CLI_RPG_BUILD_SHIMEN,
                    CLI_RPG_SHIMEN_BUILD_MISHI, CLI_RPG_SHIMEN_MISHI_SELL,
                    CLI_RPG_SHIMEN_BUILD_LLTL, CLI_RPG_SHIMEN_LLTL_SELL,
                    CLI_RPG_SHIMEN_BUILD_BAGUALU, CLI_RPG_SHIMEN_BAGUALU_SELL,
                    CLI_RPG_SHIMEN_BUILD_YUSHOUCHAO, CLI_RPG_SHIMEN_YUSHOUCHAO_SELL,
                    CLI_RPG_SHIMEN_TRANSMIT_SELL, CLI_RPG_SHIMEN_SYGH_GXD,
                    CLI_RPG_SHIMEN_BUILD_USE, CLI_RPG_SHIMEM_BAGUALU_BUY,
                    CLI_RPG_SHIMEN_JINGUANGSHAQI, CLI_RPG_SHIMEN_JINZHONGSHENZHAO}) {
        rows.emplace_back(cmd, Call<&CGameServer::HandleSect>);
    }
    return rows;
}

void CGameServer::HandleSect(const SessionPtr& s, const Json::Value& m) {
    CWorldStore& store = context_->store;
    // The book is filled by the first sect command and then kept in memory, so changes made
    // directly in the store later are not seen.
    if (!sectsLoaded_) {
        for (SectRow& row : store.LoadSects()) {
            sects_.Load(row.id, std::move(row.record), std::move(row.pwdHash));
        }
        sectsLoaded_ = true;
    }
    // The time is read once per command, so the check, the stored end and the reply of a boost all
    // work with the same second.
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_, &data_};
    Outcome o;
    HandleSectCommand(JInt(m, "cmd"), m, sender, sects_, &o, &data_);
    // What the answer tells is stored before it goes out.
    const CSectBook& book = sects_;
    // The lookups go through the const reference: the other Find would mark the same ids again and
    // have them stored after the next command too.
    for (int id : sects_.TakeTouched()) {
        const Json::Value* sect = book.Find(id);
        const bool stored = sect != nullptr ? store.SaveSect(id, *sect, book.PasswordHash(id))
                                            : store.RemoveSect(id);
        // A failure is only logged, and the answer still goes out. The id has left the touched set
        // by now, so the next attempt comes when a later command touches the sect.
        if (!stored) OutLogA(NetE::kNetLog, "game: sect %d was not stored", id);
    }
    // Members online whose sect ended or let them go drop it from their records.
    for (const auto& [playerId, message] : o.toPlayers) {
        auto it = byPlayer_.find(playerId);
        // Players who are offline are passed over; Info clears a membership that no longer holds
        // when they ask for their sect.
        if (it == byPlayer_.end() || it->second->closed) continue;
        Json::Value& record = it->second->record;
        const int id = MemberOf(record);
        const Json::Value* sect = id > 0 ? book.Find(id) : nullptr;
        bool member = false;
        if (sect != nullptr) {
            for (const Json::Value& p : JMember(*sect, "players")) {
                member = member || JInt(p, "playerId") == playerId;
            }
        }
        // Most notices go to players who are still members. Someone addressed twice is cleared
        // once, as the number is 0 the second time.
        if (id <= 0 || member) continue;
        SheJiao(record)["shiMenId"] = 0;
        it->second->dirty = true;
        Send(it->second, PlayerUpdate(record));
    }
    // Comes last because it takes over the outcome, whose list of addressees the loop above still
    // reads.
    Apply(s, std::move(o));
}

}  // namespace vesk::world::game
