// The checks of a challenge between groups that only the world can make, as a pure
// function of the two players met (sides_handlers.cpp carries the battle out).
#pragma once

namespace vesk::world::game {

// The answers to a group's challenge (`CLI_RPG_PK`), as the client speaks them.
enum GroupPkResult {
    kGroupPkOk = 0,
    kGroupPkFail = 1,        // the leader is not free to fight
    kGroupPkGroupsOnly = 3,  // not a leader, not another group, or a group against one player
    kGroupPkBusy = 4,        // the one challenged is fighting already, or elsewhere
};

// One of the two players a challenge meets: their group (its leader's id, 0 for none)
// and whether they are free to fight beside their group (on the leader's map, not in a
// battle, a legion pet alive).
struct PkParty {
    int playerId = 0;
    int groupId = 0;
    bool free = false;
};

// Only a group's leader challenges, and only a member of another group.
GroupPkResult GroupPkAnswer(const PkParty& challenger, const PkParty& target);

}  // namespace vesk::world::game
