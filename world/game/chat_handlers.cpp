// The game server's chat: lines to every player, to one player, to the players of a map
// and to the members of one sect, each sent back to its sender too. A banned player's
// lines go nowhere, and forbidden words reach nobody: they are masked as the client
// masks them. Under the game lock, like every handler.
#include "net/clock.h"
#include "net/json_safe.h"
#include "net/text.h"
#include "world/game/game_data.h"
#include "world/game/game_server.h"
#include "world/game/outcome.h"
#include "world/game/routes.h"

namespace vesk::world::game {

namespace {

using NetE::JInt;
using NetE::JMember;

}  // namespace

std::vector<Route> CGameServer::ChatRoutes() {
    return {
        {CLI_CHAT_PUBLIC, Call<&CGameServer::HandleChatPublic>},
        {CLI_CHAT_PRIVATE, Call<&CGameServer::HandleChatPrivate>},
        {CLI_RPG_MAP_CHAT, Call<&CGameServer::HandleMapChat>},
        {CLI_CHAT_SHIMEN, Call<&CGameServer::HandleShiMenChat>},
    };
}

bool CGameServer::ValidChat(const Json::Value& mess) {
    if (!mess.isString()) return false;
    const std::string text = mess.asString();
    return !text.empty() && NetE::utf8_size(text) <= static_cast<size_t>(CGameServer::kChatMax);
}

bool CGameServer::MayChat(const SessionPtr& s, const Json::Value& mess) {
    // The ban ("JinYan") is a Unix time the player may chat again from.
    if (static_cast<int64_t>(NetE::JUInt(s->record, "JinYan")) > NetE::EUnixTime()) return false;
    return ValidChat(mess);
}

void CGameServer::HandleChatPublic(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    if (!MayChat(s, mess) || !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kPublic)) return;
    Json::Value r = Msg(CLI_CHAT_PUBLIC);
    r["name"] = s->name;
    r["mess"] = ChatLine(mess);
    r["playerId"] = s->playerId;
    r["count"] = static_cast<Json::UInt64>(++chatCount_);
    RememberLine(chatCount_, s);
    std::vector<SessionPtr> all;
    for (auto& [player, other] : byPlayer_) all.push_back(other);
    for (const SessionPtr& other : all) Send(other, r);
}

void CGameServer::HandleChatPrivate(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    if (!MayChat(s, mess) || !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kPrivate)) return;
    auto it = byPlayer_.find(JInt(m, "playerId"));
    if (it == byPlayer_.end() || it->second == s || it->second->closed) {
        return Send(s, Result(CLI_CHAT_PRIVATE, 1));  // not online
    }
    SessionPtr to = it->second;
    Json::Value r = Result(CLI_CHAT_PRIVATE, 0);
    r["name"] = s->name;
    r["toName"] = to->name;
    r["mess"] = ChatLine(mess);
    r["count"] = static_cast<Json::UInt64>(++chatCount_);
    RememberLine(chatCount_, s);
    // Each side's entry names the other player, the one a reply goes to.
    r["playerId"] = s->playerId;
    Send(to, r);
    r["playerId"] = to->playerId;
    Send(s, std::move(r));
}

void CGameServer::HandleMapChat(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    if (!s->onMap || !MayChat(s, mess) ||
        !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kUnpaused)) {
        return;
    }
    Json::Value r = Msg(CLI_RPG_MAP_CHAT);
    r["name"] = s->name;
    r["mess"] = ChatLine(mess);
    r["playerId"] = s->playerId;
    Send(s, r);
    for (const SessionPtr& other : OnSameMap(s)) Send(other, r);
}

void CGameServer::HandleShiMenChat(const SessionPtr& s, const Json::Value& m) {
    const Json::Value& mess = JMember(m, "mess");
    const int sect = JInt(JMember(s->record, "SheJiao"), "shiMenId");
    if (sect <= 0 || !MayChat(s, mess) ||
        !s->chatLimit.Allow(EGetTickCount(), CChatLimit::kUnpaused)) {
        return;
    }
    Json::Value r = Msg(CLI_CHAT_SHIMEN);
    r["name"] = s->name;
    r["mess"] = ChatLine(mess);
    r["playerId"] = s->playerId;
    std::vector<SessionPtr> members;
    for (auto& [player, other] : byPlayer_) {
        if (other->closed) continue;
        if (JInt(JMember(other->record, "SheJiao"), "shiMenId") == sect) members.push_back(other);
    }
    for (const SessionPtr& member : members) Send(member, r);
}

}  // namespace vesk::world::game
