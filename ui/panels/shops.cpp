/*
 * Lists goods and exchanges, asks the player to confirm, sends the purchase to the server and
 * books its reply. Typically a panel's constructor registers a reply handler and an item handler;
 * the item handler fills a PaidRequest with balance, price, refusal, question and message and
 * hands it to CheckAndSend. Balances are changed in the reply handlers, not when the request goes
 * out. They live in the player record of the host, partly as fields and partly as numbers in its
 * SheJiao object, so the panels share them. The coin transfer closes its panel after sending,
 * which is why its reply is handled by CShopGame through a game route.
 */
#include "ui/panels/shops.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

#include "data/datafile.h"
#include "data/format.h"
#include "data/player.h"
#include "data/res.h"
#include "data/sound.h"
#include "net/clock.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "ui/game_host.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"
#include "ui/panels/commission.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;
using NetE::JUInt;

namespace {

constexpr const char kBuySound[] = "sound/buy.ogg";
constexpr const char kOkSound[] = "sound/ok.ogg";
// Mall items that grant VIP time: their confirmation is a warning for a VIP of this level.
constexpr int kVipItems[] = {40, 45, 48};
constexpr int kVipWarnLev = 4;

// A reply without a "result" counts as a failure, because the default is -1 and only 0 means
// success.
bool Succeeded(const Json::Value& msg) {
    return JInt(msg, "result", -1) == 0;
}

std::string ItemName(int itemid) {
    return JString(Host().Res().GetItems(itemid), "itemname");
}

// A text and what follows it, a space between unless the first ends in one (or the
// second begins with a comma or a space).
std::string Join(std::string a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    // For example "Sale: " and ", ends soon" give "Sale, ends soon".
    if (b.front() == ',') {
        // A text left open for a name that did not come closes before the comma.
        while (!a.empty() && (a.back() == ' ' || a.back() == ':')) a.pop_back();
        return a + b;
    }
    if (a.back() == ' ' || b.front() == ' ') return a + b;
    return a + " " + b;
}

Json::Value Request(int cmd) {
    Json::Value r(Json::objectValue);
    r["cmd"] = cmd;
    return r;
}

// A sale's id as text, whether the server wrote it as a number or a text.
std::string SaleId(const Json::Value& sale) {
    // Both spellings come out alike, so the number 12 in the list matches the text "12" in a
    // reply. A missing id, or one of another type, gives an empty text.
    const Json::Value& id = JMember(sale, "id");
    if (id.isString()) return id.asString();
    if (id.isIntegral()) return std::to_string(NetE::JInt64(id));
    return "";
}

}  // namespace

int SheJiaoInt(const char* key) {
    return JInt(Host().Player().SheJiao, key);
}

// Writes one number into the SheJiao record. A record that is not an object is replaced by an
// empty one first, since a JsonCpp value takes a named member only when it is an object or null.
void SetSheJiaoInt(const char* key, int value) {
    Json::Value& sheJiao = Host().Player().SheJiao;
    if (!sheJiao.isObject()) sheJiao = Json::Value(Json::objectValue);
    sheJiao[key] = value;
}

