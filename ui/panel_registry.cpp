/*
 * Keeps panels and command handlers in one process-wide registry, with ordered lists for walking
 * through them and hash maps for finding one by name or code.
 */
#include "ui/panel_registry.h"

#include <deque>
#include <unordered_map>

namespace vesk {

namespace {

struct Registry {
    std::deque<PanelEntry> panels;  // a deque: the entries handed out never move
    // Holds positions in panels, not pointers.
    std::unordered_map<std::string, size_t> byName;
    std::vector<GameRoute> routes;
    std::unordered_map<int, GameHandler> byCode;
};

Registry& TheRegistry() {
    // Built on first use, so rows can be added even during static initialisation.
    static Registry registry;
    return registry;
}

}  // namespace

void AddPanels(std::vector<PanelEntry> rows) {
    Registry& r = TheRegistry();
    for (PanelEntry& row : rows) {
        if (r.byName.count(row.name) != 0) continue;
        // The size before the push is the new row's position: the first row gets 0, the second 1.
        r.byName.emplace(row.name, r.panels.size());
        r.panels.push_back(std::move(row));
    }
}

const std::deque<PanelEntry>& Panels() {
    return TheRegistry().panels;
}

const PanelEntry* FindPanel(const std::string& name) {
    const Registry& r = TheRegistry();
    auto it = r.byName.find(name);
    return it != r.byName.end() ? &r.panels[it->second] : nullptr;
}

int PanelType(const std::string& name) {
    const PanelEntry* entry = FindPanel(name);
    return entry != nullptr ? entry->type : -1;
}

void AddGameRoutes(const std::vector<GameRoute>& routes) {
    Registry& r = TheRegistry();
    for (const GameRoute& route : routes) {
        r.routes.push_back(route);
        // emplace leaves an existing code alone, while the list above keeps both claims.
        r.byCode.emplace(route.code, route.handle);
    }
}

GameHandler FindGameRoute(int code) {
    const Registry& r = TheRegistry();
    auto it = r.byCode.find(code);
    return it != r.byCode.end() ? it->second : nullptr;
}

const std::vector<GameRoute>& GameRoutes() {
    return TheRegistry().routes;
}

}  // namespace vesk
