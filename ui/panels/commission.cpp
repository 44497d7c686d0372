/*
 * Runs the commission market, where players choose a kind of goods, browse listings, buy, sell and
 * withdraw. CommissionSelectUI leads to CCommissionShopUI, which sends the search and opens the
 * list panel at once. The answer is stored in the shared CCommissionGame and moves its stamp; the
 * list panel sees the new stamp in OnUpdate and builds its items from the stored list. A chosen
 * listing leads to the buy panel or, in cancel mode, to a withdrawal request. Buy and sell answers
 * are only spoken and leave the stored list as it is.
 */
#include "ui/panels/commission.h"

#include <algorithm>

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
#include "ui/panels/shops.h"

namespace mc = vesk::cmd;
using NetE::JAt;
using NetE::JBool;
using NetE::JInt;
using NetE::JMember;
using NetE::JSize;
using NetE::JString;

namespace {

constexpr const char kBuySound[] = "sound/buy.ogg";

// The calling panel is gone when this returns, so it must be the caller's last step, with no
// member touched afterwards.
void PopSelf() {
    if (CListTouch* stack = CStaticUI::Stack()) stack->PopUI();
}

// A flag of an opener's argument: a bare boolean, or the member `key`.
bool ArgFlag(const Json::Value& arg, const char* key) {
    if (arg.isBool()) return arg.asBool();
    return JBool(JMember(arg, key));
}

}  // namespace

CCommissionGame& CommissionGame() {
    return Host().Family<CCommissionGame>();
}

// [SECTION] CCommissionGame

void CCommissionGame::Touch() {
    // Two changes within one tick still move the stamp, so that no panel misses one.
    const uint32_t now = EGetTickCount();
    m_nStamp = now != m_nStamp ? now : now + 1;
}

// The stamp moves even when the list is empty or absent: the waiting panel needs that to say that
// nothing was found and to close.
void CCommissionGame::CLI_COMMISSION_SHOP_FIND(Json::Value& msg) {
    m_jLast = JMember(msg, "list");
    Touch();
}

void CCommissionGame::CLI_COMMISSION_SHOP_BUY(Json::Value& msg) {
    // A missing result reads as -1 and so counts as a failure. Code 2 has a text of its own; other
    // non-zero codes share the general one.
    const int result = JInt(msg, "result", -1);
    if (result == 2) return SpeakKey("zuLingLimit");
    if (result != 0) return SpeakKey("commissionShopBuyFail");
    PlaySound(kBuySound);
    // Gold below 1 means the purchase was paid in krocoin. With gold 0, kroCoin 50 and count 2,
    // the krocoin text is spoken with 50 and 2.
    if (JInt(msg, "gold") < 1) {
        SpeakKey("commissionShopBuyOk1", JInt(msg, "kroCoin"), JInt(msg, "count"));
    } else {
        SpeakKey("commissionShopBuyOk", JInt(msg, "gold"), JInt(msg, "count"));
    }
}

void CCommissionGame::CLI_COMMISSION_SHOP_SELL(Json::Value& msg) {
    const int result = JInt(msg, "result", -1);
    if (result == 2) return SpeakKey("commissionShopSellFail2");
    if (result == 3) return SpeakKey("zuLingLimit");
    if (result != 0) return SpeakKey("commissionShopSellFail");
    // The price that was sent back picks the text, gold before krocoin; with neither, a text
    // without a currency is used.
    if (JInt(msg, "gold") >= 1) return SpeakKey("commissionShopSellOk1");
    if (JInt(msg, "kroCoin") >= 1) return SpeakKey("commissionShopSellOk2");
    SpeakKey("commissionShopSellOk");
}

// [SECTION] CommissionSelectUI

CommissionSelectUI::CommissionSelectUI(bool goldMarket)
    : CStaticUI(kMenuFile, kType), m_bGoldMarket(goldMarket) {
    // The menu lists the same groups twice: positions from kGroups on open them again as packs.
    OnEveryItem([this](int index, const Json::Value&) {
        PushPanel(new CCommissionShopUI(KindFile(index), m_bGoldMarket, index >= kGroups));
    });
}

