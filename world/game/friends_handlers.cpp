// The game server's friends, profiles, medal exchange, proposals and weddings, and the
// administrators' chat ban. The decisions are pure functions (friends_handlers.h); the
// server's part finds the other player and carries the outcome out. Under the game lock.
#include "world/game/friends_handlers.h"

#include <cstdlib>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace friends {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

// Returns the object stored under the key, first creating it or replacing a value of another type,
// so that callers can assign fields through the reference. The reference points into the record
// itself, so changes made through it need no writing back.
Json::Value& Member(Json::Value& record, const char* key) {
    Json::Value& v = record[key];
    if (!v.isObject()) v = Json::Value(Json::objectValue);
    return v;
}

// Walks the list from the front and returns the position of the first matching entry, or -1.
// AddFriend relies on it to refuse duplicates, RemoveFriend to find the entry to drop.
int FriendIndex(const Json::Value& list, int id) {
    for (int i = 0; i < static_cast<int>(JSize(list)); ++i) {
        if (JInt(JAt(list, i), "playerId") == id) return i;
    }
    return -1;
}

// An entry left in Items with a count of 0 does not pass as owned; at least one piece must remain.
bool HasItem(const Json::Value& record, int itemId) {
    for (const Json::Value& item : JMember(record, "Items")) {
        if (JInt(item, "itemid") == itemId && JInt(item, "count") >= 1) return true;
    }
    return false;
}

}  // namespace

// A marriage is kept in both partners' records under SheJiao, hunYin, and a non-empty id text
// there is the whole test. HandleProposalAnswer writes that id as decimal text.
bool IsMarried(const Json::Value& record) {
    return !JString(JMember(JMember(record, "SheJiao"), "hunYin"), "id").empty();
}

// The first failing check decides the answer: unavailable player, then duplicate, then full list.
// Someone already present in a list of 30 is therefore answered with kAddExists, not kAddFull.
// Only the sender's list changes; the peer's record is left alone.
void AddFriend(const Json::Value& msg, Sender& sender, const Peer* peer, Outcome* out) {
    Json::Value reply = Msg(CLI_ADD_FRIEND);
    const int id = JInt(msg, "playerId");
    reply["playerId"] = id;
    Json::Value& list = sender.record["FriendList"];
    // A missing or wrongly typed list becomes an empty array first, because jsoncpp appends only
    // to an array or a null value.
    if (!list.isArray()) list = Json::Value(Json::arrayValue);
    int result = kAddOk;
    // Adding oneself is refused here too, and the id comparison rejects a Peer that was looked up
    // for some other player.
    if (peer == nullptr || id == sender.playerId || peer->playerId != id) {
        result = kAddNoPlayer;
    } else if (FriendIndex(list, id) >= 0) {
        result = kAddExists;
    } else if (static_cast<int>(list.size()) >= kMaxFriends) {
        result = kAddFull;
    }
    reply["result"] = result;
    if (result == kAddOk) {
        // The entry is a snapshot of the peer at this moment, which lets RemoveFriend name the
        // friend later without that player being online.
        Json::Value entry(Json::objectValue);
        entry["playerId"] = id;
        entry["name"] = peer->name;
        entry["sex"] = peer->sex;
        list.append(entry);
        reply["name"] = peer->name;
        reply["sex"] = peer->sex;
        out->dirty = true;
    }
    out->replies.push_back(std::move(reply));
}

// Works from the stored list alone, so no Peer is needed. An id that is not in the list is
// answered with 1 and leaves the record unmarked for saving.
void RemoveFriend(const Json::Value& msg, Sender& sender, Outcome* out) {
    const int id = JInt(msg, "playerId");
    Json::Value reply = Msg(CLI_REMOVE_FRIEND);
    reply["playerId"] = id;
    Json::Value& list = sender.record["FriendList"];
    const int index = FriendIndex(list, id);
    if (index < 0) {
        reply["result"] = 1;
        out->replies.push_back(std::move(reply));
        return;
    }
    reply["result"] = 0;
    // The name has to be read before the list is rebuilt, as the entry is gone afterwards.
    reply["name"] = JString(JAt(list, index), "name");
    // The remaining friends are copied in their old order: with three entries and index 1, entries
    // 0 and 2 stay.
    Json::Value kept(Json::arrayValue);
    for (int i = 0; i < static_cast<int>(list.size()); ++i) {
        if (i != index) kept.append(list[i]);
    }
    list = kept;
    out->dirty = true;
    out->replies.push_back(std::move(reply));
}

