/*
 * Decides whether a login message may act as the character it names. Field kinds, signature and
 * ownership are checked in that order and the first failure ends it, so the store is asked only
 * once the signature has verified.
 */
#include "world/game_auth.h"

#include "net/json_safe.h"
#include "world/auth_signer.h"

namespace vesk::world {

GameAuthResult CheckGameAuth(const CAuthSigner& signer, CWorldStore& store,
                             const Json::Value& message, int64_t now, CharacterRow* role) {
    const Json::Value& account = NetE::JMember(message, "accountId");
    const Json::Value& time = NetE::JMember(message, "time");
    const Json::Value& sign = NetE::JMember(message, "sign");
    const Json::Value& player = NetE::JMember(message, "playerId");
    if (!account.isInt() || !(time.isUInt() || time.isInt()) || !sign.isString() ||
        !player.isInt()) {
        return GameAuthResult::kMalformed;
    }
    if (!signer.Verify(account.asInt(), NetE::JUInt(time), sign.asString(), now)) {
        return GameAuthResult::kBadSignature;
    }
    CharacterRow found;
    // The player id is not among the values passed to Verify, so ownership is settled here against
    // the stored row.
    if (!store.FindCharacter(player.asInt(), &found) || found.accountId != account.asInt()) {
        return GameAuthResult::kNoCharacter;
    }
    // Written on success only; a caller that needs no character may pass null.
    if (role) *role = std::move(found);
    return GameAuthResult::kOk;
}

}  // namespace vesk::world
