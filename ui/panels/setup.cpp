// The settings panel, and the two panels that download packages: the about panel's
// program update and the more-games list.
#include <cstdio>

#include "account/update.h"
#include "data/device_paths.h"
#include "ui/game_host.h"
#include "config/settings.h"
#include "data/datafile.h"
#include "data/save.h"
#include "data/sound.h"
#include "engine/director.h"
#include "engine/types.h"
#include "host/host.h"
#include "net/crc32.h"
#include "net/json_safe.h"
#include "ui/list_touch.h"
#include "ui/panels/lobby.h"

#include <algorithm>

namespace {

// Unlike the texts, which come from message tables, the paths below are fixed here: the looping
// background music, the download folder, and the server folder that the program's packages are
// fetched from.
constexpr unsigned kKeyReleased = 257;
constexpr const char kMusic[] = "sound/bkground3.ogg";
constexpr const char kUpdateFolder[] = "/mnt/sdcard/vesk/update/";
constexpr const char kProgramBase[] = "/packet/android/vesk";

// Indexes of the settings whose change shows at once.
enum SetupItem { kMusicItem = 0, kEffectItem = 1, kHideItem = 3, kSpeedItem = 11 };

// The folder that both downloading panels write to, as DevicePath maps it. It can come back empty,
// and both panels check for that before they write anything.
std::string UpdateFolder() {
    return vesk::DevicePath(kUpdateFolder);
}

// A base information text ("baseinfo.json"), falling back to the message table.
template <typename... Args>
std::string BaseText(const Json::Value& baseInfo, const char* key, const Args&... args) {
    // The base information text wins when it is there. It is data read at run time, so it goes
    // through vesk::Format with the same arguments that the message table's text would get.
    const std::string format = NetE::JString(baseInfo, key);
    if (format.empty()) return Mess(key, args...);
    return vesk::Format(format, args...);
}

// Speaks how far the download is and how fast it runs. A negative rate is spoken as 0.
void SpeakProgress(const Json::Value& baseInfo, CLobbyDownload& download) {
    const int rate = download.Rate();
    SpeakMess(BaseText(baseInfo, "downloading", download.Progress(), rate > 0 ? rate : 0), 0);
}

// True only when the file could be read and its checksum matches. A missing file therefore counts
// as a mismatch and gets downloaded. The whole file is held in memory while it is checked.
bool FileHasCrc(const std::string& path, uint32_t crc) {
    std::string bytes;
    return ReadWholeFile(path, &bytes) && CRC32(bytes) == crc;
}

// A manifest's "LocalFile", whose backslashes stand for slashes; empty when it would
// leave its folder.
std::string LocalName(const Json::Value& entry) {
    // The slashes are turned before the check, so that the name tested is the very name later
    // joined to the folder: "a\b.apk" is tested and used as "a/b.apk". Callers take an empty
    // result as "skip this entry".
    std::string name = NetE::JString(entry, "LocalFile");
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return IsSafeRelativeName(name) ? name : std::string();
}

void EndEngine() {
    if (engine::Director* director = engine::Director::Get()) director->End();
}

}  // namespace

// [SECTION] CSetupUI

const char* const CSetupUI::kKeys[] = {
    "music",        "soundEffect", "slideSelectCard", "disbaleui", "chatSound", "rpgSelectOneCard",
    "wifiDownload", "handTiLi",    "handZhanDou",     "openAi",    "chickNum",  "speedRate",
};
// Counted from the array itself, so a new key raises the limit by itself. The keys stand in the
// order of the menu's items: item i shows and changes kKeys[i], and SetupItem holds indexes into
// the same order.
const int CSetupUI::kKeyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));

CSetupUI::CSetupUI() : CStaticUI("setupcmd.json", kType) {}

// The text of a setting as it stands now: the stored number picks one entry from the item's "cmd"
// list. With a stored 1, the second text is spoken. A negative number is turned away before the
// cast, which would make a huge index of it.
std::string CSetupUI::ItemText(int index) const {
    if (index < 0 || index >= kKeyCount) return std::string();
    const Json::Value& texts = NetE::JMember(NetE::JAt(m_jItems, index), "cmd");
    const int value = NetE::JInt(CSave::get(), kKeys[index]);
    if (value < 0) return std::string();
    return NetE::JString(NetE::JAt(texts, static_cast<Json::ArrayIndex>(value)));
}

std::string CSetupUI::SelectCmd() const {
    return ItemText(m_nFocus);
}

// Touching the focused item again says nothing; only a move to another item speaks.
void CSetupUI::OnOneSlide(int index) {
    if (m_nCount <= 0 || index < 0 || index >= m_nCount || index == m_nFocus) return;
    SetFocus(index);
    SpeakMess(SelectCmd(), 0);
}

