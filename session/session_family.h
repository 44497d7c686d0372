// The session's own game-layer handlers (authentication, rooms, money, broadcasts, pets
// and battle starts), registered as a family, and the panels the session opens or
// unwinds to, by name. Main thread only.
#pragma once

namespace vesk {

void RegisterSessionFamily();

namespace session {

inline constexpr const char kLobbyPanel[] = "CLobbyUI";
inline constexpr const char kMainMenuPanel[] = "CMainUI";
// The game menu, which stays when the player leaves a map.
inline constexpr const char kGameMenuPanel[] = "CLobby2UI";
inline constexpr const char kMapPanel[] = "CMapsUI";

}  // namespace session

}  // namespace vesk
