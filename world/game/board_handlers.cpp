/*
 * Runs the paid message boards, the notice and the rankings. A board request enters through
 * OnBoards, which holds BoardsMutex while the handler changes the shared boards in memory and
 * KeepBoard then writes a changed board to the store. UseBoardStore fills the boards from the
 * store before play, and ReleaseBoardStore empties them once its last user has gone. The handlers
 * drop expired posts before they look one up, so an ended post can be neither liked, repriced nor
 * counted against its owner. The rankings are built afresh from the sessions on each request.
 */
#include "world/game/board_handlers.h"

#include <algorithm>

#include "net/json_safe.h"
#include "net/log.h"
#include "net/text.h"
#include "world/game/game_data.h"
#include "world/game/player_record.h"
#include "world/game/game_server.h"
#include "world/world_store.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;
using NetE::JString;

// The board a message names, or -1.
int BoardOf(const Json::Value& msg) {
    // The result is used as an index into the boards' posts, so callers must test for -1 first. A
    // missing type also reads as -1.
    const int type = JInt(msg, "type", -1);
    return type >= 0 && type < board::kBoards ? type : -1;
}

// Spendable money of the board's currency in a record.
int Spendable(const Json::Value& record, int boardType) {
    // A balance is two running totals, received less spent: Gold 500 with ConsumeGold 120 leaves
    // 380.
    if (boardType == board::kGoldBoard) return JInt(record, "Gold") - JInt(record, "ConsumeGold");
    return JInt(record, "KROCoin") - JInt(record, "ConsumeKROCoin");
}

// Pays `amount` of the board's currency and tells the player the new balance.
void Pay(Sender& sender, int boardType, int amount, Outcome* out) {
    // Raises the spent total and leaves the received one alone. It checks no balance, so the
    // caller must compare Spendable first. The balance message is queued here, ahead of the
    // handler's own answer.
    Json::Value& record = sender.record;
    if (boardType == board::kGoldBoard) {
        record["ConsumeGold"] = JInt(record, "ConsumeGold") + amount;
        out->replies.push_back(GoldUpdate(record));
    } else {
        record["ConsumeKROCoin"] = JInt(record, "ConsumeKROCoin") + amount;
        out->replies.push_back(KROCoinUpdate(record));
    }
    out->dirty = true;
}

// A post's `time` is the moment it ends, so it is gone in that very second. Erasing moves the
// posts behind it: take pointers from PostOf only after this call.
void DropExpired(std::vector<board::Post>& posts, int64_t now) {
    posts.erase(std::remove_if(posts.begin(), posts.end(),
                               [now](const board::Post& p) { return p.time <= now; }),
                posts.end());
}

// One match is enough because TieBaAdd allows a player a single post on each board. The pointer
// goes straight into the vector and holds only until posts are added or erased.
board::Post* PostOf(std::vector<board::Post>& posts, int playerId) {
    for (board::Post& p : posts) {
        if (p.playerId == playerId) return &p;
    }
    return nullptr;
}

bool TextWithin(const Json::Value& v, size_t min, size_t max) {
    // The type is tested first because asString throws on an array or object. Both bounds are
    // inclusive.
    if (!v.isString()) return false;
    const size_t n = NetE::utf8_size(v.asString());
    return n >= min && n <= max;
}

}  // namespace

void GongGao(const Json::Value& /*msg*/, Sender& /*sender*/, const board::Boards& boards,
             Outcome* out) {
    Json::Value r = Msg(CLI_GONG_GAO);
    r["mess"] = boards.notice;
    out->replies.push_back(r);
}

