/*
 * Puts the board's panels on screen: notices, posts, advertisements and rankings, with the
 * registry rows that build them by name. A panel sends a request, a handler bound with OnCmd turns
 * the answer into list items, and an item's press opens the next panel or sends the next request.
 * Advertisements differ: PostAccount fills their reply before the call returns. Ranking replies go
 * into the shared CBoardGame maps, and OnUpdate builds the items from there. Panels that act on a
 * post send first and then pop themselves, so no member may be touched after PopPanels.
 */
#include "ui/panels/board.h"

#include <charconv>
#include <utility>

#include "data/dict.h"
#include "data/format.h"
#include "data/messinfo.h"
#include "data/player.h"
#include "data/res.h"
#include "host/host.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "proto/account_codes.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JHas;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

// The item kinds of an advertisement's view.
constexpr const char kPieceItem[] = "piece";
// Present only when the advertisement has an address. The kinds are compared as text when an item
// is activated, so the position of the address and claim items does not matter there.
constexpr const char kUrlItem[] = "url";
constexpr const char kClaimItem[] = "claim";

// The ranking lists live here, keyed by type, and not in the panel: the reply handlers write them
// and OnUpdate reads them back.
CBoardGame& BoardGame() {
    return Host().Family<CBoardGame>();
}

// The leading decimal integer of a typed text; 0 when it has none or it does not fit.
int TypedInt(const std::string& text) {
    // from_chars skips no leading blanks, so spaces are passed over by hand. " 12ab" gives 12;
    // "abc", "+5" and a number too large for int give 0; "-5" gives -5, so callers must still
    // refuse values below 1.
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return 0;
    int value = 0;
    const char* begin = text.data() + start;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    return error == std::errc() && end != begin ? value : 0;
}

// Seconds of a chat ban still to run, 0 when there is none.
int64_t BanLeft() {
    // JinYan is the Unix second at which the ban ends. Widening it to 64 bits before the
    // subtraction keeps the difference from overflowing.
    const int64_t left = static_cast<int64_t>(Host().Player().JinYan) - NetE::EUnixTime();
    return left > 0 ? left : 0;
}

// Speaks the ban when one runs; true then.
bool SpeakBan() {
    const int64_t left = BanLeft();
    if (left <= 0) return false;
    // Whole minutes, rounded down: 150 seconds left are spoken as 2, and less than a minute as 0.
    SpeakKey("jinYanTime", static_cast<int>(left / 60));
    return true;
}

// Pops up to n panels from the top and stops early on an empty stack. A panel that calls this for
// itself must have sent its request and read its members beforehand.
void PopPanels(int n) {
    CListTouch* stack = CStaticUI::Stack();
    for (int i = 0; i < n && stack != nullptr && stack->GetUICount() > 0; ++i) stack->PopUI();
}

// Turns a long text into one list item per piece, so that it can be read step by step. An empty
// text gives an empty array, not an item with no words.
Json::Value PieceItems(const std::string& text) {
    Json::Value items(Json::arrayValue);
    for (std::string& piece : AnalyContent(text)) {
        Json::Value item(Json::objectValue);
        item["cmd"] = std::move(piece);
        items.append(std::move(item));
    }
    return items;
}

// A ranking panel's items, one per entry, rebuilt when the stored list's size changes.
bool NeedsRebuild(const Json::Value& list, int count) {
    // Before the first reply the stored value may be missing or null; it is then no array and the
    // panel is left as it is.
    if (!list.isArray()) return false;
    return count == 0 ? list.size() > 0 : static_cast<int>(list.size()) != count;
}

}  // namespace

// [SECTION] AnalyContent