// Refusals are tried in order: offline, in battle, then viewing forbidden by the owner's own
// JinZhiView switch. Nothing is written to either record.
void ViewPlayer(const Json::Value& msg, Sender& /*sender*/, const Peer* peer, Outcome* out) {
    Json::Value reply = Msg(CLI_VIEW_PLAYER);
    reply["playerId"] = JInt(msg, "playerId");
    if (peer == nullptr || peer->record == nullptr) {
        reply["result"] = 1;
    } else if (peer->inBattle) {
        reply["result"] = 2;
    } else if (JInt(JMember(*peer->record, "SheJiao"), "jinZhiView") != 0) {
        reply["result"] = 3;
    }
    // The result doubles as a marker: it is still null when no branch above refused. The lookup
    // may create a null member, which the success path overwrites with 0.
    if (!reply["result"].isNull()) {
        out->replies.push_back(std::move(reply));
        return;
    }
    const Json::Value& r = *peer->record;
    const Json::Value& sheJiao = JMember(r, "SheJiao");
    reply["result"] = 0;
    reply["name"] = peer->name;
    reply["sex"] = peer->sex;
    const Json::Value& sect = JMember(sheJiao, "shiMenName");
    // A sect name that is not text goes out as null, not as an empty string.
    reply["shiMenName"] = sect.isString() ? sect : Json::Value();
    reply["lev"] = JInt(r, "Lev", 1);
    reply["fqName"] = JString(JMember(sheJiao, "hunYin"), "name");
    Json::Value pets(Json::arrayValue);
    for (const Json::Value& pet : JMember(r, "Pets")) {
        // Empty pet slots are left out, so petNum below counts the pets listed and not the slots
        // in the record.
        if (JInt(pet, "petid") <= 0) continue;
        Json::Value p(Json::objectValue);
        // Only the fields named here, the name and the four equipment ids are copied, so other
        // data in a pet's record is not shown to strangers.
        for (const char* key : {"petid", "minGongJi", "maxGongJi", "fangYu", "shanBiLv", "maxTiLi",
                                "maxHp", "maxXiJin", "cardNum"})
            p[key] = JInt(pet, key);
        p["name"] = JString(pet, "name");
        for (const char* slot : {"wuQi", "huJia", "zuoJia", "peiShi"}) {
            Json::Value s(Json::objectValue);
            s["itemid"] = JInt(JMember(pet, slot), "itemid");
            p[slot] = s;
        }
        pets.append(p);
    }
    reply["petNum"] = static_cast<int>(pets.size());
    // Without pets the key is absent, while petNum is still sent as 0.
    if (!pets.empty()) reply["pets"] = pets;
    out->replies.push_back(std::move(reply));
}

// Any non-zero stored value counts as forbidden and flips to 0. The result in the answer is the
// new state, not an error code; while it is 1, ViewPlayer answers others with 3.
void JinZhiView(const Json::Value& /*msg*/, Sender& sender, Outcome* out) {
    Json::Value& sheJiao = Member(sender.record, "SheJiao");
    const int now = JInt(sheJiao, "jinZhiView") != 0 ? 0 : 1;
    sheJiao["jinZhiView"] = now;
    out->dirty = true;
    out->replies.push_back(Result(CLI_JIN_ZHI_VIEW, now));
}