// An unknown board is answered with type -1 and an empty list.
void TieBaList(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out) {
    Json::Value r = Msg(CLI_TIE_BA_LIST);
    r["data"] = Json::Value(Json::arrayValue);
    const int type = BoardOf(msg);
    if (type >= 0) {
        std::vector<board::Post>& posts = boards.posts[type];
        DropExpired(posts, sender.now);
        // The dearest first; among equal prices the newest first.
        std::vector<const board::Post*> order;
        // Pointers are sorted instead of posts, which leaves the stored order alone and copies no
        // texts.
        for (const board::Post& p : posts) order.push_back(&p);
        std::stable_sort(order.begin(), order.end(),
                         [](const board::Post* a, const board::Post* b) {
                             // Every post runs equally long, so a later end time means a newer
                             // post.
                             return a->jiaGe != b->jiaGe ? a->jiaGe > b->jiaGe : a->time > b->time;
                         });
        for (const board::Post* p : order) {
            Json::Value e(Json::objectValue);
            e["title"] = p->title;
            e["content"] = p->content;
            e["jiaGe"] = p->jiaGe;
            e["dianZan"] = static_cast<int>(p->likers.size());
            e["playerId"] = p->playerId;
            e["name"] = p->name;
            e["time"] = static_cast<Json::UInt>(p->time);
            r["data"].append(e);
        }
    }
    r["type"] = type;
    out->replies.push_back(r);
}

// The checks run in a fixed order and the first to fail sets the result: form and level, a post
// already up, the least price, then the money. The level is asked for on the gold board alone.
void TieBaAdd(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out) {
    Json::Value r = Msg(CLI_TIE_BA_ADD);
    const int type = BoardOf(msg);
    const int price = JInt(msg, "jiaGe");
    const Json::Value& record = sender.record;
    if (type < 0 || !TextWithin(JMember(msg, "title"), board::kTitleMin, board::kTitleMax) ||
        !TextWithin(JMember(msg, "content"), board::kContentMin, board::kContentMax) ||
        (type == board::kGoldBoard && JInt(record, "Lev", 1) < board::kWriteLev)) {
        r["result"] = board::kAddRefused;
        out->replies.push_back(r);
        return;
    }
    std::vector<board::Post>& posts = boards.posts[type];
    // Before the check for an earlier post, so a player whose post has run out may write again.
    DropExpired(posts, sender.now);
    if (PostOf(posts, sender.playerId) != nullptr) {
        r["result"] = board::kAddTwice;
    } else if (price < board::kMinPrice) {
        r["result"] = board::kAddPriceLow;
        // The least price goes back with the refusal so the client can show it.
        r["jiaGe"] = board::kMinPrice;
    } else if (Spendable(record, type) < price) {
        r["result"] = board::kAddNoMoney;
    } else {
        // Paid only once every check has passed; nothing after this refuses the post.
        Pay(sender, type, price, out);
        board::Post p;
        // Every player reads it: forbidden words are masked as the client masks them.
        p.title = JString(msg, "title");
        p.content = JString(msg, "content");
        // The lengths were checked on the text as sent, before masking. Without game data the text
        // is kept unmasked.
        if (sender.data != nullptr) {
            p.title = sender.data->Masked(p.title);
            p.content = sender.data->Masked(p.content);
        }
        p.jiaGe = price;
        p.playerId = sender.playerId;
        p.name = sender.name;
        p.time = sender.now + board::kPostSeconds;
        posts.push_back(std::move(p));
        r["result"] = board::kOk;
    }
    out->replies.push_back(r);
}

void TieBaRemove(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out) {
    Json::Value r = Msg(CLI_TIE_BA_REMOVE);
    const int type = BoardOf(msg);
    // Only the poster removes a post: the one named must be the sender's own.
    board::Post* p = nullptr;
    // An unknown board, someone else's id and a post that is gone all leave `p` null and are
    // answered with 1.
    if (type >= 0 && JInt(msg, "playerId") == sender.playerId) {
        DropExpired(boards.posts[type], sender.now);
        p = PostOf(boards.posts[type], sender.playerId);
    }
    if (p == nullptr) {
        r["result"] = 1;
    } else {
        std::vector<board::Post>& posts = boards.posts[type];
        // The pointer's distance from the start is the post's index: the third post gives 2. It
        // holds because the vector has not changed since PostOf.
        posts.erase(posts.begin() + (p - posts.data()));
        r["result"] = board::kOk;
    }
    out->replies.push_back(r);
}