// Steps the focused setting to its next value, wrapping round after the last text. The number of
// texts in the menu item decides how many values the setting has, so a menu change alone can add
// or remove one.
void CSetupUI::OnOneRightSlide() {
    if (m_nFocus < 0 || m_nFocus >= m_nCount || m_nFocus >= kKeyCount) return;
    const Json::ArrayIndex texts = NetE::JSize(NetE::JMember(NetE::JAt(m_jItems, m_nFocus), "cmd"));
    if (texts == 0) return;
    PlayClick();
    Json::Value& settings = CSave::get();
    // A damaged file may hold any number: a negative one starts over, and the step up
    // is taken in 64 bits so that the largest one does not overflow.
    const int64_t current = NetE::JInt(settings, kKeys[m_nFocus]);
    // With 3 texts, 0 becomes 1, 1 becomes 2 and 2 goes back to 0. A stored 7 becomes 8 % 3 = 2,
    // so a number beyond the list comes back into range in one step.
    const int value = static_cast<int>(current < 0 ? 0 : (current + 1) % texts);
    // Stored before the text is spoken, because ItemText reads the value back from the settings.
    settings[kKeys[m_nFocus]] = value;
    Apply(m_nFocus, value);
    SpeakMess(ItemText(m_nFocus), 0);
    CSave::save();
}

// Carries out the settings that have an effect outside this panel. It gets the new value, after
// the step.
void CSetupUI::Apply(int index, int value) {
    switch (index) {
        case kMusicItem:
            if (value != 0) {
                PlayMusic(kMusic, true);
            } else {
                StopBackgroundMusic();
            }
            break;
        case kEffectItem:
            if (value != 0) {
                ResumeAllEffects();
            } else {
                PauseAllEffects();
            }
            break;
        case kHideItem:
            // The setting is about hiding, so 0 shows the draw layer and any other value hides it.
            if (engine::Node* layer = Host().DrawLayer()) layer->SetVisible(value == 0);
            break;
        case kSpeedItem:
            SetSpeedRate(value);
            break;
        default:
            break;  // read where the setting is used
    }
}

void CSetupUI::OnKeyStep(int step) {
    SetFocus(std::clamp(m_nFocus + step, 0, m_nCount - 1));
    SpeakMess(SelectCmd(), 0);
}

void CSetupUI::OnKeyEnter() {
    OnOneRightSlide();
}

// [SECTION] CAboutUI

CAboutUI::CAboutUI() : CStaticUI("aboutcmd.json", kType) {
    // The item's own text is a format of two versions, the running one and the newest. It is read
    // through ItemText before being overwritten with the finished text.
    if (Json::Value* item = NetE::JObjectAt(m_jItems, kUpdateItem)) {
        // An empty answer means that the newest version is not known. The item then stays usable
        // and speaks "verUnknown" in the place of the number.
        std::string newest = Host().NewestVersion();
        // Nothing newer published: the item says so, and sliding it fetches nothing.
        m_bUpToDate = !newest.empty() && !IsNewerVersion(newest, GAME_VER);
        if (m_bUpToDate) {
            (*item)["cmd"] = Mess("updateNone", GAME_VER);
        } else {
            if (newest.empty()) newest = MessText("verUnknown");
            (*item)["cmd"] = vesk::Format(ItemText(kUpdateItem), GAME_VER, newest);
        }
    }
    ReadFileToJson("baseinfo.json", m_jBaseInfo, false);
    OnItem(kHelpItem, Push<CSysHelpUI>());
    // DownloadExe gives three answers: 1, a download runs and OnUpdate installs when it ends; 0,
    // the files are already on the device and are installed at once; -1, nothing can be done and
    // the failure is spoken.
    OnItem(kUpdateItem, [this] {
        if (m_bUpToDate) {
            SpeakItem(kUpdateItem);
            return;
        }
        const int started = DownloadExe();
        if (started == 1) {
            m_nDownloading = 1;
        } else if (started == 0) {
            InstallPackage();
        } else {
            SpeakMess(BaseText(m_jBaseInfo, "downdloadFail"), 0);
        }
    });
    OnItem(kWebItem, [] { OpenPage(vesk::Settings().webPage); });
}

// Leaving the panel ends a download that is still running.
CAboutUI::~CAboutUI() {
    if (m_pDownloads != nullptr) m_pDownloads->Stop();
}

// While a download runs, this slide reports its progress whatever item has the focus, and does not
// reach the items. That keeps a second slide on the update item from starting another download
// over the first.
void CAboutUI::OnOneRightSlide() {
    if (m_nDownloading != 0 && m_pDownloads != nullptr && m_pDownloads->HasWork()) {
        PlayClick();
        SpeakProgress(m_jBaseInfo, *m_pDownloads);
        return;
    }
    CStaticUI::OnOneRightSlide();
}

