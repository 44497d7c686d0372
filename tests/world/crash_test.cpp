// vesk-world killed with SIGKILL right after it answered: every change it acknowledged
// is in the store when it comes back, round after round.
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "net/json_safe.h"
#include "tests/world/game_test_client.h"
#include "tests/world/world_fixture.h"
#include "world/account_service.h"
#include "world/game/game_data.h"
#include "world/world_store.h"

namespace vesk::world::testing {
namespace {

// Runs the real server as a child process, changes player state through its account service and
// game connection, kills it, and then opens its database directly to compare what was stored with
// what was answered. Start has to succeed before SignIn, since it fills in the CA file, host and
// port that the requests use. The data directory under root_ outlives each kill, so a restarted
// server finds the earlier players again. The tests open the store themselves only while the
// server is down.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The write callback for libcurl, which may deliver one reply in several pieces, hence the append.
// Returning anything but the full byte count would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// A player of the test: the guest's name and password, and what the world acknowledged.
struct Player {
    // An empty name makes SignIn request a new guest, and a playerId of 0 makes it create a
    // character; both are then kept for later rounds.
    std::string name, pwd;
    int playerId = 0;
    int chickNum = -1;  // the last state the world answered; -1: none yet
};

class WorldCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/vesk-world-crash-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id pick a loopback address, so that runs side by side seldom meet
        // on the fixed port 8093. Both middle numbers stay within 1 to 254: h = 1000 gives
        // 127.239.4.127.
        size_t h = std::hash<std::string>()(std::string(info->name()) + std::to_string(::getpid()));
        address_ = "127." + std::to_string(1 + h % 254) + "." +
                   std::to_string(1 + (h / 254) % 254) + ".127";
    }
    void TearDown() override {
        // The server goes first, so that it is not writing into the directory while that is
        // removed. After a test that already killed it, this call does nothing.
        Kill();
        std::filesystem::remove_all(root_);
    }

