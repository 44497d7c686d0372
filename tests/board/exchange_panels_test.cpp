// The exchange on the headless game with the recording host: the offer panel's checks,
// confirmation and request (items, currencies, pets, gifts), the choosers writing into
// it, the pending offers the game layer keeps (the cap of 50, the list's 9), the list
// frozen under a finger and thawed by the end of any gesture, accepting and refusing,
// and the outcomes and transfer notices spoken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/format.h"
#include "data/res.h"
#include "net/json_safe.h"
#include "proto/command_table.h"
#include "tests/ui/lobby_fixture.h"
#include "ui/panel_registry.h"
#include "ui/panels/exchange.h"
#include "world/game/exchange_handlers.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
// The refusal table below types these two ids as the strings "501" and "777", so a change here has
// to be made there as well.
constexpr int kMe = 501;
constexpr int kOther = 777;

// Server messages enter through Deliver and end up in the game layer's offer queue or in the
// speech record. Requests made by the panels are read back from lobby.sent.
class ExchangeTest : public LobbyTest {
protected:
    ExchangeTest()
        : LobbyTest({{"ygbhcmd.json", HeadlessGame::ReadSourceFile("res/ygbhcmd.json")},
                     {"myitemcmd1.json", HeadlessGame::ReadSourceFile("res/myitemcmd1.json")},
                     {"bossselectcmd.json", HeadlessGame::ReadSourceFile("res/bossselectcmd.json")},
                     {"dropitems.json", HeadlessGame::ReadSourceFile("res/dropitems.json")}}) {
        // Both id and name matter: the id is what the own-id case runs into, while the name
        // decides whether a completed transfer is told from the sender's or the recipient's side.
        lobby.player.UserID = kMe;
        lobby.player.UserName = "Me";
        lobby.player.Lev = 5;
        lobby.player.Gold = 100;
    }

    // The route is found from the message's own cmd, so a message without the right cmd never
    // reaches its handler. A failed ASSERT returns from Deliver only, and the calling test goes
    // on.
    static void Deliver(Json::Value msg) {
        vesk::GameHandler handle = vesk::FindGameRoute(NetE::JInt(msg, "cmd"));
        ASSERT_NE(handle, nullptr);
        handle(msg);
    }
    // Builds a gift: a switchCount of 0 and an empty switchPetName ask for nothing back, which is
    // why the list words it with switchGiftInfo. The serial sn is what a later outcome names to
    // find the offer.
    static Json::Value Offer(uint32_t sn, int from = kOther) {
        Json::Value m(Json::objectValue);
        m["cmd"] = mc::CLI_USE_YGBH3;
        m["result"] = 0;
        m["switchSN"] = sn;
        m["fromPlayerId"] = from;
        m["toPlayerId"] = kMe;
        m["count"] = 2;
        m["itemname"] = "Rat tail";
        m["switchCount"] = 0;
        m["switchPetName"] = "";
        return m;
    }
    // A reference to the live queue, so the tests see what handlers and the list panel do to it,
    // trimming included.
    static std::deque<Json::Value>& Offers() { return ExchangeGame().SwitchOffers; }
    // Types `text` into item `index` of the top panel.
    void Enter(int index, const std::string& text) {
        // The item is chosen first so that the text goes into that item's field.
        Choose(index);
        TypeText(text);
    }
    // Counts over the whole of lobby.sent, which clearing the game's records does not empty. Two
    // requests in one test therefore give 1 and then 2.
    int Sent(int cmd) const {
        int n = 0;
        for (int c : lobby.SentCmds()) n += c == cmd;
        return n;
    }
};