// The client's type is an index into kPaidFrom, so the order of its rows is part of the protocol.
// For example, type 3 with num 4 costs 12 kills: a killPlayers of 14 drops to 2 and xunZhang rises
// by 4.
void XunZhangDuiHuan(const Json::Value& msg, Sender& sender, Outcome* out) {
    static const struct {
        const char* kind;
        int per;  // kills paid for one medal
    } kPaidFrom[] = {{"xiaKe", 1}, {"sds", 1}, {"zszb", 1}, {"shiMenZhan", 3}};
    const int type = JInt(msg, "type");
    const int num = JInt(msg, "num");
    Json::Value reply = Msg(CLI_XUN_ZHANG_DUI_HUAN);
    reply["type"] = type;
    reply["num"] = num;
    Json::Value& sheJiao = Member(sender.record, "SheJiao");
    // The kill count is re-checked here: the client's own sheet may be out of date.
    const int64_t cost =
        type >= 0 && type < 4 ? static_cast<int64_t>(kPaidFrom[type].per) * num : 0;
    // The type is tested here as well because the table is read before the refusal below. A type
    // out of range gives no kills and no cost, and the next check turns it away.
    const int kills =
        type >= 0 && type < 4 ? JInt(JMember(sheJiao, kPaidFrom[type].kind), "killPlayers") : 0;
    // A negative num would give a negative cost and so add kills, hence the lower bound. The
    // 64-bit cost keeps a huge num from overflowing before this line rejects it.
    if (type < 0 || type > 3 || num < 1 || num > 1000000 || cost > kills) {
        reply["result"] = 1;
        out->replies.push_back(std::move(reply));
        return;
    }
    Json::Value& kind = Member(sheJiao, kPaidFrom[type].kind);
    // The cost was found not to exceed the kills, so the rest lies between 0 and the old count and
    // fits an int.
    kind["killPlayers"] = static_cast<int>(kills - cost);
    sheJiao["xunZhang"] = JInt(sheJiao, "xunZhang") + num;
    reply["result"] = 0;
    reply["xunZhang"] = sheJiao["xunZhang"];
    out->dirty = true;
    out->replies.push_back(std::move(reply));
}

// Asked twice for each marriage: when the proposal is made and again when it is accepted, since
// either record may have changed in between. The first failing check gives the code, and too
// little gold shares code 1 with a missing ring.
int ProposalRefusal(const Json::Value& record, const Peer* peer, int itemId) {
    if (itemId < kFirstRing || itemId > kLastRing || !HasItem(record, itemId)) return 1;
    if (peer == nullptr || peer->record == nullptr) return 2;
    // Only the proposer's pet in the first place is looked at: petid 100021 passes, 100020 does
    // not.
    if (JInt(JAt(JMember(record, "Pets"), 0), "petid") <= kMinMarryPetId) return 3;
    // The balance must be above 8: Gold 100 with ConsumeGold 92 leaves 8 and is refused, while 91
    // leaves 9 and passes.
    if (JInt(record, "Gold") - JInt(record, "ConsumeGold") <= kMinMarryGold) return 1;
    if (IsMarried(record) || IsMarried(*peer->record)) return 4;
    return 0;
}

}  // namespace friends

// [SECTION] The server's part

namespace {

constexpr int kGmBanMinutes = 60;
// The couple training's price and the highest couple level.
constexpr int kTrainingGold = 2000000;
constexpr int kTopCoupleLevel = 4;
// The altar needs a couple level above this.
constexpr int kAltarLevel = 2;
// The numbered chat lines a report can still find.
constexpr size_t kReportableLines = 500;

// Gold is not lowered by spending here; the amount spent is added to ConsumeGold, and the
// difference is what the player still has.
int AvailableGold(const Json::Value& record) {
    return NetE::JInt(record, "Gold") - NetE::JInt(record, "ConsumeGold");
}

// atoi turns an empty or non-numeric id into 0, which OnlinePartner takes as having no partner.
int PartnerId(const Json::Value& record) {
    return std::atoi(
        NetE::JString(NetE::JMember(NetE::JMember(record, "SheJiao"), "hunYin"), "id").c_str());
}

}  // namespace

