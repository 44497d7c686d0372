/*
 * Runs a real world for each test and speaks HTTPS to it through libcurl. SetUp makes a temporary
 * folder and starts the world on a loopback address, and TearDown stops it before deleting the
 * folder. The request helpers all end in Fetch, which needs a running world because it takes the
 * CA file from it. Account posts share one cookie file, so a session lasts from one post to the
 * next, while resource requests send no cookies.
 */
#include "tests/world/world_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "config/settings.h"
#include "net/json_safe.h"

namespace vesk::world::testing {

namespace {

// libcurl may call this several times for one response, so it appends. Returning anything other
// than size * n would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// 127.a.b.127 with a and b from the test's name and the process id, so that tests
// running side by side under ctest rarely meet; `salt` moves to another on a clash.
std::string AddressFor(int salt) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string key = std::string(info ? info->test_suite_name() : "") + "." +
                      (info ? info->name() : "") + "/" + std::to_string(::getpid()) + "/" +
                      std::to_string(salt);
    size_t h = std::hash<std::string>()(key);
    // Both numbers fall in 1 to 254. A hash of 1000 gives a = 1 + 238 and b = 1 + 3, so the
    // address is 127.239.4.127.
    int a = 1 + static_cast<int>(h % 254);
    int b = 1 + static_cast<int>((h / 254) % 254);
    return "127." + std::to_string(a) + "." + std::to_string(b) + ".127";
}

}  // namespace

// Works byte by byte: "a b&c" becomes "a+b%26c". The loop variable is unsigned because a negative
// char would break both isalnum and the index into kHex.
std::string FormEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

void WorldTest::SetUp() {
    char tmpl[] = "/tmp/vesk-world-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dataDir_ = root_ + "/data";
    packedDir_ = root_ + "/packed";
    cookieFile_ = root_ + "/cookie";
    ::mkdir(packedDir_.c_str(), 0755);
    StartWorld();
}

void WorldTest::TearDown() {
    // The world goes first, so that it is not using the files while they are deleted. The
    // error_code overload below keeps a failed removal from throwing.
    StopWorld();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void WorldTest::StartWorld() {
    StopWorld();
    std::string error;
    // The first try reuses an address already set; each failed start then moves on to the address
    // of the next salt, up to salt 7.
    for (int salt = 0; salt < 8; ++salt) {
        // Keep the address of the first start, so a restart finds the same world.
        if (address_.empty() || salt > 0) address_ = AddressFor(salt);
        WorldOptions options;
        options.dataDir = dataDir_;
        options.address = address_;
        options.packedDir = packedDir_;
        world_ = std::make_unique<CWorld>(options);
        if (world_->Start(&error)) return;
        world_.reset();
    }
    // FAIL leaves only this function and world_ is null by then, which is why tests check world_
    // after a restart.
    FAIL() << "world did not start: " << error;
}

// Does nothing when no world is running, so StartWorld and TearDown can call it unconditionally.
void WorldTest::StopWorld() {
    if (world_) world_->Stop();
    world_.reset();
}

HttpResult WorldTest::Fetch(const std::string& host, int port, const std::string& path,
                            const std::string& postBody, const std::string& range,
                            bool useCookies) {
    HttpResult result;
    CURL* curl = curl_easy_init();
    std::string url = "https://" + host + ":" + std::to_string(port) + path;
    // The HOST:PORT:ADDRESS entry makes curl connect to address_ without DNS, while the name in
    // the URL still serves for the certificate check.
    std::string resolve = host + ":" + std::to_string(port) + ":" + address_;
    curl_slist* resolveList = curl_slist_append(nullptr, resolve.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolveList);
    curl_easy_setopt(curl, CURLOPT_CAINFO, world_->certificates().caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps curl from squashing "/../" and "/./", so the server sees the path just as the test
    // wrote it.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    if (useCookies) {
        // COOKIEFILE reads the cookies of earlier calls and turns cookie handling on; COOKIEJAR
        // has them written back when the handle is cleaned up.
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, cookieFile_.c_str());
        curl_easy_setopt(curl, CURLOPT_COOKIEJAR, cookieFile_.c_str());
    }
    if (!postBody.empty()) {
        // curl does not copy the body, so postBody must outlive the transfer. An empty body leaves
        // the request a GET.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody.size()));
    }
    if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    // The result is stored, not asserted, so that a test can expect a failure.
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &result.contentLength);
    curl_easy_cleanup(curl);
    // The handle uses this list without copying it, so it is freed only after the handle.
    curl_slist_free_all(resolveList);
    return result;
}

HttpResult WorldTest::PostRaw(int pathIndex, const std::string& body) {
    return Fetch(world_->settings().accountHost, world_->accountPort(),
                 CAccountService::kPaths[pathIndex], body, std::string(), true);
}

HttpResult WorldTest::PostAccount(int pathIndex, const Json::Value& req, Json::Value* reply) {
    HttpResult r = PostRaw(pathIndex, "data=" + FormEncode(NetE::JCompact(req)));
    if (!NetE::JParse(r.body, reply)) *reply = Json::Value();
    return r;
}

HttpResult WorldTest::GetResource(const std::string& path, long from) {
    // 100 gives "100-", from byte 100 to the end. 0 still sends a range, "0-", while a negative
    // value sends none.
    std::string range = from >= 0 ? std::to_string(from) + "-" : std::string();
    return Fetch(world_->settings().resourceHost, world_->resourcePort(), path, std::string(),
                 range, false);
}

void WorldTest::WritePacked(const std::string& relative, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(packedDir_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace vesk::world::testing