TEST_F(ExchangeTest, TheOfferChecksWhatWasTypedBeforeItConfirms) {
    static const struct {
        const char* name;
        int offerId;
        bool isItem;
        // An empty count or recipient means the field is left alone, not that an empty text is
        // entered.
        std::string count, recipient;
        int wantId;  // 0: nothing wanted
        bool wantIsItem;
        std::string wantCount;
        const char* refusal;  // null: it confirms
    } kCases[] = {
        {"no count typed", 10100, true, "", "777", 0, false, "", "inputMess"},
        {"no recipient", 10100, true, "1", "", 0, false, "", "inputMess"},
        {"count 0", 10100, true, "0", "777", 0, false, "", "inputMessFail"},
        {"one's own id", 10100, true, "1", "501", 0, false, "", "inputMessFail"},
        {"wanting what is offered", 10100, true, "1", "777", 10100, true, "1", "inputMessFail"},
        {"a wanted item without a count", 10100, true, "1", "777", 40001, true, "",
         "inputMessFail"},
        {"gold for a pet", kGoldItemId, true, "50", "777", 100001, false, "", nullptr},
        {"a pet needs no count", 100001, false, "", "777", 0, false, "", nullptr},
    };
    for (const auto& c : kCases) {
        CYgbhUI3* offer = Open(new CYgbhUI3(c.offerId, "Thing", c.isItem));
        if (!c.count.empty()) Enter(0, c.count);
        if (!c.recipient.empty()) Enter(1, c.recipient);
        // The wanted side is set directly on the panel, without going through the choosers. Its
        // count is still typed, into item 4, after the wanted thing is in place.
        offer->m_nWantId = c.wantId;
        offer->m_strWantName = "Wanted";
        offer->m_bWantIsItem = c.wantIsItem;
        if (!c.wantCount.empty()) Enter(4, c.wantCount);
        game.ClearRecords();
        Choose(5);
        // Only the last utterance is judged, so the press has to say something in each case.
        const std::string heard = game.TakeSpoken().back();
        if (c.refusal != nullptr) {
            EXPECT_EQ(heard, game.Text(c.refusal)) << c.name;
        } else {
            // The wording of the confirmation is left open here. m_nPress at 1 is the real sign
            // that the first press was accepted and the panel waits for the second.
            EXPECT_NE(heard, game.Text("inputMessFail")) << c.name;
            EXPECT_EQ(offer->m_nPress, 1) << c.name;
        }
        EXPECT_EQ(Sent(mc::CLI_USE_YGBH3), 0) << c.name << ": nothing is sent on the first press";
        // The panel is removed so that the next case starts with empty fields and no press
        // counted.
        game.game()->PopUI();
    }
}

TEST_F(ExchangeTest, AGiftConfirmsWithTransmitInfoThenSendsAndCloses) {
    Open(new CYgbhUI3(40001, "Rat tail", true));
    Enter(0, "3");
    Enter(1, "777");
    game.ClearRecords();
    Choose(5);
    // The whole record is compared, so the confirmation must be one utterance, naming recipient,
    // count and item in that order.
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{Mess("transmitInfo", FormatId(777), 3, "Rat tail")}));
    game.Key(engine::kKeyRightArrow);
    // The right arrow acts as the second press: only now does a request leave, and exactly one.
    ASSERT_EQ(Sent(mc::CLI_USE_YGBH3), 1);
    const Json::Value& r = lobby.sent.back();
    EXPECT_EQ(NetE::JInt(r, "itemId"), 40001);
    EXPECT_EQ(NetE::JString(r, "itemname"), "Rat tail");
    EXPECT_EQ(NetE::JInt(r, "count"), 3);
    EXPECT_EQ(NetE::JInt(r, "playerId"), 777);
    // A gift still carries the switch fields. JHas proves the key is there, which reading a 0
    // might not, and the default "x" makes a missing switchPetName fail instead of passing as
    // empty.
    EXPECT_TRUE(NetE::JHas(r, "switchPetId"));
    EXPECT_EQ(NetE::JInt(r, "switchPetId"), 0);
    EXPECT_EQ(NetE::JString(r, "switchPetName", "x"), "");
    EXPECT_EQ(game.StackSize(), 0u);
}

