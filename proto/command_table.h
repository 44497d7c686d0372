// The game server's command table: every command code with its name, the direction it
// travels and who handles it when it arrives. One table, written once as the list
// below, from which the code constants, the lookup and the names for logs are made.
// Header-only and free of the game library, so the local world can use it as well.
// Constant data; any thread may read it.
#pragma once

#include <cstddef>

namespace vesk {

// Which way a command travels. kBoth: the client sends the request and the server
// answers with the same code.
enum class CmdDirection { kBoth, kFromServer, kToServer };

// Who takes the command when it arrives: a handler of the game layer, the open
// panels' AnalyPack, or nobody (the client only sends it).
enum class CmdOwner { kGame, kPanel, kNone };

// X(code, name, direction, owner), in code order.
#define VESK_COMMANDS(X)                                     \
    X(4097, CLI_AUTH, kBoth, kGame)                          \
    X(4098, CLI_JOIN_ROOM, kBoth, kGame)                     \
    X(4099, CLI_QUIT_ROOM, kBoth, kGame)                     \
    X(4100, CLI_REQUEST_ROOM, kBoth, kGame)                  \
    X(4101, CLI_GOLD_UPDATE, kFromServer, kGame)             \
    X(4102, CLI_PLAYER_UPDATE, kFromServer, kGame)           \
    X(4103, CLI_SYS_BROADCAST, kFromServer, kGame)           \
    X(4104, CLI_CHAT_PUBLIC, kBoth, kGame)                   \
    X(4105, CLI_TOP_LIST, kBoth, kPanel)                     \
    X(4106, CLI_ADD_FRIEND, kBoth, kGame)                    \
    X(4107, CLI_REMOVE_FRIEND, kBoth, kPanel)                \
    X(4108, CLI_BUY_ITEM, kBoth, kPanel)                     \
    X(4109, CLI_EXCHANGE_MONEY_KEY, kFromServer, kGame)      \
    X(4110, CLI_READ_TREASURE, kBoth, kGame)                 \
    X(4111, CLI_DIG_TREASURE, kBoth, kPanel)                 \
    X(4112, CLI_SELL_PET, kBoth, kPanel)                     \
    X(4113, CLI_UPDATE_PET, kFromServer, kGame)              \
    X(4114, CLI_PET_RESUME_HP, kBoth, kPanel)                \
    X(4115, CLI_PET_RESUME_TILI, kBoth, kPanel)              \
    X(4116, CLI_PET_CHANGE, kBoth, kPanel)                   \
    X(4117, CLI_PEI_FANG, kBoth, kPanel)                     \
    X(4118, CLI_COMMISSION_SHOP_SELL, kBoth, kGame)          \
    X(4119, CLI_COMMISSION_SHOP_BUY, kBoth, kGame)           \
    X(4120, CLI_COMMISSION_SHOP_CANCEL, kBoth, kPanel)       \
    X(4121, CLI_COMMISSION_SHOP_FIND, kBoth, kGame)          \
    X(4122, CLI_PET_JINSHENG, kBoth, kPanel)                 \
    X(4123, CLI_PET_ACTIVE_JINSHENG, kBoth, kGame)           \
    X(4124, CLI_CHAT_PRIVATE, kBoth, kGame)                  \
    X(4125, CLI_CREATE_GROUP, kBoth, kPanel)                 \
    X(4126, CLI_JION_GROUP, kBoth, kGame)                    \
    X(4127, CLI_QUIT_GROUP, kBoth, kGame)                    \
    X(4128, CLI_KROCOIN_UPDATE, kFromServer, kGame)          \
    X(4129, CLI_BUY_MALL, kBoth, kPanel)                     \
    X(4130, CLI_UPDATE_JUNCAO, kBoth, kPanel)                \
    X(4131, CLI_USE_YGBH, kFromServer, kGame)                \
    X(4132, CLI_UPDATE_PET_CARDS, kBoth, kPanel)             \
    X(4133, CLI_GROUP_REMOVE_PLAYER, kToServer, kNone)       \
    X(4134, CLI_PET_HE_TI, kBoth, kPanel)                    \
    X(4135, CLI_PET_FEN_TI, kBoth, kPanel)                   \
    X(4136, CLI_CHAT_JU_BAO, kBoth, kPanel)                  \
    X(4137, CLI_CHAT_GROUP, kBoth, kGame)                    \
    X(4138, CLI_CHAT_SHIMEN, kBoth, kGame)                   \
    X(4139, CLI_GONG_GAO, kBoth, kPanel)                     \
    X(4140, CLI_CREATE_SHIMEN, kBoth, kPanel)                \
    X(4141, CLI_CHANGE_SHIMEN, kBoth, kPanel)                \
    X(4142, CLI_JION_SHIMEN, kBoth, kGame)                   \
    X(4143, CLI_QUIT_SHIMEN, kBoth, kGame)                   \
    X(4144, CLI_KILL_SHIMEN_PLAYER, kBoth, kGame)            \
    X(4145, CLI_SHIMEN_INFO, kBoth, kGame)                   \
    X(4146, CLI_SWITCH_ENTER, kBoth, kGame)                  \
    X(4147, CLI_USE_YGBH2, kFromServer, kGame)               \
    X(4148, CLI_VIEW_PLAYER, kBoth, kPanel)                  \
    X(4149, CLI_CONVER_KROCOIN, kBoth, kGame)                \
    X(4150, CLI_PET_FUHUA, kBoth, kPanel)                    \
    X(4151, CLI_USE_YGBH3, kBoth, kGame)                     \
    X(4152, CLI_SHIMEN_TRANSMIT, kBoth, kPanel)              \
    X(4153, CLI_TRANSMIT_LIST, kBoth, kPanel)                \
    X(4154, CLI_GONG_XIAN_DU_DONATE, kBoth, kPanel)          \
    X(4155, CLI_GONG_XIAN_DU_EXCHANGE, kBoth, kPanel)        \
    X(4156, CLI_PET_ZHUAN_ZHI, kBoth, kPanel)                \
    X(4157, CLI_LA_BA, kToServer, kNone)                     \
    X(4158, CLI_JIN_ZHI_VIEW, kBoth, kPanel)                 \
    X(4159, CLI_SHIMEN_CHANGE_ZHANGMEN, kBoth, kPanel)       \
    X(4160, CLI_AI_CE_LVE, kToServer, kNone)                 \
    X(4161, CLI_ZB_LIST, kBoth, kPanel)                      \
    X(4162, CLI_CHICK_NUM, kBoth, kGame)                     \
    X(4163, CLI_CREATE_FU_BEN, kBoth, kPanel)                \
    X(4164, CLI_JION_FU_BEN, kBoth, kPanel)                  \
    X(4165, CLI_DESTORY_FU_BEN, kBoth, kPanel)               \
    X(4166, CLI_FU_BEN_CHANGE_PWD, kBoth, kPanel)            \
    X(4167, CLI_FU_BEN_MEMBERS, kBoth, kPanel)               \
    X(4168, CLI_FU_BEN_KICK, kToServer, kNone)               \
    X(4169, CLI_FU_BEN_LIST, kBoth, kPanel)                  \
    X(4170, CLI_HUNYIN_QIU, kBoth, kGame)                    \
    X(4171, CLI_HUNYIN_YING, kBoth, kGame)                   \
    X(4172, CLI_FUQI_XIULIAN, kToServer, kNone)              \
    X(4173, CLI_HUNYIN_STATE, kFromServer, kGame)            \
    X(4174, CLI_FUQI_SWITCH_QUERY, kBoth, kGame)             \
    X(4175, CLI_FUQI_SWITCH_RELAY, kBoth, kGame)             \
    X(4176, CLI_FUQI_LINGTAI_QUERY, kBoth, kGame)            \
    X(4177, CLI_FUQI_LINGTAI_RELAY, kBoth, kGame)            \
    X(4178, CLI_PET_JHZP, kBoth, kGame)                      \
    X(4179, CLI_QIANGGOU_LIST, kBoth, kPanel)                \
    X(4180, CLI_QIANGGOU_ENTER, kBoth, kPanel)               \
    X(4181, CLI_TIE_BA_LIST, kBoth, kPanel)                  \
    X(4182, CLI_TIE_BA_ADD, kBoth, kPanel)                   \
    X(4183, CLI_TIE_BA_REMOVE, kBoth, kPanel)                \
    X(4184, CLI_TIE_BA_DIANZAN, kBoth, kPanel)               \
    X(4185, CLI_TIE_BA_CHANGE_JIAGE, kBoth, kPanel)          \
    X(4186, CLI_QIAN_DAO, kBoth, kPanel)                     \
    X(4187, CLI_ZU_LING, kBoth, kPanel)                      \
    X(4188, CLI_OPEN_ZC_PWD, kBoth, kGame)                   \
    X(4189, CLI_CHANGE_ZC_PWD, kBoth, kGame)                 \
    X(4190, CLI_XUN_ZHANG_DUI_HUAN, kBoth, kPanel)           \
    X(4191, CLI_BUY_XUNZHANG_MALL, kBoth, kPanel)            \
    X(4192, CLI_DUI_HUAN_DDQ, kBoth, kPanel)                 \
    X(16385, CLI_RPG_JION_MAP, kBoth, kGame)                 \
    X(16386, CLI_RPG_MOVE, kBoth, kPanel)                    \
    X(16387, CLI_RPG_CHANGE_MAP, kFromServer, kPanel)        \
    X(16388, CLI_RPG_ZHANDOU_RESULT, kFromServer, kPanel)    \
    X(16389, CLI_RPG_UPDATE_PETS, kFromServer, kGame)        \
    X(16390, CLI_RPG_UPDATE_CARDS, kFromServer, kPanel)      \
    X(16391, CLI_RPG_PVE, kFromServer, kGame)                \
    X(16392, CLI_RPG_ATTACK, kBoth, kPanel)                  \
    X(16393, CLI_RPG_CHANGE_JUNTUAN, kBoth, kPanel)          \
    X(16394, CLI_RPG_RESUME_HP_USE_ITEM, kBoth, kPanel)      \
    X(16395, CLI_RPG_MAP_CHAT, kBoth, kGame)                 \
    X(16396, CLI_RPG_SEARCH, kBoth, kPanel)                  \
    X(16397, CLI_RPG_PK, kBoth, kPanel)                      \
    X(16398, CLI_RPG_PVP, kFromServer, kGame)                \
    X(16399, CLI_RPG_ATTACK_REDAY, kFromServer, kPanel)      \
    X(16400, CLI_RPG_MPVE, kFromServer, kGame)               \
    X(16401, CLI_RPG_REQUEST_TASK, kBoth, kGame)             \
    X(16402, CLI_RPG_COMPLETE_TASK, kBoth, kGame)            \
    X(16403, CLI_RPG_USE_ITEM, kBoth, kPanel)                \
    X(16404, CLI_RPG_BOSS_INFO, kFromServer, kPanel)         \
    X(16405, CLI_RPG_TRANSMIT, kToServer, kNone)             \
    X(16406, CLI_RPG_SEARCH_NPC, kBoth, kPanel)              \
    X(16407, CLI_RPG_REMOVE_TASK, kBoth, kPanel)             \
    X(16408, CLI_RPG_MPVMP, kFromServer, kGame)              \
    X(16409, CLI_RPG_ZHANDOU_BEGIN, kFromServer, kPanel)     \
    X(16410, CLI_RPG_ZHANDOU_SIWANG, kFromServer, kPanel)    \
    X(16411, CLI_RPG_ZHENFA_BAOMING, kBoth, kPanel)          \
    X(16412, CLI_RPG_MPVME, kFromServer, kGame)              \
    X(16413, CLI_RPG_BUILD_SHIMEN, kBoth, kPanel)            \
    X(16414, CLI_RPG_INSTALL_EQUIP, kBoth, kPanel)           \
    X(16415, CLI_RPG_RESUME_EQUIP, kBoth, kPanel)            \
    X(16416, CLI_RPG_SEARCH_SHIMEN, kBoth, kPanel)           \
    X(16417, CLI_RPG_SEARCH_GROUP, kBoth, kPanel)            \
    X(16418, CLI_RPG_BUILD_SHIMEN_RES, kBoth, kPanel)        \
    X(16419, CLI_RPG_DUI_HUAN_RES, kBoth, kPanel)            \
    X(16420, CLI_RPG_SHIMEN_BUILD_MISHI, kBoth, kPanel)      \
    X(16421, CLI_RPG_SHIMEN_MISHI_SELL, kBoth, kPanel)       \
    X(16422, CLI_RPG_SHIMEN_BUILD_USE, kBoth, kPanel)        \
    X(16423, CLI_RPG_SHIMEN_BUILD_LLTL, kBoth, kPanel)       \
    X(16424, CLI_RPG_SHIMEN_LLTL_SELL, kBoth, kPanel)        \
    X(16425, CLI_RPG_SHIMEN_BUILD_BAGUALU, kBoth, kPanel)    \
    X(16426, CLI_RPG_SHIMEN_BAGUALU_SELL, kBoth, kPanel)     \
    X(16427, CLI_RPG_SHIMEM_BAGUALU_BUY, kBoth, kPanel)      \
    X(16428, CLI_RPG_SHIMEN_BUILD_YUSHOUCHAO, kBoth, kPanel) \
    X(16429, CLI_RPG_SHIMEN_YUSHOUCHAO_SELL, kBoth, kPanel)  \
    X(16430, CLI_RPG_SHIMEM_YUSHOUCHAO_BUY, kBoth, kGame)    \
    X(16431, CLI_RPG_LINGDI_XUANZHAN, kFromServer, kGame)    \
    X(16432, CLI_RPG_LINGDI_ZHANDOU, kFromServer, kGame)     \
    X(16433, CLI_RPG_SHIMEN_TRANSMIT_SELL, kBoth, kPanel)    \
    X(16434, CLI_RPG_OPEN_AI, kBoth, kPanel)                 \
    X(16435, CLI_RPG_RESUME_TILI_USE_ITEM, kBoth, kPanel)    \
    X(16436, CLI_RPG_ATTACK_MONSTERS, kToServer, kNone)      \
    X(16437, CLI_RPG_OPEN_TIANGANGQI, kBoth, kPanel)         \
    X(16438, CLI_RPG_SHIMEN_SYGH_GXD, kBoth, kPanel)         \
    X(16439, CLI_RPG_MUYU_PET, kBoth, kPanel)                \
    X(16440, CLI_RPG_SEARCH_LEITAI, kBoth, kPanel)           \
    X(16441, CLI_RPG_CREATE_LEITAI, kBoth, kPanel)           \
    X(16442, CLI_RPG_JION_LEITAI, kBoth, kPanel)             \
    X(16443, CLI_RPG_KAOJI_BAOMING, kBoth, kPanel)           \
    X(16444, CLI_RPG_SHIMEN_JINGUANGSHAQI, kBoth, kGame)     \
    X(16445, CLI_RPG_SHIMEN_JINZHONGSHENZHAO, kBoth, kGame)  \
    X(16446, CLI_RPG_FAST_PVE, kFromServer, kGame)           \
    X(32768, CLI_GM_KILL_PLAYER, kBoth, kGame)

namespace cmd {
// The codes by name: vesk::cmd::CLI_AUTH is 4097.
enum Code : int {
// Takes only the code and the name from a row and ignores the other two arguments, so the first
// row becomes "CLI_AUTH = 4097,". The comma left after the last row is allowed in an enum.
#define VESK_CMD_ENUM(code, name, direction, owner) name = code,
    // Expands once for each row of the list, so a new row brings its constant, its table entry and
    // its log name together. A name used twice does not compile here, because an enumerator cannot
    // be declared again. A code used twice would pass at this point and is caught by the order
    // check at the end of the header.
    VESK_COMMANDS(VESK_CMD_ENUM)
#undef VESK_CMD_ENUM
};
// The heartbeat: answered by the connection itself and never dispatched.
inline constexpr int kHeartbeat = 1;
}  // namespace cmd

// One row of the list as data. It is an aggregate filled by position, so the order of these fields
// must match the order in which VESK_CMD_INFO writes its values.
struct CommandInfo {
    // Unique within this table only. The account service uses some of the same numbers for other
    // commands: 4097 is CLI_AUTH here and kQuickLogin in account_codes.h. Look up a code here only
    // when it came from the game server's protocol.
    int code;
    // Points to a string literal made from the row's name, so it lives as long as the program;
    // callers may keep the pointer and must not free it.
    const char* name;
    // Carried as information for users of the table; the functions below do not read it, so a
    // lookup succeeds whichever way the command travels.
    CmdDirection direction;
    CmdOwner owner;
};

// The second expansion of the same list, now using all four arguments. "#name" turns the name into
// text, and the last two are placed behind their enum's name, so the first row becomes {4097,
// "CLI_AUTH", CmdDirection::kBoth, CmdOwner::kGame}. A misspelt direction or owner therefore fails
// to compile. Being inline, the array is one object shared by all source files that include the
// header, so an entry's address is the same everywhere.
inline constexpr CommandInfo kCommands[] = {
#define VESK_CMD_INFO(code, name, direction, owner) \
    {code, #name, CmdDirection::direction, CmdOwner::owner},
    VESK_COMMANDS(VESK_CMD_INFO)
#undef VESK_CMD_INFO
};
// Taken from the array itself, so it follows the list when rows are added or removed; at present
// it is 159.
inline constexpr size_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

// The entry of `code`, or nullptr for a code the table lacks. The table is sorted by
// code, so this is a binary search.
constexpr const CommandInfo* FindCommand(int code) {
    // The search keeps a half-open range: entries before lo have smaller codes than the one
    // wanted, and entries from hi on have larger ones. Both hold at the start because nothing lies
    // outside the range yet.
    size_t lo = 0;
    size_t hi = kCommandCount;
    while (lo < hi) {
        // Since lo is below hi, mid is below hi too, so the index stays inside the table. For
        // 16385, at index 96, the probes are 79, 119, 99, 89, 94, 97 and 96. With 159 rows no
        // search needs more than eight.
        const size_t mid = lo + (hi - lo) / 2;
        // The address lies in the constant table, so it stays valid for the whole run and the
        // caller owns nothing.
        if (kCommands[mid].code == code) return &kCommands[mid];
        if (kCommands[mid].code < code) {
            // The probed entry is too small and leaves the range with those before it. Without the
            // + 1 a range of one entry would never shrink and the loop would not end.
            lo = mid + 1;
        } else {
            // hi is exclusive, so mid itself is already ruled out. Using mid - 1 would skip an
            // entry not yet compared, and at mid 0 the unsigned value would wrap.
            hi = mid;
        }
    }
    // The range is empty, so no row has this code. 5000, which falls in the gap between 4192 and
    // 16385, ends here with lo and hi both at 96.
    return nullptr;
}

// The command's name for logs ("CLI_AUTH"), or "unknown".
constexpr const char* CommandName(int code) {
    const CommandInfo* info = FindCommand(code);
    // The result is never null, so it can go straight into a "%s". Codes without a row share one
    // text, the heartbeat's 1 among them, so a log that must tell them apart needs the number as
    // well.
    return info != nullptr ? info->name : "unknown";
}

// True when the code is one the game layer handles itself.
constexpr bool IsGameCommand(int code) {
    const CommandInfo* info = FindCommand(code);
    // The null test has to come first, because a code without a row has no owner to read. Such a
    // code answers false, just like one that belongs to the panels or to nobody: 4097 is true,
    // while 4105 (kPanel), 4133 (kNone) and 5000 (no row) are false. A false answer therefore does
    // not show that the code is known.
    return info != nullptr && info->owner == CmdOwner::kGame;
}

namespace detail {
// Written as a constexpr function so that the static_assert below can run the loop while
// compiling; it costs nothing at run time.
constexpr bool SortedByCode() {
    // Starts at 1 because each entry is compared with the one before it. Comparing neighbours is
    // enough: if every step rises, the whole table does.
    for (size_t i = 1; i < kCommandCount; ++i) {
        // Equal codes are refused as well as falling ones. With two rows of one code, FindCommand
        // would answer whichever its probes met first.
        if (kCommands[i - 1].code >= kCommands[i].code) return false;
    }
    return true;
}
}  // namespace detail
// FindCommand relies on this order and would miss entries without any sign. Were 32768 the first
// row, a search for it would move right at every probe and end with nullptr although the row
// exists. The check stops the build instead, so a new row must go in at its place by number, not
// simply at the end of its group.
static_assert(detail::SortedByCode(), "the command list must stay in code order");

}  // namespace vesk
