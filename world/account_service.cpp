/*
 * Answers the game client's account requests over HTTP: log-in, characters, the server list,
 * account upkeep, suggestions and advertisements. A request goes from its path through Handle,
 * which parses the body, finds the command by number and path, looks up the cookie's session and
 * checks its stage, then runs the handler; the JSON reply carries "ERR", which is "no" on success.
 * AuthAccount opens a session at stage 1 and AuthGame raises it to stage 2, which the character
 * commands need. Sessions and the times at which advertisements were served are shared between
 * requests and guarded by mutex_; lasting data goes through the store.
 */
#include "world/account_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>

#include "net/clock.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "proto/account_codes.h"
#include "world/auth_signer.h"
#include "world/crypto_util.h"
#include "world/form_body.h"
#include "world/word_filter.h"
#include "world/world_store.h"

namespace vesk::world {

// [SECTION] The command table

const char* const CAccountService::kPaths[3] = {
    "/test/platform.php",
    "/test/vesk/client.php",
    "/test/business.php",
};

// One row per command: its number, the index into kPaths it must arrive on, the session it needs,
// the handler and the name used in the log. A right number on the wrong path counts as unknown.
// Commands marked kNothing still get the caller's session when there is one, and LoadAdverts makes
// use of that.
const CAccountService::Command CAccountService::kCommands[] = {
    {acmd::kAuthAccount, 0, Need::kNothing, &CAccountService::AuthAccount, "AUTH_ACCOUNT"},
    {acmd::kQuickLogin, 0, Need::kNothing, &CAccountService::QuickLogin, "QUICK_LOGIN"},
    {acmd::kBindEMail, 0, Need::kNothing, &CAccountService::BindEMail, "BIND_EMAIL"},
    {acmd::kUnBindEMail, 0, Need::kNothing, &CAccountService::UnBindEMail, "UNBIND_EMAIL"},
    {acmd::kChangePwd, 0, Need::kNothing, &CAccountService::ChangePwd, "CHANGE_PWD"},
    {acmd::kResetPwd, 0, Need::kNothing, &CAccountService::ResetPwd, "RESET_PWD"},
    {acmd::kAuthGame, 1, Need::kFirstStep, &CAccountService::AuthGame, "AUTH_GAME"},
    {acmd::kLoadUser, 1, Need::kLoggedIn, &CAccountService::LoadUser, "LOAD_USER"},
    {acmd::kCreateUser, 1, Need::kLoggedIn, &CAccountService::CreateUser, "CREATE_USER"},
    {acmd::kServerList, 1, Need::kLoggedIn, &CAccountService::ServerList, "SERVER_LIST"},
    {acmd::kChangeUser, 1, Need::kLoggedIn, &CAccountService::ChangeUser, "CHANGE_USER"},
    {acmd::kSuggestion, 1, Need::kLoggedIn, &CAccountService::Suggestion, "SUGGESTION"},
    {acmd::kLoadAdverts, 2, Need::kNothing, &CAccountService::LoadAdverts, "LOAD_ADVERTS"},
    {acmd::kClaimAdvert, 2, Need::kLoggedIn, &CAccountService::ClaimAdvert, "CLAIM_ADVERT"},
};

namespace {

// The value of "ERR" in a successful reply, read as "no error"; refusals put their own code in the
// same member.
constexpr const char* kOk = "no";

// Number of characters of a UTF-8 text, or -1 when it is not valid UTF-8 or holds
// control characters (names and passwords are spoken and shown, never raw bytes).
int CountPrintable(const std::string& text) {
    int count = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 0xE4 >> 4 is 14, so three bytes. A
        // continuation byte in first place, such as 0x80, matches nothing, gives 0 and is refused.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return -1;
        // Keeps the payload bits of the first byte: the mask is 0x1f for two bytes, 0x0f for
        // three, 0x07 for four. E4 BD A0 starts as 4, becomes 0x13D after the second byte and
        // 0x4F60 after the third.
        uint32_t cp = len == 1 ? c : c & (0x7f >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80) return -1;
            cp = cp << 6 | (cc & 0x3f);
        }
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // The smallest code point for each length, indexed by len, refuses overlong forms: C0 80
        // decodes to 0, below 0x80. Values past the end of Unicode and the surrogate range are not
        // valid UTF-8 either.
        if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
        // Only the ASCII controls and DEL are caught here; the controls from 0x80 to 0x9F pass and
        // are left to InvisibleInName, which applies to character names but not to passwords or
        // suggestions.
        if (cp < 0x20 || cp == 0x7f) return -1;
        ++count;
        i += len;
    }
    return count;
}