// Handlers that need only the sender's record are entered directly as pure functions; the others
// go through server methods that can reach other sessions. The two couple requests share one query
// handler and one answer handler, which tell them apart by the message's cmd.
std::vector<Route> CGameServer::FriendRoutes() {
    return {
        {CLI_ADD_FRIEND, Call<&CGameServer::HandleAddFriend>},
        {CLI_REMOVE_FRIEND, friends::RemoveFriend},
        {CLI_VIEW_PLAYER, Call<&CGameServer::HandleViewPlayer>},
        {CLI_JIN_ZHI_VIEW, friends::JinZhiView},
        {CLI_XUN_ZHANG_DUI_HUAN, friends::XunZhangDuiHuan},
        {CLI_HUNYIN_QIU, Call<&CGameServer::HandleProposal>},
        {CLI_HUNYIN_YING, Call<&CGameServer::HandleProposalAnswer>},
        {CLI_GM_KILL_PLAYER, Call<&CGameServer::HandleGmKill>},
        {CLI_CHAT_JU_BAO, Call<&CGameServer::HandleReport>},
        {CLI_FUQI_XIULIAN, CallBare<&CGameServer::HandleCoupleTraining>},
        {CLI_FUQI_SWITCH_QUERY, Call<&CGameServer::HandleCoupleQuery>},
        {CLI_FUQI_LINGTAI_QUERY, Call<&CGameServer::HandleCoupleQuery>},
        {CLI_FUQI_SWITCH_RELAY, Call<&CGameServer::HandleCoupleAnswer>},
        {CLI_FUQI_LINGTAI_RELAY, Call<&CGameServer::HandleCoupleAnswer>},
    };
}

// Fills the peer only when it returns true. The record pointer leads into the live session and is
// no copy, so a Peer must not outlive the handler that asked for it.
bool CGameServer::PeerOf(int playerId, friends::Peer* peer) {
    auto it = byPlayer_.find(playerId);
    if (it == byPlayer_.end() || it->second->closed) return false;
    const SessionPtr& p = it->second;
    peer->playerId = p->playerId;
    peer->name = p->name;
    peer->sex = p->sex;
    peer->inBattle = InBattle(p);
    peer->record = &p->record;
    return true;
}

// The common frame for decisions about another player: look them up, let the pure function decide,
// then hand the outcome to Apply. The function receives null for a player who is offline and has
// to answer that case itself.
void CGameServer::RunWithPeer(const SessionPtr& s, const Json::Value& m,
                              void (*decide)(const Json::Value&, Sender&, const friends::Peer*,
                                             Outcome*)) {
    friends::Peer peer;
    const bool online = PeerOf(NetE::JInt(m, "playerId"), &peer);
    Outcome out;
    Sender sender{s->record, s->name, s->playerId, NetE::EUnixTime(), rng_};
    decide(m, sender, online ? &peer : nullptr, &out);
    Apply(s, std::move(out));
}

void CGameServer::HandleAddFriend(const SessionPtr& s, const Json::Value& m) {
    RunWithPeer(s, m, &friends::AddFriend);
}

void CGameServer::HandleViewPlayer(const SessionPtr& s, const Json::Value& m) {
    RunWithPeer(s, m, &friends::ViewPlayer);
}

// The proposer's half of a wedding. It checks, notes the proposal and asks the other player, but
// takes nothing yet; the ring leaves the proposer only on acceptance. Proposing to oneself is
// treated as the other being offline.
void CGameServer::HandleProposal(const SessionPtr& s, const Json::Value& m) {
    const int to = NetE::JInt(m, "playerId");
    const int ring = NetE::JInt(m, "itemId");
    friends::Peer peer;
    const bool online = to != s->playerId && PeerOf(to, &peer);
    const int refusal = friends::ProposalRefusal(s->record, online ? &peer : nullptr, ring);
    Json::Value answer = Result(CLI_HUNYIN_QIU, refusal);
    answer["playerId"] = s->playerId;  // the proposer's own id: the answer to their proposal
    if (refusal == 0) {
        // One proposal is kept per recipient. A later one replaces the earlier, whose proposer can
        // then no longer be accepted, because HandleProposalAnswer compares the sender's id.
        proposals_[to] = Proposal{s->playerId, ring};
        Json::Value ask = Msg(CLI_HUNYIN_QIU);
        ask["playerId"] = s->playerId;
        ask["name"] = s->name;
        ask["itemId"] = ring;
        // A refusal of 0 implies that PeerOf found this player, so the lookup cannot insert an
        // empty session.
        Send(byPlayer_[to], std::move(ask));
    }
    Send(s, std::move(answer));
}