// Chooses an item and then a pet for the same offer. The later choice must replace the earlier one
// completely, in the panel's fields and in the request.
TEST_F(ExchangeTest, ThePetChosenAfterAnItemIsWhatIsWanted) {
    CYgbhUI3* offer = Open(new CYgbhUI3(100003, "Stone turtle", false));
    Enter(1, "777");
    Choose(2);  // the category menu
    ASSERT_EQ(game.TopType(), CSelectSwitchTypeUI::kType);
    Choose(5);  // monster drops
    ASSERT_EQ(game.TopType(), CSelectSwitchItemsUI::kType);
    game.ClearRecords();
    Choose(0);
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{game.Text("selectSwitch") + "Rat tail"}));
    // The pointer is compared, not the type, so this is the same offer panel with its typed
    // recipient still in it.
    ASSERT_EQ(game.Top(), offer) << "both choosers closed";
    EXPECT_EQ(offer->m_nWantId, 40001);
    EXPECT_TRUE(offer->m_bWantIsItem);

    Choose(3);
    ASSERT_EQ(game.TopType(), CSelectSwitchBossUI::kType);
    Choose(1);
    ASSERT_EQ(game.Top(), offer);
    // The id and the item flag have to change together, since the flag tells whether the id means
    // an item or a pet: 40001 with true becomes 100002 with false.
    EXPECT_EQ(offer->m_nWantId, 100002);
    EXPECT_FALSE(offer->m_bWantIsItem);
    Choose(5);
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(Sent(mc::CLI_USE_YGBH3), 1);
    const Json::Value& r = lobby.sent.back();
    // An offered pet travels as petid and name, where an item uses itemId and itemname, and it has
    // no count.
    EXPECT_EQ(NetE::JInt(r, "petid"), 100003);
    EXPECT_EQ(NetE::JString(r, "name"), "Stone turtle");
    EXPECT_FALSE(NetE::JHas(r, "count"));
    EXPECT_EQ(NetE::JInt(r, "switchPetId"), 100002);
    EXPECT_EQ(NetE::JString(r, "switchPetName"), "Moon rabbit");
    // Had the earlier item choice left a trace, switchItemId would still be in the request beside
    // the pet.
    EXPECT_FALSE(NetE::JHas(r, "switchItemId"));
}

TEST_F(ExchangeTest, TheCurrenciesAreInTheLastCategoryUnlessOnlyItemsAreAsked) {
    int id = 0;
    std::string name;
    CSelectSwitchItemsUI* all = Open(new CSelectSwitchItemsUI(6, id, name, false));
    // Guards the two lookups below: with fewer than two entries, m_nCount - 2 would be a negative
    // index. Gold is expected second to last and the Kro coin last.
    ASSERT_GE(all->m_nCount, 2);
    EXPECT_EQ(NetE::JInt(all->m_jItems[all->m_nCount - 2], "itemid"), kGoldItemId);
    EXPECT_EQ(NetE::JInt(all->m_jItems[all->m_nCount - 1], "itemid"), kKroCoinItemId);
    CSelectSwitchItemsUI* items = Open(new CSelectSwitchItemsUI(6, id, name, true));
    for (int i = 0; i < items->m_nCount; ++i) {
        EXPECT_NE(NetE::JInt(items->m_jItems[i], "itemid"), kGoldItemId);
    }
}

TEST_F(ExchangeTest, AFiftyFirstOfferReplacesTheFiftiethAndTheListShowsTheNineOldest) {
    // Serials 1 to 50 fill the queue, and 51 takes the last place from 50. What remains is 1 to 49
    // and then 51, so index 48 holds 49. The sound still plays for all 51 arrivals.
    for (uint32_t sn = 1; sn <= 51; ++sn) Deliver(Offer(sn));
    ASSERT_EQ(Offers().size(), 50u);
    EXPECT_EQ(NetE::JUInt(Offers().back(), "switchSN"), 51u);
    EXPECT_EQ(NetE::JUInt(Offers()[48], "switchSN"), 49u);
    EXPECT_EQ(game.Sounds().size(), 51u);
    EXPECT_TRUE(game.SpokenTexts().empty()) << "arriving offers are not spoken";

    CSwitchItemUI* list = Open(new CSwitchItemUI());
    game.AdvanceMs(50);
    ASSERT_EQ(list->m_nCount, 9);
    // Showing the list cuts the stored queue as well, from 50 to 9, not just the visible rows.
    EXPECT_EQ(Offers().size(), 9u);
    const std::string first =
        Mess("switchGiftInfo", FormatId(kOther), 2, "Rat tail", FormatId(kMe));
    EXPECT_EQ(list->ItemText(0), first);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{first}));
}

