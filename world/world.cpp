/*
 * Brings the world up and down as one unit. The constructor settles the paths; Start then goes
 * from the build settings to the data folder and log, the store, key and certificates, the client
 * settings, the two HTTPS services and last the modules, each step building on earlier ones. A
 * failing step ends in the same Stop that a normal shutdown uses, and Stop takes things down from
 * the modules back to the store. The services and modules work on members of CWorld through
 * pointers and references, so they must be gone before it is.
 */
#include "world/world.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cassert>
#include <filesystem>

#include "config/install_paths.h"
#include "net/log.h"
#include "world/account_service.h"
#include "world/client_settings.h"
#include "world/https_listener.h"
#include "world/resource_service.h"

#ifndef VESK_WORLD_PACKED_DIR
#define VESK_WORLD_PACKED_DIR ""
#endif

namespace vesk::world {

namespace {
bool MakeFolder(const std::string& path, mode_t mode) {
    // Making the folder first and looking only on failure means that one that exists, or that
    // another process has just made, counts as success. Its mode is then left as it is.
    if (::mkdir(path.c_str(), mode) == 0) return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The world's log is moved aside past this size; one older part is kept.
constexpr uint64_t kLogBytes = 16 * 1024 * 1024;

// Creates the store file readable by the owner only (SQLite gives its journal files
// the bits of the store), and takes those bits back from files made before.
bool MakePrivate(const std::string& storePath) {
    int fd = ::open(storePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open applies only to a file it creates; this brings an existing store to
    // the same bits.
    bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::string path = storePath + suffix;
        // A journal file that does not exist is the normal case; other errors count as failure.
        if (::chmod(path.c_str(), 0600) != 0 && errno != ENOENT) ok = false;
    }
    return ok;
}

// Makes `path` and its missing parents.
bool MakeFolders(const std::string& path, mode_t mode) {
    // The search starts at 1 to skip the root slash: "/a/b/c" makes "/a" and "/a/b" here and the
    // full path after the loop.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        if (!MakeFolder(path.substr(0, at), mode)) return false;
    }
    return MakeFolder(path, mode);
}
}  // namespace

CWorld::CWorld(WorldOptions options) : options_(std::move(options)) {
    // The client settings name the CA file, which clients open from their own folder.
    auto absolute = [](std::string* path) {
        // An empty option stays empty, so the defaults below still apply. Trailing slashes go
        // because names are appended with a slash of their own; a lone "/" is kept.
        std::error_code ec;
        if (!path->empty())
            *path = std::filesystem::absolute(*path, ec).lexically_normal().string();
        while (path->size() > 1 && path->back() == '/') path->pop_back();
    };
    absolute(&options_.dataDir);
    absolute(&options_.packedDir);
    absolute(&options_.programDir);
    absolute(&options_.clientSettingsPath);
    if (options_.packedDir.empty()) {
        options_.packedDir = InstalledOr("packed", VESK_WORLD_PACKED_DIR);
    }
    // dataDir is absolute by now, so the paths derived from it are too. If it is empty, Start
    // refuses before any of them is used.
    if (options_.programDir.empty()) options_.programDir = options_.dataDir + "/program";
    if (options_.clientSettingsPath.empty()) {
        options_.clientSettingsPath = options_.dataDir + "/client-settings.json";
    }
    if (options_.settingsSource.empty()) options_.settingsSource = SettingsPath();
}

CWorld::~CWorld() {
    Stop();
}

void CWorld::AddModule(std::unique_ptr<CWorldModule> module) {
    assert(!running_ && "modules are added before the world starts");
    modules_.push_back(std::move(module));
}

bool CWorld::IsWorldAddress(const std::string& address) {
    in_addr addr{};
    if (::inet_pton(AF_INET, address.c_str(), &addr) != 1) return false;
    uint32_t ip = ntohl(addr.s_addr);
    return (ip >> 24) == 127 && (ip & 0xff) == 127;
}

int CWorld::accountPort() const {
    // Asks the listener and not the options, where 0 stands for any free port. The result is 0
    // while there is no listener.
    return accountListener_ ? accountListener_->port() : 0;
}
int CWorld::resourcePort() const {
    return resourceListener_ ? resourceListener_->port() : 0;
}

bool CWorld::Start(std::string* error) {
    if (running_) return true;
    // Undoes a partial start through Stop, so a failed Start leaves no listener or module running.
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        OutLogA(NetE::kNetLog, "world: cannot start: %s", why.c_str());
        Stop();
        return false;
    };
    if (options_.dataDir.empty()) return fail("no data folder given");
    if (!IsWorldAddress(options_.address)) {
        return fail("the address " + options_.address + " is not of the form 127.a.b.127");
    }
    std::string why;
    if (!ParseSettingsFile(options_.settingsSource, &settings_, &why)) return fail(why);
    // Stored back into the options so that the account service, the modules and callers of
    // options() see the port in use. The settings must be parsed before this.
    if (options_.gamePort < 0) options_.gamePort = settings_.gamePort;
    if (!MakeFolders(options_.dataDir, 0700)) return fail("cannot make " + options_.dataDir);
    NetE::SetLogFolder(options_.dataDir);
    // The log names players and addresses: readable by the world's owner only, and
    // kept to a size that a flood of refused requests cannot push past.
    NetE::SetLogFileLimits(0600, kLogBytes);

