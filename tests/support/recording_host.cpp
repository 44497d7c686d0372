/*
 * Notes what panels ask for in public vectors and counters, and answers from public fields or
 * passes the call to the game layer. The game layer is looked up again on each call, so a recorder
 * can exist without one; forwarded calls then fall back to the base class, a fixed value or
 * nothing. The player and session values also depend on the state chosen at construction.
 */
#include "tests/support/recording_host.h"

#include "net/json_safe.h"

namespace vesk_test {

CRecordingHost::CRecordingHost(State state) : state_(state) {
    InstallHost(this);
}

// Passes null and not an earlier host, so the lifetimes of two recorders should not overlap.
CRecordingHost::~CRecordingHost() {
    InstallHost(nullptr);
}

// The copy is taken before forwarding because `msg` is a mutable reference, so `sent` holds the
// message as the panel gave it. Unforwarded messages answer 1.
int CRecordingHost::SendJson(Json::Value& msg) {
    sent.push_back(msg);
    if (forwardSends && Game() != nullptr) return Game()->SendJson(msg);
    return 1;
}

bool CRecordingHost::ConnectGame(const std::string& ip, int port) {
    return Game() != nullptr && Game()->ConnectGame(ip, port);
}

// Only counted; the game's own connection is not touched.
void CRecordingHost::DisconnectGame() {
    ++disconnects;
}

// With accountUp false the request is still recorded and `reply` still filled; only the result
// changes.
bool CRecordingHost::PostAccount(const Json::Value& request, Json::Value* reply) {
    posted.push_back(request);
    if (reply != nullptr) *reply = accountReply;
    return accountUp;
}

// The record is held both here and by the fake, so a test can read it after the panel has dropped
// its downloader.
std::unique_ptr<CLobbyDownload> CRecordingHost::NewDownload() {
    downloads.push_back(std::make_shared<DownloadRecord>());
    return std::make_unique<FakeDownload>(downloads.back());
}

// An unknown name or a null `body` answers false and writes nothing.
bool CRecordingHost::FetchProgramFile(const std::string& name, std::string* body) {
    auto it = programFiles.find(name);
    if (it == programFiles.end() || body == nullptr) return false;
    *body = it->second;
    return true;
}

// Both vectors grow before panelsOpen is looked at, so refused panels are listed too and equal
// indexes belong to the same request.
bool CRecordingHost::OpenPanel(const std::string& name, const Json::Value& arg) {
    opened.push_back(name);
    openedArgs.push_back(arg);
    return panelsOpen && CGameHost::OpenPanel(name, arg);
}

bool CRecordingHost::OpenCheckIfDue() {
    ++checks;
    return checkOpens;
}

void CRecordingHost::AddBroadcast(std::string text, Json::Value value) {
    // Copied before the move below, which may leave `text` empty.
    broadcasts.push_back(text);
    if (Game() != nullptr) Game()->AddBroadcast(std::move(text), std::move(value));
}

CGameHost::BroadcastHistory& CRecordingHost::Broadcasts() {
    return Game() != nullptr ? Game()->Broadcasts() : CGameHost::Broadcasts();
}

int CRecordingHost::QuickLogin() {
    ++quickLogins;
    return 0;
}

void CRecordingHost::FindServer(bool /*announce*/) {
    ++serverSearches;
}

// This and the other log-in steps that return an int answer 0 when there is no game layer.
int CRecordingHost::AuthUser(const std::string& name, const std::string& password) {
    return Game() != nullptr ? Game()->AuthUser(name, password) : 0;
}

int CRecordingHost::LoadUser() {
    return Game() != nullptr ? Game()->LoadUser() : 0;
}

int CRecordingHost::CreateUser(const std::string& name, int sex) {
    return Game() != nullptr ? Game()->CreateUser(name, sex) : 0;
}

int CRecordingHost::DownloadServerList() {
    return Game() != nullptr ? Game()->DownloadServerList() : 0;
}

bool CRecordingHost::LoginNeedsNewPassword(const std::string& name, const std::string& password) {
    return Game() != nullptr && Game()->LoginNeedsNewPassword(name, password);
}

bool CRecordingHost::LoginRefusedAfterChecks() {
    return Game() != nullptr && Game()->LoginRefusedAfterChecks();
}

void CRecordingHost::ForgetAccountLogIn() {
    if (Game() != nullptr) Game()->ForgetAccountLogIn();
}

const std::vector<_tagSERVER_INFO>& CRecordingHost::ServerList() const {
    return Game() != nullptr ? Game()->ServerList() : CGameHost::ServerList();
}

// Without a game layer the answer is -1, which differs from a time of 0.
int CRecordingHost::TimeHost(const std::string& address) {
    return Game() != nullptr ? Game()->TimeHost(address) : -1;
}

// The own record also serves kGameState while no game layer exists. The session accessors below
// make the same test, so a value set and then read comes from the same side as long as the game
// layer neither appears nor goes in between.
CPlayer& CRecordingHost::Player() {
    if (state_ == kOwnState || Game() == nullptr) return player;
    return Game()->Player();
}

int CRecordingHost::MapState() const {
    return state_ == kOwnState || Game() == nullptr ? mapState : Game()->MapState();
}

void CRecordingHost::SetMapState(int state) {
    if (state_ == kOwnState || Game() == nullptr) {
        mapState = state;
    } else {
        Game()->SetMapState(state);
    }
}

int CRecordingHost::RoomType() const {
    return state_ == kOwnState || Game() == nullptr ? roomType : Game()->RoomType();
}

void CRecordingHost::SetRoomType(int type) {
    if (state_ == kOwnState || Game() == nullptr) {
        roomType = type;
    } else {
        Game()->SetRoomType(type);
    }
}

// Both branches are lvalues, so the caller's writes reach the field or the game's own counter.
int& CRecordingHost::TreasureGold() {
    return state_ == kOwnState || Game() == nullptr ? treasureGold : Game()->TreasureGold();
}

int& CRecordingHost::TreasureCount() {
    return state_ == kOwnState || Game() == nullptr ? treasureCount : Game()->TreasureCount();
}

// From here on `state_` is not consulted: even a kOwnState recorder uses the game's resources,
// layers and family table when there is a game layer.
CRes& CRecordingHost::Res() {
    return Game() != nullptr ? Game()->Res() : CGameHost::Res();
}

const Json::Value& CRecordingHost::BaseInfo() const {
    return Game() != nullptr ? Game()->BaseInfo() : CGameHost::BaseInfo();
}

engine::Node* CRecordingHost::DrawLayer() {
    return Game() != nullptr ? Game()->DrawLayer() : CGameHost::DrawLayer();
}

void CRecordingHost::ChangeBackgroundImage(int index) {
    if (Game() != nullptr) Game()->ChangeBackgroundImage(index);
}

void CRecordingHost::PushSoundNode(_tagSoundNode& node) {
    if (Game() != nullptr) Game()->PushSoundNode(node);
}

CGameHost::FamilyTable& CRecordingHost::FamilySlots() {
    // The families' state is the game's: a panel made over the game finds what the
    // game's handlers stored.
    return Game() != nullptr ? Game()->FamilySlotsOf() : CGameHost::FamilySlots();
}

// Read from the recorded copies, so messages that were not forwarded count as well.
std::vector<int> CRecordingHost::SentCmds() const {
    std::vector<int> cmds;
    for (const Json::Value& m : sent) cmds.push_back(NetE::JInt(m, "cmd"));
    return cmds;
}

}  // namespace vesk_test