std::vector<std::string> AnalyContent(const std::string& input) {
    // The full-width comma and full stop take three bytes each in UTF-8, the ASCII marks one. The
    // byte count is kept so that the whole mark is cut out and no half character starts the next
    // piece.
    static const struct {
        const char* mark;
        size_t bytes;
    } kMarks[] = {{"\xEF\xBC\x8C", 3}, {"\xE3\x80\x82", 3}, {",", 1}, {".", 1}};
    std::vector<std::string> pieces;
    std::string text = input;
    size_t start = 0;
    // Cuts at the earliest mark that leaves a long enough piece; an earlier mark stays inside the
    // text. If the minimum were 3, "a,bcd.ef" would pass over the comma, since "a" has one
    // character, then cut at the full stop into "a,bcd" and "ef".
    while (!text.empty()) {
        size_t p = std::string::npos;
        size_t markBytes = 0;
        for (const auto& m : kMarks) {
            const size_t at = start < text.size() ? text.find(m.mark, start) : std::string::npos;
            // npos is the largest size_t, so a mark that is not found never wins and the first one
            // found always does.
            if (at < p) {
                p = at;
                markBytes = m.bytes;
            }
        }
        // The rest after the last usable mark becomes a piece whatever its length, so no words are
        // lost. A text that ends on a usable mark is empty by now and adds no blank piece.
        if (p == std::string::npos) {
            pieces.push_back(std::move(text));
            break;
        }
        if (NetE::utf8_size(text.substr(0, p)) >= kMinPieceChars) {
            pieces.push_back(text.substr(0, p));
            text.erase(0, p + markBytes);
            start = 0;
        } else {
            // Only the search position moves on; the text is kept, so the piece still begins at
            // its first character. One byte is enough even for a three-byte mark, because its
            // remaining bytes cannot begin another mark.
            start = p + 1;
        }
    }
    return pieces;
}

// [SECTION] CGongGaoUI

CGongGaoUI::CGongGaoUI() : CStaticUI("", kType) {
    OnCmd(mc::CLI_GONG_GAO, [this](Json::Value& m) { CLI_GONG_GAO(m); });
}

// This panel sends no request of its own: it stays without text until the notice message arrives.
void CGongGaoUI::CLI_GONG_GAO(const Json::Value& msg) {
    ShowItems(PieceItems(JString(msg, "mess")));
}

// [SECTION] CTieBaUI

CTieBaUI::CTieBaUI(int boardType) : CStaticUI("", kType), m_nBoardType(boardType) {
    // The answers to adding, removing and repricing are handled here and not in the panels that
    // ask, because those panels pop themselves right after sending and leave this list on top.
    OnCmd(mc::CLI_TIE_BA_LIST, [this](Json::Value& m) { CLI_TIE_BA_LIST(m); });
    OnCmd(mc::CLI_TIE_BA_ADD, [this](Json::Value& m) { CLI_TIE_BA_ADD(m); });
    OnCmd(mc::CLI_TIE_BA_REMOVE, [this](Json::Value& m) { CLI_TIE_BA_REMOVE(m); });
    OnCmd(mc::CLI_TIE_BA_CHANGE_JIAGE, [this](Json::Value& m) { CLI_TIE_BA_CHANGE_JIAGE(m); });
    OnEveryItem([this](int index, const Json::Value& item) {
        // CLI_TIE_BA_LIST appends the writing item after the posts, so the last index is the way
        // to a new post and each lower one is a post. The level limit holds for the gold board
        // only.
        if (index == m_nCount - 1) {
            if (m_nBoardType == kGoldBoard && Host().Player().Lev < kWriteLev) {
                SpeakKey("buildMiShiFail2");
                return;
            }
            PushPanel(new CInputTieBa(m_nBoardType));
            return;
        }
        PushPanel(new CViewTieBa(JMember(item, "data"), m_nBoardType));
    });
    LoadTieBa();
}

void CTieBaUI::LoadTieBa() {
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_TIE_BA_LIST;
    request["type"] = m_nBoardType;
    Host().SendJson(request);
}

void CTieBaUI::CLI_TIE_BA_LIST(const Json::Value& msg) {
    const uint32_t now = static_cast<uint32_t>(NetE::EUnixTime());
    Json::Value items(Json::arrayValue);
    const Json::Value& data = JMember(msg, "data");
    for (Json::ArrayIndex i = 0; i < JSize(data); ++i) {
        const Json::Value& post = JAt(data, i);
        // A malformed entry is dropped rather than shown as a post with empty fields.
        if (!post.isObject()) continue;
        // The time is when the post runs out; the minutes left, as the server counts.
        const uint32_t minutes = (NetE::JUInt(post, "time") - now) / 60;
        const std::string poster = FormatId(JInt(post, "playerId"));
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess("tieBaInfo", JString(post, "title"), JInt(post, "dianZan"),
                           JInt(post, "jiaGe"), poster, minutes);
        // The whole post travels with its item, so opening it needs no further request.
        item["data"] = post;
        items.append(std::move(item));
    }
    Json::Value enter(Json::objectValue);
    enter["cmd"] = MessText("teiBaEnter");
    items.append(std::move(enter));
    SetItems(std::move(items), 1);
}

