/*
 * Runs the IPv4 socket helpers against real descriptors and the loopback address. Conversions and
 * refused arguments are checked from tables, while the option and connection tests open sockets
 * directly and close them by hand. The connection test depends on its order: bind, listen, read
 * back the port, connect, accept, then compare the two ends.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

TEST(AIpToNIp, GivesAllOnesForBroadcastAndForInvalidText) {
    static const struct {
        const char* name;
        const char* text;
        uint32_t address;
    } kCases[] = {
        {"loopback", "127.0.0.1", htonl(INADDR_LOOPBACK)},
        {"any", "0.0.0.0", 0},
        {"private", "10.1.2.3", htonl(0x0A010203)},
        {"broadcast", "255.255.255.255", 0xFFFFFFFFu},
        {"an octet too large", "256.1.1.1", 0xFFFFFFFFu},
        {"a word", "localhost", 0xFFFFFFFFu},
        {"empty", "", 0xFFFFFFFFu},
        {"null", nullptr, 0xFFFFFFFFu},
    };
    for (const auto& c : kCases) EXPECT_EQ(NetE::AIpToNIp(c.text), c.address) << c.name;
}

TEST(NIpToAIp, WritesDottedDecimalThatReadsBack) {
    static const char* kTexts[] = {"127.0.0.1", "0.0.0.0", "192.168.200.1", "255.255.255.255"};
    for (const char* t : kTexts) EXPECT_EQ(NetE::NIpToAIp(NetE::AIpToNIp(t)), t) << t;
}

// Stricter than socket() itself, which takes protocol 0 as the default, as the tests below do.
TEST(ECreateSocket, RefusesZeroArguments) {
    static const struct {
        const char* name;
        int family, type, protocol;
    } kCases[] = {
        {"no family", 0, SOCK_STREAM, IPPROTO_TCP},
        {"no type", AF_INET, 0, IPPROTO_TCP},
        {"no protocol", AF_INET, SOCK_STREAM, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ECreateSocket(c.family, c.type, c.protocol), -1) << c.name;
    int s = ECreateSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_GE(s, 0);
    EDestorySocket(&s);
    EXPECT_EQ(s, -1);
}

TEST(EDestorySocket, LeavesMinusOneAndClosesNothing) {
    int keep = socket(AF_INET, SOCK_STREAM, 0);
    int none = -1;
    EDestorySocket(&none);
    EXPECT_EQ(none, -1);
    EDestorySocket(nullptr);
    EXPECT_NE(fcntl(keep, F_GETFD), -1) << "an unrelated descriptor was closed";
    close(keep);
}

TEST(SocketOptions, FailForSocketMinusOne) {
    int size = 0;
    EXPECT_FALSE(ESetSendBuffSize(-1, 4096));
    EXPECT_FALSE(EGetSendBuffSize(-1, &size));
    EXPECT_FALSE(ESetRecvBuffSize(-1, 4096));
    EXPECT_FALSE(EGetRecvBuffSize(-1, &size));
    EXPECT_FALSE(EConnect(-1, htonl(INADDR_LOOPBACK), 80));
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // The socket is valid here, so the failure comes from the address, the same value AIpToNIp
    // gives for bad text.
    EXPECT_FALSE(EConnect(s, 0xFFFFFFFFu, 80)) << "address -1";
    EXPECT_TRUE(ESetRecvBuffSize(s, 8192));
    EXPECT_TRUE(EGetRecvBuffSize(s, &size));
    // A lower bound, because Linux doubles the requested size.
    EXPECT_GE(size, 8192);
    EXPECT_TRUE(EEnableFIONBIO(s));
    EXPECT_TRUE(fcntl(s, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(EEnableREUSEADDR(s, true));
    close(s);
}

TEST(EConnect, ANonBlockingConnectionUnderWayCountsAsSuccess) {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel pick a free port, so it must be read back before connecting.
    ASSERT_TRUE(EBindS(l, "127.0.0.1", 0));
    ASSERT_TRUE(EListen(l, 4));
    uint16_t port = 0;
    ASSERT_TRUE(EGetSockN(l, nullptr, &port));
    int c = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(EEnableFIONBIO(c));
    // A non-blocking connect may return -1 with EINPROGRESS, which the helper must report as
    // success.
    EXPECT_TRUE(EConnectS(c, "127.0.0.1", port));
    int a = accept(l, nullptr, nullptr);
    ASSERT_GE(a, 0);

    char text[16];
    uint16_t peerPort = 0, localPort = 0;
    ASSERT_TRUE(EGetPeerNS(a, text, sizeof text, &peerPort));
    EXPECT_STREQ(text, "127.0.0.1");
    ASSERT_TRUE(EGetSockNS(c, text, sizeof text, &localPort));
    EXPECT_EQ(localPort, peerPort);
    char tiny[4];
    EXPECT_FALSE(EGetPeerNS(a, tiny, sizeof tiny, &peerPort)) << "the text must fit";
    close(a);
    close(c);
    close(l);
}

// Failure is 0 here, unlike the all ones of AIpToNIp.
TEST(GetIpFromDomain, ResolvesLocalNamesAndGivesZeroOtherwise) {
    EXPECT_EQ(GetIpFromDomain("127.0.0.1"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(GetIpFromDomain(""), 0u);
    EXPECT_EQ(GetIpFromDomain(nullptr), 0u);
}

}  // namespace
