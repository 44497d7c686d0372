// The player exchange: the offer panel that hands an item, gold, krocoin or a pet to a
// player by id (with something wanted in return, or as a gift), the choosers of the
// wanted item or pet, and the list of offers waiting for this player. The offers are
// game-layer state (CExchangeGame, filled by the game-layer handlers whatever panel is
// open); the choosers write into the offer panel below them, which outlives them on
// the stack. Main thread only.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "ui/static_ui.h"

// The pseudo item ids of the two currencies.
constexpr int kGoldItemId = 876543210;
constexpr int kKroCoinItemId = 876543211;

// [SECTION] CExchangeGame: the pending offers and the exchange's game-layer handlers
class CExchangeGame {
public:
    static constexpr size_t kMaxOffers = 50;
    // Oldest first: {"cmd": the spoken offer, "fromPlayerId", "switchSN"}.
    std::deque<Json::Value> SwitchOffers;

    void CLI_USE_YGBH3(Json::Value& msg);
    void CLI_USE_YGBH(Json::Value& msg);
    void CLI_USE_YGBH2(Json::Value& msg);
    void CLI_SWITCH_ENTER(Json::Value& msg);

private:
    // Keeps an arriving offer (the 51st replaces the newest one kept).
    void TakeOffer(const Json::Value& msg, std::string text);
};

// The exchange state of the game layer in force.
CExchangeGame& ExchangeGame();

// [SECTION] CYgbhUI3: the offer ("ygbhcmd.json", type 67)
class CYgbhUI3 : public CStaticUI {
public:
    static constexpr int kType = 67;
    static constexpr const char* kMenuFile = "ygbhcmd.json";
    static constexpr int kMinLev = 3;
    CYgbhUI3(int offerId, std::string offerName, bool offerIsItem);
    // {"id", "name", "isItem"}, for openers of other families.
    explicit CYgbhUI3(const Json::Value& arg);
    void Send();

    int m_nOfferId;
    std::string m_strOfferName;
    bool m_bOfferIsItem;
    int m_nWantId = 0;
    std::string m_strWantName;
    bool m_bWantIsItem = false;
};

// [SECTION] CSelectSwitchTypeUI: the category of the wanted item ("myitemcmd1.json", 106)
class CSelectSwitchTypeUI : public CStaticUI {
public:
    static constexpr int kType = 106;
    static constexpr const char* kMenuFile = "myitemcmd1.json";
    CSelectSwitchTypeUI(int& id, std::string& name, bool itemsOnly);
    // With an id and a name of its own, for the registry.
    explicit CSelectSwitchTypeUI(const Json::Value& arg);

    int m_nOwnId = 0;
    std::string m_strOwnName;
    int& m_nId;
    std::string& m_strName;
    bool m_bItemsOnly;

private:
    void Init();
};

// [SECTION] CSelectSwitchItemsUI: the catalogue items of one category (type 105)
class CSelectSwitchItemsUI : public CStaticUI {
public:
    static constexpr int kType = 105;
    static constexpr int kCategories = 7;
    CSelectSwitchItemsUI(int category, int& id, std::string& name, bool itemsOnly);
    explicit CSelectSwitchItemsUI(const Json::Value& arg);
    void OnOneRightSlide() override;
    // Whether item `itemId` belongs to category `category`.
    static bool InCategory(int category, int itemId);

    int m_nOwnId = 0;
    std::string m_strOwnName;
    int m_nCategory;
    int& m_nId;
    std::string& m_strName;

private:
    void Fill(bool itemsOnly);
};

// [SECTION] CSelectSwitchBossUI: the wanted pet ("bossselectcmd.json", type 106)
class CSelectSwitchBossUI : public CStaticUI {
public:
    static constexpr int kType = 106;
    static constexpr const char* kMenuFile = "bossselectcmd.json";
    CSelectSwitchBossUI(int& id, std::string& name);
    explicit CSelectSwitchBossUI(const Json::Value& arg);
    void OnOneRightSlide() override;

    int m_nOwnId = 0;
    std::string m_strOwnName;
    int& m_nId;
    std::string& m_strName;
};

// [SECTION] CSwitchItemUI: the offers waiting for this player (type 107)
class CSwitchItemUI : public CStaticUI {
public:
    static constexpr int kType = 107;
    static constexpr size_t kShown = 9;
    static constexpr unsigned kDeleteKey = 23;
    CSwitchItemUI();
    // Enter over an empty list says that no offer waits.
    void OnKeyEnter() override;
    // A finger on the list freezes it, so that it never changes under the finger; the
    // end of any gesture (one finger or more) thaws it.
    void OnBegan(const engine::Vec2& pos) override;
    void OnEnded(const engine::Vec2& pos) override;
    void OnTwoChick() override;
    void OnTwoRightSlide() override;
    void OnTwoLeftSlide() override;
    void OnThreeChick() override;
    void OnThreeRightSlide() override;
    void OnThreeLeftSlide() override;
    void OnOneRightSlide() override;
    void OnRock(bool fingerDown) override;
    void OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) override;
    void OnUpdate(float dt) override;

    bool m_bFrozen = false;

private:
    // Answers the focused offer: 0 accepts, 1 refuses.
    void Answer(int type);
};

namespace vesk {
// Registers the exchange panels and the exchange's game-layer handlers.
void RegisterExchangeFamily();
}  // namespace vesk