// Only result 0 reloads the list, as a refusal changes nothing on the board. Result 2 brings the
// price to be spoken in "jiaGe", and result 3 names the currency by the board's type.
void CTieBaUI::CLI_TIE_BA_ADD(const Json::Value& msg) {
    switch (JInt(msg, "result")) {
        case 0:
            SpeakKey("tieBaAddOk");
            LoadTieBa();
            break;
        case 1:
            SpeakKey("tieBaChongFu");
            break;
        case 2:
            SpeakKey("tieBaJiaGeMin", JInt(msg, "jiaGe"));
            break;
        // The price is not compared with the money before sending: the world's refusal
        // is heard rather than met with silence.
        case 3:
            SpeakKey(m_nBoardType == kGoldBoard ? "goldNotEnough" : "krocoinNotEnough");
            break;
        default:
            break;
    }
}

void CTieBaUI::CLI_TIE_BA_REMOVE(const Json::Value& msg) {
    // Any result but 0 counts as a refusal.
    if (JInt(msg, "result") != 0) {
        SpeakKey("tieBaRemoveFail");
        return;
    }
    SpeakKey("tieBaRemoveOk");
    LoadTieBa();
}

void CTieBaUI::CLI_TIE_BA_CHANGE_JIAGE(const Json::Value& msg) {
    switch (JInt(msg, "result")) {
        case 0:
            SpeakKey("tieBaChangeJiaGeOk");
            LoadTieBa();
            break;
        case 1:
            SpeakKey("tieBaChangeJiaGeFail1");
            break;
        case 2:
            SpeakKey("tieBaChangeJiaGeFail2");
            break;
        default:
            break;
    }
}

// [SECTION] CViewTieBa

CViewTieBa::CViewTieBa(const Json::Value& post, int boardType)
    : CStaticUI("", kType),
      m_nBoardType(boardType),
      m_nPlayerId(JInt(post, "playerId")),
      m_strName(JString(post, "name")),
      m_nJiaGe(JInt(post, "jiaGe")) {
    SetItems(PieceItems(JString(post, "content")));
    OnCmd(mc::CLI_TIE_BA_DIANZAN, [this](Json::Value& m) { CLI_TIE_BA_DIANZAN(m); });
}

// For the registry, which passes one JSON value: "post" holds the post as the list received it and
// "type" the board. The list itself uses the other constructor.
CViewTieBa::CViewTieBa(const Json::Value& arg)
    : CViewTieBa(JMember(arg, "post"), JInt(arg, "type")) {}

// The actions panel gets copies of the poster, name and price, so it does not depend on the post's
// JSON.
void CViewTieBa::OnOneRightSlide() {
    PlayClick();
    PushPanel(new CMoreOpera4UI(m_nPlayerId, m_strName, m_nJiaGe, m_nBoardType));
}

// The answer is heard here because the actions panel pops only itself after sending, which leaves
// this view on top.
void CViewTieBa::CLI_TIE_BA_DIANZAN(const Json::Value& msg) {
    SpeakKey(JInt(msg, "result") != 0 ? "tieBaDianZanFail" : "tieBaDianZanOk");
}

// [SECTION] CInputTieBa

CInputTieBa::CInputTieBa(int boardType) : CStaticUI(kMenuFile, kType), m_nBoardType(boardType) {
    // The order of the handlers is the order of the items in the menu file: title, content, price,
    // send. Post() reads the first three by the same positions.
    OnItems({
        AskInput("inputMess"),
        AskInput("inputMess"),
        AskInput("inputNum"),
        [this] { Post(); },
    });
}

void CInputTieBa::Post() {
    auto value = [this](int i) { return JString(JMember(JAt(m_jItems, i), "value")); };
    std::string title = value(0);
    std::string content = value(1);
    const int price = TypedInt(value(2));
    // Lengths are counted in characters, not bytes, so a Chinese text and a Latin one have the
    // same limits. A price that is no number arrives as 0 and is refused by the same test.
    const size_t titleChars = NetE::utf8_size(title);
    const size_t contentChars = NetE::utf8_size(content);
    if (titleChars < kTitleMin || titleChars > kTitleMax || contentChars < kContentMin ||
        contentChars > kContentMax || price < 1) {
        SpeakKey("inputMessFail");
        return;
    }
    // The ban is checked before the texts are altered or anything is sent, and the panel stays
    // open with what was typed.
    if (SpeakBan()) return;
    // Typed texts reach other players: the word filter masks them first.
    MessCheckReplace(title);
    MessCheckReplace(content);
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_TIE_BA_ADD;
    request["title"] = title;
    request["content"] = content;
    request["jiaGe"] = price;
    request["type"] = m_nBoardType;
    Host().SendJson(request);
    PopPanels(1);  // this panel is gone now
}