// The likers hold each player once, so a second like fails to insert. It is answered with 1, like
// a missing post or one's own.
void TieBaDianZan(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out) {
    Json::Value r = Msg(CLI_TIE_BA_DIANZAN);
    const int type = BoardOf(msg);
    const int poster = JInt(msg, "playerId");
    board::Post* p = nullptr;
    if (type >= 0 && poster != sender.playerId) {
        DropExpired(boards.posts[type], sender.now);
        p = PostOf(boards.posts[type], poster);
    }
    // Nobody likes their own post, and a like counts once.
    r["result"] = p != nullptr && p->likers.insert(sender.playerId).second ? board::kOk : 1;
    out->replies.push_back(r);
}

// Raises the price of the sender's own post. Going from 100 to 150 needs 50 to spend and pays 50;
// the same price passes free, and a lower one is refused with 1. The end time stays, so paying
// more does not lengthen the post.
void TieBaChangeJiaGe(const Json::Value& msg, Sender& sender, board::Boards& boards, Outcome* out) {
    Json::Value r = Msg(CLI_TIE_BA_CHANGE_JIAGE);
    const int type = BoardOf(msg);
    const int price = JInt(msg, "jiaGe");
    board::Post* p = nullptr;
    if (type >= 0) {
        DropExpired(boards.posts[type], sender.now);
        p = PostOf(boards.posts[type], sender.playerId);  // only one's own post
    }
    if (p == nullptr) {
        r["result"] = 2;  // the post is gone
    } else if (price < p->jiaGe || Spendable(sender.record, type) < price - p->jiaGe) {
        r["result"] = 1;
    } else {
        // The new price costs what it adds to the old one.
        if (price > p->jiaGe) Pay(sender, type, price - p->jiaGe, out);
        // Must follow the payment, which is worked out from the old price.
        p->jiaGe = price;
        r["result"] = board::kOk;
    }
    out->replies.push_back(r);
}

namespace {

constexpr const char kNotice[] =
    "Welcome to the world. The message boards are open. Posts cost gold on the first board "
    "and krocoin on the second. Every post runs for a day.";

CWorldStore* g_boardStore = nullptr;  // guarded by BoardsMutex(), like the boards
// Several servers in one process may share a store; the boards stay loaded until the last of them
// releases it.
int g_boardStoreUsers = 0;            // game servers running on g_boardStore

// Writes one board to the store; its answer goes out only after this.
void KeepBoard(int type) {
    // Without a store the boards live in memory only. The caller must hold BoardsMutex, which
    // covers both the store pointer and the posts read below.
    if (g_boardStore == nullptr || type < 0 || type >= board::kBoards) return;
    std::vector<BoardPostRow> rows;
    // The whole board is handed over, not just the changed post, so posts that expired in memory
    // are left out of the rows as well.
    for (const board::Post& p : ServerBoards().posts[type]) {
        BoardPostRow r;
        r.board = type;
        r.playerId = p.playerId;
        r.name = p.name;
        r.title = p.title;
        r.content = p.content;
        r.price = p.jiaGe;
        r.time = p.time;
        Json::Value likers(Json::arrayValue);
        for (int id : p.likers) likers.append(id);
        // A compact JSON array, the form UseBoardStore parses back: likers 4 and 9 become [4,9].
        r.likers = NetE::JCompact(likers);
        rows.push_back(std::move(r));
    }
    if (!g_boardStore->ReplaceBoardPosts(type, rows)) {
        OutLogA(NetE::kNetLog, "game: board %d could not be stored", type);
    }
}

}  // namespace

board::Boards& ServerBoards() {
    // Built on the first call and shared from then on. Only the construction is guarded by the
    // language; later use needs BoardsMutex.
    static board::Boards boards = [] {
        board::Boards b;
        b.notice = kNotice;
        return b;
    }();
    return boards;
}