    // Forks the server and waits for "ready" on its standard output, then reads the settings file
    // it was told to write. On failure pid_ stays set if the fork worked, so TearDown still ends
    // the child.
    bool Start() {
        int out[2];
        // Close-on-exec keeps the pipe's own descriptors out of the server; the copy that dup2
        // puts on standard output does not inherit the flag and stays open.
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        std::string program = std::string(VESK_BINARY_DIR) + "/world/vesk-world";
        std::vector<std::string> args = {program,   "--data",           root_ + "/data",
                                         "--address", address_,         "--client-settings",
                                         root_ + "/client.json",        "--quiet"};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // execv wants writable pointers ended by a null. They point into args, which must
            // therefore stay unchanged until the call.
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string seen;
        // One deadline covers the whole wait, so output that trickles in cannot extend it past 30
        // seconds.
        const int64_t deadline = NowMs() + 30000;
        // The search covers all text so far, because a read may end in the middle of the word.
        while (seen.find("ready\n") == std::string::npos) {
            int64_t left = deadline - NowMs();
            pollfd p{out[0], POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            char buf[256];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            // Zero is end of file: the server exited before it was ready. The parent has closed
            // its own write end, without which this would show up only as a timeout.
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
        if (seen.find("ready\n") == std::string::npos) return false;
        std::ifstream in(root_ + "/client.json");
        std::stringstream text;
        text << in.rdbuf();
        Json::Value settings;
        if (!NetE::JParse(text.str(), &settings)) return false;
        caFile_ = NetE::JString(settings, "caFile");
        accountHost_ = NetE::JString(settings, "accountHost");
        gamePort_ = NetE::JInt(settings, "gamePort");
        return !caFile_.empty() && gamePort_ > 0;
    }

    // SIGKILL: no Stop, no last save.
    void Kill() {
        // The guard matters: kill with -1 would signal every process the user may signal, and with
        // 0 the test's own process group. The wait afterwards ensures the server is gone before
        // anyone opens its database.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // Sends one form-encoded JSON request and returns the parsed reply, or a null value when the
    // transfer fails or the reply is not JSON.
    Json::Value Post(int pathIndex, const Json::Value& req) {
        std::string body = "data=" + FormEncode(NetE::JCompact(req)), reply;
        CURL* curl = curl_easy_init();
        std::string url = "https://" + accountHost_ + ":8093" + CAccountService::kPaths[pathIndex];
        // Sends the host name to the loopback address without DNS, while the URL keeps the name
        // that the certificate is checked against.
        std::string resolve = accountHost_ + ":8093:" + address_;
        curl_slist* resolveList = curl_slist_append(nullptr, resolve.c_str());
        std::string cookies = root_ + "/cookie";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_RESOLVE, resolveList);
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile_.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        // Each call uses a new curl handle, so the session between login steps lives in this file.
        // Curl writes it during curl_easy_cleanup, which must happen before the next Post.
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, cookies.c_str());
        curl_easy_setopt(curl, CURLOPT_COOKIEJAR, cookies.c_str());
        // Curl does not copy the body here; the string has to live until the transfer is done.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        curl_slist_free_all(resolveList);
        Json::Value out;
        if (code != CURLE_OK || !NetE::JParse(reply, &out)) return Json::Value();
        return out;
    }

    // Logs the player in through the account service (a new guest with a character
    // when it has no name yet) and signs in to the game on *client.
    bool SignIn(Player* p, GameTestClient* client) {
        // Drops the previous player's session, which would otherwise be sent along with this
        // login.
        std::filesystem::remove(root_ + "/cookie");
        if (p->name.empty()) {
            Json::Value guest = Post(0, Parse(R"({"CMD":4097,"region":0})"));
            p->name = NetE::JString(guest, "Name");
            p->pwd = NetE::JString(guest, "Pwd");
        }
        Json::Value req(Json::objectValue);
        req["CMD"] = 4099;
        req["Name"] = p->name;
        req["Pwd"] = p->pwd;
        Json::Value first = Post(0, req);
        // "no" in ERR means no error, so any other text, or a failed Post, ends the login here.
        if (NetE::JString(first, "ERR") != "no") return false;
        Json::Value step2(Json::objectValue);
        // Carries the ID, time and signature from the first answer to the second path. The reply
        // is not looked at; a failure here is left to the UserID check below.
        step2["CMD"] = 16385;
        step2["AccountID"] = NetE::JInt(first, "ID");
        step2["Time"] = NetE::JUInt(first, "Time");
        step2["Sign"] = NetE::JString(first, "Sign");
        Post(1, step2);
        if (p->playerId == 0) {
            Json::Value create(Json::objectValue);
            create["CMD"] = 16388;
            // The counter keeps character names distinct within a test: Crash1, Crash2 and so on.
            create["UserName"] = "Crash" + std::to_string(++roles_);
            create["Sex"] = 1;
            Post(1, create);
        }
        Json::Value user = Post(1, Parse(R"({"CMD":16387})"));
        p->playerId = NetE::JInt(user, "UserID");
        if (p->playerId <= 0) return false;
        if (!client->Connect(address_, gamePort_)) return false;
        Json::Value auth(Json::objectValue);
        // The game connection is authenticated with the same ID, time and signature that the
        // account service handed out.
        auth["cmd"] = game::CLI_AUTH;
        auth["accountId"] = NetE::JInt(first, "ID");
        auth["time"] = NetE::JUInt(first, "Time");
        auth["sign"] = NetE::JString(first, "Sign");
        auth["playerId"] = p->playerId;
        auth["kroCoin"] = 0;
        auth["consumeKroCoin"] = 0;
        auth["gameVer"] = 188;
        auth["mcode"] = "test-device";
        auth["reconnect"] = 0;
        auth["platform"] = 1;
        client->Send(auth);
        Json::Value answer;
        return client->WaitFor(game::CLI_AUTH, &answer) && NetE::JInt(answer, "result") == 0;
    }

    static Json::Value Parse(const std::string& text) {
        Json::Value v;
        NetE::JParse(text, &v);
        return v;
    }

    std::string root_, address_, caFile_, accountHost_;
    int gamePort_ = 0;
    int roles_ = 0;
    pid_t pid_ = -1;
};

TEST_F(WorldCrashTest, LosesNoAcknowledgedChangeOverRepeatedKills) {
    constexpr int kRounds = 6;
    constexpr int kNewPerRound = 3;
    std::vector<Player> players;
    // Players accumulate, so the rounds make 3, 6, 9, 12, 15 and 18 changes, 63 in all.
    int acknowledged = 0, lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(Start()) << "round " << round;
        for (int i = 0; i < kNewPerRound; ++i) players.emplace_back();
        // Everyone stays connected until the kill, each with a change just answered.
        std::vector<std::unique_ptr<GameTestClient>> clients;
        for (Player& p : players) {
            clients.push_back(std::make_unique<GameTestClient>());
            ASSERT_TRUE(SignIn(&p, clients.back().get())) << "round " << round;
            Json::Value m(Json::objectValue), answer;
            m["cmd"] = game::CLI_CHICK_NUM;
            // Flips the value each round, from -1 to 1, then 0, then 1 again, so a record left
            // over from the round before is noticed.
            m["state"] = p.chickNum == 1 ? 0 : 1;
            clients.back()->Send(m);
            ASSERT_TRUE(clients.back()->WaitFor(game::CLI_CHICK_NUM, &answer)) << "round " << round;
            // Taken from the answer and not from the request, since the answer is what the server
            // vouched for.
            p.chickNum = NetE::JInt(answer, "state");
            ++acknowledged;
        }
        Kill();
        CWorldStore store;
        std::string error;
        ASSERT_TRUE(store.Open(root_ + "/data/world.db", &error)) << error;
        for (const Player& p : players) {
            CharacterRow row;
            ASSERT_TRUE(store.FindCharacter(p.playerId, &row)) << "round " << round;
            // A record without the field reads as -1, which differs from an acknowledged 0 or 1
            // and counts as lost.
            const int stored = NetE::JInt(NetE::JMember(row.record, "SheJiao"), "chickNum", -1);
            if (stored != p.chickNum) ++lost;
            EXPECT_EQ(stored, p.chickNum) << "round " << round << ", player " << p.playerId;
        }
        // Closed before the next round starts a server on the same file.
        store.Close();
    }
    EXPECT_EQ(lost, 0) << lost << " of " << acknowledged << " acknowledged changes lost";
    std::printf("kill -9: %d rounds, %d acknowledged changes, %d lost\n", kRounds, acknowledged,
                lost);
}