// [SECTION] CMoreOpera4UI

CMoreOpera4UI::CMoreOpera4UI(int playerId, std::string name, int jiaGe, int boardType)
    : CStaticUI(kMenuFile, kType),
      m_nPlayerId(playerId),
      m_strName(std::move(name)),
      m_nJiaGe(jiaGe),
      m_nBoardType(boardType) {
    // The three fields shared by the like and remove requests. The item handlers hold this lambda
    // by value, since they run long after the constructor has returned.
    auto send = [this](int code) {
        Json::Value request(Json::objectValue);
        request["cmd"] = code;
        request["playerId"] = m_nPlayerId;
        request["type"] = m_nBoardType;
        Host().SendJson(request);
    };
    // The positions must agree with kMessageItem and kPriceItem: OnEndFromInput knows only the
    // focused item and tells by it whether a typed text is a message or a price.
    OnItems({
        [] {
            if (!SpeakBan()) OpenField("inputMess");
        },
        [this] {
            if (!ConfirmPress()) return;
            const Json::Value& friends = Host().Player().FriendList;
            if (JSize(friends) >= kMaxFriends) {
                SpeakKey("fullLimit");
                return;
            }
            // The friend list is searched before sending, so a player already in it is refused
            // without a request. A full list is reported first, even when the player is in it.
            for (Json::ArrayIndex i = 0; i < JSize(friends); ++i) {
                if (JInt(JAt(friends, i), "playerId") == m_nPlayerId) {
                    SpeakKey("friendExist");
                    return;
                }
            }
            Json::Value request(Json::objectValue);
            request["cmd"] = mc::CLI_ADD_FRIEND;
            request["playerId"] = m_nPlayerId;
            Host().SendJson(request);
            PopPanels(1);
        },
        [this] {
            Json::Value arg(Json::objectValue);
            arg["playerId"] = m_nPlayerId;
            arg["name"] = m_strName;
            Host().OpenPanel("CViewPlayerUI", arg);
        },
        [this, send] {
            // Refusals that need no server come before ConfirmPress, so the player is not asked to
            // confirm something that cannot be done.
            if (m_nPlayerId == Host().Player().UserID) {
                SpeakKey("tieBaDianZanNotChickSelf");
                return;
            }
            if (!ConfirmPress()) return;
            send(mc::CLI_TIE_BA_DIANZAN);
            PopPanels(1);
        },
        [this, send] {
            if (!ConfirmPress()) return;
            send(mc::CLI_TIE_BA_REMOVE);
            PopPanels(2);  // the actions and the post view
        },
        [this] {
            if (m_nPlayerId != Host().Player().UserID) {
                SpeakKey("tieBaChangeJiaGeNoSelf");
                return;
            }
            if (ConfirmPress()) OpenField("inputNum");
        },
    });
}

// For the registry: the argument carries the same four values the post view passes directly, with
// the board under "type".
CMoreOpera4UI::CMoreOpera4UI(const Json::Value& arg)
    : CMoreOpera4UI(JInt(arg, "playerId"), JString(arg, "name"), JInt(arg, "jiaGe"),
                    JInt(arg, "type")) {}

void CMoreOpera4UI::OnEndFromInput(std::string text) {
    // An empty or overlong text is dropped without a word. The limit counts characters, not bytes.
    if (text.empty() || NetE::utf8_size(text) > kMaxChars) return;
    MessCheckReplace(text);
    if (m_nFocus == kMessageItem) {
        Json::Value request(Json::objectValue);
        request["cmd"] = mc::CLI_CHAT_PRIVATE;
        request["mess"] = text;
        request["playerId"] = m_nPlayerId;
        Host().SendJson(request);
        // No chat panel is open to read the line back: it is heard as sent.
        SpeakKey("chatPrivateTo", m_strName, text);
    } else if (m_nFocus == kPriceItem) {
        ChangePrice(text);
    }
}