// Characters a name may not hold although they are printable: they show as nothing,
// turn the text around, break the line or read as blank, so that two names that look
// and sound alike would differ, or a name would be heard as silence.
bool InvisibleInName(uint32_t cp) {
    // Both ends of a range are included, so a single character is written with first equal to
    // last. The whole table is searched, so the order of the rows does not matter.
    static const struct {
        uint32_t first, last;
    } kRanges[] = {
        {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
        {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
        {0x2000, 0x200F},   {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},
        {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFFB},   {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& r : kRanges) {
        if (cp >= r.first && cp <= r.last) return true;
    }
    return false;
}

// True when a character name holds none of the characters above and is no blank:
// not only spaces, and no space at either end.
bool PlainName(const std::string& name) {
    // Only the plain space is tested at the ends, and single or repeated ones inside the name are
    // allowed. Wider blanks such as 0x3000 are refused at any position by the table.
    if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
    for (size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Decodes without checking the form, and takes any other first byte as the start of four.
        // This relies on the text having passed TextField, so callers must test that first, as
        // CreateUser and ChangeUser do.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        uint32_t cp = len == 1 ? c : c & (0x7f >> len);
        for (size_t k = 1; k < len && i + k < name.size(); ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(name[i + k]) & 0x3f);
        }
        if (InvisibleInName(cp)) return false;
        i += len;
    }
    return true;
}

// The text member `key` when it is a printable text of minChars to maxChars characters.
bool TextField(const Json::Value& req, const char* key, int minChars, int maxChars,
               std::string* out) {
    const Json::Value& v = NetE::JMember(req, key);
    if (!v.isString()) return false;
    std::string text = v.asString();
    int n = CountPrintable(text);
    // The limits count characters, not bytes, so 64 characters can take up to 256 bytes. Malformed
    // text counts as -1 and so fails here even when minChars is 0. The output is written only on
    // success.
    if (n < minChars || n > maxChars) return false;
    *out = std::move(text);
    return true;
}

// An integer member that really is an integer (not a text, not absent).
bool IntField(const Json::Value& req, const char* key, int64_t* out) {
    const Json::Value& v = NetE::JMember(req, key);
    // JsonCpp also counts a real number without a fraction, such as 3.0, as an integer. The
    // caller's value is left as it was on failure.
    if (!v.isInt64() && !v.isUInt64()) return false;
    *out = NetE::JInt64(v);
    return true;
}

// A rough test of form only: exactly one "@" with something on both sides, and no blanks, slashes,
// angle brackets or quotes. "a@b" passes, since no dot is asked for.
bool PlausibleEmail(const std::string& mail) {
    size_t at = mail.find('@');
    return at != std::string::npos && at > 0 && at + 1 < mail.size() &&
           mail.find('@', at + 1) == std::string::npos &&
           mail.find_first_of(" /\\<>\"'") == std::string::npos;
}

Json::Value OkReply() {
    Json::Value r(Json::objectValue);
    r["ERR"] = kOk;
    return r;
}

// Limits of what players type (the client enforces shorter ones).
constexpr int kNameMax = 64;
// Applies to the new password in ChangePwd only. The log-in checks accept a length of 0, so that
// an empty password reaches the comparison and counts as an ordinary failed try.
constexpr int kPasswordMin = 3;
constexpr int kPasswordMax = 64;
constexpr int kRoleNameMax = 32;
constexpr int kContentMax = 1000;
constexpr int kStartGold = 500;  // below the 1000 that makes a guest set a password
constexpr int kRenamePrice = 100;
constexpr int kAdvertMinLev = 5;          // points for reading go to levels above it
constexpr int64_t kAdvertPause = 21600;  // seconds between paid readings of one advertisement
constexpr int64_t kAdvertReadSeconds = 2;  // the shortest reading after the list was served

}  // namespace

// Builds the JSON record a new character is stored with. LoadUser sends the stored record to the
// client whole, so a member added here reaches the client too. Gold is not lowered by spending:
// what can be spent is "Gold" minus "ConsumeGold".
Json::Value CAccountService::NewCharacterRecord() {
    Json::Value r(Json::objectValue);
    r["SysPhoto"] = 0;
    r["Expe"] = 0;
    r["Lev"] = 1;
    r["VIPLev"] = 0;
    r["VIPDate"] = 0u;
    r["Gold"] = kStartGold;
    r["ConsumeGold"] = 0;
    r["KROCoin"] = 0;
    r["ConsumeKROCoin"] = 0;
    r["ActivityPoint"] = 0;
    r["LoginCount"] = 0;
    r["OnlineTime"] = 0;
    r["changeNameGold"] = kRenamePrice;
    // The lists are made as explicit empty arrays so that they are sent as [] and not as null.
    r["FriendList"] = Json::Value(Json::arrayValue);
    r["Items"] = Json::Value(Json::arrayValue);
    r["Tasks"] = Json::Value(Json::arrayValue);
    Json::Value pet(Json::objectValue);
    pet["petid"] = 0;  // an empty slot until the game server gives the role its pet
    // Appending to a member that does not exist yet turns it into an array, so "Pets" starts with
    // one element.
    r["Pets"].append(pet);
    Json::Value maps(Json::objectValue);
    maps["bigMap"] = 0;
    maps["smallMap"] = 0;
    maps["pos"] = 0;
    maps["junTuan"].append(0);
    maps["junTuanNum"] = 1;
    maps["shengDouShi"] = 0;
    r["Maps"] = maps;
    Json::Value sheJiao(Json::objectValue);
    sheJiao["shiMenId"] = 0;
    sheJiao["chickNum"] = 0;
    sheJiao["aiCeLve"] = 0;
    Json::Value hunYin(Json::objectValue);
    hunYin["id"] = 0;
    hunYin["fuQi"] = 0;
    sheJiao["hunYin"] = hunYin;
    r["SheJiao"] = sheJiao;
    r["JinYan"] = 0u;
    return r;
}

// The throttles are built from config_, not from the parameter, which has been moved from by then.
// Members are initialised in the order the class declares them, so config_ must stay declared
// before both throttles.
CAccountService::CAccountService(CWorldStore* store, const CAuthSigner* signer,
                                 AccountServiceConfig config)
    : store_(store),
      signer_(signer),
      config_(std::move(config)),
      addressThrottle_(config_.addressThrottle),
      accountThrottle_(config_.accountThrottle) {}

// [SECTION] Dispatch and sessions

CAccountService::Reply CAccountService::Handle(int pathIndex, const std::string& body,
                                               const std::string& cookieHeader,
                                               const std::string& peer) {
    Reply reply;
    Json::Value req;
    std::string why;
    // Made before the body is parsed, because Refuse takes the peer's address for the log from it,
    // even when the body cannot be read.
    Call call{req, Session(), std::string(), std::string(), peer};
    if (!ParseDataBody(body, &req, &why)) {
        reply.body = Refuse(call, "badRequest", why);
        return reply;
    }
    const Json::Value& cmdValue = NetE::JMember(req, "CMD");
    // A missing or non-integer "CMD" becomes 0 and goes through the same lookup as any other
    // number.
    int cmd = cmdValue.isInt() ? cmdValue.asInt() : 0;
    const Command* command = nullptr;
    for (const Command& c : kCommands) {
        if (c.cmd == cmd && c.pathIndex == pathIndex) command = &c;
    }
    if (!command) {
        reply.body =
            Refuse(call, "unknownCmd",
                   "unknown CMD " + std::to_string(cmd) + " on path " + std::to_string(pathIndex));
        return reply;
    }

    int64_t now = NetE::EUnixTime();
    call.sessionId = CookieValue(cookieHeader);
    {
        // The lock covers only the session lookup. The handler works on a copy of the session, so
        // slow work such as hashing does not hold up other requests, and NewSession and SetStage
        // can take the same mutex themselves.
        std::lock_guard<std::mutex> lock(mutex_);
        ExpireSessions(now);
        auto it = call.sessionId.empty() ? sessions_.end() : sessions_.find(call.sessionId);
        // The age is tested again here because ExpireSessions sweeps at most once a minute, so an
        // outdated session can still be in the map. Each accepted request renews lastUse, so a
        // session ends after a time without use, not a fixed time after log-in.
        if (it != sessions_.end() && now - it->second.lastUse <= kSessionSeconds) {
            it->second.lastUse = now;
            call.session = it->second;
        } else {
            // An unknown or outdated id is treated like no cookie at all. The request goes on, and
            // commands that need no session still run.
            call.sessionId.clear();
        }
    }
    // Turns the table's need into a stage number: AuthAccount leaves a session at 1, AuthGame at
    // 2. A LoadUser sent between the two has stage 1 against a need of 2 and is refused with
    // "noSession".
    int needStage = command->need == Need::kLoggedIn    ? 2
                    : command->need == Need::kFirstStep ? 1
                                                        : 0;
    if (call.session.stage < needStage) {
        reply.body =
            Refuse(call, "noSession", std::string(command->name) + " without a log-in session");
        return reply;
    }
    reply.body = (this->*command->handler)(call);
    // Empty unless the handler opened a session, which only AuthAccount does.
    reply.setCookie = call.newCookie;
    return reply;
}

// Registers one POST handler per path. The lambdas keep this pointer, so the service must outlive
// the server. The HTTP library serves requests from several threads, so Handle can run more than
// once at a time.
void CAccountService::Mount(httplib::Server& server) {
    for (int i = 0; i < 3; ++i) {
        server.Post(kPaths[i], [this, i](const httplib::Request& req, httplib::Response& res) {
            // CheckLogin cuts the port off again at the last colon, so the form "address:port" has
            // to be kept.
            std::string peer = req.remote_addr + ":" + std::to_string(req.remote_port);
            Reply reply = Handle(i, req.body, req.get_header_value("Cookie"), peer);
            if (!reply.setCookie.empty()) res.set_header("Set-Cookie", reply.setCookie);
            // Replies can hold a guest password or a log-in signature, so they must not stay in a
            // cache.
            res.set_header("Cache-Control", "no-store");
            res.set_content(NetE::JCompact(reply.body), "application/json");
        });
    }
}

// Builds a refusal. The detailed reason goes to the log only, and the client sees just the short
// code in "ERR". A negative result leaves the "result" member out; the e-mail commands pass 1 or
// 2.
Json::Value CAccountService::Refuse(const Call& call, const char* err, const std::string& why,
                                    int result) {
    OutLogA(NetE::kNetLog, "account service: refused a request from %s: %s", call.peer.c_str(),
            why.c_str());
    Json::Value r(Json::objectValue);
    r["ERR"] = err;
    if (result >= 0) r["result"] = result;
    return r;
}

std::string CAccountService::CookieValue(const std::string& header) {
    // "a=1; VESKSID=abc; b=2"
    const std::string key = std::string(kCookieName) + "=";
    // In the example above, the pair "a=1" ends at 3 and does not match; the next pair starts at
    // 5, its value at 13, and the three characters up to the semicolon at 16 are returned. Names
    // are compared at the start of a pair, so a longer name that merely ends in the cookie's name
    // does not match.
    size_t pos = 0;
    while (pos < header.size()) {
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == ';')) ++pos;
        size_t end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        // After trailing separators pos can equal the header's length. compare accepts that
        // position and finds nothing equal, and the loop then ends.
        if (header.compare(pos, key.size(), key) == 0) {
            return header.substr(pos + key.size(), end - pos - key.size());
        }
        pos = end;
    }
    return std::string();
}

