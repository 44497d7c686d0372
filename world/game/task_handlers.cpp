// The game server's tasks: taken from the NPC that gives them, completed at the one
// that takes them back, or dropped. Under the game lock, like every handler.
#include <algorithm>

#include "net/json_safe.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/player_record.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace {

using NetE::JAt;
using NetE::JInt;
using NetE::JMember;

}  // namespace

// Each command is bound to the handler that replies under that same command id, with the result
// code saying how it went.
std::vector<Route> CGameServer::TaskRoutes() {
    return {
        {CLI_RPG_REQUEST_TASK, Call<&CGameServer::HandleRequestTask>},
        {CLI_RPG_COMPLETE_TASK, Call<&CGameServer::HandleCompleteTask>},
        {CLI_RPG_REMOVE_TASK, Call<&CGameServer::HandleRemoveTask>},
    };
}

// Copies the task's row from the game data into the player's own task list and answers with the
// whole list. Result 1 means the task cannot be had here, 2 that the player already holds it, 3
// that the list is full.
void CGameServer::HandleRequestTask(const SessionPtr& s, const Json::Value& m) {
    const int taskId = JInt(m, "taskId");
    const Json::Value& row = data_.Task(taskId);
    const MapSpot* spot = SpotOf(s);
    // Only the NPC the player stands at gives its task.
    if (row.isNull() || !s->onMap || !spot || JInt(spot->npc, "sTaskId") != taskId)
        return Send(s, Result(CLI_RPG_REQUEST_TASK, 1));
    Json::Value& tasks = s->record["Tasks"];
    // Refusing a task already held keeps ids unique in the list, which the other two handlers rely
    // on when they look for a single entry by id.
    for (const Json::Value& t : tasks) {
        if (JInt(t, "taskId") == taskId) return Send(s, Result(CLI_RPG_REQUEST_TASK, 2));
    }
    if (static_cast<int>(tasks.size()) >= kTasksMax)
        return Send(s, Result(CLI_RPG_REQUEST_TASK, 3));
    Json::Value task(Json::objectValue);
    task["taskId"] = taskId;
    // The record gets its own copy of the kill goals, because completion reads what is left to
    // kill from the player's entry and not from the shared row.
    task["needKills"] = Json::Value(Json::arrayValue);
    for (const Json::Value& need : JMember(row, "needKills")) task["needKills"].append(need);
    task["needItems"] = Json::Value(Json::arrayValue);
    // The row gives each item as a positional pair, id then count; the record stores it as an
    // object with named fields.
    for (const Json::Value& need : JMember(row, "needItems")) {
        Json::Value item(Json::objectValue);
        item["itemid"] = JInt(JAt(need, 0));
        item["count"] = JInt(JAt(need, 1));
        task["needItems"].append(item);
    }
    task["needGold"] = JInt(row, "needGold");
    task["needZSZBKills"] = JInt(row, "needZSZBKills");
    task["needXiaKeKills"] = JInt(row, "needXiaKeKills");
    tasks.append(task);
    s->dirty = true;
    Json::Value r = Result(CLI_RPG_REQUEST_TASK, 0);
    r["tasks"] = tasks;
    Send(s, std::move(r));
}

// Checks everything first and changes the record afterwards, so a refusal, always result 1, takes
// no item, gold or task. Kill progress is read from the player's entry, while the items, gold and
// rewards come from the game data row.
void CGameServer::HandleCompleteTask(const SessionPtr& s, const Json::Value& m) {
    const int taskId = JInt(m, "taskId");
    const Json::Value& row = data_.Task(taskId);
    const MapSpot* spot = SpotOf(s);
    Json::Value& tasks = s->record["Tasks"];
    int index = -1;
    for (Json::ArrayIndex i = 0; i < tasks.size(); ++i) {
        if (JInt(tasks[i], "taskId") == taskId) index = static_cast<int>(i);
    }
    auto refuse = [&] { Send(s, Result(CLI_RPG_COMPLETE_TASK, 1)); };
    if (row.isNull() || index < 0 || !s->onMap || !spot || JInt(spot->npc, "rTaskId") != taskId)
        return refuse();
    const Json::Value& task = tasks[index];
    for (const Json::Value& need : JMember(task, "needKills")) {
        // The second element is the number still to kill, so any value above zero means the task
        // is not finished.
        if (JInt(JAt(need, 1)) > 0) return refuse();
    }
    const int needGold = JInt(row, "needGold");
    if (Gold(s->record) < needGold) return refuse();
    // Every item asked for must be held before any is taken.
    for (const Json::Value& need : JMember(row, "needItems")) {
        // One item id may be spread over several stacks, so their counts are added up: stacks of 3
        // and 4 satisfy a need of 5.
        int held = 0;
        for (const Json::Value& item : JMember(s->record, "Items")) {
            if (JInt(item, "itemid") == JInt(JAt(need, 0))) held += JInt(item, "count");
        }
        if (held < JInt(JAt(need, 1))) return refuse();
    }
    for (const Json::Value& need : JMember(row, "needItems")) {
        Json::Value& items = s->record["Items"];
        int left = JInt(JAt(need, 1));
        // The index moves on only when the entry stays, since removing one shifts the next into
        // its place. With 5 needed and stacks of 3 and 4, the first is used up and removed, then 2
        // are taken from the second, leaving 2.
        for (Json::ArrayIndex i = 0; i < items.size() && left > 0;) {
            if (JInt(items[i], "itemid") != JInt(JAt(need, 0))) {
                ++i;
                continue;
            }
            const int take = std::min(left, JInt(items[i], "count"));
            left -= take;
            items[i]["count"] = JInt(items[i], "count") - take;
            if (JInt(items[i], "count") <= 0) {
                Json::Value removed;
                items.removeIndex(i, &removed);
            } else {
                ++i;
            }
        }
    }
    Spend(s->record, needGold);
    Json::Value removed;
    // The index found above still holds, as nothing in between touches the task list.
    tasks.removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    const int gold = JInt(row, "gold");
    Earn(s->record, gold);
    Json::Value& r = s->record;
    r["Expe"] = JInt(r, "Expe") + JInt(row, "expe");
    // The level follows from the new experience total, but the maximum keeps it from ever dropping
    // below the one already reached.
    r["Lev"] = std::max(JInt(r, "Lev", 1), data_.LevelFor(JInt(r, "Expe")));
    s->dirty = true;
    Json::Value answer = Result(CLI_RPG_COMPLETE_TASK, 0);
    answer["taskId"] = taskId;
    answer["gold"] = gold;
    answer["items"] = "";
    answer["newTaskId"] = 0;
    Send(s, std::move(answer));
    SendGold(s);
    SendPlayerUpdate(s);
    s->dirty = true;
}

// Dropping a task needs no NPC and no place on a map, only that the task is held; otherwise the
// answer is result 1.
void CGameServer::HandleRemoveTask(const SessionPtr& s, const Json::Value& m) {
    const int taskId = JInt(m, "taskId");
    Json::Value& tasks = s->record["Tasks"];
    for (Json::ArrayIndex i = 0; i < tasks.size(); ++i) {
        if (JInt(tasks[i], "taskId") != taskId) continue;
        Json::Value removed;
        // The handler returns right after this removal, so the loop never goes on with shifted
        // indexes.
        tasks.removeIndex(i, &removed);
        s->dirty = true;
        Json::Value r = Result(CLI_RPG_REMOVE_TASK, 0);
        r["taskId"] = taskId;
        return Send(s, std::move(r));
    }
    Send(s, Result(CLI_RPG_REMOVE_TASK, 1));
}

}  // namespace vesk::world::game