// Compares numbers rather than text: "1.10" is newer than "1.9" because 10 > 9, while "1.2" and
// "1.2.0" are equal and give false.
bool CAboutUI::IsNewerVersion(const std::string& newest, const std::string& current) {
    // Part by part as numbers; a missing part counts as 0, other characters are skipped.
    size_t a = 0, b = 0;
    while (a < newest.size() || b < current.size()) {
        long long x = 0, y = 0;
        while (a < newest.size() && newest[a] != '.') {
            // The bound stops a part from growing once it has reached 1000000, so a very long run
            // of digits cannot overflow; the digits after that are ignored.
            if (newest[a] >= '0' && newest[a] <= '9' && x < 1000000) x = x * 10 + (newest[a] - '0');
            ++a;
        }
        while (b < current.size() && current[b] != '.') {
            if (current[b] >= '0' && current[b] <= '9' && y < 1000000) y = y * 10 + (current[b] - '0');
            ++b;
        }
        if (x != y) return x > y;
        // Steps over the dot. An index that was already at the end goes past it, which the "<"
        // tests above allow for: that side goes on giving parts of 0.
        ++a;
        ++b;
    }
    return false;
}

// Compares the manifest "fileindex.txt", already in the update folder, with the files beside it
// and downloads what is lacking. Returns 1 when a download started, 0 when nothing was needed and
// -1 on failure.
int CAboutUI::DownloadExe() {
    const std::string folder = UpdateFolder();
    std::string text;
    Json::Value index;
    if (folder.empty() || !ReadWholeFile(folder + "fileindex.txt", &text) ||
        !NetE::JParse(text, &index)) {
        return -1;
    }
    const Json::Value& files = NetE::JMember(index, "FileList");
    // The first entry of the list is the package to install; the entries after it are only
    // fetched. Its path is kept for InstallPackage, which may run much later.
    const std::string package = LocalName(NetE::JAt(files, 0));
    if (package.empty()) return -1;  // no package listed, or one outside the folder
    m_strPackPath = folder + package;

    std::unique_ptr<CLobbyDownload> download;
    for (Json::ArrayIndex i = 0; i < NetE::JSize(files); ++i) {
        const Json::Value& entry = NetE::JAt(files, i);
        const std::string name = LocalName(entry);
        if (name.empty()) continue;
        const std::string local = folder + name;
        const uint32_t crc = NetE::JUInt(entry, "CRC");
        // A checksum of 0 means that none is given: such a file cannot be recognised as present
        // and is fetched again.
        if (crc != 0 && FileHasCrc(local, crc)) continue;  // already here
        // Made when the first lacking file turns up, so a null pointer after the loop means that
        // no file was lacking.
        if (download == nullptr) {
            download = Host().NewDownload();
            if (download == nullptr) return -1;
            download->SetBase(kProgramBase);
        }
        // The old or partial copy goes first, so that it cannot be mistaken for the new file if
        // the download fails.
        std::remove(local.c_str());
        download->AddFile(NetE::JString(entry, "UrlFile"), local, crc,
                          NetE::JInt(entry, "CompressSize"));
    }
    if (download == nullptr) return 0;  // every file is on the device
    // The member takes the download over only once it has started. On failure the local pointer
    // frees it and the panel holds no dead download.
    if (!download->Start()) return -1;
    m_pDownloads = std::move(download);
    SpeakMess(BaseText(m_jBaseInfo, "downloadStart"), 1);
    return 1;
}

// Waits for the download to run out of work, then either installs or speaks the failure. The state
// is cleared before both, so the end is handled once, and after a failure the item can be slid
// again.
void CAboutUI::OnUpdate(float /*dt*/) {
    if (m_nDownloading == 0 || m_pDownloads == nullptr || m_pDownloads->HasWork()) return;
    // Stopping forgets the failures: they are read first.
    const bool failed = m_pDownloads->Failures() > 0;
    m_pDownloads->Stop();
    m_nDownloading = 0;
    m_pDownloads.reset();
    if (failed) {
        SpeakMess(BaseText(m_jBaseInfo, "downdloadFail"), 0);
        return;
    }
    InstallPackage();
}

void CAboutUI::InstallPackage() {
    // The settings are on disk before the installer replaces the program.
    CSave::get()["newfullDownload"] = 0;
    CSave::save();
    onDestory();
    InstPack(m_strPackPath);
    // The engine ends last, once the installer has been given the package's path.
    EndEngine();
}

// [SECTION] CMoreGamesUI

