/*
 * Runs the game layer from construction to teardown: scene() builds it, init() sets up the session
 * and the host choice, the update check leads to StartPlaying(), and from then on Update() does
 * the work of each frame. The constructor installs the panel families and makes the layer the
 * panels' host, because init() already makes a panel. The pictures are children known by their
 * tags, which is how they are removed and swapped.
 */
#include "app/game.h"

#include <curl/curl.h>

#include <cassert>

#include "account/downloads.h"
#include "account/machine_code.h"
#include "app/families.h"
#include "data/datafile.h"
#include "data/device_paths.h"
#include "data/format.h"
#include "data/save.h"
#include "data/sound.h"
#include "endpoint/hosts.h"
#include "engine/director.h"
#include "host/host.h"
#include "net/json_safe.h"
#include "ui/panel_registry.h"
#include "ui/speak.h"

// scene() sets this only after init() has succeeded, so code that runs inside init() cannot rely
// on it.
CGame* GM = nullptr;

namespace {

constexpr const char kUpdateKey[] = "CGame::Update";
constexpr const char kLogo[] = "logo.jpg";
constexpr const char kMusic[] = "sound/bkground3.ogg";
constexpr const char kWaitingText[] = "Waiting...";
constexpr float kLabelFontSize = 36;

// Background pictures by index.
constexpr const char* kBackgrounds[CGame::kBackgroundCount] = {
    "image/main.jpg", "image/lobby.jpg", "image/tianti.jpg", "image/maps.jpg", "image/diyu.jpg",
};

// Adds a picture that fills the window, anchored at the lower left.
void AddFullScreenPicture(engine::Node* parent, const char* file, int tag) {
    engine::Sprite* picture = engine::Sprite::Create(file);
    // A picture that cannot be made is skipped; the layer works without it.
    if (picture == nullptr) return;
    picture->SetAnchorPoint(engine::Vec2{0, 0});
    picture->SetPosition(engine::Vec2{0, 0});
    picture->ScaleToFill(engine::Director::Get()->GetWinSize());
    parent->AddChild(picture, 0, tag);
}

}  // namespace

CGame::CGame() {
    curl_global_init(CURL_GLOBAL_ALL);
    vesk::InstallFamilies();
    SetGameLayerHost(this);
}

CGame::~CGame() {
    // The panels go while GM still points here: their destructors may call Reset on it.
    DeleteAllUI();
    // Transfers have to be stopped before curl_global_cleanup() below ends the library's global
    // state.
    g_hDownloads.StopDownload();
    // Compared first, so a layer that has registered itself since then keeps its place.
    if (GameLayerHost() == this) SetGameLayerHost(nullptr);
    if (GM == this) GM = nullptr;
    // The label is a child of this layer and goes with it.
    if (g_item != nullptr && g_item->GetParent() == this) g_item = nullptr;
    curl_global_cleanup();
}

engine::Scene* CGame::scene() {
    engine::Director* director = engine::Director::Get();
    assert(director && "the game layer needs a running engine");
    engine::FileUtils::CreateDirectory(vesk::DevicePath("/mnt/sdcard/vesk"));
    engine::FileUtils::CreateDirectory(vesk::DevicePath("/mnt/sdcard/vesk/update"));
    // Reads the engine's writable path, so AppDelegate must have set it before this scene is
    // built.
    director->Files().AddSearchPath(director->Files().GetWritablePath());

    engine::Scene* scene = new engine::Scene();
    scene->Init();
    CGame* layer = new CGame();
    if (!layer->init()) {
        // The destructor takes back the host registration made in the constructor; the caller gets
        // an empty scene.
        delete layer;
        return scene;
    }
    scene->AddChild(layer);
    GM = layer;
    return scene;
}