// The accepter's half: s is the player who was asked, and the message's playerId names the
// proposer. Both records are written before any message goes out.
void CGameServer::HandleProposalAnswer(const SessionPtr& s, const Json::Value& m) {
    // Only a proposal pending for this player can be answered, and only once.
    auto pending = proposals_.find(s->playerId);
    const int proposerId = NetE::JInt(m, "playerId");
    if (pending == proposals_.end() || pending->second.from != proposerId) return;
    const int ring = pending->second.ring;
    // Erased before the outcome is known, so no path below leaves a proposal that could be
    // answered again. The ring was copied first because erasing invalidates the iterator.
    proposals_.erase(pending);
    if (NetE::JInt(m, "state") != 1) return;  // refused: the proposal is over
    auto it = byPlayer_.find(proposerId);
    if (it == byPlayer_.end() || it->second->closed) {
        // The proposer has gone: the answer the client speaks as "player offline".
        Json::Value gone = Result(CLI_HUNYIN_QIU, 2);
        gone["playerId"] = s->playerId;
        return Send(s, std::move(gone));
    }
    SessionPtr proposer = it->second;
    friends::Peer self;
    // Should this session be closed already, the peer's record stays null and the check below
    // refuses the wedding.
    PeerOf(s->playerId, &self);
    if (friends::ProposalRefusal(proposer->record, &self, ring) != 0) {
        // Married meanwhile, or the ring is gone.
        Json::Value fail = Msg(CLI_HUNYIN_YING);
        fail["playerId"] = proposerId;
        fail["name"] = proposer->name;
        return Send(s, std::move(fail));
    }
    TakeItem(proposer->record, ring,
             [](int id) { return id >= friends::kFirstRing && id <= friends::kLastRing; });
    // Each partner's record names the other; "fuQi" 1 marks the husband's side.
    auto marry = [](const SessionPtr& a, const SessionPtr& b) {
        Json::Value hunYin(Json::objectValue);
        hunYin["id"] = std::to_string(b->playerId);
        hunYin["name"] = b->name;
        hunYin["fuQi"] = b->sex != 0 ? 1 : 0;
        a->record["SheJiao"]["hunYin"] = hunYin;
        a->dirty = true;
        return hunYin;
    };
    Json::Value news = Msg(CLI_HUNYIN_STATE);
    news["state"] = 0;
    news["itemId"] = ring;
    news["name1"] = proposer->name;
    news["name2"] = s->name;
    // Each partner's copy gains their own hunYin, while the plain news goes to everybody else.
    Json::Value toProposer = news, toAccepter = news;
    toProposer["hunYin"] = marry(proposer, s);
    toAccepter["hunYin"] = marry(s, proposer);
    // The receivers are gathered first so that nothing is sent while byPlayer_ is being walked; a
    // change to the map during the walk could invalidate the iterator.
    std::vector<SessionPtr> others;
    for (auto& [id, other] : byPlayer_) {
        if (other != s && other != proposer && !other->closed) others.push_back(other);
    }
    Send(proposer, std::move(toProposer));
    Send(s, std::move(toAccepter));
    for (const SessionPtr& other : others) Send(other, news);
}

// Keeps the writer's id and name, not the session, so a line can still be reported after its
// writer has left. The 501st line pushes out the entry at the front.
void CGameServer::RememberLine(uint64_t count, const SessionPtr& s) {
    reportable_[count] = {s->playerId, s->name};
    while (reportable_.size() > kReportableLines) reportable_.erase(reportable_.begin());
}

