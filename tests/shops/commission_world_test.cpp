// The commission shop between the game and a second player on the local world's game
// server. The game's player lists packs by ear, the other player finds and buys one,
// and the game hears the sale and is paid; the game takes the rest back from its own
// list; then the other player lists for krocoin and leaves, the game buys by ear, and
// the seller finds the krocoin in the record on the next log-in. The game also moves
// krocoin out of the game and back. The game's messages go through its own dispatch;
// the other player is a plain game client.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/game.h"
#include "data/format.h"
#include "data/res.h"
#include "proto/command_table.h"
#include "tests/support/world_launcher.h"
#include "tests/support/game_world.h"
#include "tests/ui/lobby_fixture.h"
#include "tests/world/game_test_client.h"
#include "ui/game_host.h"
#include "ui/panels/commission.h"
#include "ui/panels/shops.h"
#include "world/account_service.h"
#include "world/game/game_server.h"
#include "world/world.h"

namespace vesk_test {
namespace {

namespace mc = vesk::cmd;
using NetE::JInt;
using NetE::JMember;
using NetE::JString;

constexpr int kGinseng = 30004;

class CommissionWorldGameTest : public ::testing::Test {
protected:
    CommissionWorldGameTest() : game(Files()) {
        ClearPanels(game);
        GM->m_hRes.Init();  // the items table, for the names spoken
        CommissionGame() = CCommissionGame();
    }

    static HeadlessGame::Options Files() {
        HeadlessGame::Options o;
        o.files = LobbyMenuFiles();
        std::vector<std::string> menus = {"itemscmd.json", "commissionshopbuycmd.json",
                                          "commissionshopsellcmd.json", "inputkrocoincmd.json"};
        for (const std::string& menu : menus) {
            o.files.push_back({menu, HeadlessGame::ReadSourceFile("res/" + menu)});
        }
        return o;
    }

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.Start(&error)) << error;
        vesk::world::CWorld* w = world.world();
        ASSERT_NE(w, nullptr);
        vesk::world::game::GameServerOptions options;
        options.timerThread = false;
        options.reactorThreads = 1;
        server = std::make_unique<vesk::world::game::CGameServer>(options);
        context = std::make_unique<vesk::world::WorldContext>(vesk::world::WorldContext{
            w->options(), w->settings(), w->store(), w->signer(), online});
        ASSERT_TRUE(server->Start(*context, &error)) << error;
        annaId = NewRole("anna", "Anna", 6, 100);
        bertId = NewRole("bert", "Bert", 0, 0);
        ASSERT_GT(annaId, 0);
        ASSERT_GT(bertId, 0);
        ASSERT_TRUE(SignIn(&host.client, "anna", annaId));
        ASSERT_TRUE(SignIn(&bert, "bert", bertId));
        Host().Player().UserID = annaId;
        Host().Player().UserName = "Anna";
    }
    void TearDown() override {
        while (GM != nullptr && GM->GetUICount() > 0) GM->PopUI();
        host.client.Close();
        bert.Close();
        if (server) server->Stop();
        server.reset();
        world.Stop();
    }

    // A role holding `ginseng` red ginseng, 500 gold and `krocoin` krocoin; its id.
    int NewRole(const char* account, const char* name, int ginseng, int krocoin) {
        vesk::world::CWorld* w = world.world();
        vesk::world::AccountRow row;
        EXPECT_EQ(w->store().CreateAccount(account, "", true, &row),
                  vesk::world::CWorldStore::Result::kOk);
        accounts.push_back(row.id);
        Json::Value record = vesk::world::CAccountService::NewCharacterRecord();
        record["Lev"] = 5;
        record["Gold"] = 500;
        record["KROCoin"] = krocoin;
        record["Items"] = Json::Value(Json::arrayValue);
        if (ginseng > 0) {
            Json::Value item(Json::objectValue);
            item["itemid"] = kGinseng;
            item["count"] = ginseng;
            record["Items"].append(item);
        }
        vesk::world::CharacterRow role;
        EXPECT_EQ(w->store().CreateCharacter(row.id, name, 1, record, &role),
                  vesk::world::CWorldStore::Result::kOk);
        return role.id;
    }
    bool SignIn(vesk::world::testing::GameTestClient* client, const char* account, int playerId) {
        vesk::world::CWorld* w = world.world();
        vesk::world::AccountRow row;
        if (!w->store().FindAccount(account, &row)) return false;
        const uint32_t now = static_cast<uint32_t>(NetE::EUnixTime());
        if (!client->Connect(world.address(), server->port())) return false;
        Json::Value auth(Json::objectValue);
        auth["cmd"] = mc::CLI_AUTH;
        auth["accountId"] = row.id;
        auth["time"] = now;
        auth["sign"] = w->signer().Sign(row.id, now);
        auth["playerId"] = playerId;
        auth["kroCoin"] = 0;
        auth["consumeKroCoin"] = 0;
        auth["gameVer"] = 188;
        auth["mcode"] = "test-device";
        auth["reconnect"] = 0;
        auth["platform"] = 1;
        client->Send(auth);
        Json::Value answer;
        return client->WaitFor(mc::CLI_AUTH, &answer) && JInt(answer, "result") == 0;
    }
    // Hands the game's messages to its dispatch until one of `cmd` was handled.
    bool PumpUntil(int cmd, Json::Value* out = nullptr) {
        for (int i = 0; i < 200; ++i) {
            Json::Value msg;
            if (!host.client.Next(&msg, 5000)) return false;
            GM->PushPack(msg);
            GM->AnalyPacket();
            if (JInt(msg, "cmd") == cmd) {
                if (out != nullptr) *out = msg;
                return true;
            }
        }
        return false;
    }
    void Choose(int index) { game.ChooseByKeys(index); }
    void Enter(int index, const std::string& text) {
        Choose(index);
        game.Type(text);
        game.Key(engine::kKeyEnter);
    }
    // Bert's request and its answer.
    Json::Value BertAsks(int cmd, Json::Value msg) {
        msg["cmd"] = cmd;
        bert.Send(msg);
        Json::Value answer;
        EXPECT_TRUE(bert.WaitFor(cmd, &answer)) << cmd;
        return answer;
    }
    int HeldByAnna() const {
        int n = 0;
        for (const Json::Value& e : Host().Player().Items) {
            if (JInt(e, "itemid") == kGinseng) n += JInt(e, "count");
        }
        return n;
    }

