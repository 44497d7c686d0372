// The external address: what is kept from the page (only a dotted IPv4 text, since it
// goes into a header later) and the fetch itself from a page served on loopback.
#include "session/lan_ip.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "tests/session/scoped_settings.h"

namespace vesk_test {
namespace {

// The bytes before the bracket belong to the marker: in the "no marker" row the bracketed address
// follows a plain colon and a space, and nothing is kept.
const std::string kMarker = "\xA3\xBA[";

TEST(ExtractLanIp, KeepsOnlyAWellFormedAddressBehindTheMarker) {
    static const struct {
        const char* name;
        std::string body;
        const char* address;
    } kCases[] = {
        {"plain", "Your address" + kMarker + "1.2.3.4] from here", "1.2.3.4"},
        {"no closing bracket", "x" + kMarker + "10.20.30.40", "10.20.30.40"},
        {"no marker", "Your address: [1.2.3.4]", ""},
        {"empty body", "", ""},
        {"a header break", kMarker + "1.2.3.4\r\nX-Admin: 1]", ""},
        {"an octet too large", kMarker + "256.1.1.1]", ""},
        {"a host name", kMarker + "evil.example]", ""},
        {"trailing text", kMarker + "1.2.3.4 city]", ""},
        {"nothing between", kMarker + "]", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(vesk::session::ExtractLanIp(c.body), c.address) << c.name;
    }
}

// A tiny page server on loopback: "/" holds the address, "/moved" redirects to it,
// anything else is not found. One connection at a time, closed after each answer.
class LanIpPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(listener, 0);
        // Zeroed, so sin_port is 0 and the kernel picks a free port; a fixed one could already be
        // in use.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        // Reads back the port the kernel chose, which Url() needs.
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        // Started last, so that the listener is open and both fields are written before Serve()
        // runs beside the test.
        thread = std::thread([this] { Serve(); });
    }
    // The shutdown wakes a blocked accept, which fails and ends Serve(). The descriptor is closed
    // only after the join, so its number cannot be reused while the thread still accepts on it. If
    // an assertion in SetUp() failed, the thread was never started and is not joinable.
    void TearDown() override {
        ::shutdown(listener, SHUT_RDWR);
        if (thread.joinable()) thread.join();
        ::close(listener);
    }
    void Serve() {
        for (;;) {
            const int s = ::accept(listener, nullptr, nullptr);
            if (s < 0) return;
            std::string request;
            char buffer[1024];
            // A request may arrive in pieces, so reading goes on until the blank line that ends
            // its headers, or until the client closes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            std::string answer;
            // rfind at position 0 is a prefix test. The space after the slash keeps "GET /moved "
            // from matching here.
            if (request.rfind("GET / ", 0) == 0) {
                const std::string body = "<html>IP" + kMarker + "5.6.7.8] ok</html>";
                answer = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\n\r\n" + body;
            } else if (request.rfind("GET /moved ", 0) == 0) {
                // The location is relative, so the client has to resolve it against the host and
                // port it just asked.
                answer = "HTTP/1.0 302 Found\r\nLocation: /\r\nContent-Length: 0\r\n\r\n";
            } else {
                answer = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            }
            ::send(s, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(s);
        }
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    Json::Value Page(const std::string& url) const {
        Json::Value fields(Json::objectValue);
        fields["lanIpPage"] = url;
        return fields;
    }

    int listener = -1;
    int port = 0;
    std::thread thread;
};

TEST_F(LanIpPageTest, ReadsTheAddressFromThePageAndFollowsRedirects) {
    {
        ScopedSettings settings(Page(Url("/")));
        EXPECT_EQ(GetLanIp(), "5.6.7.8");
    }
    {
        // The redirect has an empty body, so the address can only come from a second request to
        // "/".
        ScopedSettings settings(Page(Url("/moved")));
        EXPECT_EQ(GetLanIp(), "5.6.7.8");
    }
}

TEST_F(LanIpPageTest, AHostOfTheSettingsTableIsNotAskedOfTheResolver) {
    Json::Value fields = Page("http://ip.vesk.example.net:" + std::to_string(port) + "/");
    // The server listens on loopback only, so the address arrives only if the name was mapped
    // through this table.
    fields["hosts"]["ip.vesk.example.net"] = "127.0.0.1";
    ScopedSettings settings(fields);
    EXPECT_EQ(GetLanIp(), "5.6.7.8");
}

TEST_F(LanIpPageTest, AMissingPageOrNoPageGivesNothing) {
    {
        ScopedSettings settings(Page(Url("/absent")));
        EXPECT_EQ(GetLanIp(), "");
    }
    {
        // An empty page setting gives the same empty answer as the 404 above.
        ScopedSettings settings(Page(""));
        EXPECT_EQ(GetLanIp(), "");
    }
}

}  // namespace
}  // namespace vesk_test