// Turns typed text into an int without ever wrapping round. Empty text gives the fallback, "abc"
// gives 0, "12abc" gives 12 and "99999999999" gives INT_MAX.
int TypedNumber(const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    // strtoll sets errno on an overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // No digit was read when the end pointer has not moved.
    if (end == text.c_str()) return 0;
    // On ERANGE the value is the largest or smallest long long, so its sign tells which end of the
    // int range to return.
    if (errno == ERANGE || v > INT_MAX) return v < 0 ? INT_MIN : INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// [SECTION] CShopGame

void CShopGame::CLI_CONVER_KROCOIN(Json::Value& msg) {
    // The reply to a transfer between the account and the game. It carries the totals of both
    // sides, which replace the stored ones, so nothing has to be known here about the amount or
    // direction that was asked for.
    if (!Succeeded(msg)) {
        SpeakKey("converKROCoinFail");
        return;
    }
    CPlayer& player = Host().Player();
    player.AccountKROCoin = JInt(msg, "platformKro");
    player.AccountConsumeKROCoin = JInt(msg, "platformConsume");
    player.KROCoin = JInt(msg, "gameKro");
    player.ConsumeKROCoin = JInt(msg, "gameConsume");
    SpeakKey("converKROCoinOk", player.AvailableAccountKROCoin(), player.AvailableKROCoin());
}

// [SECTION] CShopPanel

const Json::Value* CShopPanel::Focused() const {
    // The item with the focus, or null when there is none or it is not an object. The pointer
    // leads into m_jItems and must not be kept across a change of the list.
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return nullptr;
    const Json::Value& item = JAt(m_jItems, m_nFocus);
    return item.isObject() ? &item : nullptr;
}

// [SECTION] CMallUI

CMallUI::CMallUI() : CShopPanel(kMenuFile, kType) {
    OnCmd(mc::CLI_BUY_MALL, [this](Json::Value& m) { CLI_BUY_MALL(m); });
    // Runs on each press of an item. The balance is read at that moment, so a purchase booked
    // since the last press already counts.
    OnEveryItem([this](int, const Json::Value& item) {
        const CPlayer& player = Host().Player();
        const int id = JInt(item, "id");
        const int price = JInt(item, "krocoin");
        const int have = player.AvailableKROCoin();
        PaidRequest p;
        p.balance = have;
        p.price = price;
        p.refusal = Mess("krocoinNotEnough");
        const bool vip =
            std::find(std::begin(kVipItems), std::end(kVipItems), id) != std::end(kVipItems);
        // A VIP item warns a VIP of the warned level; every other first press, a VIP
        // item's too, says what the purchase costs rather than nothing.
        if (vip && player.VIPLev == kVipWarnLev) {
            p.confirm = Mess("vipJingGao");
        } else {
            // With 500 coins and a price of 120, the question names 500, the item, 120 and the
            // remaining 380.
            p.confirm = Mess("buyMallInfo", have, JString(item, "name"), price, have - price);
        }
        p.request = Request(mc::CLI_BUY_MALL);
        p.request["id"] = id;
        CheckAndSend(std::move(p));
    });
}

void CMallUI::CLI_BUY_MALL(Json::Value& msg) {
    if (!Succeeded(msg)) {
        SpeakKey("buyFail");
        return;
    }
    PlaySound(kBuySound);
    CPlayer& player = Host().Player();
    // The reply names what was spent. Adding it to the consumed total lowers the available
    // balance, which is then spoken.
    player.ConsumeKROCoin += JInt(msg, "krocoin");
    SpeakKey("buyOk", player.AvailableKROCoin());
}

// [SECTION] CXunZhangMallUI

CXunZhangMallUI::CXunZhangMallUI() : CShopPanel(kMenuFile, kType) {
    OnCmd(mc::CLI_BUY_XUNZHANG_MALL, [this](Json::Value& m) { CLI_BUY_XUNZHANG_MALL(m); });
    OnEveryItem([this](int, const Json::Value& item) {
        // Medals are not a field of the player record: they are read from SheJiao under
        // "xunZhang". The same key in a menu item is its price.
        const int medals = SheJiaoInt("xunZhang");
        const int price = JInt(item, "xunZhang");
        PaidRequest p;
        p.balance = medals;
        p.price = price;
        p.refusal = Mess("xunzhangNotEnough");
        p.confirm =
            Mess("buyXunZhangMallInfo", medals, JString(item, "name"), price, medals - price);
        p.request = Request(mc::CLI_BUY_XUNZHANG_MALL);
        p.request["id"] = JInt(item, "id");
        CheckAndSend(std::move(p));
    });
}

void CXunZhangMallUI::CLI_BUY_XUNZHANG_MALL(Json::Value& msg) {
    if (!Succeeded(msg)) {
        SpeakKey("buyFail");
        return;
    }
    PlaySound(kBuySound);
    // The reply's "xunZhang" is the amount spent, not what remains: 30 medals and a reply of 10
    // store and speak 20.
    const int left = SheJiaoInt("xunZhang") - JInt(msg, "xunZhang");
    SetSheJiaoInt("xunZhang", left);
    SpeakKey("buyOk", left);
}

// [SECTION] CBuyItemsUI

CBuyItemsUI::CBuyItemsUI() : CShopPanel("", kType) {
    // Read here rather than by the base, which would speak the unformatted texts.
    Json::Value items;
    ReadFileToJson(kMenuFile, items, true);
    m_jItems = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < JSize(items); ++i) {
        // A copy, because its text is replaced below and the list that was read is const here.
        Json::Value item = JAt(items, i);
        const int price = JInt(item, "gold");
        // Items without a gold price are not sold here (they would go for nothing).
        if (!item.isObject() || price < 1) continue;
        // The item's own text is a format of its price (any text the file holds goes
        // through the safe formatter); an item without one is spoken by name and price.
        const Json::Value& cmd = JMember(item, "cmd");
        item["cmd"] = cmd.isString() ? vesk::Format(cmd.asString(), price)
                                     : Mess("buyItemsItem", JString(item, "itemname"), price);
        m_jItems.append(std::move(item));
    }
    // The base got no file name, so the count and the focus are set here by hand. The focus is -1
    // when nothing is for sale. Speaking comes last, when the texts hold their prices.
    m_nCount = static_cast<int>(m_jItems.size());
    m_nFocus = m_nCount > 0 ? 0 : -1;
    SpeakItem(m_nFocus);
    OnCmd(mc::CLI_BUY_ITEM, [this](Json::Value& m) { CLI_BUY_ITEM(m); });
    OnEveryItem([this](int, const Json::Value& item) {
        const int gold = Host().Player().AvailableGold();
        const int price = JInt(item, "gold");
        PaidRequest p;
        p.balance = gold;
        p.price = price;
        p.refusal = Mess("goldNotEnough");
        p.confirm = Mess("buySmallInfo", gold, JString(item, "itemname"), price, gold - price);
        p.request = Request(mc::CLI_BUY_ITEM);
        // The items table names its entries by "itemid".
        p.request["id"] = NetE::JHas(item, "id") ? JInt(item, "id") : JInt(item, "itemid");
        p.resetAfterSend = true;
        // The price is kept only when CheckAndSend returns true. CLI_BUY_ITEM books this number,
        // since it takes no price from the reply.
        if (CheckAndSend(std::move(p))) m_nLastPrice = price;
    });
}

