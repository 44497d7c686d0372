// The account web service: the three request paths, the "data=" form body, one
// handler per CMD, and the cookie session that carries a log-in from the first step
// to the later requests. Borrows the store and the signer. Handle may be called from
// any thread (the HTTPS workers); the session table is guarded by mutex_.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "world/login_throttle.h"

namespace httplib {
class Server;
}

namespace vesk::world {

class CWorldStore;
class CAuthSigner;
class CWorldWords;
struct AccountRow;

struct AccountServiceConfig {
    std::string address;        // the world's address, handed out in the server list
    int gamePort = 0;           // the game server's port, handed out in the server list
    std::string guestPassword;  // the default guest password of the build
    std::string serverName = "Local world";
    std::string mailFolder;  // where password-reset mails are written (mode 0600)
    // Players currently on the game server (the server list's "CurrNum"); may be empty.
    std::function<int()> onlineCount;
    // The word filter of chosen names and typed texts (it outlives the service); null:
    // nothing is forbidden.
    const CWorldWords* words = nullptr;
    // Failed password checks, counted per peer address and per account name. An
    // address is allowed more: several players may share one.
    ThrottleLimits addressThrottle{10, 1000, 60'000, 50, 15 * 60'000, 15 * 60'000};
    ThrottleLimits accountThrottle{5, 1000, 60'000, 20, 15 * 60'000, 15 * 60'000};
};

class CAccountService {
public:
    // The paths, by the URL index the client uses.
    static const char* const kPaths[3];
    static constexpr const char* kCookieName = "VESKSID";
    // How long an idle session stays valid.
    static constexpr int64_t kSessionSeconds = 12 * 3600;

    // The fields a fresh character starts with (besides its name, id and sex).
    static Json::Value NewCharacterRecord();

    CAccountService(CWorldStore* store, const CAuthSigner* signer, AccountServiceConfig config);
    CAccountService(const CAccountService&) = delete;
    CAccountService& operator=(const CAccountService&) = delete;

    struct Reply {
        Json::Value body;       // always an object with "ERR"
        std::string setCookie;  // Set-Cookie value, empty when unchanged
    };

    // Answers one request: `pathIndex` into kPaths, the raw form body, the request's
    // Cookie header, and the peer (for the log). Never throws; bad input gets an "ERR".
    Reply Handle(int pathIndex, const std::string& body, const std::string& cookieHeader,
                 const std::string& peer);

    // Adds the POST routes of kPaths to `server`.
    void Mount(httplib::Server& server);

private:
    enum class Need { kNothing, kFirstStep, kLoggedIn };
    struct Session {
        int accountId = 0;
        int stage = 0;  // 1 after the account log-in, 2 after the game-side step
        int64_t lastUse = 0;
    };
    // What a handler sees: the request, a copy of the caller's session (accountId 0
    // when there is none), its id, and the peer for the log.
    struct Call {
        const Json::Value& req;
        Session session;
        std::string sessionId;
        std::string newCookie;  // set by handlers that open a session
        const std::string& peer;
    };
    using Handler = Json::Value (CAccountService::*)(Call& call);
    struct Command {
        int cmd;
        int pathIndex;
        Need need;
        Handler handler;
        const char* name;
    };
    static const Command kCommands[];

    // [SECTION] handlers, one per CMD
    Json::Value AuthAccount(Call& call);  // 4099
    Json::Value AuthGame(Call& call);     // 16385
    Json::Value LoadUser(Call& call);     // 16387
    Json::Value CreateUser(Call& call);   // 16388
    Json::Value ServerList(Call& call);   // 16386
    Json::Value QuickLogin(Call& call);   // 4097
    Json::Value ChangeUser(Call& call);   // 16389
    Json::Value BindEMail(Call& call);    // 4100
    Json::Value UnBindEMail(Call& call);  // 4132
    Json::Value ChangePwd(Call& call);    // 4102
    Json::Value ResetPwd(Call& call);     // 4103
    Json::Value Suggestion(Call& call);   // 16390
    Json::Value LoadAdverts(Call& call);  // 8201
    Json::Value ClaimAdvert(Call& call);  // 8208

    Json::Value Refuse(const Call& call, const char* err, const std::string& why, int result = -1);
    // Checks a name and password, unless the caller's address or the account is
    // throttled; counts a failure against both.
    bool CheckLogin(const Call& call, const std::string& name, const std::string& password,
                    AccountRow* out);
    bool CheckPasswordOf(const std::string& name, const std::string& password, AccountRow* out);
    std::string NewSession(const std::string& oldId, int accountId);
    void SetStage(const std::string& sessionId, int stage);
    static std::string CookieValue(const std::string& cookieHeader);
    void ExpireSessions(int64_t now);

    CWorldStore* store_;
    const CAuthSigner* signer_;
    AccountServiceConfig config_;

    CLoginThrottle addressThrottle_;
    CLoginThrottle accountThrottle_;

    std::mutex mutex_;
    std::map<std::string, Session> sessions_;  // guarded by mutex_
    int64_t lastExpiry_ = 0;                   // guarded by mutex_
    // When each account was last served the advertisements (8201): a reward is claimed
    // only after a reading time from then.
    std::map<int, int64_t> advertsServed_;  // guarded by mutex_
};

}  // namespace vesk::world
