// A download whose connection is cut after half the file resumes from the middle, from
// the local world and from nginx serving the same files over HTTPS with a certificate
// of the world's CA. A relay in front of the server does the cutting and counts what
// each connection carried.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "account/downloads.h"
#include "config/settings.h"
#include "tests/account/cut_proxy.h"
#include "tests/account/nginx_server.h"
#include "tests/support/world_launcher.h"
#include "world/world.h"

namespace vesk_test {
namespace {

std::string AddressWithLastOctet(const std::string& address, int last) {
    return address.substr(0, address.rfind('.') + 1) + std::to_string(last);
}

class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/vesk-resume-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        packed_ = templ;
        file_.resize(3 << 20);
        for (size_t i = 0; i < file_.size(); ++i)
            file_[i] = static_cast<char>((i * 131) ^ (i >> 9));
        std::filesystem::create_directories(packed_ + "/files");
        std::ofstream(packed_ + "/files/big.bin", std::ios::binary) << file_;

        vesk::testing::WorldLauncher::Options options;
        options.packedDir = packed_;
        world_ = std::make_unique<vesk::testing::WorldLauncher>(options);
        std::string error;
        ASSERT_TRUE(world_->Start(&error)) << error;
        ASSERT_TRUE(world_->UseClientSettings(&error)) << error;
    }
    void TearDown() override {
        world_.reset();
        std::filesystem::remove_all(packed_);
        std::string error;
        vesk::LoadSettings(vesk::DefaultSettingsPath(), &error);
    }

    std::string packed_;
    std::string file_;
    std::unique_ptr<vesk::testing::WorldLauncher> world_;
};

TEST_F(ResumeTest, ADownloadCutAfterHalfTheFileResumesFromTheMiddle) {
    const vesk::world::WorldCertificates& certs = world_->world()->certificates();
    NginxServer nginx({AddressWithLastOctet(world_->address(), 124), vesk::account::kResourcePort,
                       certs.certFile, certs.keyFile, vesk::account::kDataBase, packed_});
    std::string error;
    ASSERT_TRUE(nginx.Start(&error)) << error;

    static const struct {
        const char* name;
        int last;  // the server's last octet on the test's loopback range
    } kCases[] = {{"world", 127}, {"nginx", 124}};
    const std::string relay = AddressWithLastOctet(world_->address(), 125);
    for (const auto& c : kCases) {
        // The first connection is the download that is cut.
        CutProxy proxy(AddressWithLastOctet(world_->address(), c.last),
                       vesk::account::kResourcePort, 0, file_.size() / 2);
        ASSERT_TRUE(proxy.Start(relay, vesk::account::kResourcePort, &error)) << c.name << error;
        CDownloads loader;
        std::string text;
        EXPECT_TRUE(loader.PerformCurlS(vesk::account::ResourceBaseUrl(vesk::account::kDataBase),
                                        "files/big.bin", text,
                                        vesk::account::ResourceResolveEntry(relay), ""))
            << c.name;
        proxy.Stop();
        EXPECT_TRUE(text == file_) << c.name << ": " << text.size() << " bytes";
        const std::vector<size_t> down = proxy.DownstreamBytes();
        ASSERT_EQ(down.size(), 2u) << c.name;
        EXPECT_EQ(down[0], file_.size() / 2) << c.name;
        // The resumed transfer carried the second half only (plus its TLS handshake).
        EXPECT_LT(down[1], file_.size() * 6 / 10) << c.name;
        EXPECT_GT(down[1], file_.size() * 4 / 10) << c.name;
    }
    nginx.Stop();
    // nginx saw the request for the rest of the file.
    const std::string log = nginx.AccessLog();
    const size_t range = log.find("\"bytes=");
    ASSERT_NE(range, std::string::npos) << log;
    const long from = std::stol(log.substr(range + 7));
    EXPECT_GT(from, static_cast<long>(file_.size() * 4 / 10)) << log;
    EXPECT_LT(from, static_cast<long>(file_.size() / 2)) << log;
}

}  // namespace
}  // namespace vesk_test