void CBuyItemsUI::CLI_BUY_ITEM(Json::Value& msg) {
    if (!Succeeded(msg)) {
        SpeakKey("buyFail");
        return;
    }
    PlaySound(kBuySound);
    CPlayer& player = Host().Player();
    // m_nLastPrice comes from the item handler, so this must run after a request sent by this same
    // panel.
    player.ConsumeGold += m_nLastPrice;
    SpeakKey("buyOk", player.AvailableGold());
}

// [SECTION] CQiangGouUI

CQiangGouUI::CQiangGouUI() : CShopPanel("", kType) {
    // The panel starts empty and is filled by the list reply. Each item then holds the spoken text
    // under "cmd" and the sale's record under "data", which is what Enter gets.
    OnCmd(mc::CLI_QIANGGOU_LIST, [this](Json::Value& m) { CLI_QIANGGOU_LIST(m); });
    OnCmd(mc::CLI_QIANGGOU_ENTER, [this](Json::Value& m) { CLI_QIANGGOU_ENTER(m); });
    OnEveryItem([this](int, const Json::Value& item) { Enter(JMember(item, "data")); });
}

// Builds the spoken text of a sale as of `now`: that it is over, or its goods followed by the time
// left until its end or its start. Times are in seconds.
std::string CQiangGouUI::BuildInfo(const Json::Value& sale, int64_t now) {
    const int64_t start = JUInt(sale, "startTime");
    const int64_t end = JUInt(sale, "endTime");
    if (now >= end || JInt(sale, "over") != 0) return MessText("qiangGouOver");
    std::string text;
    const int krocoin = JInt(sale, "krocoin");
    // A coin price of 0 marks a gold sale, which is spoken by its own name instead of a list of
    // goods. Enter and the reply handler tell the two kinds apart in the same way.
    if (krocoin == 0) {
        text = Join(MessText("qiangGouShopGold"), JString(sale, "name"));
    } else {
        // Each count apart from its name, the items apart from each other.
        std::string goods;
        const Json::Value& items = JMember(sale, "items");
        for (Json::ArrayIndex i = 0; i < JSize(items); ++i) {
            // An entry is a pair of item id and count: [[7, 2], [9, 1]] is spoken as "2 X, 1 Y",
            // with the names looked up in the items table.
            const Json::Value& pair = JAt(items, i);
            const std::string one =
                vesk::Format("%d %s", JInt(JAt(pair, 1)), ItemName(JInt(JAt(pair, 0))));
            goods = goods.empty() ? one : goods + ", " + one;
        }
        text = Join(Mess("qiangGouShop", krocoin), goods);
    }
    // Running already: the minutes to the end, rounded down, so 150 seconds are spoken as 2.
    if (start < now) return Join(text, Mess("qiangGouEndTime", static_cast<int>((end - now) / 60)));
    const time_t at = static_cast<time_t>(start);
    struct tm local {};
    // The start is spoken in the device's own time zone. localtime_r fills the caller's struct
    // rather than a shared one.
    localtime_r(&at, &local);
    return Join(text, Mess("qiangGouStartTime", local.tm_mday, local.tm_hour, local.tm_min,
                           static_cast<int>((start - now) / 60)));
}