// A price may stay equal or rise, never fall: with 50 set, 49 is refused and 50 is sent. The whole
// new price must be at hand in the board's currency, not just the difference, so going from 50 to
// 80 takes 80.
void CMoreOpera4UI::ChangePrice(const std::string& text) {
    const int price = TypedInt(text);
    const CPlayer& player = Host().Player();
    if (price < 1) {
        SpeakKey("inputMessFail");
    } else if (price < m_nJiaGe) {
        SpeakKey("tieBaChangeJiaGeBuGou");
    } else if (m_nBoardType == CTieBaUI::kGoldBoard && player.AvailableGold() < price) {
        SpeakKey("goldNotEnough");
    } else if (m_nBoardType == CTieBaUI::kCoinBoard && player.AvailableKROCoin() < price) {
        SpeakKey("krocoinNotEnough");
    } else {
        Json::Value request(Json::objectValue);
        request["cmd"] = mc::CLI_TIE_BA_CHANGE_JIAGE;
        request["jiaGe"] = price;
        request["type"] = m_nBoardType;
        Host().SendJson(request);
        PopPanels(2);  // the actions and the post view
    }
}

// [SECTION] CGuangGaoUI

CGuangGaoUI::CGuangGaoUI() : CStaticUI("", kType) {
    m_jItems = Json::Value(Json::arrayValue);
    OnEveryItem([this](int index, const Json::Value& /*item*/) {
        if (index == m_nCount - 1) {
            LoadGG();
            return;
        }
        // The view writes "lastReadTime" into the list's own item.
        PushPanel(new CViewGuangGao(m_jItems[index]["data"]));
    });
    // The first page is loaded inside the constructor, so m_jItems must already be an array and
    // the item handler set.
    LoadGG();
}

void CGuangGaoUI::LoadGG() {
    Json::Value request(Json::objectValue);
    request["CMD"] = vesk::acmd::kLoadAdverts;
    // The count of advertisements received so far is the offset of the next page. It grows only
    // after a good reply, so a failed load can be pressed again and asks for the same page.
    request["begin"] = m_nReceived;
    request["num"] = kPage;
    request["ver"] = kVersion;
    Json::Value reply;
    if (!Host().PostAccount(request, &reply)) {
        SpeakKey("netErr");
        return;
    }
    const std::string err = JString(reply, "ERR");
    if (err != "no") {
        SpeakKey(err == "verFail" ? "guangGaoVerNotMatch" : "noFindGuangGao");
        return;
    }
    const Json::Value& data = JMember(reply, "data");
    if (JSize(data) == 0) {
        // A press on the load-more item past the last page says so.
        SpeakKey(m_nCount == 0 ? "noData" : "guangGaoNoMore");
        return;
    }
    const bool firstPage = m_nCount == 0;
    // Works on a copy that replaces m_jItems only when complete. The earlier items keep their
    // "data", and with it any "lastReadTime" a view has written there.
    Json::Value items = m_jItems.isArray() ? m_jItems : Json::Value(Json::arrayValue);
    if (!firstPage && items.size() > 0) {
        Json::Value removed;
        items.removeIndex(items.size() - 1, &removed);  // the load-more item
    }
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
        const Json::Value& ad = data[i];
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess("guangGaoInfo", JString(ad, "title"), JInt(ad, "score"),
                           static_cast<int>(NetE::utf8_size(JString(ad, "content"))));
        item["data"] = ad;
        items.append(std::move(item));
    }
    m_nReceived += static_cast<int>(data.size());
    // Taken before the load-more item is put back, so on a later page it is the last advertisement
    // loaded: 10 listed and 5 new give focus 14, with load-more at 15.
    const int focus = firstPage ? 0 : static_cast<int>(items.size()) - 1;
    Json::Value more(Json::objectValue);
    more["cmd"] = MessText("downloadMore");
    items.append(std::move(more));
    m_jItems = std::move(items);
    m_nCount = static_cast<int>(m_jItems.size());
    SetFocus(focus);
    CListTouch* stack = Stack();
    // The touch list is reset only when this panel is the current one; otherwise another panel's
    // list would get this count and focus.
    if (stack != nullptr && stack->GetCurrUI() == this) stack->Reset(m_nCount, focus);
    SpeakItem(focus);
}

// [SECTION] CViewGuangGao

CViewGuangGao::CViewGuangGao(Json::Value& ad)
    : CStaticUI("", kType), m_jAd(ad), m_nId(JInt(ad, "id")), m_strUrl(JString(ad, "url")) {
    Build();
}

