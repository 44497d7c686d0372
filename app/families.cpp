#include "app/families.h"

#include "map/map_family.h"
#include "session/session_family.h"
#include "ui/panels/board.h"
#include "ui/panels/chat.h"
#include "ui/panels/friends.h"
#include "ui/panels/dungeon.h"
#include "ui/panels/items.h"
#include "ui/panels/exchange.h"
#include "ui/panels/lobby.h"
#include "ui/panels/login.h"
#include "ui/panels/npc.h"
#include "ui/panels/shops.h"
#include "ui/panels/players.h"
#include "ui/panels/sect.h"

namespace vesk {

namespace {

using Install = void (*)();

// One row per family: the session's own handlers, the start and the account, the
// menus, the map and battle, chat, friends and groups, the player action menus.
// menus, the map and battle, chat, the boards and rankings, the exchange.
constexpr Install kFamilies[] = {
    &RegisterSessionFamily,
    &RegisterLoginFamily,
    &RegisterLobbyFamily,
    &RegisterMapFamily,
    &RegisterChatFamily,
    &RegisterNpcFamily,
    &RegisterShopsFamily,
    &RegisterFriendsFamily,
    &RegisterPlayersFamily,
    &RegisterAdventureFamily,
    &RegisterItemsFamily,  // with the pets
    &RegisterShiMenFamily,
    &RegisterBoardFamily,
    &RegisterExchangeFamily,
};

}  // namespace

void InstallFamilies() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (Install install : kFamilies) install();
}

}  // namespace vesk