void CQiangGouUI::OnOneSlide(int index) {
    // The times are spoken as they are now.
    Json::Value* item = index < m_nCount ? NetE::JObjectAt(m_jItems, index) : nullptr;
    if (item != nullptr) (*item)["cmd"] = BuildInfo(JMember(*item, "data"), NetE::EUnixTime());
    CShopPanel::OnOneSlide(index);
}

void CQiangGouUI::CLI_QIANGGOU_LIST(Json::Value& msg) {
    const Json::Value& list = JMember(msg, "list");
    // No list at all is spoken about, unlike a list that is there but empty, which ends silently
    // further down.
    if (list.isNull()) {
        SpeakKey("notshoplist");
        return;
    }
    // By start time; of sales that start together only the first of the list.
    std::vector<const Json::Value*> sales;
    std::set<int64_t> starts;
    for (Json::ArrayIndex i = 0; i < JSize(list); ++i) {
        const Json::Value& sale = JAt(list, i);
        if (!sale.isObject()) continue;
        // insert reports true only for a start time not seen before, so the later sales with the
        // same one are dropped.
        if (starts.insert(JUInt(sale, "startTime")).second) sales.push_back(&sale);
    }
    std::stable_sort(sales.begin(), sales.end(), [](const Json::Value* a, const Json::Value* b) {
        return JUInt(*a, "startTime") < JUInt(*b, "startTime");
    });
    const int64_t now = NetE::EUnixTime();
    Json::Value items = m_jItems.isArray() ? m_jItems : Json::Value(Json::arrayValue);
    for (const Json::Value* sale : sales) {
        Json::Value item(Json::objectValue);
        item["cmd"] = BuildInfo(*sale, now);
        item["data"] = *sale;
        items.append(std::move(item));
    }
    if (items.empty()) return;  // an empty list leaves the panel silent
    SetItems(std::move(items));
}