// For an advertisement the caller does not lend for writing: the view keeps its own copy, and a
// value that is no object becomes an empty one so that a member can be written to it.
CViewGuangGao::CViewGuangGao(const Json::Value& ad)
    : CStaticUI("", kType),
      m_jOwn(ad.isObject() ? ad : Json::Value(Json::objectValue)),
      m_jAd(m_jOwn),
      m_nId(JInt(ad, "id")),
      m_strUrl(JString(ad, "url")) {
    Build();
}

void CViewGuangGao::Build() {
    Json::Value items = PieceItems(JString(m_jAd, "content"));
    m_nPieces = static_cast<int>(items.size());
    // Without text there is nothing to read, so neither the address nor the claim item is added
    // and no reward can be asked for.
    if (m_nPieces == 0) {
        m_jItems = Json::Value(Json::arrayValue);
        SpeakKey("wu");
        return;
    }
    for (Json::Value& item : items) item["kind"] = kPieceItem;
    if (!m_strUrl.empty()) {
        Json::Value url(Json::objectValue);
        url["cmd"] = MessText("clickToUrl");
        url["kind"] = kUrlItem;
        items.append(std::move(url));
    }
    Json::Value claim(Json::objectValue);
    claim["cmd"] = MessText("clickGuangGao");
    claim["kind"] = kClaimItem;
    items.append(std::move(claim));
    // The first piece is in focus from the start and no focus change will announce it, so its
    // reading time begins here. m_nTracked is set to 0 below for the same reason.
    items[0]["startTime"] = static_cast<Json::UInt>(EGetTickCount());
    SetItems(std::move(items));
    m_nTracked = 0;
}

// Closes the reading time of the item just left and starts that of the item now in focus. An item
// entered at tick 1000 and left at 4000 gets 3000. Each visit is measured alone, not added up, and
// an item that once reached kReadMs keeps its time when visited again.
void CViewGuangGao::TrackFocus() {
    if (m_nFocus == m_nTracked) return;
    const uint32_t now = EGetTickCount();
    auto read = [this](int i) { return NetE::JUInt(JAt(m_jItems, i), "time") >= kReadMs; };
    if (m_nTracked >= 0 && m_nTracked < m_nCount && !read(m_nTracked)) {
        Json::Value& left = m_jItems[m_nTracked];
        // Unsigned subtraction gives the right span even when the tick counter wraps between the
        // two readings.
        left["time"] = static_cast<Json::UInt>(now - NetE::JUInt(left, "startTime"));
    }
    if (m_nFocus >= 0 && m_nFocus < m_nCount && !read(m_nFocus)) {
        m_jItems[m_nFocus]["startTime"] = static_cast<Json::UInt>(now);
    }
    m_nTracked = m_nFocus;
}

void CViewGuangGao::OnOneSlide(int index) {
    // The base class goes first, so that TrackFocus compares against the focus it leaves behind.
    CStaticUI::OnOneSlide(index);
    TrackFocus();
}

void CViewGuangGao::OnUpdate(float /*dt*/) {
    // Also checked on every update, so a focus change that does not come through OnOneSlide is
    // timed as well.
    TrackFocus();
}

void CViewGuangGao::OnOneRightSlide() {
    // Closes the time of the piece just left before the claim below looks at it.
    TrackFocus();
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    PlayClick();
    const std::string kind = JString(JAt(m_jItems, m_nFocus), "kind");
    if (kind == kUrlItem) {
        // The host opens only http and https addresses.
        OperURL(m_strUrl);
        return;
    }
    if (kind != kClaimItem) return;
    if (Host().Player().Lev <= kRewardLev) {
        SpeakKey("levNoEnough");
        return;
    }
    if (NetE::EUnixTime() < NetE::JInt64(m_jAd, "lastReadTime") + kRewardPause) {
        SpeakKey("readExist");
        return;
    }
    // The pieces are the first m_nPieces items, so the address and claim items need no reading
    // time. One piece left too soon is enough to refuse the claim.
    for (int i = 0; i < m_nPieces; ++i) {
        if (NetE::JUInt(JAt(m_jItems, i), "time") < kReadMs) {
            SpeakKey("readOutTime");
            return;
        }
    }
    Click();
}

