/*
 * Picks the host that answers the panels and supplies the fallback answers a host has until it
 * overrides them. Callers go through Host(), which returns a reference and so has an object to
 * give even when nothing is registered. Base methods that return references hand out
 * function-local statics, which outlive the call and are shared by every host keeping the base
 * version. SendCmd, OpenPanel and DrawLayer do more than return a fixed answer.
 */
#include "ui/game_host.h"

#include "data/player.h"
#include "data/res.h"
#include "ui/list_touch.h"
#include "ui/panel_registry.h"

namespace {

// Both pointers are borrowed and nothing here deletes them, so a host must be unregistered with
// null before it is destroyed.
CGameHost* g_gameLayer = nullptr;
CGameHost* g_standIn = nullptr;

}  // namespace

CGameHost& Host() {
    static CGameHost none;
    if (g_standIn != nullptr) return *g_standIn;
    if (g_gameLayer != nullptr) return *g_gameLayer;
    return none;
}

void SetGameLayerHost(CGameHost* host) {
    g_gameLayer = host;
}

CGameHost* GameLayerHost() {
    return g_gameLayer;
}

void InstallHost(CGameHost* host) {
    g_standIn = host;
}

// [SECTION] The "no game" answers.

int CGameHost::SendJson(Json::Value& /*msg*/) {
    return 0;
}

// Goes through the virtual SendJson, so an overriding host sends it; the base answer stays 0, not
// queued.
int CGameHost::SendCmd(int code) {
    Json::Value msg(Json::objectValue);
    msg["cmd"] = code;
    return SendJson(msg);
}

bool CGameHost::ConnectGame(const std::string& /*ip*/, int /*port*/) {
    return false;
}

void CGameHost::DisconnectGame() {}

int CGameHost::MapState() const {
    return 0;
}

void CGameHost::SetMapState(int /*state*/) {}

int CGameHost::RoomType() const {
    return 0;
}

void CGameHost::SetRoomType(int /*type*/) {}

// The reference is writable, and a value written through it stays for later callers.
int& CGameHost::TreasureGold() {
    static int none = 0;
    return none;
}

int& CGameHost::TreasureCount() {
    static int none = 0;
    return none;
}

void CGameHost::AddBroadcast(std::string /*text*/, Json::Value /*value*/) {}

CGameHost::BroadcastHistory& CGameHost::Broadcasts() {
    static BroadcastHistory none;
    return none;
}

bool CGameHost::OpenCheckIfDue() {
    return false;
}

CPlayer& CGameHost::Player() {
    static CPlayer none;
    return none;
}

CRes& CGameHost::Res() {
    static CRes none;
    return none;
}

const Json::Value& CGameHost::BaseInfo() const {
    static const Json::Value none;
    return none;
}

// Resets the reply so a caller reusing its value cannot mistake an earlier answer for this one.
bool CGameHost::PostAccount(const Json::Value& /*request*/, Json::Value* reply) {
    if (reply != nullptr) *reply = Json::Value();
    return false;
}

int CGameHost::AuthUser(const std::string& /*name*/, const std::string& /*password*/) {
    return 0;
}

int CGameHost::LoadUser() {
    return 0;
}

int CGameHost::CreateUser(const std::string& /*name*/, int /*sex*/) {
    return 0;
}

int CGameHost::DownloadServerList() {
    return 0;
}

int CGameHost::QuickLogin() {
    return 0;
}

void CGameHost::FindServer(bool /*announce*/) {}

bool CGameHost::LoginNeedsNewPassword(const std::string& /*name*/,
                                      const std::string& /*password*/) {
    return false;
}

bool CGameHost::LoginRefusedAfterChecks() {
    return false;
}

void CGameHost::ForgetAccountLogIn() {}

const std::vector<_tagSERVER_INFO>& CGameHost::ServerList() const {
    static const std::vector<_tagSERVER_INFO> none;
    return none;
}

// Below 1 means failure, so -1 cannot pass for a measured time.
int CGameHost::TimeHost(const std::string& /*address*/) {
    return -1;
}

std::unique_ptr<CLobbyDownload> CGameHost::NewDownload() {
    return nullptr;
}

bool CGameHost::FetchProgramFile(const std::string& /*name*/, std::string* body) {
    if (body != nullptr) body->clear();
    return false;
}

std::string CGameHost::NewestVersion() {
    return std::string();
}

// Opening a panel needs only the registry and the panel stack, so even the "no game"
// host can do it.
bool CGameHost::OpenPanel(const std::string& name, const Json::Value& arg) {
    const vesk::PanelEntry* entry = vesk::FindPanel(name);
    // Registry entry and stack are both checked before make(), so no panel is created without a
    // stack to take it.
    CListTouch* stack = CListTouch::Layer();
    if (entry == nullptr || stack == nullptr) return false;
    CUIBase* panel = entry->make(arg);
    if (panel == nullptr) return false;
    stack->PushUI(panel);
    return true;
}

engine::Node* CGameHost::DrawLayer() {
    return CListTouch::Layer();
}

void CGameHost::ChangeBackgroundImage(int /*index*/) {}

void CGameHost::PushSoundNode(_tagSoundNode& /*node*/) {}