// A sale in the commission market is answered only once the listing and both records
// are stored: killed right after the answer, the world keeps all three.
TEST_F(WorldCrashTest, KeepsAnAnsweredSaleOfTheCommissionMarket) {
    Player seller, buyer;
    ASSERT_TRUE(Start());
    {
        GameTestClient a, b;
        ASSERT_TRUE(SignIn(&seller, &a));
        ASSERT_TRUE(SignIn(&buyer, &b));
    }
    // The characters exist now, and the seller's record is edited with the server down, so that it
    // loads the change on its next start.
    Kill();
    {
        CWorldStore store;
        std::string error;
        ASSERT_TRUE(store.Open(root_ + "/data/world.db", &error)) << error;
        CharacterRow row;
        ASSERT_TRUE(store.FindCharacter(seller.playerId, &row));
        Json::Value item(Json::objectValue);
        item["itemid"] = 30004;
        item["count"] = 4;
        // Replaces the whole bag, so that an empty one later proves that all four items went on
        // offer.
        row.record["Items"] = Json::Value(Json::arrayValue);
        row.record["Items"].append(item);
        ASSERT_TRUE(store.SaveCharacterRecord(seller.playerId, row.record));
        store.Close();
    }
    ASSERT_TRUE(Start());
    GameTestClient a, b;
    ASSERT_TRUE(SignIn(&seller, &a));
    ASSERT_TRUE(SignIn(&buyer, &b));
    Json::Value sell(Json::objectValue), answer;
    sell["cmd"] = game::CLI_COMMISSION_SHOP_SELL;
    sell["itemId"] = 30004;
    // Two packs of two use up the four items exactly.
    sell["packSize"] = 2;
    sell["count"] = 2;
    sell["gold"] = 10;
    sell["kroCoin"] = 0;
    a.Send(sell);
    ASSERT_TRUE(a.WaitFor(game::CLI_COMMISSION_SHOP_SELL, &answer));
    ASSERT_EQ(NetE::JInt(answer, "result"), 0);
    Json::Value buy(Json::objectValue);
    buy["cmd"] = game::CLI_COMMISSION_SHOP_BUY;
    buy["itemId"] = 30004;
    buy["count"] = 1;
    // Read before the buyer's WaitFor below reuses answer.
    buy["commodityId"] = NetE::JInt(answer, "commodityId");
    b.Send(buy);
    ASSERT_TRUE(b.WaitFor(game::CLI_COMMISSION_SHOP_BUY, &answer));
    ASSERT_EQ(NetE::JInt(answer, "result"), 0);
    // Both clients are still connected, so no sign-out comes between the answer and the kill.
    Kill();

    CWorldStore store;
    std::string error;
    ASSERT_TRUE(store.Open(root_ + "/data/world.db", &error)) << error;
    const std::vector<CommissionRow> listings = store.LoadCommission();
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_EQ(listings[0].count, 1) << "one pack left";
    CharacterRow row;
    ASSERT_TRUE(store.FindCharacter(seller.playerId, &row));
    // Includes the price of 10 for the one pack sold; the other pack has brought in nothing yet.
    EXPECT_EQ(NetE::JInt(row.record, "Gold"), 510) << "the seller was paid";
    EXPECT_EQ(NetE::JSize(NetE::JMember(row.record, "Items")), 0u) << "the four are on offer";
    ASSERT_TRUE(store.FindCharacter(buyer.playerId, &row));
    EXPECT_EQ(NetE::JInt(row.record, "ConsumeGold"), 10);
    ASSERT_EQ(NetE::JSize(NetE::JMember(row.record, "Items")), 1u);
    // One pack bought, at two items a pack.
    EXPECT_EQ(NetE::JInt(row.record["Items"][0], "count"), 2);
    store.Close();
}

}  // namespace
}  // namespace vesk::world::testing
