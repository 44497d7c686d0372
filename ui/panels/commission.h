// The commission shop, the players' market: the kind groups and the item kinds of one
// group (searched in the gold or the krocoin market, singles or packs), the listings of
// the last search answer (to buy, or the player's own to take back), buying a listing and
// listing an item. The last search answer and its stamp live on the game layer
// (CCommissionGame), filled by the game-layer handlers whatever panel is open; the list
// panel rebuilds when the stamp moves. Main thread only.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "ui/static_ui.h"

// [SECTION] CCommissionGame: the last search answer and the game-layer handlers
class CCommissionGame {
public:
    Json::Value m_jLast;    // the last answer's "list" (null before the first)
    uint32_t m_nStamp = 0;  // the tick when it arrived or last changed

    void CLI_COMMISSION_SHOP_FIND(Json::Value& msg);
    void CLI_COMMISSION_SHOP_BUY(Json::Value& msg);
    void CLI_COMMISSION_SHOP_SELL(Json::Value& msg);
    // Marks the answer changed: the stamp takes the current tick, and always moves.
    void Touch();
};

// The commission state of the game layer in force.
CCommissionGame& CommissionGame();

// [SECTION] CommissionSelectUI: the kind groups ("commissionshop.json", type 50)
class CommissionSelectUI : public CStaticUI {
public:
    static constexpr int kType = 50;
    static constexpr const char* kMenuFile = "commissionshop.json";
    static constexpr int kGroups = 7;  // the kind files; positions above them search packs
    explicit CommissionSelectUI(bool goldMarket);
    // {"gold": true} or a bare true for the gold market.
    explicit CommissionSelectUI(const Json::Value& arg);
    // The kind file of group position `position`.
    static std::string KindFile(int position);

    bool m_bGoldMarket;
};

// [SECTION] CCommissionShopUI: the item kinds of one group ("commissionshop0.json".., type 51)
class CCommissionShopUI : public CStaticUI {
public:
    static constexpr int kType = 51;
    CCommissionShopUI(const std::string& kindFile, bool goldMarket, bool pack);
    // {"file", "gold", "pack"}; without a file, the first group.
    explicit CCommissionShopUI(const Json::Value& arg);

    bool m_bGoldMarket;
    bool m_bPack;
};

// [SECTION] CCommissionShopListUI: the listings of the last answer (type 52)
class CCommissionShopListUI : public CStaticUI {
public:
    static constexpr int kType = 52;
    enum Mode { kBuy, kCancel };
    explicit CCommissionShopListUI(Mode mode);
    // {"cancel": true} for the player's own listings.
    explicit CCommissionShopListUI(const Json::Value& arg);
    void OnUpdate(float dt) override;
    void CLI_COMMISSION_SHOP_CANCEL(Json::Value& msg);
    // The spoken text of one listing.
    static std::string ListingText(const Json::Value& listing);

    Mode m_eMode;
    uint32_t m_nStamp;  // the answer's stamp the items were built from
};

// [SECTION] CCommissionShopBuyUI: buying packs of one listing ("commissionshopbuycmd.json", type
// 48)
class CCommissionShopBuyUI : public CStaticUI {
public:
    static constexpr int kType = 48;
    static constexpr const char* kMenuFile = "commissionshopbuycmd.json";
    // Buying needs more spendable gold than this, whatever the listing's currency.
    static constexpr int kMinGold = 4;
    CCommissionShopBuyUI(int itemId, int commodityId);
    explicit CCommissionShopBuyUI(const Json::Value& arg);
    void OnOneRightSlide() override;

    int m_nItemId;
    int m_nCommodityId;
};

// [SECTION] CCommissionShopSellUI: listing one item ("commissionshopsellcmd.json", type 49)
class CCommissionShopSellUI : public CStaticUI {
public:
    static constexpr int kType = 49;
    static constexpr const char* kMenuFile = "commissionshopsellcmd.json";
    static constexpr int kMinGold = 10, kMaxGold = 100000;
    static constexpr int kMinKROCoin = 10, kMaxKROCoin = 3000;
    explicit CCommissionShopSellUI(int itemId);
    // {"itemid"} or the bare id.
    explicit CCommissionShopSellUI(const Json::Value& arg);
    // True when the pack size, the pack count and exactly one price are within bounds.
    static bool ValidListing(int packSize, int packs, int gold, int kroCoin);

    int m_nItemId;

private:
    void List();
};

namespace vesk {
// Registers the commission shop's panels and game-layer handlers.
void RegisterCommissionFamily();
}  // namespace vesk