CommissionSelectUI::CommissionSelectUI(const Json::Value& arg)
    : CommissionSelectUI(ArgFlag(arg, "gold")) {}

// Position kGroups wraps round to commissionshop0.json. Negative positions are caught first,
// because % keeps the sign in C++ and would put a minus into the file name.
std::string CommissionSelectUI::KindFile(int position) {
    const int group = position < 0 ? 0 : position % kGroups;
    return "commissionshop" + std::to_string(group) + ".json";
}

// [SECTION] CCommissionShopUI

CCommissionShopUI::CCommissionShopUI(const std::string& kindFile, bool goldMarket, bool pack)
    : CStaticUI(kindFile.c_str(), kType), m_bGoldMarket(goldMarket), m_bPack(pack) {
    // The list panel notes the stamp in force when it opens, so the answer to this request reaches
    // it as a change. "isKroCoin" is the reverse of the panel's flag: the gold market sends 0.
    OnEveryItem([this](int, const Json::Value& item) {
        Json::Value request(Json::objectValue);
        request["cmd"] = mc::CLI_COMMISSION_SHOP_FIND;
        request["itemId"] = JInt(item, "itemid");
        request["isKroCoin"] = m_bGoldMarket ? 0 : 1;
        request["isPack"] = m_bPack ? 1 : 0;
        Host().SendJson(request);
        PushPanel(new CCommissionShopListUI(CCommissionShopListUI::kBuy));
    });
}

CCommissionShopUI::CCommissionShopUI(const Json::Value& arg)
    : CCommissionShopUI(CommissionSelectUI::KindFile(JInt(JMember(arg, "file"))),
                        ArgFlag(arg, "gold"), ArgFlag(arg, "pack")) {}

// [SECTION] CCommissionShopListUI

CCommissionShopListUI::CCommissionShopListUI(Mode mode)
    : CStaticUI("", kType), m_eMode(mode), m_nStamp(CommissionGame().m_nStamp) {
    // Unlike the find, buy and sell answers, which have game routes, the cancel answer is handled
    // by this panel, as it alters the list on show.
    OnCmd(mc::CLI_COMMISSION_SHOP_CANCEL,
          [this](Json::Value& m) { CLI_COMMISSION_SHOP_CANCEL(m); });
    // Only a listing in the list acts (the base ignores a focus outside it), so a press
    // before the answer came sends nothing.
    OnEveryItem([this](int, const Json::Value& item) {
        // Items spell the key "itemid", requests "itemId"; both spellings must be kept.
        const int itemId = JInt(item, "itemid");
        const int commodityId = JInt(item, "commodityId");
        // In cancel mode the list stays open, and the listing leaves it only when the server
        // confirms.
        if (m_eMode == kCancel) {
            Json::Value request(Json::objectValue);
            request["cmd"] = mc::CLI_COMMISSION_SHOP_CANCEL;
            request["itemId"] = itemId;
            request["commodityId"] = commodityId;
            Host().SendJson(request);
        } else {
            PushPanel(new CCommissionShopBuyUI(itemId, commodityId));
        }
    });
}

CCommissionShopListUI::CCommissionShopListUI(const Json::Value& arg)
    : CCommissionShopListUI(ArgFlag(arg, "cancel") ? kCancel : kBuy) {}

std::string CCommissionShopListUI::ListingText(const Json::Value& listing) {
    // The values are 64-bit because the products can outgrow an int: 100000 packs at 30000 gold
    // come to 3000000000. A pack size below 1 counts as 1.
    const int64_t size = std::max(1, JInt(listing, "packSize"));
    const int64_t count = JInt(listing, "count");
    const std::string name = JString(Host().Res().GetItems(JInt(listing, "itemid")), "itemname");
    const int64_t gold = JInt(listing, "gold");
    const int64_t kroCoin = JInt(listing, "kroCoin");
    // The price is per pack, and gold below 1 marks a krocoin listing. Three packs of 10 at 200
    // gold are read as 30 pieces for 600 in all.
    if (gold < 1)
        return Mess("CommissionShopInfo2", size, name, kroCoin, size * count, count * kroCoin);
    return Mess("CommissionShopInfo", size, name, gold, size * count, count * gold);
}