TEST_F(ExchangeTest, AnOfferUnderAFingerWaitsUntilAnyGestureEnds) {
    CSwitchItemUI* list = Open(new CSwitchItemUI());
    game.Down(0, HeadlessGame::kCentre);
    // The finger has to be down before the offer arrives. The game layer keeps the offer
    // meanwhile, which is why it appears after the release without being delivered again.
    Deliver(Offer(1));
    game.AdvanceMs(100);
    EXPECT_EQ(list->m_nCount, 0) << "frozen under the finger";
    game.Up(0, HeadlessGame::kCentre);
    game.AdvanceMs(50);
    EXPECT_EQ(list->m_nCount, 1);

    // A two-finger tap ends without a one-finger end: the list thaws all the same.
    game.TwoFingerTap();
    Deliver(Offer(2));
    game.AdvanceMs(50);
    EXPECT_FALSE(list->m_bFrozen);
    EXPECT_EQ(list->m_nCount, 2);
}

TEST_F(ExchangeTest, AnEmptyOfferListSaysSoOnOpeningAndOnEveryPress) {
    static const struct {
        const char* name;
        engine::KeyCode key;
    } kCases[] = {{"accept", engine::kKeyRightArrow},
                  {"refuse", engine::kKeyDelete},
                  {"enter", engine::kKeyKpEnter}};
    game.ClearRecords();
    Open(new CSwitchItemUI());
    game.AdvanceMs(50);
    for (const auto& c : kCases) {
        // Cleared for each key, so that each press has to speak for itself rather than pass on an
        // earlier utterance.
        game.ClearRecords();
        game.Key(c.key);
        EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("switchNoOffers")})) << c.name;
        EXPECT_EQ(Sent(mc::CLI_SWITCH_ENTER), 0) << c.name;
    }
    game.game()->PopUI();
    game.ClearRecords();
    // Pushed directly, after clearing, because the speech of the opening itself is what is checked
    // here.
    game.Push(new CSwitchItemUI());
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("switchNoOffers")}));
}

TEST_F(ExchangeTest, AcceptingAndRefusingSendTheChosenOfferAndTheOutcomeTrimsTheList) {
    Deliver(Offer(11));
    Deliver(Offer(12, 778));
    Open(new CSwitchItemUI());
    game.AdvanceMs(50);
    // The second row has its own serial and sender, 12 and 778, so a request built from the wrong
    // row would show.
    FocusItem(1);
    game.Key(engine::kKeyRightArrow);
    ASSERT_EQ(Sent(mc::CLI_SWITCH_ENTER), 1);
    EXPECT_EQ(NetE::JInt(lobby.sent.back(), "type"), 0);
    EXPECT_EQ(NetE::JUInt(lobby.sent.back(), "switchSN"), 12u);
    EXPECT_EQ(NetE::JInt(lobby.sent.back(), "fromPlayerId"), 778);
    // The offer is still listed after being accepted, so the same row can be refused next. Type 0
    // accepts and type 1 refuses.
    game.Key(engine::kKeyDelete);
    ASSERT_EQ(Sent(mc::CLI_SWITCH_ENTER), 2);
    EXPECT_EQ(NetE::JInt(lobby.sent.back(), "type"), 1);
    EXPECT_EQ(Offers().size(), 2u) << "sending changes nothing locally";

    static const struct {
        int result;
        const char* heard;
        size_t left;
    } kCases[] = {{3, "switchItemFail3", 2},
                  {4, "switchItemFail4", 2},
                  {2, "switchItemFail2", 1},
                  {0, "switchItemOk", 0}};
    // Runs parallel to kCases, whose order matters because the queue carries over. Results 3 and 4
    // leave offer 12 in place, 2 removes it, and 0 removes offer 11, so the sizes go 2, 2, 1, 0.
    const uint32_t sns[] = {12, 12, 12, 11};
    int i = 0;
    for (const auto& c : kCases) {
        game.ClearRecords();
        Json::Value m(Json::objectValue);
        m["cmd"] = mc::CLI_SWITCH_ENTER;
        m["result"] = c.result;
        m["switchSN"] = sns[i++];
        Deliver(m);
        EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{game.Text(c.heard)})) << c.result;
        EXPECT_EQ(Offers().size(), c.left) << c.result;
    }
}