// Tests the level, then the start, then the end, and speaks only the first obstacle. The clock is
// read anew, since the sale may have begun or ended after its text was spoken.
void CQiangGouUI::Enter(const Json::Value& sale) {
    const CPlayer& player = Host().Player();
    const int64_t now = NetE::EUnixTime();
    if (player.Lev < kMinLev) return SpeakKey("levNoEnough");
    if (now < static_cast<int64_t>(JUInt(sale, "startTime"))) return SpeakKey("qiangGouNoStart");
    if (now > static_cast<int64_t>(JUInt(sale, "endTime")) || JInt(sale, "over") != 0)
        return SpeakKey("qiangGouOver");
    const int krocoin = JInt(sale, "krocoin");
    PaidRequest p;
    p.request = Request(mc::CLI_QIANGGOU_ENTER);
    // Sent as text whichever way the server wrote it.
    p.request["id"] = SaleId(sale);
    p.resetAfterSend = true;
    if (krocoin != 0) {
        p.balance = player.AvailableKROCoin();
        p.price = krocoin;
        p.refusal = Mess("krocoinNotEnough");
        p.confirm = Mess("qiangGouShopEnter");
    } else {
        // A gold sale goes on the first press.
        p.balance = player.AvailableGold();
        // No gold price is read from the sale. A price of 1 merely asks for some gold; if it is
        // not enough for the sale, the server answers with result 3.
        p.price = 1;
        p.refusal = Mess("goldNotEnough");
        p.presses = 1;
    }
    CheckAndSend(std::move(p));
}

void CQiangGouUI::CLI_QIANGGOU_ENTER(Json::Value& msg) {
    // A reply without a result takes the default branch and is spoken as a failed purchase.
    switch (JInt(msg, "result", -1)) {
        case 0: {
            PlaySound(kOkSound);
            std::string text = Mess("qiangGouOk", JString(msg, "itemname"));
            const int count = JInt(msg, "count");
            if (count > 0) text += ", " + std::to_string(count) + MessText("rpgGe");
            SpeakMess(text, 0);
            return;
        }
        case 1: {
            // Sold out: the sale is marked as over in the panel's own copy. BuildInfo then speaks
            // it as ended, and Enter refuses it without asking the server again.
            const std::string id = SaleId(msg);
            for (Json::Value& item : m_jItems) {
                if (!item.isObject()) continue;
                Json::Value& sale = item["data"];
                if (sale.isObject() && SaleId(sale) == id) sale["over"] = 1;
            }
            return SpeakKey("qiangGouFail");
        }
        case 2:
            return SpeakKey("qiangGouChongFu");
        case 3: {
            // Short of money: of gold for a gold sale.
            for (const Json::Value& item : m_jItems) {
                const Json::Value& sale = JMember(item, "data");
                if (SaleId(sale) == SaleId(msg) && JInt(sale, "krocoin") == 0)
                    return SpeakKey("goldNotEnough");
            }
            return SpeakKey("krocoinNotEnough");
        }
        case 4:
            return SpeakKey("qiangGouSpeed");
        default:
            return SpeakKey("buyFail");
    }
}

// [SECTION] CZuLingUI

CZuLingUI::CZuLingUI() : CShopPanel(kMenuFile, kType) {
    OnCmd(mc::CLI_ZU_LING, [this](Json::Value& m) { CLI_ZU_LING(m); });
    OnEveryItem([this](int index, const Json::Value& item) {
        // The rental confirms first and looks at the price on the second press.
        ++m_nPress;
        if (m_nPress <= 1) return SpeakKey("zuLingConfirm", ItemText(index));
        // The balance is compared here by hand, as this panel does not go through CheckAndSend.
        if (Host().Player().AvailableKROCoin() < JInt(item, "krocoin"))
            return SpeakKey("krocoinNotEnough");
        Json::Value request = Request(mc::CLI_ZU_LING);
        request["itemid"] = JInt(item, "itemid");
        Host().SendJson(request);
    });
}

void CZuLingUI::CLI_ZU_LING(Json::Value& msg) {
    if (!Succeeded(msg)) return;
    SpeakKey("zuLingOk", JInt(msg, "gold"), ItemName(JInt(msg, "itemid")));
}

// [SECTION] CMyZuLingUI