std::mutex& BoardsMutex() {
    static std::mutex mutex;
    return mutex;
}

void ReleaseBoardStore(CWorldStore* store) {
    std::lock_guard<std::mutex> lock(BoardsMutex());
    // The order of the tests matters: the count goes down only when the store is the one in use.
    // With two servers the first release takes it from 2 to 1 and returns, the second reaches 0
    // and goes on to clear.
    if (store == nullptr || store != g_boardStore || --g_boardStoreUsers > 0) return;
    g_boardStore = nullptr;
    g_boardStoreUsers = 0;
    // Nothing is written here, because OnBoards stores each change as it is made.
    for (auto& posts : ServerBoards().posts) posts.clear();
}

void UseBoardStore(CWorldStore* store) {
    std::lock_guard<std::mutex> lock(BoardsMutex());
    // A further server on the same store only raises the count. Reading again would needlessly
    // rebuild boards already in use.
    if (store != nullptr && store == g_boardStore) {
        ++g_boardStoreUsers;  // already read
        return;
    }
    g_boardStore = store;
    // A different store takes over at once and the count starts anew, whatever it was for the
    // former one. Null means no store and no users.
    g_boardStoreUsers = store != nullptr ? 1 : 0;
    board::Boards& boards = ServerBoards();
    // Cleared before loading, or posts of the former store would mix with the new ones. With a
    // null store the boards stay empty.
    for (auto& posts : boards.posts) posts.clear();
    if (store == nullptr) return;
    for (const BoardPostRow& r : store->ListBoardPosts()) {
        // The number is used as an index below, so a row for a board outside the range is skipped.
        if (r.board < 0 || r.board >= board::kBoards) continue;
        board::Post p;
        p.title = r.title;
        p.content = r.content;
        p.jiaGe = r.price;
        p.playerId = r.playerId;
        p.name = r.name;
        p.time = r.time;
        Json::Value likers;
        // Likers that cannot be parsed leave the post in place with no likes.
        if (NetE::JParse(r.likers, &likers)) {
            for (Json::ArrayIndex i = 0; i < NetE::JSize(likers); ++i) {
                p.likers.insert(JInt(NetE::JAt(likers, i)));
            }
        }
        // Posts that ended while no server ran are loaded too; the first request that touches the
        // board drops them.
        boards.posts[r.board].push_back(std::move(p));
    }
}

namespace {

// The handler is a template argument because a route takes a function without the boards; each
// handler thus gets its own wrapper. The lock spans both the change and its storing, so no other
// request can alter the board in between.
template <void (*Handler)(const Json::Value&, Sender&, board::Boards&, Outcome*)>
void OnBoards(const Json::Value& msg, Sender& sender, Outcome* out) {
    std::lock_guard<std::mutex> lock(BoardsMutex());
    Handler(msg, sender, ServerBoards(), out);
    // A change that was made is kept before it is answered.
    for (const Json::Value& r : out->replies) {
        // Replies can also hold a balance message, whose "cmd" differs from the request's. Only
        // the handler's own answer with kOk leads to a write; a missing "result" reads as -1.
        // After a paid post, the gold message is passed over and the answer behind it stores the
        // board.
        if (JInt(r, "cmd") != JInt(msg, "cmd") || JInt(r, "result", -1) != board::kOk) continue;
        if (JInt(r, "cmd") != CLI_TIE_BA_LIST) KeepBoard(BoardOf(msg));
    }
}

// Separate from OnBoards because GongGao takes the boards as const, which does not fit the
// template, and it changes nothing that would need storing.
void OnGongGao(const Json::Value& msg, Sender& sender, Outcome* out) {
    std::lock_guard<std::mutex> lock(BoardsMutex());
    GongGao(msg, sender, ServerBoards(), out);
}

}  // namespace

