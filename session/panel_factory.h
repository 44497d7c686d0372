// The panels the session opens but other modules build (the lobby CLobbyUI, the main
// menu CMainUI): a registry of factories by class name. The module that builds a panel
// installs its factory at start-up; until then a bare placeholder of the panel's type
// number stands in, so the stack still shows where the session is. Main thread only.
#pragma once

#include <functional>
#include <string>

class CUIBase;

namespace vesk::session {

using PanelFactory = std::function<CUIBase*()>;

// Installs (or with an empty factory removes) the factory of `name`.
void SetPanelFactory(const std::string& name, PanelFactory factory);

// A new panel of class `name`: the installed factory's, or a placeholder of type
// `type` when none is installed or the factory gave nothing. Never null.
CUIBase* MakePanel(const std::string& name, int type);

// The names and type numbers the session uses.
inline constexpr const char kLobbyPanel[] = "CLobbyUI";
inline constexpr int kLobbyType = 19;
inline constexpr const char kMainMenuPanel[] = "CMainUI";
inline constexpr int kMainMenuType = 2;

}  // namespace vesk::session