void CViewGuangGao::Click() {
    Json::Value request(Json::objectValue);
    request["CMD"] = vesk::acmd::kClaimAdvert;
    request["id"] = m_nId;
    Json::Value reply;
    CGameHost& host = Host();
    if (!host.PostAccount(request, &reply)) {
        SpeakKey("netErr");
        return;
    }
    if (JString(reply, "ERR") != "no") {
        SpeakKey("netDataFail");
        return;
    }
    // JsonCpp allows access by member name only on an object or a null value, so other types are
    // left alone. The time is written after any accepted reply, whatever the score.
    if (m_jAd.isObject() || m_jAd.isNull()) {
        m_jAd["lastReadTime"] = static_cast<Json::Int64>(NetE::EUnixTime());
    }
    const int score = JInt(reply, "score");
    // A positive score is added to the local total at once; zero and negative scores are refusals
    // with messages of their own.
    if (score > 0) {
        SpeakKey("getJiFen", score);
        host.Player().CsIntegral += score;
    } else if (score < 0) {
        SpeakKey("guangGaoNoExist");
    } else {
        SpeakKey("readExist");
    }
}

// [SECTION] CTotalTopUI

CTotalTopUI::CTotalTopUI() : CStaticUI(kMenuFile, kType) {
    // The handlers stand in the order of the menu file's items. For CZBListUI the numbers are the
    // kind and the sub-list, and only kinds 0 and 1 are offered with two sub-lists.
    OnItems({
        Push<CTopListUI>(1),
        Push<CTopListUI>(2),
        Push<CZBListUI>(0, 0),
        Push<CZBListUI>(0, 1),
        Push<CZBListUI>(1, 0),
        Push<CZBListUI>(1, 1),
        Push<CZBListUI>(2, 0),
        Push<CZBListUI>(3, 0),
        Push<CZBListUI>(4, 0),
        Push<CZBListUI>(5, 0),
    });
}

// [SECTION] CTopListUI

CTopListUI::CTopListUI(int topType) : CStaticUI("", kType), m_nTopType(topType) {
    OnCmd(mc::CLI_TOP_LIST, [this](Json::Value& m) {
        // The reply is stored under its own type, or this panel's when it names none, so an answer
        // for the other ranking cannot overwrite this one.
        const int type = JInt(m, "type", m_nTopType);
        BoardGame().topLists[type] = JMember(m, "data");
        // An empty ranking would never be rebuilt: it is said so instead of silence.
        if (type == m_nTopType && JSize(JMember(m, "data")) == 0) SpeakKey("wu");
    });
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_TOP_LIST;
    request["type"] = m_nTopType;
    Host().SendJson(request);
}

void CTopListUI::OnOneChick(int index) {
    if (index < 0 || index >= m_nCount) return;
    SetFocus(index);
    SpeakItem(m_nFocus);
}

void CTopListUI::OnOneRightSlide() {
    PlayClick();
    // An entry only informs: it says itself again, and an empty ranking says so.
    if (m_nFocus >= 0 && m_nFocus < m_nCount) return SpeakItem(m_nFocus);
    SpeakKey("wu");
}

void CTopListUI::OnUpdate(float /*dt*/) {
    auto it = BoardGame().topLists.find(m_nTopType);
    // Nothing is built until a list is stored, and the size test keeps the items from being
    // rebuilt, and the focus disturbed, on each update.
    if (it == BoardGame().topLists.end() || !NeedsRebuild(it->second, m_nCount)) return;
    const Json::Value& list = it->second;
    const char* key = m_nTopType == 1 ? "toplist1" : "toplist2";
    Json::Value items(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& entry = list[i];
        Json::Value item(Json::objectValue);
        item["cmd"] = Mess(key, static_cast<int>(i + 1), JString(entry, "name"),
                           FormatGold(JInt(entry, "num")));
        items.append(std::move(item));
    }
    SetItems(std::move(items));
}

// [SECTION] CZBListUI

CZBListUI::CZBListUI(int kind, int subList)
    : CStaticUI("", kType), m_nKind(kind), m_nSubList(subList) {
    OnCmd(mc::CLI_ZB_LIST, [this](Json::Value& m) {
        BoardGame().zbLists[JInt(m, "type", m_nKind)] = JMember(m, "paiHang");
        if (JSize(List()) == 0) SpeakKey("wu");
    });
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_ZB_LIST;
    request["type"] = m_nKind;
    Host().SendJson(request);
}

// Kinds 2 and 5 store the ranking itself; the others store an array of rankings from which
// m_nSubList picks one. The static null makes it possible to return a reference before any reply
// has come.
const Json::Value& CZBListUI::List() const {
    static const Json::Value kNone;
    auto it = BoardGame().zbLists.find(m_nKind);
    if (it == BoardGame().zbLists.end()) return kNone;
    if (m_nKind == 2 || m_nKind == 5) return it->second;
    return JAt(it->second, m_nSubList);
}