const std::vector<Route>& BoardRoutes() {
    static const std::vector<Route> kRoutes = {
        {CLI_GONG_GAO, &OnGongGao},
        {CLI_TIE_BA_LIST, &OnBoards<&TieBaList>},
        {CLI_TIE_BA_ADD, &OnBoards<&TieBaAdd>},
        {CLI_TIE_BA_REMOVE, &OnBoards<&TieBaRemove>},
        {CLI_TIE_BA_DIANZAN, &OnBoards<&TieBaDianZan>},
        {CLI_TIE_BA_CHANGE_JIAGE, &OnBoards<&TieBaChangeJiaGe>},
    };
    return kRoutes;
}

// [SECTION] The world's first advertisements

void SeedAdvertisements(CWorldStore& store) {
    // A store that already lists an advert is left alone, so a restart adds no second set.
    if (!store.ListAdverts(0, 1).empty()) return;
    static const AdvertRow kAdverts[] = {
        {0, "The autumn fair",
         "The autumn fair opens in the town square this week. Traders bring rare pets and "
         "fine armour, and every visitor gets a cup of warm cider.",
         "", 5},
        {0, "Join a sect",
         "A sect gives you friends to fight beside, a hall to rest in, and buildings that "
         "hatch pets. Ask in the sect channel to find one that suits you.",
         "", 10},
        {0, "The guide",
         "New to the world? The guide tells how to move, fight, trade and exchange items "
         "with other players, step by step.",
         "https://example.org/guide", 5},
    };
    for (const AdvertRow& a : kAdverts) store.AddAdvert(a);
}

// [SECTION] Rankings: the players on the server, richest first

std::vector<Route> CGameServer::RankingRoutes() {
    return {
        {CLI_TOP_LIST, Call<&CGameServer::HandleTopList>},
        {CLI_ZB_LIST, Call<&CGameServer::HandleZbList>},
    };
}

void CGameServer::HandleTopList(const SessionPtr& s, const Json::Value& m) {
    constexpr size_t kShown = 20;
    // Any type other than 2 counts as 1, and the answer carries the type actually used.
    const int type = JInt(m, "type") == 2 ? 2 : 1;
    // Type 1 ranks the gold, type 2 the krocoin, each as the player holds it.
    const char* key = type == 1 ? "Gold" : "KROCoin";
    const char* spent = type == 1 ? "ConsumeGold" : "ConsumeKROCoin";
    std::vector<std::pair<int, std::string>> ranks;
    for (auto& [playerId, other] : byPlayer_) {
        // Sessions already closed but still in the map are left out of the ranking.
        if (other->closed) continue;
        ranks.emplace_back(JInt(other->record, key) - JInt(other->record, spent), other->name);
    }
    // Equal amounts are ordered by name, so the list does not depend on the order of the map.
    std::sort(ranks.begin(), ranks.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // Cut only after sorting, or rich players late in the map would be lost.
    if (ranks.size() > kShown) ranks.resize(kShown);
    Json::Value r = Msg(CLI_TOP_LIST);
    r["type"] = type;
    r["data"] = Json::Value(Json::arrayValue);
    for (const auto& [num, name] : ranks) {
        Json::Value e(Json::objectValue);
        e["name"] = name;
        e["num"] = num;
        r["data"].append(e);
    }
    Send(s, std::move(r));
}

void CGameServer::HandleZbList(const SessionPtr& s, const Json::Value& m) {
    // The world holds no contests yet: every list is empty, in the shape each kind has
    // (kinds 2 and 5 one list, the others this week's and last week's).
    const int kind = std::clamp(JInt(m, "type"), 0, 5);
    Json::Value r = Msg(CLI_ZB_LIST);
    r["type"] = kind;
    if (kind == 2 || kind == 5) {
        r["paiHang"] = Json::Value(Json::arrayValue);
    } else {
        // Appending to a member that does not exist yet makes it an array, so these two lines give
        // [[], []].
        r["paiHang"].append(Json::Value(Json::arrayValue));
        r["paiHang"].append(Json::Value(Json::arrayValue));
    }
    Send(s, std::move(r));
}

}  // namespace vesk::world::game
