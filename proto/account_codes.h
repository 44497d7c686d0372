// The account service's command codes: the upper-case "CMD" of a request, and the
// service path each is posted to. Header-only and free of the game library, so the
// client and the local world read the same numbers. Constant data; any thread may read it.
#pragma once

namespace vesk::acmd {

// The path a request goes to: the account path, the game-side account path (in the
// settings' region) or the advertisement path.
enum class AccountPath : int { kAccount = 0, kGameAccount = 1, kAdvert = 2 };

enum Code : int {
    // Account commands (the account path).
    kQuickLogin = 4097,
    kAuthAccount = 4099,
    kBindEMail = 4100,
    kChangePwd = 4102,
    kResetPwd = 4103,
    kUnBindEMail = 4132,
    // Advertisements (their own path).
    kLoadAdverts = 8201,
    kClaimAdvert = 8208,
    // The game-side account (from this code up).
    kAuthGame = 16385,
    kServerList = 16386,
    kLoadUser = 16387,
    kCreateUser = 16388,
    kChangeUser = 16389,
    kSuggestion = 16390,
};

// The path a request of `code` is posted to.
constexpr AccountPath PathOf(int code) {
    if (code >= kLoadAdverts && code <= kClaimAdvert) return AccountPath::kAdvert;
    if (code >= kAuthGame) return AccountPath::kGameAccount;
    return AccountPath::kAccount;
}

}  // namespace vesk::acmd
