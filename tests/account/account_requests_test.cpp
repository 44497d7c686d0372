// The account requests against the local world: log-in, guest log-in with a new role,
// the server list, the request body, and a service whose certificate names another host.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "account/curl_transfer.h"
#include "endpoint/hosts.h"
#include "account/web_request.h"
#include "app/game.h"
#include "config/settings.h"
#include "data/save.h"
#include "net/crc32.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "tests/account/account_fixture.h"
#include "ui/panels/login.h"
#include "world/https_listener.h"
#include "world/world_tls.h"

namespace vesk_test {
namespace {

bool FileExists(const std::string& path) {
    struct stat st {};
    // A failure of stat for whatever reason counts as absent, so a true answer is the stronger
    // one.
    return ::stat(path.c_str(), &st) == 0;
}

using AccountRequestTest = AccountWorldTest;

// A POST to URL index 1 on `address` with libcurl's own checks only: the certificate
// against `caFile`, and its name (falling back to the common name) when `checkName`.
CURLcode PlainPost(const std::string& address, const std::string& caFile, bool checkName,
                   std::string* body) {
    CURL* curl = curl_easy_init();
    std::string url = vesk::account::AccountUrl(1);
    // The entry pins the account host to `address`, so the URL keeps the real host name and the
    // certificate is still compared with that name, not with the loopback address.
    curl_slist* resolve = curl_slist_append(
        nullptr,
        vesk::account::ResolveEntry(vesk::Settings().accountHost, vesk::account::kAccountPort,
                                    address)
            .c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    // 2 asks for a matching name and 0 skips that comparison. The chain is checked against
    // `caFile` in both cases, because peer verification is on by default in libcurl.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, checkName ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "data=");
    // The unary plus turns the lambda into a plain function pointer. curl_easy_setopt is variadic
    // and would otherwise be handed the closure object itself.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(d, s * n);
            return s * n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // libcurl does not copy the resolve list, so it is freed only after the transfer is over and
    // the handle is gone.
    curl_slist_free_all(resolve);
    return code;
}

// A guest account made by the service: its name and password.
std::pair<std::string, std::string> MakeGuest() {
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = 4097;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return one. Callers therefore find out about a failure from the empty name.
    EXPECT_TRUE(PostToCurl(req, reply, 0, 0));
    return {NetE::JString(reply, "Name"), NetE::JString(reply, "Pwd")};
}

TEST_F(AccountRequestTest, AWrongPasswordIsRefusedAndLeavesNoCookieFile) {
    const auto [name, password] = MakeGuest();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(GM->AuthUser(name, password + "x"), 0);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("authFail"));
    // MakeGuest has already posted a request of its own, so the missing file covers that request
    // as well as the refused log-in.
    EXPECT_FALSE(FileExists(vesk::account::CookieFilePath()));

    // The right password passes both steps and keeps the service's session.
    EXPECT_NE(GM->AuthUser(name, password), 0);
    EXPECT_TRUE(FileExists(vesk::account::CookieFilePath()));
    EXPECT_FALSE(GM->m_strSign.empty());
    EXPECT_GT(GM->m_nAccountID, 0);

    // Neither password reached a log line.
    ASSERT_TRUE(NetE::FlushLog());
    std::ifstream in(NetE::ResolveLogPath(NetE::kNetLog));
    std::ostringstream log;
    log << in.rdbuf();
    // This line shows that the log was really written; without it, the search for the password
    // below would also pass on an empty file.
    EXPECT_NE(log.str().find("AUTH_ACCOUNT"), std::string::npos) << "the failure was logged";
    // One search covers both attempts, since the wrong password contains the right one: for "abc"
    // the refused text was "abcx", and a search for "abc" finds either.
    EXPECT_EQ(log.str().find(password), std::string::npos);
}

TEST_F(AccountRequestTest, TheHostTestChoosesTheFastestAnsweringHost) {
    GM->FindServer(true);
    EXPECT_EQ(g_strSrvID, world->address());
    EXPECT_EQ(NetE::JString(CSave::get(), "srvsid"), world->address());
    {
        // The list is shared under g_hMutex, so the size and the order are read under one lock,
        // which the block releases before the speech is checked.
        std::lock_guard<std::mutex> lock(g_hMutex);
        EXPECT_EQ(g_hURLList.size(), 6u) << "hosts 0 to 5 answer, 6 to 9 do not resolve";
        // Starts at 1 so that each entry has a predecessor: six hosts give five comparisons. Equal
        // times pass, as only a slower host before a faster one is wrong.
        for (size_t i = 1; i < g_hURLList.size(); ++i) {
            EXPECT_LE(g_hURLList[i - 1].first, g_hURLList[i].first) << "fastest first";
        }
    }
    const std::string spoken = game->LastSpoken();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test; the host's own text may follow freely.
    EXPECT_EQ(spoken.rfind("Fastest server ", 0), 0u) << spoken;
}

TEST_F(AccountRequestTest, ANewerProgramVersionIsAnnounced) {
    // The three calls in this test meet the three answers in turn: 0 when nothing newer is
    // published, 1 when a newer version is found, and 2 when the manifest cannot be fetched.
    EXPECT_EQ(GM->CheckExeUpdate(), 0);
    EXPECT_EQ(GM->m_strNewVer, "1.8.8");
    // The world publishes a newer program manifest.
    const std::string folder = world->dataDir() + "/program";
    const std::string text = "{\"Ver\": \"1.9.0\", \"FileList\": []}";
    std::ofstream(folder + "/fileindex.txt", std::ios::binary) << text;
    // The checksum is taken over the exact bytes written to the manifest, so a change to `text`
    // needs no other edit. Both files are opened as binary to keep those bytes unchanged.
    const uint32_t crc = CRC32_C(text.data(), text.size());
    std::string head;
    // Lowest byte first: a checksum of 0x11223344 is stored as the bytes 44 33 22 11. The file
    // holds these four raw bytes, not hexadecimal text, in spite of its .txt ending.
    for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>(crc >> (8 * i)));
    std::ofstream(folder + "/fileindex.txt.crc.txt", std::ios::binary) << head;
    EXPECT_EQ(GM->CheckExeUpdate(), 1);
    EXPECT_EQ(GM->m_strNewVer, "1.9.0");
    EXPECT_EQ(GM->GetSoundQueue().size(), 1u);
    // No resource host: a failure.
    g_strSrvID = "127.0.0.2";
    EXPECT_EQ(GM->CheckExeUpdate(), 2);
}

TEST_F(AccountRequestTest, AGuestGetsARoleCreatedAndLoadedThenTheServerList) {
    EXPECT_NE(GM->QuickLogin(), 0);
    // Taken once and kept, because Heard gives only the speech since its last call; a second call
    // would no longer hold the texts that both checks look for.
    const std::vector<std::string> heard = Heard();
    EXPECT_TRUE(Contains(heard, HeadlessGame::Text("loginOk")));
    EXPECT_TRUE(Contains(heard, HeadlessGame::Text("noCreate")));  // before the role existed
    const std::string quickName = NetE::JString(CSave::get(), "quickName");
    ASSERT_FALSE(quickName.empty());
    EXPECT_EQ(GM->m_hPlayer.Loaded, 1);
    // The character is "Guest 123456": the word guest is not said twice.
    ASSERT_EQ(quickName.rfind("guest", 0), 0u) << quickName;
    // Dropping five characters removes "guest", so "guest123456" is expected as the guestName text
    // followed by "123456". The prefix check above must stop the test first, as substr throws when
    // the name is shorter than five characters.
    EXPECT_EQ(GM->m_hPlayer.UserName, HeadlessGame::Text("guestName") + quickName.substr(5));

    // The guest's server list: the world's one game server, on the chosen address.
    ASSERT_EQ(game->TopType(), 10);
    // Fatal, because the next lines read element 0.
    ASSERT_FALSE(GM->m_vServerList.empty());
    EXPECT_EQ(GM->m_vServerList[0].strIP, world->address());
    EXPECT_EQ(game->LastSpoken(), GM->m_vServerList[0].strServerName);

    // A second start logs the same guest in without a new account.
    ASSERT_NE(GM->QuickLogin(), 0);
    // The name saved by the first log-in is unchanged, which is how reuse of the account shows; a
    // new guest would have replaced it.
    EXPECT_EQ(NetE::JString(CSave::get(), "quickName"), quickName);
}

TEST_F(AccountRequestTest, TheServerListLeavesTestServersOut) {
    ASSERT_NE(GM->QuickLogin(), 0);
    // Beside the world's server, test servers 1 and 2 and another server 5.
    std::vector<_tagSERVER_INFO> servers = GM->m_vServerList;
    for (int id : {1, 2, 5}) {
        _tagSERVER_INFO s;
        s.nServerID = id;
        s.strServerName = "server " + std::to_string(id);
        s.strIP = "127.9.9.127";
        // Each server goes in at the front, so the ids end up as 5, 2, 1 and then the world's own
        // server. With the world's server last, the panel has to move it to come first.
        servers.insert(servers.begin(), s);
    }
    GM->m_vServerList = servers;
    auto* panel = game->Push(new CServerListUI(0));
    // Four servers went in and two remain, the world's and server 5. The check is fatal because
    // both rows are read below.
    ASSERT_EQ(panel->m_nCount, 2);
    // The server on the chosen address comes first.
    EXPECT_EQ(NetE::JString(NetE::JAt(panel->m_jItems, 0), "ip"), world->address());
    EXPECT_EQ(NetE::JString(NetE::JAt(panel->m_jItems, 1), "cmd"), "server 5");
}

TEST_F(AccountRequestTest, ATransferThatFailsSpeaksNetErr) {
    g_strSrvID = "127.0.0.2";  // nothing listens there
    EXPECT_EQ(GM->DownloadServerList(), 0);
    EXPECT_EQ(game->LastSpoken(), HeadlessGame::Text("netErr"));
}

TEST(AccountRequestBody, IsDataThenTheFormEncodedCompactJson) {
    Json::Value req(Json::objectValue);
    req["CMD"] = 16386;
    req["region"] = 2;
    // Letters and digits stay as they are, while braces, quotes, colons and commas become %7B,
    // %7D, %22, %3A and %2C. JsonCpp keeps object keys sorted, so "CMD" comes before "region"
    // whatever the order of assignment.
    EXPECT_EQ(vesk::account::RequestBody(req), "data=%7B%22CMD%22%3A16386%2C%22region%22%3A2%7D");
}

TEST(AccountAddresses, TextsOfServerAddressesAndHostSeries) {
    // The top byte is the first octet: 3232235777 is 0xC0A80101, which reads as 192, 168, 1, 1.
    // The unsigned suffix keeps values above the signed 32-bit range intact.
    static const struct {
        const char* name;
        uint32_t ip;
        const char* text;
    } kCases[] = {
        {"private", 3232235777u, "192.168.1.1"},
        {"zero", 0, "0.0.0.0"},
        {"all ones", 0xffffffffu, "255.255.255.255"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(vesk::account::DottedAddress(c.ip), c.text) << c.name;
    }
    EXPECT_EQ(vesk::account::SwapFirstLastOctet("10.1.2.3"), "3.1.2.10");
    // The first and last octets are equal here, so the swap gives the same text back; an address
    // of this form is its own counterpart.
    EXPECT_EQ(vesk::account::SwapFirstLastOctet("127.4.5.127"), "127.4.5.127");
    EXPECT_EQ(vesk::account::SwapFirstLastOctet("not an address"), "");
}

// A service on its own loopback address whose certificate, from the world's CA, names
// another host: the client refuses it.
TEST_F(AccountRequestTest, ACertificateForAnotherHostNameIsRefused) {
    const std::string folder = world->dataDir() + "/wrong-name";
    std::filesystem::create_directories(folder);
    const std::string caFolder = std::filesystem::path(world->caFile()).parent_path();
    // With the world's CA certificate and key already in the folder, the new server certificate
    // can be signed by the CA the client trusts. Under a fresh CA the refusal would come from the
    // chain and prove nothing about the name.
    for (const char* f : {"ca.pem", "ca.key"}) {
        std::filesystem::copy_file(caFolder + "/" + f, folder + "/" + f);
    }
    vesk::world::WorldCertificates certs;
    std::string error;
    ASSERT_TRUE(
        vesk::world::EnsureWorldCertificates(folder, {"other.vesk.example.org"}, &certs, &error))
        << error;
    ASSERT_EQ(std::filesystem::path(certs.caFile).filename(), "ca.pem");

    std::string address = world->address();
    // A neighbouring loopback address lets this listener take the account port while the world
    // keeps its own address.
    address.replace(address.rfind('.'), std::string::npos, ".126");  // 127.a.b.126
    vesk::world::CHttpsListener listener("wrong-name");
    ASSERT_TRUE(listener.Start(
        certs, address, vesk::account::kAccountPort,
        [](httplib::Server& server) {
            server.Post(".*", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("{\"ERR\": \"no\"}", "application/json");
            });
        },
        &error))
        << error;
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = 16386;
    g_strSrvID = address;
    EXPECT_EQ(PostToCurl(req, reply, 1, 0), 0);
    // The listener answers every POST with valid JSON, so a reply that is still null shows that
    // the exchange ended before a body was accepted.
    EXPECT_TRUE(reply.isNull());
    // Only the name stood in the way: without the name check the same service answers.
    {
        std::string body;
        EXPECT_EQ(PlainPost(address, world->caFile(), false, &body), CURLE_OK);
        EXPECT_NE(body.find("no"), std::string::npos);
    }
    // The world itself, with the right name, answers.
    g_strSrvID = world->address();
    EXPECT_NE(PostToCurl(req, reply, 1, 0), 0);
    listener.Stop();
}

// A server certificate from the world's CA that names `host` in its common name only.
vesk::world::WorldCertificates CommonNameOnlyCertificate(const std::string& caFolder,
                                                         const std::string& folder,
                                                         const std::string& host) {
    // The CA file stays the world's, so a client with the world's settings can verify the chain;
    // only the certificate and its key are new files in `folder`.
    vesk::world::WorldCertificates out{caFolder + "/ca.pem", folder + "/cn.pem",
                                       folder + "/cn.key"};
    FILE* f = std::fopen(out.caFile.c_str(), "rb");
    X509* ca = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    f = std::fopen((caFolder + "/ca.key").c_str(), "rb");
    EVP_PKEY* caKey = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // X.509 counts versions from zero, so 2 means version 3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 4242);
    // Valid from an hour ago to an hour ahead, so the dates cannot be the cause of a refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // The host goes into the subject alone. No extension is added anywhere in this function, so
    // the certificate has no subjectAltName.
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(host.c_str()), -1, -1, 0);
    // The issuer must equal the CA's subject, or the chain would not lead to it. This and the
    // other fields are set before signing, since the signature covers them.
    X509_set_issuer_name(cert, X509_get_subject_name(ca));
    // X509_sign returns the signature's size, and 0 on failure.
    EXPECT_GT(X509_sign(cert, caKey, EVP_sha256()), 0);
    f = std::fopen(out.certFile.c_str(), "wb");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(out.keyFile.c_str(), "wb");
    // No cipher and no passphrase: the key is written in the clear, so the listener can load it
    // without a prompt.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    X509_free(ca);
    // X509_set_pubkey took its own reference, so the key is released here separately from the
    // certificate.
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    return out;
}

