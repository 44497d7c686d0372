// The command codes the game server answers and sends: the same numbers as the
// client's command table, named as the client names them.
#pragma once

namespace vesk::world::game {

enum Cmd : int {
    kHeartbeat = 1,
    CLI_AUTH = 4097,
    CLI_JOIN_ROOM = 4098,
    CLI_QUIT_ROOM = 4099,
    CLI_REQUEST_ROOM = 4100,
    CLI_GOLD_UPDATE = 4101,
    CLI_PLAYER_UPDATE = 4102,
    CLI_SYS_BROADCAST = 4103,
    CLI_CHAT_PUBLIC = 4104,
    CLI_READ_TREASURE = 4110,
    CLI_CHAT_PRIVATE = 4124,
    CLI_KROCOIN_UPDATE = 4128,
    CLI_AI_CE_LVE = 4160,
    CLI_CHICK_NUM = 4162,
    CLI_RPG_JION_MAP = 16385,
    CLI_RPG_MOVE = 16386,
    CLI_RPG_CHANGE_MAP = 16387,
    CLI_RPG_ZHANDOU_RESULT = 16388,
    CLI_RPG_UPDATE_PETS = 16389,
    CLI_RPG_UPDATE_CARDS = 16390,
    CLI_RPG_PVE = 16391,
    CLI_RPG_ATTACK = 16392,
    CLI_RPG_RESUME_HP_USE_ITEM = 16394,
    CLI_RPG_MAP_CHAT = 16395,
    CLI_RPG_ATTACK_REDAY = 16399,
    CLI_RPG_REQUEST_TASK = 16401,
    CLI_RPG_COMPLETE_TASK = 16402,
    CLI_RPG_BOSS_INFO = 16404,
    CLI_RPG_TRANSMIT = 16405,
    CLI_RPG_SEARCH_NPC = 16406,
    CLI_RPG_REMOVE_TASK = 16407,
    CLI_RPG_ZHANDOU_SIWANG = 16410,
    CLI_RPG_ZHENFA_BAOMING = 16411,
    CLI_RPG_OPEN_AI = 16434,
    CLI_RPG_RESUME_TILI_USE_ITEM = 16435,
    CLI_RPG_ATTACK_MONSTERS = 16436,
    CLI_RPG_OPEN_TIANGANGQI = 16437,
    CLI_RPG_KAOJI_BAOMING = 16443,
    CLI_RPG_FAST_PVE = 16446,
};

// Item id ranges the map and battle use.
inline bool IsLifeItem(int id) {
    return id >= 30000 && id <= 30010;
}
inline bool IsStaminaItem(int id) {
    return id >= 30100 && id <= 30110;
}

}  // namespace vesk::world::game