// Opens a session at stage 1 and returns its id, or an empty text when no random bytes could be
// had. In that case the old session is left in place, and the caller must report the failure.
std::string CAccountService::NewSession(const std::string& oldId, int accountId) {
    std::string id = RandomHex(24);
    if (id.empty()) return id;
    std::lock_guard<std::mutex> lock(mutex_);
    // A log-in always gets a fresh id; the one it came with is dropped.
    if (!oldId.empty()) sessions_.erase(oldId);
    sessions_[id] = Session{accountId, 1, NetE::EUnixTime()};
    return id;
}

void CAccountService::SetStage(const std::string& sessionId, int stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(sessionId);
    // The session may have been dropped since Handle released the lock; then nothing is changed.
    // The copy in the running Call keeps its old stage, so a new stage counts from the next
    // request on.
    if (it != sessions_.end()) it->second.stage = stage;
}

// The caller must hold mutex_, as Handle does. The map is walked at most once every 60 seconds, so
// that ordinary requests do not pay for a full pass.
void CAccountService::ExpireSessions(int64_t now) {
    if (now - lastExpiry_ < 60) return;
    lastExpiry_ = now;
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (now - it->second.lastUse > kSessionSeconds) {
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

// Checks name and password behind two throttles, one per address and one per account name. Each
// command that takes a password goes through here, so failed tries add up across all of them. The
// caller gets the same false for a throttled try, an unknown name and a wrong password.
bool CAccountService::CheckLogin(const Call& call, const std::string& name,
                                 const std::string& password, AccountRow* out) {
    // "address:port" -> "address"; the port changes with every connection.
    const std::string address = call.peer.substr(0, call.peer.rfind(':'));
    const std::string addressKey = "address " + address;
    std::string accountKey = "account ";
    // Lower case makes "Bob" and "bob" share one count, so changing the case of letters does not
    // give fresh tries. The cast to unsigned char is needed because tolower is undefined for
    // negative values, which bytes of UTF-8 text can be.
    for (char c : name) accountKey.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    uint32_t now = EGetTickCount();
    uint32_t wait = 0;
    // A throttled try is refused without looking at the password, so that guessing
    // faster than the delays learns nothing.
    if (!addressThrottle_.Allowed(addressKey, now, &wait) ||
        !accountThrottle_.Allowed(accountKey, now, &wait)) {
        return false;
    }
    if (CheckPasswordOf(name, password, out)) {
        // Only the account's throttle is told of the success. The address keeps the failures it
        // collected, so one good log-in does not clear what it tried on other accounts.
        accountThrottle_.Succeeded(accountKey);
        return true;
    }
    if (addressThrottle_.Failed(addressKey, now)) {
        OutLogA(NetE::kNetLog, "account service: %s failed too many log-ins, shut out for a while",
                address.c_str());
    }
    if (accountThrottle_.Failed(accountKey, now)) {
        OutLogA(NetE::kNetLog, "account service: \"%s\" failed too many log-ins, shut out for a while",
                name.c_str());
    }
    return false;
}

bool CAccountService::CheckPasswordOf(const std::string& name, const std::string& password,
                                      AccountRow* out) {

    // The row is filled before the password is looked at, so callers may use it only when true
    // comes back.
    if (!store_->FindAccount(name, out)) return false;
    if (CheckPassword(password, out->pwdHash)) return true;
    // A password sent by the reset mail replaces the old one on its first use; until
    // then the old one keeps working, so a stranger's reset locks nobody out.
    if (!out->resetHash.empty() && CheckPassword(password, out->resetHash)) {
        // The reset hash is already a full hash, so it moves over as it is. If the store fails,
        // the log-in fails too. The caller's row is then brought in line with the new state.
        if (!store_->SetPassword(out->id, out->resetHash)) return false;
        out->pwdHash = out->resetHash;
        out->resetHash.clear();
        return true;
    }
    return false;
}

// [SECTION] Log-in: 4099, 16385, 4097

Json::Value CAccountService::AuthAccount(Call& call) {
    // First step of the log-in: checks the password, opens a session and hands out a signed time
    // that AuthGame expects back.
    std::string name, pwd;
    AccountRow account;
    if (!TextField(call.req, "Name", 1, kNameMax, &name) ||
        !TextField(call.req, "Pwd", 0, kPasswordMax, &pwd)) {
        return Refuse(call, "authFail", "log-in without a usable name or password");
    }
    if (!CheckLogin(call, name, pwd, &account)) {
        return Refuse(call, "authFail", "wrong name or password for \"" + name + "\"");
    }
    std::string sid = NewSession(call.sessionId, account.id);
    if (sid.empty()) return Refuse(call, "serverError", "no random bytes for a session");
    // Path=/ makes the cookie valid for all three paths. Without an expiry date the client keeps
    // it only while it runs; the server's own time limit applies besides.
    call.newCookie = std::string(kCookieName) + "=" + sid + "; Path=/; Secure; HttpOnly";

    // The same value is signed and sent. The client has to return this Time together with Sign,
    // and a time read anew for either of them could make the check in AuthGame fail.
    uint32_t time = static_cast<uint32_t>(NetE::EUnixTime());
    Json::Value r = OkReply();
    r["Time"] = time;
    r["Sign"] = signer_->Sign(account.id, time);
    r["ID"] = account.id;
    r["KROCoin"] = account.krocoin;
    r["ConsumeKROCoin"] = account.consumeKrocoin;
    r["CsIntegral"] = account.csIntegral;
    r["AccountName"] = account.name;
    // Accounts without an address get the placeholder the client knows to hide.
    r["EMail"] = account.email.empty() ? account.name + "@temp" : account.email;
    return r;
}

Json::Value CAccountService::AuthGame(Call& call) {
    // Second step of the log-in: the client returns the account, time and signature it got from
    // AuthAccount, within the session opened there.
    int64_t accountId = 0, time = 0;
    std::string sign;
    if (!IntField(call.req, "AccountID", &accountId) || !IntField(call.req, "Time", &time) ||
        !TextField(call.req, "Sign", 1, 256, &sign)) {
        return Refuse(call, "authFail", "game log-in without account, time or signature");
    }
    // The order matters: the account must equal the session's own and the time must fit 32 bits
    // before either is narrowed for Verify. Without the range test a time of 4294967301 would be
    // cut to 5.
    if (accountId != call.session.accountId || time < 0 || time > UINT32_MAX ||
        !signer_->Verify(static_cast<int>(accountId), static_cast<uint32_t>(time), sign,
                         NetE::EUnixTime())) {
        return Refuse(call, "authFail",
                      "game log-in with a signature that does not match account " +
                          std::to_string(call.session.accountId));
    }
    SetStage(call.sessionId, 2);
    return OkReply();
}

Json::Value CAccountService::QuickLogin(Call& call) {
    // Hashed once before the loop, since all tries use the same guest password. No session is
    // opened here: the client has to log in with the returned name and password through
    // AuthAccount.
    std::string hash = HashPassword(config_.guestPassword);
    if (hash.empty()) return Refuse(call, "serverError", "cannot hash the guest password");
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::string digits = RandomBytes(4);
        if (digits.size() != 4) break;
        uint32_t n = 0;
        // Joins the four bytes into one number, most significant first; unsigned char keeps bytes
        // above 0x7f from turning negative. The name gets six digits, 100000 to 999999: bytes 00
        // 0F 42 40 give 1000000, the remainder is 100000, and the name is "guest200000".
        for (unsigned char c : digits) n = n << 8 | c;
        std::string name = "guest" + std::to_string(100000 + n % 900000);
        AccountRow account;
        CWorldStore::Result res = store_->CreateAccount(name, hash, true, &account);
        // Only a name that is already taken is worth another try, up to 20 in all. Any other store
        // failure ends the loop and is reported.
        if (res == CWorldStore::Result::kExists) continue;
        if (res != CWorldStore::Result::kOk) break;
        Json::Value r = OkReply();
        r["ID"] = account.id;
        r["Name"] = name;
        r["Pwd"] = config_.guestPassword;
        return r;
    }
    return Refuse(call, "serverError", "cannot create a guest account");
}

// [SECTION] The character: 16387, 16388, 16389

Json::Value CAccountService::LoadUser(Call& call) {
    CharacterRow role;
    if (!store_->FindCharacterOfAccount(call.session.accountId, &role)) {
        Json::Value r(Json::objectValue);
        r["ERR"] = "noCreate";  // expected: the client then creates the character
        return r;
    }
    Json::Value r = role.record;
    // Set on a copy, so "ERR" does not become part of the stored character.
    r["ERR"] = kOk;
    return r;
}

Json::Value CAccountService::CreateUser(Call& call) {
    std::string name;
    int64_t sex = 0;
    if (!TextField(call.req, "UserName", 1, kRoleNameMax, &name) || !PlainName(name) ||
        !IntField(call.req, "Sex", &sex)) {
        return Refuse(call, "createErr", "character without a usable name or sex");
    }
    CharacterRow existing;
    // An account has one character, so this is asked before the store is. A kExists from the store
    // below can then be reported as a taken name.
    if (store_->FindCharacterOfAccount(call.session.accountId, &existing)) {
        return Refuse(call, "createErr",
                      "account " + std::to_string(call.session.accountId) + " has a character");
    }
    // Any sex other than 0 is stored as 1.
    CWorldStore::Result res = store_->CreateCharacter(call.session.accountId, name, sex ? 1 : 0,
                                                      NewCharacterRecord(), nullptr);
    if (res == CWorldStore::Result::kExists) {
        return Refuse(call, "nameTaken", "character name \"" + name + "\" is taken");
    }
    if (res != CWorldStore::Result::kOk) return Refuse(call, "serverError", "store failed");
    return OkReply();
}

Json::Value CAccountService::ChangeUser(Call& call) {
    std::string name;
    int64_t sex = 0;
    if (!TextField(call.req, "UserName", 1, kRoleNameMax, &name) || !PlainName(name) ||
        !IntField(call.req, "Sex", &sex)) {
        return Refuse(call, "changeFail", "rename without a usable name or sex");
    }
    // The name is refused where the client refuses it: a forbidden character or word.
    if (config_.words != nullptr && !config_.words->NameAcceptable(name)) {
        return Refuse(call, "changeFail", "rename to a forbidden name");
    }
    CharacterRow role;
    if (!store_->FindCharacterOfAccount(call.session.accountId, &role)) {
        return Refuse(call, "noCreate", "rename of a character that does not exist");
    }
    // A rename costs its price in gold, and the next one costs ten times as much.
    Json::Value record = role.record;
    // A new character has 500 gold and a price of 100. The first rename raises "ConsumeGold" to
    // 100 and the price to 1000; 400 gold is then left to spend, so the next rename is refused
    // until the player has earned more.
    int64_t price = NetE::JInt64(record, "changeNameGold");
    int64_t spendable = NetE::JInt64(record, "Gold") - NetE::JInt64(record, "ConsumeGold");
    // A negative price is refused because adding it to "ConsumeGold" would give the player gold.
    if (price < 0 || spendable < price) {
        return Refuse(call, "goldNotEnough",
                      "rename of player " + std::to_string(role.id) + " without the gold for it");
    }
    record["ConsumeGold"] = static_cast<Json::Int64>(NetE::JInt64(record, "ConsumeGold") + price);
    // The price stops at INT_MAX so that it still fits a 32-bit integer: 1000000000 would become
    // 2147483647 instead of ten times as much.
    record["changeNameGold"] = static_cast<Json::Int64>(std::min<int64_t>(price * 10, INT_MAX));
    // The new name and the charged record go to the store in one call. Until here only a local
    // copy was changed, so the refusals above cost no gold.
    CWorldStore::Result res = store_->RenameCharacter(role.id, name, sex ? 1 : 0, record);
    if (res == CWorldStore::Result::kExists) {
        return Refuse(call, "nameTaken", "character name \"" + name + "\" is taken");
    }
    if (res != CWorldStore::Result::kOk) return Refuse(call, "serverError", "store failed");
    Json::Value r = OkReply();
    r["UserName"] = name;
    r["Sex"] = sex ? 1 : 0;
    return r;
}

// [SECTION] The game server list: 16386

Json::Value CAccountService::ServerList(Call&) {
    in_addr addr{};
    uint32_t ip =
        ::inet_pton(AF_INET, config_.address.c_str(), &addr) == 1 ? ntohl(addr.s_addr) : 0;
    Json::Value server(Json::objectValue);
    // Ids 1 and 2 are test servers that clients hide.
    server["ServerID"] = 3;
    server["ServerName"] = config_.serverName;
    server["GameType"] = 1;
    server["Info"] = config_.serverName;
    server["IP"] = ip;
    server["Port"] = config_.gamePort;
    // The counter is an optional callback; without one the list shows 0 players.
    server["CurrNum"] = config_.onlineCount ? config_.onlineCount() : 0;
    server["MaxNum"] = 5000;
    server["RoomNum"] = 0;
    server["MaxRoomNum"] = 1000;
    Json::Value r = OkReply();
    r["Data"].append(server);
    return r;
}

// [SECTION] Account upkeep: 4100, 4132, 4102, 4103

// Result codes of the e-mail requests: 0 done, 1 the name and password do not match
// (for binding: the account is no longer on the default guest password), 2 the
// address is refused (binding) or none is bound (unbinding).
Json::Value CAccountService::BindEMail(Call& call) {
    // The account commands need no session, so each proves its right by name and password through
    // CheckLogin. The password is checked before the address, so result 2 is given only to someone
    // who knows the password.
    std::string name, pwd, mail;
    AccountRow account;
    if (!TextField(call.req, "Name", 1, kNameMax, &name) ||
        !TextField(call.req, "Pwd", 0, kPasswordMax, &pwd) || !CheckLogin(call, name, pwd, &account)) {
        return Refuse(call, "bindMailFail", "e-mail binding with a wrong name or password", 1);
    }
    if (!TextField(call.req, "mailName", 3, 64, &mail) || !PlausibleEmail(mail)) {
        return Refuse(call, "bindMailFail", "e-mail binding with an unusable address", 2);
    }
    if (!store_->SetEmail(account.id, mail)) return Refuse(call, "serverError", "store failed", 2);
    Json::Value r = OkReply();
    r["result"] = 0;
    return r;
}

Json::Value CAccountService::UnBindEMail(Call& call) {
    std::string name, pwd;
    AccountRow account;
    // This request carries the name in "Account", where the other account commands use "Name".
    if (!TextField(call.req, "Account", 1, kNameMax, &name) ||
        !TextField(call.req, "Pwd", 0, kPasswordMax, &pwd) || !CheckLogin(call, name, pwd, &account)) {
        return Refuse(call, "pwdFail", "e-mail unbinding with a wrong name or password", 1);
    }
    if (account.email.empty()) {
        return Refuse(call, "unBindMailFail", "e-mail unbinding without a bound address", 2);
    }
    // An empty address is how an account without one is recognised, here as well as in AuthAccount
    // and ResetPwd.
    if (!store_->SetEmail(account.id, std::string())) {
        return Refuse(call, "serverError", "store failed", 2);
    }
    Json::Value r = OkReply();
    r["result"] = 0;
    return r;
}

Json::Value CAccountService::ChangePwd(Call& call) {
    std::string name, pwd, newPwd;
    AccountRow account;
    // CheckLogin also accepts a mailed reset password here, which then becomes the current one
    // before the new password replaces it.
    if (!TextField(call.req, "Name", 1, kNameMax, &name) ||
        !TextField(call.req, "Pwd", 0, kPasswordMax, &pwd) || !CheckLogin(call, name, pwd, &account)) {
        return Refuse(call, "changePwdFail", "password change with a wrong name or password");
    }
    if (!TextField(call.req, "newPwd", kPasswordMin, kPasswordMax, &newPwd)) {
        return Refuse(call, "changePwdFail", "password change to an unusable password");
    }
    std::string hash = HashPassword(newPwd);
    // An empty hash means hashing failed. It is tested first so that it is not stored as a
    // password.
    if (hash.empty() || !store_->SetPassword(account.id, hash)) {
        return Refuse(call, "serverError", "store failed");
    }
    return OkReply();
}

Json::Value CAccountService::ResetPwd(Call& call) {
    // Asks for no password, only for an account with an address. The fresh password is stored
    // beside the current one, and CheckPasswordOf makes the switch when it is first used.
    std::string name;
    AccountRow account;
    if (!TextField(call.req, "Name", 1, kNameMax, &name) || !store_->FindAccount(name, &account) ||
        account.email.empty()) {
        return Refuse(call, "resetPwdFail", "password reset for an account without an address");
    }
    // The world sends no real mail: the mail goes to its mail folder, readable by the
    // person running the world only.
    std::string fresh = RandomHex(4);
    // A failure to get random bytes is passed on as an empty hash, so the one test below covers
    // both steps.
    std::string hash = fresh.empty() ? std::string() : HashPassword(fresh);
    if (hash.empty() || !store_->SetResetHash(account.id, hash)) {
        return Refuse(call, "serverError", "cannot make a reset password");
    }
    ::mkdir(config_.mailFolder.c_str(), 0700);
    // The file is named by the account's number, so no text typed by a player gets into the path.
    // A later reset overwrites the earlier mail, just as its hash takes the earlier one's place.
    std::string path = config_.mailFolder + "/reset-" + std::to_string(account.id) + ".txt";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::string mail = "To: " + account.email + "\nAccount: " + account.name +
                       "\nNew password: " + fresh +
                       "\nYour old password keeps working until you log in with this one.\n";
    // A short write counts as a failure too, since the mail could then lack the password.
    bool written =
        fd >= 0 && ::write(fd, mail.data(), mail.size()) == static_cast<ssize_t>(mail.size());
    if (fd >= 0) ::close(fd);
    if (!written) {
        // Takes the reset hash back, so that no password stays valid that nobody received.
        store_->SetResetHash(account.id, std::string());
        return Refuse(call, "serverError", "cannot write the reset mail " + path);
    }
    OutLogA(NetE::kNetLog, "account service: reset mail for account %d written", account.id);
    return OkReply();
}

// [SECTION] Suggestions and advertisements: 16390, 8201, 8208

Json::Value CAccountService::Suggestion(Call& call) {
    int64_t roleId = 0;
    std::string name, content;
    CharacterRow role;
    if (!IntField(call.req, "roleId", &roleId) ||
        !TextField(call.req, "name", 0, kRoleNameMax, &name) ||
        !TextField(call.req, "content", 1, kContentMax, &content)) {
        return Refuse(call, "SuggestionFail", "suggestion without role, name or content");
    }
    // The role number sent must be that of the session's own character; a player without a
    // character cannot send suggestions.
    if (!store_->FindCharacterOfAccount(call.session.accountId, &role) || role.id != roleId) {
        return Refuse(call, "SuggestionFail", "suggestion for another account's role");
    }
    // Kept for others to read: forbidden words are masked as the client masks them.
    if (config_.words != nullptr) content = config_.words->Masked(content);
    // Stored under the character's name from the store. The "name" in the request only has to be
    // well formed.
    if (!store_->AddSuggestion(role.id, role.name, content, NetE::EUnixTime())) {
        return Refuse(call, "serverError", "store failed");
    }
    return OkReply();
}

Json::Value CAccountService::LoadAdverts(Call& call) {
    if (NetE::JInt(call.req, "ver") != 2) {
        return Refuse(call, "verFail", "advertisements for another client version");
    }
    // Values out of range are pulled in, not refused: a negative begin becomes 0, a num of 500
    // becomes 20, a num of 0 becomes 1, and a missing num counts as 10.
    int begin = std::max(0, NetE::JInt(call.req, "begin"));
    int num = std::clamp(NetE::JInt(call.req, "num", 10), 1, 20);
    Json::Value r = OkReply();
    r["data"] = Json::Value(Json::arrayValue);
    // Must be spelled exactly as in ClaimAdvert, or the last paid reading would not be found.
    const std::string claimer = "account:" + std::to_string(call.session.accountId);
    if (call.session.accountId > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Starts the reading time that ClaimAdvert checks. There is one time per account, so
        // loading the list again, or another page of it, starts the wait anew. Without a session
        // nothing is noted.
        advertsServed_[call.session.accountId] = NetE::EUnixTime();
    }
    for (const AdvertRow& a : store_->ListAdverts(begin, num)) {
        Json::Value item(Json::objectValue);
        item["id"] = a.id;
        item["title"] = a.title;
        item["content"] = a.content;
        item["url"] = a.url;
        item["score"] = a.score;
        // The last paid reading of the logged-in player, so the client keeps the pause.
        item["lastReadTime"] = static_cast<Json::Int64>(
            call.session.accountId > 0 ? store_->LastAdvertClaim(a.id, claimer) : 0);
        r["data"].append(item);
    }
    return r;
}

Json::Value CAccountService::ClaimAdvert(Call& call) {
    // "score" in the reply tells the outcome: -1 for an advertisement that does not exist, 0 when
    // it was already paid within the pause, otherwise the points given.
    int64_t id = 0;
    std::string device;
    if (!IntField(call.req, "id", &id) || !TextField(call.req, "mcode", 0, 64, &device)) {
        return Refuse(call, "badRequest", "advertisement claim without id or device");
    }
    Json::Value r = OkReply();
    AdvertRow advert;
    // The range is tested before the cast, so a large id cannot be cut down to the number of
    // another advertisement.
    if (id <= 0 || id > INT_MAX || !store_->FindAdvert(static_cast<int>(id), &advert)) {
        r["score"] = -1;
        return r;
    }
    // Points go to players above the level the client asks for.
    CharacterRow role;
    // The level itself is not enough: at kAdvertMinLev of 5 a player of level 5 is refused and one
    // of level 6 passes. A record without "Lev" counts as level 1.
    if (!store_->FindCharacterOfAccount(call.session.accountId, &role) ||
        NetE::JInt(role.record, "Lev", 1) <= kAdvertMinLev) {
        return Refuse(call, "levNoEnough", "advertisement claim below the level");
    }
    // The advertisement was read for a while after the list was served.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto served = advertsServed_.find(call.session.accountId);
        // An account that was never served a list is refused like one that claims too soon. Served
        // at second 1000, a claim at 1001 is refused and one at 1002 passes. Refuse runs under the
        // lock here, so it must not take mutex_ itself.
        if (served == advertsServed_.end() ||
            NetE::EUnixTime() - served->second < kAdvertReadSeconds) {
            return Refuse(call, "readOutTime", "advertisement claimed without reading it");
        }
    }
    // One reward per advertisement and account every kAdvertPause seconds. The device
    // code comes from the client and can be anything, so it decides nothing.
    std::string claimer = "account:" + std::to_string(call.session.accountId);
    // Asked last, after the level and the reading time, so that a claim refused for those reasons
    // does not reach the store. The pause of 21600 seconds is six hours.
    if (!store_->ClaimAdvertAfter(advert.id, claimer, NetE::EUnixTime(), kAdvertPause)) {
        r["score"] = 0;
        return r;
    }
    // Points are added only once the store has accepted the claim, so a repeated request within
    // the pause is not paid again.
    store_->AddAccountPoints(call.session.accountId, advert.score);
    r["score"] = advert.score;
    return r;
}

}  // namespace vesk::world