    const std::string storePath = options_.dataDir + "/world.db";
    // Comes before Open, so the database library finds a file that is already private and does not
    // create one with wider bits.
    if (!MakePrivate(storePath)) return fail("cannot make " + storePath + " private");
    if (!store_.Open(storePath, &why)) return fail("store: " + why);
    if (!signer_.Open(options_.dataDir + "/signing.key"))
        return fail("cannot open the signing key");
    std::vector<std::string> names = ServiceHostNames(settings_);
    if (!EnsureWorldCertificates(options_.dataDir + "/tls", names, &certs_, &why)) return fail(why);
    if (!WriteClientSettings(options_.settingsSource, options_.clientSettingsPath, options_.address,
                             names, certs_.caFile, &why)) {
        return fail(why);
    }
    if (!CResourceService::EnsureProgramManifest(options_.programDir, &why)) return fail(why);

    AccountServiceConfig config;
    config.address = options_.address;
    config.gamePort = options_.gamePort;
    config.guestPassword = settings_.guestPassword;
    config.mailFolder = options_.dataDir + "/mail";
    config.onlineCount = [this] { return online_.load(); };
    // Loaded before the listeners start, because their threads then read the words without a lock.
    // The count is not checked: missing files do not keep the world from starting.
    words_.Load(WorldResDir());
    config.words = &words_;
    account_ = std::make_unique<CAccountService>(&store_, &signer_, std::move(config));
    resource_ = std::make_unique<CResourceService>(options_.packedDir, options_.programDir);

    accountListener_ = std::make_unique<CHttpsListener>("account service", options_.httpsLimits);
    if (!accountListener_->Start(
            certs_, options_.address, options_.accountPort,
            [this](httplib::Server& s) { account_->Mount(s); }, &why)) {
        return fail(why);
    }
    resourceListener_ = std::make_unique<CHttpsListener>("resource service", options_.httpsLimits);
    if (!resourceListener_->Start(
            certs_, options_.address, options_.resourcePort,
            [this](httplib::Server& s) { resource_->Mount(s); }, &why)) {
        return fail(why);
    }

    // The context holds references to members of this object, not copies, so modules see later
    // changes such as the online count.
    context_ =
        std::make_unique<WorldContext>(WorldContext{options_, settings_, store_, signer_, online_});
    for (auto& module : modules_) {
        if (!module->Start(*context_, &why)) {
            return fail(std::string(module->Name()) + ": " + why);
        }
        // Counted only after success, so Stop leaves out the module that failed and stops those
        // before it in reverse order.
        ++modulesStarted_;
    }
    running_ = true;
    return true;
}

// Also runs after a failed Start and again from the destructor; the module counter and the null
// tests cover what never started. The order matters: modules use the store and the context, and
// the listeners' handlers call the services, so users stop before what they use.
void CWorld::Stop() {
    while (modulesStarted_ > 0) modules_[--modulesStarted_]->Stop();
    if (resourceListener_) resourceListener_->Stop();
    if (accountListener_) accountListener_->Stop();
    resourceListener_.reset();
    accountListener_.reset();
    account_.reset();
    resource_.reset();
    context_.reset();
    store_.Close();
    running_ = false;
    // The world's last lines reach the log before it counts as stopped.
    NetE::FlushLog(1000);
}

}  // namespace vesk::world