CMyZuLingUI::CMyZuLingUI() : CShopPanel("", kType) {
    // Shows the rentals as the player record held them when the panel opened. The minutes are not
    // counted down while it stays open.
    Json::Value items(Json::arrayValue);
    const Json::Value& rented = JMember(Host().Player().SheJiao, "zuLing");
    for (Json::ArrayIndex i = 0; i < JSize(rented); ++i) {
        const Json::Value& entry = JAt(rented, i);
        const int itemid = JInt(entry, "itemid");
        // An entry without a valid item id could not be named, so it is left out.
        if (itemid <= 0) continue;
        Json::Value item(Json::objectValue);
        // "time" is divided as a 64-bit number before it is narrowed to int: 150000 / 60000 is
        // spoken as 2.
        item["cmd"] = Mess("zuLingInfo", ItemName(itemid),
                           static_cast<int>(NetE::JInt64(entry, "time") / 60000));
        item["itemid"] = itemid;
        items.append(std::move(item));
    }
    ShowItems(std::move(items));
}

// [SECTION] CDDQDuiHuanUI

CDDQDuiHuanUI::CDDQDuiHuanUI() : CShopPanel(kMenuFile, kType) {
    OnCmd(mc::CLI_DUI_HUAN_DDQ, [this](Json::Value& m) { CLI_DUI_HUAN_DDQ(m); });
    // The price is a number of the "DengDengQiu" kept in SheJiao; the item's "count" is what the
    // exchange costs, not what it yields.
    OnEveryItem([this](int index, const Json::Value& item) {
        PaidRequest p;
        p.balance = SheJiaoInt("DengDengQiu");
        p.price = JInt(item, "count");
        p.refusal = Mess("ddqNotEnough");
        p.confirm = Mess("duihuanDDQ", ItemText(index));
        p.request = Request(mc::CLI_DUI_HUAN_DDQ);
        p.request["itemid"] = JInt(item, "itemid");
        CheckAndSend(std::move(p));
    });
}

void CDDQDuiHuanUI::CLI_DUI_HUAN_DDQ(Json::Value& msg) {
    // Any reply, a refusal too, sets the presses back, so the next exchange asks for confirmation
    // again.
    m_nPress = 0;
    if (!Succeeded(msg)) {
        SpeakKey("duihuanDDQFail");
        return;
    }
    // Here the reply names what is left, so it replaces the stored number; the medal shop
    // subtracts instead.
    const int left = JInt(msg, "ddq");
    SetSheJiaoInt("DengDengQiu", left);
    SpeakKey("duihuanDDQOk", left);
}

// [SECTION] CPlatformKROCoinUI

CPlatformKROCoinUI::CPlatformKROCoinUI() : CShopPanel(kMenuFile, kType) {
    // The index of the item doubles as the direction of the transfer, so the order of the menu
    // must agree with kIntoGame and kOutOfGame. Other items do nothing.
    OnEveryItem([](int index, const Json::Value&) {
        if (index == CInputKROCoinUI::kIntoGame || index == CInputKROCoinUI::kOutOfGame)
            PushPanel(new CInputKROCoinUI(index));
    });
}

// [SECTION] CInputKROCoinUI

CInputKROCoinUI::CInputKROCoinUI(int direction) : CShopPanel("", kType), m_nDirection(direction) {
    // Read here rather than by the base, which would speak item 0 unformatted.
    Json::Value items;
    ReadFileToJson(kMenuFile, items, true);
    m_jItems = items.isArray() ? items : Json::Value(Json::arrayValue);
    // Count and focus are set by hand, as in CBuyItemsUI, because the base was given no file.
    m_nCount = static_cast<int>(m_jItems.size());
    m_nFocus = m_nCount > 0 ? 0 : -1;
    // The first item's text is a format of the two balances, the account's and the game's. It is
    // filled in once, when the panel opens.
    if (Json::Value* item = NetE::JObjectAt(m_jItems, 0)) {
        const CPlayer& player = Host().Player();
        (*item)["cmd"] =
            vesk::Format(ItemText(0), player.AvailableAccountKROCoin(), player.AvailableKROCoin());
    }
    SpeakItem(m_nFocus);
    // Item 0 asks for the amount and item 1 sends it.
    OnItems({AskInput("inputNum"), [this] { Transfer(); }});
}

