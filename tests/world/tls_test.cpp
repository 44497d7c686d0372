// The world's certificates: valid for every service name, refused for others, kept
// across restarts, and named in the client settings the world writes.
#include <filesystem>
#include <fstream>

#include "net/json_safe.h"
#include "net/log.h"
#include "tests/world/world_fixture.h"
#include "world/client_settings.h"
#include "world/world_tls.h"

namespace vesk::world::testing {
namespace {

// A file that cannot be opened reads as an empty string, just as an empty file does, so comparing
// two reads proves something only once one of them is known to hold text.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(WorldTest, TheCertificateIsValidForEveryServiceNameAndNoOther) {
    const std::string path = "/packet/android/vesk/fileindex.txt";
    for (const std::string& host : ServiceHostNames(world_->settings())) {
        // Fetch checks the server's certificate against the world's own CA and the host name in
        // the URL, so CURLE_OK here means that this very name is covered.
        HttpResult r = Fetch(host, world_->resourcePort(), path, "", "", false);
        EXPECT_EQ(r.code, CURLE_OK) << host << ": " << curl_easy_strerror(r.code);
        EXPECT_EQ(r.status, 200) << host;
    }
    // Fetch points any name at the world's address, so this request reaches the same server and
    // port as those above. Only the name differs, which leaves the certificate check to refuse it.
    HttpResult other = Fetch("other.example.net", world_->resourcePort(), path, "", "", false);
    EXPECT_EQ(other.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(other.code);
}

TEST_F(WorldTest, ItsCertificatesAreKeptAcrossARestart) {
    std::string ca = ReadAll(world_->certificates().caFile);
    std::string cert = ReadAll(world_->certificates().certFile);
    // Without this, two failed reads would compare equal below and the test would pass on nothing.
    ASSERT_FALSE(ca.empty());
    // StartWorld stops the running world itself, then starts a new one on the same data folder,
    // trying the same address first.
    StartWorld();
    ASSERT_TRUE(world_);
    EXPECT_EQ(ReadAll(world_->certificates().caFile), ca);
    EXPECT_EQ(ReadAll(world_->certificates().certFile), cert);
}

TEST_F(WorldTest, TheClientSettingsPointTheServiceNamesAtTheWorld) {
    Json::Value settings;
    ASSERT_TRUE(NetE::JParse(ReadAll(world_->clientSettingsPath()), &settings));
    EXPECT_EQ(NetE::JString(settings, "caFile"), world_->certificates().caFile);
    const Json::Value& hosts = NetE::JMember(settings, "hosts");
    for (const std::string& host : ServiceHostNames(world_->settings())) {
        EXPECT_EQ(NetE::JString(hosts, host.c_str()), address_) << host;
    }
    // The rest is the build's settings, untouched, and loads as such.
    BuildSettings parsed;
    std::string error;
    ASSERT_TRUE(ParseSettingsFile(world_->clientSettingsPath(), &parsed, &error)) << error;
    EXPECT_EQ(parsed.guestPassword, world_->settings().guestPassword);
    // The lookup goes through the parsed settings' own accountHost, so the host table has to
    // survive the settings parser as well as the plain JSON read above.
    EXPECT_EQ(parsed.LookupHost(parsed.accountHost), address_);
}

TEST_F(WorldTest, ItsStoreAndLogAreReadableByItsOwnerOnly) {
    namespace fs = std::filesystem;
    // Files of an older world, made with the usual umask.
    StopWorld();
    for (const char* name : {"world.db", "world.db-wal", "nete.log"}) {
        // A file may be gone once the world has stopped: SQLite normally removes the write-ahead
        // log when the last connection closes.
        if (fs::exists(dataDir_ + "/" + name)) {
            fs::permissions(dataDir_ + "/" + name, fs::perms(0644));
        }
    }
    StartWorld();
    ASSERT_TRUE(world_);
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = 4097;
    PostAccount(0, req, &reply);
    // "no" in ERR is the answer of a request that went well, so the restarted world is known to be
    // serving before its files are looked at.
    ASSERT_EQ(NetE::JString(reply, "ERR"), "no");
    PostRaw(0, "garbage");  // a refusal: a line in the log
    ASSERT_TRUE(NetE::FlushLog());
    for (const char* name : {"world.db", "world.db-wal", "world.db-shm", "nete.log"}) {
        std::string path = dataDir_ + "/" + name;
        // The world must still be running here, since the -wal and -shm files normally exist only
        // while the database is open.
        ASSERT_TRUE(fs::exists(path)) << name;
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0600)) << name;
    }
}

TEST(WorldCertificates, ADamagedCertificateIsMadeAnew) {
    char tmpl[] = "/tmp/vesk-tls-test-XXXXXX";
    // mkdtemp writes the folder's final name over the X's, so the template has to be a writable
    // array.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string folder = std::string(tmpl) + "/tls";
    std::vector<std::string> names = {"a.example.net", "b.example.net"};
    WorldCertificates first, second;
    std::string error;
    ASSERT_TRUE(EnsureWorldCertificates(folder, names, &first, &error)) << error;
    std::string ca = ReadAll(first.caFile);
    { std::ofstream(first.certFile, std::ios::trunc) << "garbage"; }
    ASSERT_TRUE(EnsureWorldCertificates(folder, names, &second, &error)) << error;
    EXPECT_EQ(ReadAll(second.caFile), ca) << "a good CA is kept";
    EXPECT_NE(ReadAll(second.certFile), "garbage");
    // A new name needs a new server certificate, still from the same CA.
    std::string cert = ReadAll(second.certFile);
    // The folder still holds a good certificate for two names; asking for three is the only
    // change.
    names.push_back("c.example.net");
    ASSERT_TRUE(EnsureWorldCertificates(folder, names, &second, &error)) << error;
    EXPECT_NE(ReadAll(second.certFile), cert);
    EXPECT_EQ(ReadAll(second.caFile), ca);
    EXPECT_EQ(
        std::filesystem::status(second.keyFile).permissions() & std::filesystem::perms::others_read,
        std::filesystem::perms::none);
    std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace vesk::world::testing