void CGameServer::HandleReport(const SessionPtr& s, const Json::Value& m) {
    // The report names a line by its number; the answer names the player who wrote it.
    const uint64_t count = static_cast<uint64_t>(NetE::JInt64(m, "count"));
    auto it = reportable_.find(count);
    Json::Value r = Result(CLI_CHAT_JU_BAO, 1);
    // Reporting one's own line gets the same answer 1 as a line that is no longer remembered.
    if (it != reportable_.end() && it->second.playerId != s->playerId) {
        r["result"] = 0;
        r["name"] = it->second.name;
        r["count"] = static_cast<Json::UInt64>(count);
        OutLogA(NetE::kNetLog, "game: player %d reported line %llu of player %d", s->playerId,
                static_cast<unsigned long long>(count), it->second.playerId);
        reportable_.erase(it);  // one report a line
    }
    Send(s, std::move(r));
}

// Finds the partner for the three couple handlers. Null covers no partner, a partner offline and a
// marriage that only one record still shows.
CGameServer::SessionPtr CGameServer::OnlinePartner(const SessionPtr& s) {
    const int partner = PartnerId(s->record);
    auto it = byPlayer_.find(partner);
    if (partner == 0 || it == byPlayer_.end() || it->second->closed) return nullptr;
    // Both records must still name each other.
    if (PartnerId(it->second->record) != s->playerId) return nullptr;
    return it->second;
}

// The sender pays the whole price and both partners gain the level.
void CGameServer::HandleCoupleTraining(const SessionPtr& s) {
    SessionPtr partner = OnlinePartner(s);
    Json::Value& sheJiao = s->record["SheJiao"];
    const int level = NetE::JInt(sheJiao, "fuQiXiuLian");
    if (!partner || AvailableGold(s->record) < kTrainingGold || level >= kTopCoupleLevel) {
        Json::Value r = Msg(CLI_FUQI_SWITCH_RELAY);  // the couple's own refusal
        r["playerId"] = s->playerId;
        // Result 1 means no partner is available; 2 stands for both too little gold and a level
        // already at the top.
        r["result"] = partner ? 2 : 1;
        return Send(s, std::move(r));
    }
    s->record["ConsumeGold"] = NetE::JInt(s->record, "ConsumeGold") + kTrainingGold;
    for (const SessionPtr& p : {s, partner}) {
        // Both are set to the sender's level plus one, so the couple ends level with each other:
        // from 3 both go to 4, and the next request is refused.
        p->record["SheJiao"]["fuQiXiuLian"] = level + 1;
        p->dirty = true;
    }
    SendGold(s);
    SendPlayerUpdate(s);
    SendPlayerUpdate(partner);
}

// Opens a request for a pet switch or the altar. The altar needs a couple level of at least 3, the
// switch a positive gold balance; nothing is charged here. On success only the partner gets a
// message, and the asker hears from HandleCoupleAnswer.
void CGameServer::HandleCoupleQuery(const SessionPtr& s, const Json::Value& m) {
    const int cmd = NetE::JInt(m, "cmd");
    const bool altar = cmd == CLI_FUQI_LINGTAI_QUERY;
    SessionPtr partner = OnlinePartner(s);
    Json::Value r = Msg(cmd);
    r["playerId"] = s->playerId;
    int refusal = 0;
    // The partner is tested first because the later conditions read through it.
    if (!partner || s->onMap || partner->onMap || InBattle(s) || InBattle(partner)) {
        refusal = 1;  // both in the lobby
    } else if (altar ? NetE::JInt(NetE::JMember(s->record, "SheJiao"), "fuQiXiuLian") <= kAltarLevel
                     : AvailableGold(s->record) <= 0) {
        refusal = 1;
    }
    if (refusal != 0) {
        r["result"] = refusal;
        return Send(s, std::move(r));
    }
    // The partner is asked; the request stays open until they answer it.
    const int flag = static_cast<int>(++coupleFlag_);
    // A newer request to the same partner replaces the older one. If flag 7 was replaced by flag
    // 8, an answer carrying 7 no longer matches and is dropped.
    coupleRequests_[partner->playerId] = CoupleRequest{s->playerId, flag, altar};
    r["result"] = 0;
    r["flag"] = flag;
    Send(partner, std::move(r));
}