// The form the registry uses, with the direction as a JSON value. Anything but kOutOfGame, a
// missing value too, means into the game.
CInputKROCoinUI::CInputKROCoinUI(const Json::Value& arg)
    : CInputKROCoinUI(JInt(arg) == kOutOfGame ? kOutOfGame : kIntoGame) {}

void CInputKROCoinUI::Transfer() {
    const CPlayer& player = Host().Player();
    // The typed amount is read from the "value" of item 0. Nothing typed, text without digits and
    // 0 all give 0, and a negative number stays negative, so the one test below refuses them
    // together.
    const int amount = TypedNumber(JString(JAt(m_jItems, 0), "value"), 0);
    if (amount <= 0) return SpeakKey("inputMessFail");
    const int onAccount = player.AvailableAccountKROCoin();
    const int game = player.AvailableKROCoin();
    PaidRequest p;
    // The side that pays is the one whose balance has to cover the amount: the account when coins
    // go into the game, the game when they go out.
    p.balance = m_nDirection == kIntoGame ? onAccount : game;
    p.price = amount;
    p.refusal = Mess("inputKROCoinError");
    p.confirm =
        Mess(m_nDirection == kIntoGame ? "outKROCoin" : "inKROCoin", onAccount, game, amount);
    p.request = Request(mc::CLI_CONVER_KROCOIN);
    // One command serves both directions, told apart by the sign: 50 into the game is sent as 50,
    // and 50 out of it as -50. The amount is at least 1 here, so the negation cannot overflow.
    p.request["kroCoin"] = m_nDirection == kIntoGame ? amount : -amount;
    // False keeps the panel open, so that the amount stays there for another press.
    if (!CheckAndSend(std::move(p))) return;
    // Closing must stay the last step, since no member may be touched after it. The reply arrives
    // with the panel gone and goes to CShopGame::CLI_CONVER_KROCOIN.
    if (CListTouch* stack = Stack()) stack->PopUI();  // this panel is gone now
}

// [SECTION] The family's registry rows and routes

namespace {

// Makes a plain function out of a CShopGame method, which is what the route table takes. The
// method is a template argument, so nothing has to be stored, and the object is fetched from the
// host when a message comes.
template <void (CShopGame::*Handler)(Json::Value&)>
void OnShopGame(Json::Value& msg) {
    (Host().Family<CShopGame>().*Handler)(msg);
}

}  // namespace

// Adds the panels under their names, types and menu files, and the commission family with them.
// The row of CInputKROCoinUI takes an argument, because that panel cannot be opened without a
// direction.
void vesk::RegisterShopsFamily() {
    RegisterCommissionFamily();
    AddPanels({
        Row<CMallUI>("CMallUI", CMallUI::kType, CMallUI::kMenuFile),
        Row<CXunZhangMallUI>("CXunZhangMallUI", CXunZhangMallUI::kType, CXunZhangMallUI::kMenuFile),
        Row<CBuyItemsUI>("CBuyItemsUI", CBuyItemsUI::kType, CBuyItemsUI::kMenuFile),
        Row<CQiangGouUI>("CQiangGouUI", CQiangGouUI::kType, ""),
        Row<CZuLingUI>("CZuLingUI", CZuLingUI::kType, CZuLingUI::kMenuFile),
        Row<CMyZuLingUI>("CMyZuLingUI", CMyZuLingUI::kType, ""),
        Row<CDDQDuiHuanUI>("CDDQDuiHuanUI", CDDQDuiHuanUI::kType, CDDQDuiHuanUI::kMenuFile),
        Row<CPlatformKROCoinUI>("CPlatformKROCoinUI", CPlatformKROCoinUI::kType,
                                CPlatformKROCoinUI::kMenuFile),
        RowWithArg<CInputKROCoinUI>("CInputKROCoinUI", CInputKROCoinUI::kType,
                                    CInputKROCoinUI::kMenuFile),
    });
    // Only the coin transfer needs a route here; the other replies are registered by the panels
    // themselves with OnCmd.
    AddGameRoutes({
        {mc::CLI_CONVER_KROCOIN, &OnShopGame<&CShopGame::CLI_CONVER_KROCOIN>},
    });
}