void CCommissionShopListUI::OnUpdate(float /*dt*/) {
    const CCommissionGame& shop = CommissionGame();
    if (shop.m_nStamp == m_nStamp) return;
    m_nStamp = shop.m_nStamp;
    // Reached after a search without results and also after the last listing has been withdrawn,
    // since both move the stamp.
    if (JSize(shop.m_jLast) == 0) {
        SpeakKey("noCommissionShopItems");
        return PopSelf();  // this panel is gone now
    }
    Json::Value items(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < JSize(shop.m_jLast); ++i) {
        const Json::Value& listing = JAt(shop.m_jLast, i);
        Json::Value item(Json::objectValue);
        item["cmd"] = ListingText(listing);
        item["commodityId"] = JInt(listing, "commodityId");
        item["itemid"] = JInt(listing, "itemid");
        item["packSize"] = std::max(1, JInt(listing, "packSize"));
        item["count"] = JInt(listing, "count");
        item["gold"] = JInt(listing, "gold");
        item["kroCoin"] = JInt(listing, "kroCoin");
        items.append(std::move(item));
    }
    // Queued: after a cancel the confirmation is heard first.
    SetItems(std::move(items), 1);
}

void CCommissionShopListUI::CLI_COMMISSION_SHOP_CANCEL(Json::Value& msg) {
    if (JInt(msg, "result", -1) != 0) return SpeakKey("commissionShopCancelFail");
    CCommissionGame& shop = CommissionGame();
    const int commodityId = JInt(msg, "commodityId");
    if (shop.m_jLast.isArray()) {
        // Withdrawn listings are only set to null inside the loop, so the array does not shift
        // while it is walked; ResortJson then deals with the gaps.
        for (Json::Value& listing : shop.m_jLast) {
            if (JInt(listing, "commodityId") == commodityId) listing = Json::Value();
        }
        ResortJson(shop.m_jLast);
    }
    // Makes the next OnUpdate rebuild the items from the shortened list, without a new search.
    shop.Touch();
    SpeakKey("commissionShopCancelOk");
}

// [SECTION] CCommissionShopBuyUI

CCommissionShopBuyUI::CCommissionShopBuyUI(int itemId, int commodityId)
    : CStaticUI(kMenuFile, kType), m_nItemId(itemId), m_nCommodityId(commodityId) {}

CCommissionShopBuyUI::CCommissionShopBuyUI(const Json::Value& arg)
    : CCommissionShopBuyUI(JInt(arg, "itemid"), JInt(arg, "commodityId")) {}

// Item 0 asks for the number of packs and item 1 buys. The gold check stands before both, so a
// refused player is told before typing anything.
void CCommissionShopBuyUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount) return;
    // No click: the refusal or the field is what is heard.
    if (Host().Player().AvailableGold() <= kMinGold) {
        SpeakKey("goldNotEnough");
        return PopSelf();  // this panel is gone now
    }
    if (m_nFocus == 0) return OpenField("inputNum");
    if (m_nFocus != 1) return;
    // The typed number sits in item 0's "value". Without one the count is 1, and zero or less is
    // raised to 1 in the request.
    const int packs = TypedNumber(JString(JAt(m_jItems, 0), "value"), 1);
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_COMMISSION_SHOP_BUY;
    request["itemId"] = m_nItemId;
    request["count"] = packs > 0 ? packs : 1;
    request["commodityId"] = m_nCommodityId;
    Host().SendJson(request);
    // Closes without waiting for the answer; the game-layer handler speaks the result later.
    PopSelf();  // this panel is gone now
}

// [SECTION] CCommissionShopSellUI