    ScopedLoopbackHosts hosts_;
    vesk::testing::WorldConnected<CRecordingHost> host{CRecordingHost::kGameState};
    HeadlessGame game;
    vesk::testing::WorldLauncher world;
    std::atomic<int> online{0};
    std::unique_ptr<vesk::world::game::CGameServer> server;
    std::unique_ptr<vesk::world::WorldContext> context;
    vesk::world::testing::GameTestClient bert;
    std::vector<int> accounts;
    int annaId = 0;
    int bertId = 0;
};

TEST_F(CommissionWorldGameTest, TwoPlayersTradeThroughTheCommissionShop) {
    // The log-in's updates give the game its record: six red ginseng, 500 gold.
    ASSERT_TRUE(PumpUntil(mc::CLI_RPG_UPDATE_PETS));
    ASSERT_EQ(HeldByAnna(), 6);
    ASSERT_EQ(Host().Player().AvailableGold(), 500);

    // Anna lists two packs of three for 50 gold each, by ear.
    game.Push(new CCommissionShopSellUI(kGinseng));
    Enter(0, "3");
    Enter(1, "2");
    Enter(2, "50");
    Choose(4);
    ASSERT_EQ(game.StackSize(), 0u) << "the listing was sent";
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_COMMISSION_SHOP_SELL));
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{game.Text("commissionShopSellOk1")}));
    ASSERT_TRUE(PumpUntil(mc::CLI_PLAYER_UPDATE));
    EXPECT_EQ(HeldByAnna(), 0) << "the listed items are held back";

    // Bert finds the packs and buys one; he pays and gets three.
    Json::Value find(Json::objectValue);
    find["itemId"] = kGinseng;
    find["isKroCoin"] = 0;
    find["isPack"] = 1;
    Json::Value found = BertAsks(mc::CLI_COMMISSION_SHOP_FIND, find);
    ASSERT_EQ(NetE::JSize(JMember(found, "list")), 1u);
    const Json::Value listing = found["list"][0];
    EXPECT_EQ(JInt(listing, "packSize"), 3);
    EXPECT_EQ(JInt(listing, "count"), 2);
    EXPECT_EQ(JInt(listing, "gold"), 50);
    Json::Value buy(Json::objectValue);
    buy["itemId"] = kGinseng;
    buy["count"] = 1;
    buy["commodityId"] = JInt(listing, "commodityId");
    Json::Value bought = BertAsks(mc::CLI_COMMISSION_SHOP_BUY, buy);
    EXPECT_EQ(JInt(bought, "result"), 0);
    EXPECT_EQ(JInt(bought, "gold"), 50);
    EXPECT_EQ(JInt(bought, "count"), 3);
    Json::Value update;
    ASSERT_TRUE(bert.WaitFor(mc::CLI_GOLD_UPDATE, &update));
    EXPECT_EQ(JInt(update, "gold") - JInt(update, "consumeGold"), 450);
    ASSERT_TRUE(bert.WaitFor(mc::CLI_PLAYER_UPDATE, &update));
    EXPECT_EQ(JInt(update["items"][0], "count"), 3);
    // Buying more packs than are left is refused.
    buy["count"] = 2;
    EXPECT_EQ(JInt(BertAsks(mc::CLI_COMMISSION_SHOP_BUY, buy), "result"), 1);
    // Only the seller takes a listing back.
    Json::Value cancel(Json::objectValue);
    cancel["itemId"] = kGinseng;
    cancel["commodityId"] = JInt(listing, "commodityId");
    EXPECT_EQ(JInt(BertAsks(mc::CLI_COMMISSION_SHOP_CANCEL, cancel), "result"), 1);

    // Anna hears the sale and is paid.
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_SYS_BROADCAST));
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{"Bert bought 3 Red ginseng of yours for 50 gold"}));
    ASSERT_TRUE(PumpUntil(mc::CLI_GOLD_UPDATE));
    EXPECT_EQ(Host().Player().AvailableGold(), 550);

    // Anna takes the rest back from her own list: the list closes once it is empty.
    game.Push(new CCommissionShopListUI(CCommissionShopListUI::kCancel));
    Json::Value own(Json::objectValue);
    own["cmd"] = mc::CLI_COMMISSION_SHOP_FIND;
    own["itemId"] = 0;
    host.SendJson(own);
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_COMMISSION_SHOP_FIND));
    game.AdvanceMs(50);
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{Mess("CommissionShopInfo", 3, "Red ginseng", 50, 3, 50)}));
    game.Key(engine::kKeyRightArrow);
    ASSERT_TRUE(PumpUntil(mc::CLI_COMMISSION_SHOP_CANCEL));
    game.AdvanceMs(50);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{game.Text("commissionShopCancelOk"),
                                                           game.Text("noCommissionShopItems")}));
    ASSERT_TRUE(PumpUntil(mc::CLI_PLAYER_UPDATE));
    EXPECT_EQ(HeldByAnna(), 3);

    // Bert lists his three for 20 krocoin each and leaves.
    Json::Value sell(Json::objectValue);
    sell["itemId"] = kGinseng;
    sell["packSize"] = 1;
    sell["count"] = 3;
    sell["gold"] = 0;
    sell["kroCoin"] = 20;
    Json::Value listed = BertAsks(mc::CLI_COMMISSION_SHOP_SELL, sell);
    ASSERT_EQ(JInt(listed, "result"), 0);
    EXPECT_EQ(JInt(listed, "kroCoin"), 20);
    bert.Close();
    for (int i = 0; i < 500 && server->SessionCount() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server->SessionCount(), 1) << "the server saw Bert leave";

    // Anna buys two of them by ear, with krocoin.
    game.Push(new CCommissionShopListUI(CCommissionShopListUI::kBuy));
    find["isKroCoin"] = 1;
    find["isPack"] = 0;
    find["cmd"] = mc::CLI_COMMISSION_SHOP_FIND;
    host.SendJson(find);
    ASSERT_TRUE(PumpUntil(mc::CLI_COMMISSION_SHOP_FIND));
    game.ClearRecords();
    game.AdvanceMs(50);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("CommissionShopInfo2", 1,
                                                                "Red ginseng", 20, 3, 60)}));
    game.Key(engine::kKeyRightArrow);  // the buy panel
    Enter(0, "2");
    Choose(1);
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_COMMISSION_SHOP_BUY));
    EXPECT_EQ(game.TakeSpoken(),
              (std::vector<std::string>{Mess("commissionShopBuyOk1", 40, 2)}));
    ASSERT_TRUE(PumpUntil(mc::CLI_KROCOIN_UPDATE));
    EXPECT_EQ(Host().Player().AvailableKROCoin(), 60);
    ASSERT_TRUE(PumpUntil(mc::CLI_PLAYER_UPDATE));
    EXPECT_EQ(HeldByAnna(), 5);

    // Bert was paid while away: the store has it, and so has his next log-in.
    vesk::world::CharacterRow row;
    ASSERT_TRUE(world.world()->store().FindCharacter(bertId, &row));
    EXPECT_EQ(JInt(row.record, "KROCoin"), 40);
    ASSERT_TRUE(SignIn(&bert, "bert", bertId));
    Json::Value kro;
    ASSERT_TRUE(bert.WaitFor(mc::CLI_KROCOIN_UPDATE, &kro));
    EXPECT_EQ(JInt(kro, "krocoin"), 40);

    // Anna moves 25 krocoin out of the game and 5 back in, by ear.
    game.Push(new CInputKROCoinUI(CInputKROCoinUI::kOutOfGame));
    Enter(0, "25");
    Choose(1);
    game.Key(engine::kKeyRightArrow);  // the second press sends
    game.ClearRecords();
    Json::Value moved;
    ASSERT_TRUE(PumpUntil(mc::CLI_CONVER_KROCOIN, &moved));
    EXPECT_EQ(JInt(moved, "result"), 0);
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("converKROCoinOk", 25, 35)}));
    game.Push(new CInputKROCoinUI(CInputKROCoinUI::kIntoGame));
    Enter(0, "5");
    Choose(1);
    game.Key(engine::kKeyRightArrow);
    game.ClearRecords();
    ASSERT_TRUE(PumpUntil(mc::CLI_CONVER_KROCOIN, &moved));
    EXPECT_EQ(game.TakeSpoken(), (std::vector<std::string>{Mess("converKROCoinOk", 20, 40)}));
    vesk::world::AccountRow account;
    ASSERT_TRUE(world.world()->store().FindAccountById(accounts[0], &account));
    EXPECT_EQ(account.krocoin - account.consumeKrocoin, 20);
    ASSERT_TRUE(world.world()->store().FindCharacter(annaId, &row));
    EXPECT_EQ(JInt(row.record, "KROCoin") - JInt(row.record, "ConsumeKROCoin"), 40);
}

}  // namespace
}  // namespace vesk_test