// Here s is the partner who was asked. The request is closed, the couple is checked again, the
// change is made if accepted, and then both sides are told.
void CGameServer::HandleCoupleAnswer(const SessionPtr& s, const Json::Value& m) {
    const int cmd = NetE::JInt(m, "cmd");
    const bool altar = cmd == CLI_FUQI_LINGTAI_RELAY;
    auto pending = coupleRequests_.find(s->playerId);
    // Only a request pending for this player, of this kind and with its flag.
    if (pending == coupleRequests_.end() || pending->second.altar != altar ||
        pending->second.flag != NetE::JInt(m, "flag"))
        return;
    // Copied because the erase below invalidates the iterator.
    const CoupleRequest request = pending->second;
    coupleRequests_.erase(pending);
    const int state = NetE::JInt(m, "state") == 1 ? 1 : 0;
    auto it = byPlayer_.find(request.from);
    SessionPtr asker = it != byPlayer_.end() && !it->second->closed ? it->second : nullptr;
    int result = 0;
    // The asker may have left since asking, or may no longer be this player's partner.
    if (!asker || OnlinePartner(s) != asker) {
        result = 1;
    } else if (state == 1 && !altar) {
        Json::Value& mine = s->record["Pets"];
        Json::Value& theirs = asker->record["Pets"];
        // The switch trades the two pets in first place, so both must exist: 4 means the answering
        // player has none, 5 the asker.
        if (NetE::JInt(NetE::JAt(mine, 0), "petid") <= 0) {
            result = 4;
        } else if (NetE::JInt(NetE::JAt(theirs, 0), "petid") <= 0) {
            result = 5;
        } else {
            std::swap(mine[0], theirs[0]);
        }
    } else if (state == 1) {
        for (const SessionPtr& p : {s, asker}) p->record["SheJiao"]["fuQiLingTai"] = 1;
    }
    const bool changed = result == 0 && state == 1;
    if (changed) {
        for (const SessionPtr& p : {s, asker}) p->dirty = true;
    }
    Json::Value own = Msg(cmd);
    own["playerId"] = s->playerId;
    own["result"] = state == 1 ? result : 0;
    if (state == 1 || result != 0) Send(s, own);
    if (!asker) return;
    Json::Value told = Msg(cmd);
    told["playerId"] = s->playerId;
    // Any failure reaches the asker as state 0, the same as a refusal.
    told["state"] = result == 0 ? state : 0;
    Send(asker, std::move(told));
    // The answers first, then what changed.
    if (!changed) return;
    for (const SessionPtr& p : {s, asker}) {
        if (altar) {
            SendPlayerUpdate(p);
        } else {
            SendPets(p);
        }
    }
}

// A sender without the mark gets no answer at all. The mark may be stored as a boolean or as the
// number 1.
void CGameServer::HandleGmKill(const SessionPtr& s, const Json::Value& m) {
    // Administrators are marked in their stored record; the client cannot set it.
    if (!NetE::JBool(s->record, "Admin") && NetE::JInt(s->record, "Admin") != 1) return;
    auto it = byPlayer_.find(NetE::JInt(m, "playerId"));
    if (it == byPlayer_.end() || it->second->closed) return;
    const SessionPtr target = it->second;
    // The ban is stored as its end in Unix seconds, 3600 after now, whereas the announcement below
    // gives its length in minutes.
    target->record["JinYan"] =
        static_cast<Json::UInt64>(NetE::EUnixTime() + static_cast<int64_t>(kGmBanMinutes) * 60);
    target->dirty = true;
    Json::Value news = Msg(CLI_GM_KILL_PLAYER);
    news["playerId"] = target->playerId;
    news["time"] = kGmBanMinutes;
    std::vector<SessionPtr> all;
    for (auto& [id, other] : byPlayer_) {
        // The banned player is among the receivers too.
        if (!other->closed) all.push_back(other);
    }
    for (const SessionPtr& other : all) Send(other, news);
}

}  // namespace vesk::world::game