CMoreGamesUI::CMoreGamesUI() : CStaticUI("", kType) {
    m_strDownloadFolder = UpdateFolder();
    std::string text;
    Json::Value list;
    // A failed fetch or a text that does not parse is not reported here: the list stays empty and
    // is shown as such.
    if (Host().FetchProgramFile("moregames.txt", &text)) NetE::JParse(text, &list);
    // Only entries that can be spoken are listed.
    Json::Value items(Json::arrayValue);
    for (Json::ArrayIndex i = 0; i < NetE::JSize(list); ++i) {
        const Json::Value& entry = NetE::JAt(list, i);
        if (entry.isObject() && !NetE::JString(entry, "cmd").empty()) items.append(entry);
    }
    if (items.empty()) {
        ShowItems(std::move(items));
        return;
    }
    SetItems(items);
    ReadFileToJson("baseinfo.json", m_jBaseInfo, false);
}

CMoreGamesUI::~CMoreGamesUI() {
    if (m_pDownloads != nullptr) m_pDownloads->Stop();
}

// m_nChosen is the item whose download was started. The focus may have moved on since, so the end
// of a download is spoken with this item's text.
std::string CMoreGamesUI::ChosenText() const {
    return NetE::JString(NetE::JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nChosen)), "cmd");
}

std::string CMoreGamesUI::ChosenPath() const {
    return m_strDownloadFolder +
           NetE::JString(NetE::JAt(m_jItems, static_cast<Json::ArrayIndex>(m_nChosen)), "filename");
}

// Moving to another item arms the warning of OnBackClicked again.
void CMoreGamesUI::OnOneSlide(int index) {
    if (index != m_nFocus) m_nBackCount = 0;
    CStaticUI::OnOneSlide(index);
}

// A click means one of three things: the progress while a download runs, the installation once it
// has finished, and otherwise the usual click.
void CMoreGamesUI::OnOneChick(int index) {
    if (Downloading()) {
        SpeakProgress(m_jBaseInfo, *m_pDownloads);
        return;
    }
    if (m_bInstalled) {
        enableTalkBack();
        InstPack(ChosenPath());
        PopTop();  // this panel is gone now
        return;
    }
    CStaticUI::OnOneChick(index);
}

// Starts the download of the focused item. One finished download is the end of it for this panel:
// after that a slide does nothing and a click installs. After a failure another item may be tried.
void CMoreGamesUI::OnOneRightSlide() {
    if (Downloading() || m_bInstalled || m_nFocus < 0 || m_nFocus >= m_nCount) return;
    const Json::Value& item = m_jItems[m_nFocus];
    const std::string text = NetE::JString(item, "cmd");
    const std::string filename = NetE::JString(item, "filename");
    // The name comes from the server: it may only name a file inside the download folder.
    if (m_strDownloadFolder.empty() || !IsSafeRelativeName(filename)) {
        SpeakKey("downloadFail", text);
        return;
    }
    std::unique_ptr<CLobbyDownload> download = Host().NewDownload();
    if (download == nullptr) {
        SpeakKey("downloadFail", text);
        return;
    }
    download->AddFile(filename, m_strDownloadFolder + filename, 0, 0);
    download->SetBase(NetE::JString(item, "url"));
    if (!download->Start()) {
        SpeakKey("downloadFail", text);
        return;
    }
    // The state changes only after Start succeeded, so a failed try leaves the panel as it was.
    // The back warning is armed anew for this download.
    m_pDownloads = std::move(download);
    m_nChosen = m_nFocus;
    m_nBackCount = 0;
    SpeakKey("startDownload", text);
}

void CMoreGamesUI::OnUpdate(float /*dt*/) {
    // HasWork is asked through the pointer, so Downloading() must be false whenever m_pDownloads
    // is null.
    if (!Downloading() || m_pDownloads->HasWork()) return;
    const bool failed = m_pDownloads->Failures() > 0;  // before Stop, which forgets them
    m_pDownloads->Stop();
    m_pDownloads.reset();
    if (failed) {
        SpeakKey("downloadFail", ChosenText());
        m_nChosen = -1;  // another try may follow
        return;
    }
    SpeakKey("downloadOk", ChosenText());
    // Set when the package has arrived, not when it is installed: the installation waits for the
    // click in OnOneChick.
    m_bInstalled = true;
}

// The first press during a download only warns; the second leaves, and the destructor then stops
// the download. Without a download the first press leaves.
void CMoreGamesUI::OnBackClicked() {
    if (Downloading() && m_nBackCount == 0) {
        ++m_nBackCount;
        SpeakKey("quitDownload");
        return;
    }
    CStaticUI::OnBackClicked();
}