TEST_F(ExchangeTest, TransfersAndRefusalsAreSpokenToEachSide) {
    // One message carries item and pet fields together, and the handler of each command uses the
    // ones it needs. fromName is compared with the player's own name to choose the side.
    auto msg = [](int cmd, int result, const char* from) {
        Json::Value m(Json::objectValue);
        m["cmd"] = cmd;
        m["result"] = result;
        m["fromName"] = from;
        m["toName"] = "Bert";
        m["count"] = 3;
        m["itemname"] = "Rat tail";
        m["name"] = "Red fox";
        return m;
    };
    static const struct {
        const char* name;
        int cmd;
        int result;
        const char* from;
        std::string heard;  // "" silent
    } kCases[] = {
        {"sender hears", mc::CLI_USE_YGBH3, 0, "Me", Mess("ygbhOk", 3, "Rat tail", "Bert")},
        {"recipient hears", mc::CLI_USE_YGBH3, 0, "Anna", Mess("ygbhOk1", "Anna", 3, "Rat tail")},
        {"pet to the sender", mc::CLI_USE_YGBH2, 0, "Me", Mess("ygbhOk2", "Red fox", "Bert")},
        {"pet refused", mc::CLI_USE_YGBH2, 7, "Me", HeadlessGame::Text("ygbhFail")},
        {"refusal 3", mc::CLI_USE_YGBH3, 3, "Me", HeadlessGame::Text("ygbhFail3")},
        {"refusal 8", mc::CLI_USE_YGBH3, 8, "Me", HeadlessGame::Text("krocoinNotEnough")},
        {"refusal 10", mc::CLI_USE_YGBH3, 10, "Me", HeadlessGame::Text("zuLingLimit")},
        {"refusal 10 of items is silent", mc::CLI_USE_YGBH, 10, "Me", ""},
        {"refusal 12 is silent", mc::CLI_USE_YGBH3, 12, "Me", ""},
    };
    for (const auto& c : kCases) {
        game.ClearRecords();
        Deliver(msg(c.cmd, c.result, c.from));
        EXPECT_EQ(game.TakeSpoken(),
                  c.heard.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.heard})
            << c.name;
    }
    // Completions share CLI_USE_YGBH3 with arriving offers, so this proves that none of them was
    // queued as an offer.
    EXPECT_TRUE(Offers().empty());
}

// Feeds messages built by the world's own functions to the client's handlers, so both ends must
// agree on the field names.
TEST_F(ExchangeTest, WhatTheWorldWritesIsHeardByBothSides) {
    namespace ex = vesk::world::game::exchange;
    ex::Offer offer;
    offer.sn = 42;
    offer.fromId = kOther;
    offer.fromName = "Bert";
    offer.toId = kMe;
    offer.toName = "Me";
    // The order is item flag, id, name, count. Something wanted in return makes the offer read as
    // switchInfo with both halves, not as a gift.
    offer.give = {true, 40001, "Rat tail", 2};
    offer.want = {false, 100002, "Moon rabbit", 1};
    Deliver(ex::OfferMessage(offer));
    ASSERT_EQ(Offers().size(), 1u);
    EXPECT_EQ(NetE::JString(Offers()[0], "cmd"),
              Mess("switchInfo", FormatId(kOther), 2, "Rat tail", FormatId(kMe), 1, "Moon rabbit"));
    EXPECT_EQ(NetE::JUInt(Offers()[0], "switchSN"), 42u);

    game.ClearRecords();
    Deliver(ex::CompletionMessage(offer));
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{Mess("ygbhOk1", "Bert", 2, "Rat tail")}));
    // Only the names are swapped and the ids stay, yet the notice turns from the recipient's
    // wording into the sender's: the side is decided by name.
    offer.fromName = "Me";
    offer.toName = "Bert";
    Deliver(ex::CompletionMessage(offer));
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("ygbhOk", 2, "Rat tail", "Bert")}));
    EXPECT_EQ(Offers().size(), 1u) << "a completion is no offer";
}

}  // namespace
}  // namespace vesk_test