// 127.a.b.126 beside the world's 127.a.b.127.
std::string NeighbourAddress(const std::string& worldAddress) {
    std::string address = worldAddress;
    address.replace(address.rfind('.'), std::string::npos, ".126");
    return address;
}

TEST_F(AccountRequestTest, ACertificateNamingTheHostOnlyInItsCommonNameIsRefused) {
    const std::string folder = world->dataDir() + "/cn-only";
    // Made before the certificate is, because the helper writes with fopen, which creates no
    // folders.
    std::filesystem::create_directories(folder);
    const std::string caFolder = std::filesystem::path(world->caFile()).parent_path();
    vesk::world::WorldCertificates certs =
        CommonNameOnlyCertificate(caFolder, folder, vesk::Settings().accountHost);
    const std::string address = NeighbourAddress(world->address());
    vesk::world::CHttpsListener listener("common name only");
    std::string error;
    ASSERT_TRUE(listener.Start(
        certs, address, vesk::account::kAccountPort,
        [](httplib::Server& server) {
            server.Post(".*", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("{\"ERR\": \"no\"}", "application/json");
            });
        },
        &error))
        << error;
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = 16386;
    g_strSrvID = address;
    // Compare with the plain post below, where the same listener is accepted: the difference lies
    // in the client's name rule, not in the chain or the service.
    EXPECT_EQ(PostToCurl(req, reply, 1, 0), 0);
    // The same certificate passes a plain name check that falls back to the common
    // name: it is only the subjectAltName rule that refuses it.
    {
        std::string body;
        EXPECT_EQ(PlainPost(address, world->caFile(), true, &body), CURLE_OK);
        EXPECT_NE(body.find("no"), std::string::npos);
    }
    listener.Stop();
}

