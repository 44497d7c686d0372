// Rentals count down on the game server: each minute online the player hears the times
// left (and a rental run out leaves the list), and the time spent away counts at the
// next log-in.
#include <gtest/gtest.h>

#include <string>

#include "tests/world/game_fixture.h"

namespace vesk::world::testing {
namespace {

using NetE::JInt;
using NetE::JInt64;
using NetE::JMember;

class RentalWorldTest : public GameServerTest {
protected:
    // A minute passes while the client stays in touch (the server drops a silent one).
    void OnlineMinute(GameTestClient* client) {
        for (int step = 0; step < 3; ++step) {
            Json::Value answer;
            client->Send(Cmd(game::CLI_READ_TREASURE));
            ASSERT_TRUE(client->WaitFor(game::CLI_READ_TREASURE, &answer));
            Advance(game::CGameServer::kRentalCountMs / 3);
        }
    }
    // The rentals of the next player update the client gets: "itemid:time " each.
    static std::string NextRentals(GameTestClient* client) {
        Json::Value u;
        for (int i = 0; i < 20; ++i) {
            if (!client->WaitFor(game::CLI_PLAYER_UPDATE, &u)) return "no update";
            if (JMember(u, "sheJiao").isObject()) break;
        }
        std::string out;
        for (const Json::Value& e : JMember(JMember(u, "sheJiao"), "zuLing")) {
            out += std::to_string(JInt(e, "itemid")) + ":" + std::to_string(JInt64(e, "time")) +
                   " ";
        }
        return out;
    }
};

TEST_F(RentalWorldTest, RentalsCountDownOnlineAndWhileAway) {
    GameLogin a = NewPlayer("Anna");
    CharacterRow row;
    ASSERT_TRUE(world_->store().FindCharacter(a.playerId, &row));
    Json::Value rented(Json::arrayValue);
    for (const auto& [itemid, ms] : {std::pair{20004, 900000}, std::pair{20104, 100000}}) {
        Json::Value e(Json::objectValue);
        e["itemid"] = itemid;
        e["time"] = ms;
        rented.append(e);
    }
    row.record["SheJiao"]["zuLing"] = rented;
    row.record["SheJiao"]["zuLingAt"] = static_cast<Json::Int64>(NetE::EUnixTime());
    ASSERT_TRUE(world_->store().SaveCharacterRecord(a.playerId, row.record));

    GameTestClient client;
    Json::Value answer;
    ASSERT_TRUE(SignIn(&client, a, &answer));
    EXPECT_EQ(NextRentals(&client), "20004:900000 20104:100000 ") << "the log-in's update";
    OnlineMinute(&client);
    EXPECT_EQ(NextRentals(&client), "20004:840000 20104:40000 ");
    OnlineMinute(&client);
    EXPECT_EQ(NextRentals(&client), "20004:780000 ") << "the second one ran out";

    // Five minutes away count at the next log-in.
    client.Close();
    for (int i = 0; i < 5; ++i) Advance(game::CGameServer::kRentalCountMs);
    GameTestClient again;
    ASSERT_TRUE(SignIn(&again, a, &answer));
    EXPECT_EQ(NextRentals(&again), "20004:480000 ");
}

}  // namespace
}  // namespace vesk::world::testing
