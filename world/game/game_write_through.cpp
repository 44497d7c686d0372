// Write-through of answered changes: a message that tells a player of a change goes out
// only once the change is in the store. The saver thread still writes every round in
// one transaction, so the answers of all reactor threads share its commits.
#include "world/game/game_server.h"

namespace vesk::world::game {

uint64_t CGameServer::QueueAnswered(const std::vector<SessionPtr>& sessions) {
    if (sessions.empty()) return 0;
    // Under the game lock: the records are those the queued messages were made from.
    for (const SessionPtr& s : sessions) {
        if (s->dirty && !s->closed) SaveNow(s);
    }
    std::lock_guard<std::mutex> lock(saveMutex_);
    // Every save queued so far: another thread may have queued the save behind an
    // answer that now sits in one of these outboxes, and is still waiting for it.
    return savesQueued_;
}

void CGameServer::WaitCommitted(uint64_t generation) {
    std::unique_lock<std::mutex> lock(saveMutex_);
    saveDone_.wait(lock, [&] { return savesCommitted_ >= generation || !saverRunning_; });
}

}  // namespace vesk::world::game