bool CGame::init() {
    if (!CListTouch::init()) return false;
    RegisterInputListeners();
    SetSpeedRate(NetE::JInt(CSave::get(), "speedRate"));
    ReadFileToJson("baseinfo.json", m_jBaseInfo, false);

    // The server connection: the reactor with its receive callback, the external address.
    if (!InitSession()) return false;
    g_hDownloads.SetClientAddress(g_strXLanIp);
    m_strMachineCode = MyGetMachineCode();
    // The machine code goes out with the log-in as "log", so start-up stops without one.
    if (m_strMachineCode.empty()) {
        engine::Director::Get()->MessageBox("sysinfo load is error", "error");
        return false;
    }

    const engine::Size win = engine::Director::Get()->GetWinSize();
    // The label is laid out for a 640 by 960 window and scaled per axis: at 1280 by 1920 both
    // factors are 2, and its position (112, 320) becomes (224, 640).
    const float sx = win.width / 640.0f;
    const float sy = win.height / 960.0f;
    engine::Label* label = engine::Label::Create(kWaitingText, kFontFile, kLabelFontSize,
                                                 engine::Size{390 * sx, 390 * sy},
                                                 engine::HAlign::kCenter, engine::VAlign::kTop);
    if (label != nullptr) {
        label->SetAnchorPoint(engine::Vec2{0, 0});
        label->SetPosition(engine::Vec2{112 * sx, 320 * sy});
        label->EnableOutline(engine::Color3{0, 0, 0}, 2);
        AddChild(label, kLabelZOrder, kLabelTag);
        g_item = label;
    }
    AddFullScreenPicture(this, kLogo, kLogoTag);
    CSave::get()["region"] = 0;  // not saved here

    // With no host of the series resolving the choice would be an empty, silent panel.
    if (const vesk::PanelEntry* choice = vesk::FindPanel("CServerIDUI")) {
        // The panel must be made before its hosts can be counted. It then either goes onto the
        // stack or is deleted here.
        CUIBase* hosts = choice->make(Json::Value());
        if (hosts != nullptr && hosts->m_nCount > 0) {
            PushUI(hosts);
        } else {
            delete hosts;
        }
    }
    ScheduleUpdateCheck();  // when the check is done it calls StartPlaying()
    return true;
}

void CGame::StartPlaying() {
    CSave::get()["newfullDownload"] = 1;
    CSave::save();
    RemoveChildByTag(kLogoTag);
    ChangeBackgroundImage(0);
    // Here the session counters are reset.
    PlayMusic(kMusic, true);
    // Hiding the layer stops only its drawing; the steps below still run.
    if (NetE::JInt(CSave::get(), "disbaleui") != 0) SetVisible(false);
    m_hRes.Init();
    OpenPanel("CMainUI");
    // Scheduled last, so the first Update() finds the tables initialised and the main menu
    // requested.
    ScheduleEveryFrame(kUpdateKey, [this](float dt) { Update(dt); });
}

void CGame::Update(float dt) {
    // Messages come before sounds, so a sound that a handler queues can start in the same frame.
    AnalyPacket();
    UpdateSoundList(dt);
    CheckReconnect();
}

void CGame::KeyBackClicked() {
    if (GetUICount() > 0) {
        CListTouch::KeyBackClicked();
        return;
    }
    // Reached only with an empty panel stack: the first press makes the count 1 and speaks the
    // warning, the second makes it 2 and ends the game.
    ++m_nRootBackCount;
    if (m_nRootBackCount == 1) SpeakKey("exitBackAgain");
    if (m_nRootBackCount > 1) {
        SpeakKey("exitGame");
        engine::Director::Get()->End();
        onDestory();
    }
}

void CGame::SpeakDownloadProgress() {
    if (!g_hDownloads.IsRunning() || g_hDownloads.Pending() == 0) return;
    const int speed = g_hDownloads.GetSpeedKBps();
    // A speed below zero is spoken as 0.
    SpeakMess(vesk::Format(BaseText("downloading"), g_hDownloads.GetDownLoadRate(),
                           speed > 0 ? speed : 0),
              0);
}

void CGame::onTouchEnded(const engine::Touch& touch) {
    SpeakDownloadProgress();
    CListTouch::onTouchEnded(touch);
}

void CGame::OnWin32KeyEvent(unsigned msg, unsigned key, unsigned long extra) {
    SpeakDownloadProgress();
    CListTouch::OnWin32KeyEvent(msg, key, extra);
}

void CGame::ChangeBackgroundImage(int index) {
    // Checked before the removal, so a bad index leaves the present picture standing.
    if (index < 0 || index >= kBackgroundCount) return;
    // The old picture goes first, so that the tag names a single child.
    RemoveChildByTag(kBackgroundTag);
    AddFullScreenPicture(this, kBackgrounds[index], kBackgroundTag);
}

void CGame::PushSoundNode(_tagSoundNode& node) {
    m_soundQueue.Push(node);
}

void CGame::UpdateSoundList(float dt) {
    // Built once and shared by later calls. The lambdas capture nothing, so the sink holds no
    // pointer to a layer that may be gone.
    static const vesk::SoundSink sink{
        [](const std::string& file) { PlaySound(file.c_str()); },
        [](const std::string& text) { SpeakMess(text, 0); },
    };
    m_soundQueue.Update(dt, sink);
}
