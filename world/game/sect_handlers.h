// The game server's sects: the book of every sect (its record in the layout the client
// reads, with the joining password kept apart), and the answers to the sect commands as
// pure functions of the message, the sender and the book. They re-check what the client
// checks: the rank for building, prices, expulsion and the boosts, the balances, the
// treasury, the lengths of names, passwords and notices. Each fills an Outcome: the
// answer, the fresh sect record to every member online, the sender's changed values.
// Plain values; the caller holds the game lock.
#pragma once

#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "world/game/outcome.h"

namespace vesk::world::game {

namespace sect {
constexpr int kCreateGold = 10000;     // the client asks for more than 9999
constexpr int kChangeGold = 100;       // modes 0 to 2
constexpr int kChangeKrocoin = 120;    // mode 3
constexpr int kBoostGold = 1000000;    // from the treasury
constexpr int kBoostSeconds = 3600;
constexpr int kMaxPrice = 10000;       // transfer prices
constexpr int kMaxContribution = 20000;
constexpr int kMaxNotice = 139;
constexpr int kMaxPlayers = 20;        // members at level 0
constexpr int kMaxGold = 10000000;     // the treasury's limit
}  // namespace sect

// Every sect by its id (the founder's player id), with the hash of its joining
// password. Every sect a handler may have changed is remembered until the caller takes
// the list to store them.
class CSectBook {
public:
    // The sect for changing (remembered as touched), or null.
    Json::Value* Find(int id);
    const Json::Value* Find(int id) const;
    // The sect named `name`, or null.
    const Json::Value* FindByName(const std::string& name) const;
    // A new sect with the password `pwd` (kept as its hash), or one loaded with its hash.
    Json::Value& Add(int id, Json::Value record, const std::string& pwd);
    void Load(int id, Json::Value record, std::string pwdHash);
    void Remove(int id);
    bool PasswordMatches(int id, const std::string& pwd) const;
    const std::string& PasswordHash(int id) const;
    void SetPassword(int id, const std::string& pwd);
    const std::map<int, Json::Value>& All() const { return sects_; }
    // The sects touched since the last call (those gone among them too).
    std::set<int> TakeTouched();

private:
    std::map<int, Json::Value> sects_;
    std::map<int, std::string> pwdHashes_;
    std::set<int> touched_;
};

// The sect answers: true when `cmd` is a sect command (then `out` holds the outcome).
// Messages to the sect's members go to `out->toPlayers`; the sender's are replies.
// `data` names the items and holds the fusions (null: none).
class CGameData;
bool HandleSectCommand(int cmd, const Json::Value& msg, Sender& sender, CSectBook& book,
                       Outcome* out, const CGameData* data = nullptr);

// The sect record as a member hears it (the password never leaves the book).
Json::Value SectInfo(const CSectBook& book, int id);

}  // namespace vesk::world::game
