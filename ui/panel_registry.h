// The registry of the panel families: every panel class of the game by name, with its
// type number, the menu file it reads and a factory, and every game-layer handler of a
// server command. Each family adds its rows once at start (the list of families is
// app/families.cpp); the game opens panels and dispatches commands through it, and the
// panel sweep test opens every registered panel. Filled on the main thread before the
// game starts, read-only afterwards.
#pragma once

#include <json/json.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CUIBase;

namespace vesk {

struct PanelEntry {
    // The class name; a class made with different arguments has one row per use
    // ("CLaBaUI(1)", "CLaBaUI(2)").
    std::string name;
    // The type number the panel sets.
    int type = 0;
    // The menu file the panel is built on; "" when it fills its items at run time.
    std::string menuFile;
    // Makes a new panel from the opener's argument (null for most); the caller pushes
    // it and the stack then owns it.
    std::function<CUIBase*(const Json::Value& arg)> make;
};

// A row for a panel made with fixed constructor arguments.
template <typename Panel, typename... Args>
PanelEntry Row(std::string name, int type, std::string menuFile, Args... args) {
    return PanelEntry{std::move(name), type, std::move(menuFile),
                      [=](const Json::Value&) -> CUIBase* { return new Panel(args...); }};
}

// A row for a panel made from the opener's argument.
template <typename Panel>
PanelEntry RowWithArg(std::string name, int type, std::string menuFile) {
    return PanelEntry{std::move(name), type, std::move(menuFile),
                      [](const Json::Value& arg) -> CUIBase* { return new Panel(arg); }};
}

// Adds a family's panels (a name already registered keeps its first row).
void AddPanels(std::vector<PanelEntry> rows);
// Every registered panel, in the order they were added.
const std::deque<PanelEntry>& Panels();
// The entry named `name`, or null.
const PanelEntry* FindPanel(const std::string& name);
// The type number of the panel named `name`, -1 when it is not registered.
int PanelType(const std::string& name);

// A game-layer handler of a server command: it runs whatever panel is open.
using GameHandler = void (*)(Json::Value& msg);
struct GameRoute {
    int code;
    GameHandler handle;
};
// Adds a family's game-layer handlers; a code claimed twice keeps its first handler (the
// registry test finds such codes in GameRoutes()).
void AddGameRoutes(const std::vector<GameRoute>& routes);
// The handler of `code`, or null.
GameHandler FindGameRoute(int code);
// Every registered route, in the order they were added.
const std::vector<GameRoute>& GameRoutes();

}  // namespace vesk