CCommissionShopSellUI::CCommissionShopSellUI(int itemId)
    : CStaticUI(kMenuFile, kType), m_nItemId(itemId) {
    // One action per menu item, in the order List reads them: pack size, number of packs, gold
    // price, krocoin price, then the item that submits.
    OnItems({AskInput("inputNum"), AskInput("inputNum"), AskInput("inputNum"), AskInput("inputNum"),
             [this] { List(); }});
}

CCommissionShopSellUI::CCommissionShopSellUI(const Json::Value& arg)
    : CCommissionShopSellUI(arg.isObject() ? JInt(arg, "itemid") : JInt(arg)) {}

// A listing has its price in one currency only. With krocoin 0 the gold range decides, and with
// gold 0 the krocoin range; 500 gold together with 20 krocoin matches neither case and is refused.
bool CCommissionShopSellUI::ValidListing(int packSize, int packs, int gold, int kroCoin) {
    if (packSize <= 0 || packs <= 0) return false;
    if (kroCoin == 0) return gold >= kMinGold && gold <= kMaxGold;
    if (gold == 0) return kroCoin >= kMinKROCoin && kroCoin <= kMaxKROCoin;
    return false;
}

void CCommissionShopSellUI::List() {
    auto typed = [this](int index, int fallback) {
        return TypedNumber(JString(JAt(m_jItems, index), "value"), fallback);
    };
    // Fields left empty count as one pack of one piece, and as price 0 for a currency not used, so
    // the player has to type only one price.
    const int packSize = typed(0, 1), packs = typed(1, 1), gold = typed(2, 0),
              kroCoin = typed(3, 0);
    // Both refusals leave the panel open with what was typed, so the player can correct it; only a
    // sent request closes it.
    if (!ValidListing(packSize, packs, gold, kroCoin)) return SpeakKey("inputMessFail");
    if (!Host().Player().CheckItems(m_nItemId, 1)) return SpeakKey("itemNotEnough");
    Json::Value request(Json::objectValue);
    request["cmd"] = mc::CLI_COMMISSION_SHOP_SELL;
    request["itemId"] = m_nItemId;
    request["packSize"] = packSize;
    request["count"] = packs;
    request["gold"] = gold;
    request["kroCoin"] = kroCoin;
    Host().SendJson(request);
    PopSelf();  // this panel is gone now
}

// [SECTION] The family's registry rows and routes

namespace {

template <void (CCommissionGame::*Handler)(Json::Value&)>
void OnCommissionGame(Json::Value& msg) {
    (CommissionGame().*Handler)(msg);
}

}  // namespace

void vesk::RegisterCommissionFamily() {
    AddPanels({
        RowWithArg<CommissionSelectUI>("CommissionSelectUI", CommissionSelectUI::kType,
                                       CommissionSelectUI::kMenuFile),
        RowWithArg<CCommissionShopUI>("CCommissionShopUI", CCommissionShopUI::kType,
                                      "commissionshop0.json"),
        RowWithArg<CCommissionShopListUI>("CCommissionShopListUI", CCommissionShopListUI::kType,
                                          ""),
        RowWithArg<CCommissionShopBuyUI>("CCommissionShopBuyUI", CCommissionShopBuyUI::kType,
                                         CCommissionShopBuyUI::kMenuFile),
        RowWithArg<CCommissionShopSellUI>("CCommissionShopSellUI", CCommissionShopSellUI::kType,
                                          CCommissionShopSellUI::kMenuFile),
    });
    // These answers go to the game layer because the buy and sell panels have closed by the time
    // theirs arrive.
    AddGameRoutes({
        {mc::CLI_COMMISSION_SHOP_FIND,
         &OnCommissionGame<&CCommissionGame::CLI_COMMISSION_SHOP_FIND>},
        {mc::CLI_COMMISSION_SHOP_BUY, &OnCommissionGame<&CCommissionGame::CLI_COMMISSION_SHOP_BUY>},
        {mc::CLI_COMMISSION_SHOP_SELL,
         &OnCommissionGame<&CCommissionGame::CLI_COMMISSION_SHOP_SELL>},
    });
}