std::string CZBListUI::EntryText(int place, const Json::Value& entry) const {
    const std::string name = JString(entry, "name");
    const int kills = JInt(entry, "killPlayers");
    if (m_nKind != 2 && m_nKind != 5) return Mess("zszbPaiHang", place, name, kills);
    // Place n reads title n of the list; a place past its end has no title, and the
    // text then starts with the name rather than with a separator.
    const Json::Value& title = JAt(JMember(CMessInfo::get(), "shengDouShi"), place);
    std::string text = Mess("sdsPaiHang", JString(title), name, kills);
    if (!title.isString()) {
        // The argument is a set of characters, so any run of commas and spaces at the start goes.
        // A text made only of these becomes empty.
        const size_t start = text.find_first_not_of(", ");
        text.erase(0, start == std::string::npos ? text.size() : start);
    }
    return text;
}

void CZBListUI::OnOneChick(int index) {
    if (index < 0 || index >= m_nCount) return;
    SetFocus(index);
    SpeakItem(m_nFocus);
}

void CZBListUI::OnUpdate(float /*dt*/) {
    const Json::Value& list = List();
    if (!NeedsRebuild(list, m_nCount)) return;
    Json::Value items(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        Json::Value item(Json::objectValue);
        // Places count from 1 while the array counts from 0, so the first entry is place 1.
        item["cmd"] = EntryText(static_cast<int>(i + 1), list[i]);
        items.append(std::move(item));
    }
    SetItems(std::move(items));
}

// [SECTION] The family's registry rows

void vesk::RegisterBoardFamily() {
    // A class can have several rows, one for each set of constructor arguments, and the name
    // spells them out: "CZBListUI(0,1)" is kind 0, sub-list 1. Panels that need data from the
    // caller take it as one JSON argument.
    AddPanels({
        Row<CGongGaoUI>("CGongGaoUI", CGongGaoUI::kType, ""),
        Row<CTieBaUI>("CTieBaUI(0)", CTieBaUI::kType, "", CTieBaUI::kGoldBoard),
        Row<CTieBaUI>("CTieBaUI(1)", CTieBaUI::kType, "", CTieBaUI::kCoinBoard),
        RowWithArg<CViewTieBa>("CViewTieBa", CViewTieBa::kType, ""),
        Row<CInputTieBa>("CInputTieBa(0)", CInputTieBa::kType, CInputTieBa::kMenuFile,
                         CTieBaUI::kGoldBoard),
        Row<CInputTieBa>("CInputTieBa(1)", CInputTieBa::kType, CInputTieBa::kMenuFile,
                         CTieBaUI::kCoinBoard),
        RowWithArg<CMoreOpera4UI>("CMoreOpera4UI", CMoreOpera4UI::kType, CMoreOpera4UI::kMenuFile),
        Row<CGuangGaoUI>("CGuangGaoUI", CGuangGaoUI::kType, ""),
        PanelEntry{"CViewGuangGao", CViewGuangGao::kType, "",
                   [](const Json::Value& arg) -> CUIBase* {
                       // The const reference selects the constructor that copies the
                       // advertisement, so a view opened by name writes "lastReadTime" to its own
                       // copy and not to the caller's value.
                       return new CViewGuangGao(static_cast<const Json::Value&>(arg));
                   }},
        Row<CTotalTopUI>("CTotalTopUI", CTotalTopUI::kType, CTotalTopUI::kMenuFile),
        Row<CTopListUI>("CTopListUI(1)", CTopListUI::kType, "", 1),
        Row<CTopListUI>("CTopListUI(2)", CTopListUI::kType, "", 2),
        Row<CZBListUI>("CZBListUI(0,0)", CZBListUI::kType, "", 0, 0),
        Row<CZBListUI>("CZBListUI(0,1)", CZBListUI::kType, "", 0, 1),
        Row<CZBListUI>("CZBListUI(1,0)", CZBListUI::kType, "", 1, 0),
        Row<CZBListUI>("CZBListUI(1,1)", CZBListUI::kType, "", 1, 1),
        Row<CZBListUI>("CZBListUI(2)", CZBListUI::kType, "", 2, 0),
        Row<CZBListUI>("CZBListUI(3)", CZBListUI::kType, "", 3, 0),
        Row<CZBListUI>("CZBListUI(4)", CZBListUI::kType, "", 4, 0),
        Row<CZBListUI>("CZBListUI(5)", CZBListUI::kType, "", 5, 0),
    });
}