TEST_F(AccountRequestTest, ARedirectIsNotFollowedAndThePasswordStaysWhereItWasSent) {
    // A service with the world's own certificate that sends every request elsewhere.
    const std::string caFolder = std::filesystem::path(world->caFile()).parent_path();
    // A certificate that the client accepts lets the handshake succeed, so the redirect itself is
    // what gets tested.
    vesk::world::WorldCertificates certs{world->caFile(), caFolder + "/server.pem",
                                         caFolder + "/server.key"};
    const std::string address = NeighbourAddress(world->address());
    // Atomic because the listener's handlers use both from their own threads while the test
    // changes `status`. They are declared before the listener, so they outlive the handlers that
    // hold references to them.
    std::atomic<int> status{307};
    std::atomic<int> followed{0};
    vesk::world::CHttpsListener listener("redirecting");
    std::string error;
    ASSERT_TRUE(listener.Start(
        certs, address, vesk::account::kAccountPort,
        [&](httplib::Server& server) {
            // Registered ahead of the catch-all, because httplib tries handlers in order of
            // registration; the other way round, ".*" would take this path too and `followed`
            // would never count.
            server.Post("/elsewhere", [&](const httplib::Request&, httplib::Response& res) {
                ++followed;
                res.set_content("{\"ERR\": \"no\"}", "application/json");
            });
            server.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
                res.status = status;
                // The target has the same host name and port, so a client that followed it with
                // the same pinned address would come back to this listener and could be counted.
                res.set_header("Location", "https://" + vesk::Settings().accountHost + ":" +
                                               std::to_string(vesk::account::kAccountPort) +
                                               "/elsewhere");
                res.set_content("{\"ERR\": \"no\"}", "application/json");
            });
        },
        &error))
        << error;
    g_strSrvID = address;
    // 307 and 308 tell a client to repeat the same POST with its body, which would send the
    // password again; clients commonly turn the other three into a GET.
    for (int code : {301, 302, 303, 307, 308}) {
        status = code;
        Json::Value req(Json::objectValue), reply;
        req["CMD"] = 4099;
        req["Name"] = "someone";
        req["Pwd"] = "secret";
        EXPECT_EQ(PostToCurl(req, reply, 0, 0), 0) << code;
        // The redirect has a JSON body as well, so a null reply also shows that the body of a
        // redirect is not taken as an answer.
        EXPECT_TRUE(reply.isNull()) << code;
    }
    EXPECT_EQ(followed.load(), 0);
    listener.Stop();
}

TEST_F(AccountRequestTest, TheCookieFileIsReadableByItsOwnerOnly) {
    const auto [name, password] = MakeGuest();
    ASSERT_NE(GM->AuthUser(name, password), 0);
    struct stat st {};
    ASSERT_EQ(::stat(vesk::account::CookieFilePath().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions; 0600 is read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A cookie file left readable by an older version is made private on the next request.
    ::chmod(vesk::account::CookieFilePath().c_str(), 0644);
    Json::Value req(Json::objectValue), reply;
    req["CMD"] = 16386;
    // Fatal, since the mode checked below means something only if a request really went through.
    ASSERT_NE(PostToCurl(req, reply, 1, 0), 0);
    // `st` is a snapshot from before the chmod, so the file has to be examined again.
    ASSERT_EQ(::stat(vesk::account::CookieFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace vesk_test
