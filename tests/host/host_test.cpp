// The host activity wrappers on the recording activity: what reaches the activity,
// the rate table, the refused addresses and the calls skipped for missing methods.
#include "host/host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/recording.h"

namespace {

using host::Method;
using host::RecordingActivity;

// The wrappers take no activity argument. Constructing a RecordingActivity makes it the one they
// reach, so it has to exist before the first wrapper is called.
TEST(HostWrappers, SpeechReachesTheActivityWithItsMode) {
    RecordingActivity activity;
    HostSpeak("Server one", 0);
    HostSpeak("Enter your name", 1);
    // The size is asserted, not expected, because the lines below index the list and would read
    // past its end if a call were lost.
    ASSERT_EQ(activity.Spoken().size(), 2u);
    EXPECT_EQ(activity.Spoken()[0].text, "Server one");
    EXPECT_EQ(activity.Spoken()[0].mode, 0);
    EXPECT_EQ(activity.Spoken()[1].text, "Enter your name");
    EXPECT_EQ(activity.Spoken()[1].mode, 1);
}

TEST(HostWrappers, TheSpeechRateComesFromTheRateTable) {
    // An index outside the table is clamped to its nearer end: -1 answers 0.5 like slot 0, while 7
    // and 1000 answer 2.0 like slot 6.
    static const struct {
        const char* name;
        int index;
        float rate;
    } kCases[] = {
        {"slowest", 0, 0.5f},     {"normal", 1, 1.0f},    {"faster", 2, 1.5f},
        {"fastest", 3, 2.0f},     {"last slot", 6, 2.0f}, {"past the table", 7, 2.0f},
        {"far past", 1000, 2.0f}, {"negative", -1, 0.5f},
    };
    for (const auto& c : kCases) {
        // A new activity for each row keeps a rate left by the previous row from passing for this
        // one.
        RecordingActivity activity;
        SetSpeedRate(c.index);
        EXPECT_FLOAT_EQ(activity.Rate(), c.rate) << c.name;
        // The plain lookup has to agree with the rate the wrapper sent, so both are held to the
        // same column.
        EXPECT_FLOAT_EQ(host::SpeedRateForIndex(c.index), c.rate) << c.name;
    }
}

TEST(HostWrappers, OnlyHttpAndHttpsAddressesAreOpened) {
    static const struct {
        const char* name;
        const char* url;
        bool opened;
    } kCases[] = {
        {"http", "http://example.org/shop", true},
        {"https", "https://example.org/pay?id=3", true},
        {"upper-case scheme", "HTTPS://example.org", true},
        {"file", "file:///etc/passwd", false},
        {"javascript", "javascript:alert(1)", false},
        {"no scheme", "example.org", false},
        {"scheme without host", "https://", false},
        {"empty host before path", "http:///etc/passwd", false},
        {"a space that a shell would split", "https://example.org/ --help", false},
        {"a newline", "https://example.org/\nrm", false},
        {"empty", "", false},
        {"intent", "intent://scan/#Intent;scheme=zxing;end", false},
    };
    for (const auto& c : kCases) {
        RecordingActivity activity;
        EXPECT_EQ(OperURL(c.url), c.opened) << c.name;
        if (c.opened) {
            ASSERT_EQ(activity.OpenedURLs().size(), 1u) << c.name;
            EXPECT_EQ(activity.OpenedURLs()[0], c.url) << c.name;
        } else {
            EXPECT_TRUE(activity.OpenedURLs().empty()) << c.name;
        }
    }
}

TEST(HostWrappers, ScreenReaderPackagesAndCloseAreRecordedInOrder) {
    RecordingActivity activity;
    enableTalkBack();
    EXPECT_TRUE(activity.TalkBackOn());
    disableTalkBack();
    EXPECT_FALSE(activity.TalkBackOn());
    InstPack("/data/vesk/update/vesk.apk");
    onDestory();
    // Only the four wrapper calls count here; asking the activity for TalkBackOn in between adds
    // no entry.
    ASSERT_EQ(activity.Calls().size(), 4u);
    EXPECT_EQ(activity.Calls()[0].method, Method::kEnableTalkBack);
    EXPECT_EQ(activity.Calls()[1].method, Method::kDisableTalkBack);
    EXPECT_EQ(activity.Calls()[2].method, Method::kInstPack);
    EXPECT_EQ(activity.Calls()[3].method, Method::kCloseTB);
    EXPECT_EQ(activity.InstalledPackages(),
              (std::vector<std::string>{"/data/vesk/update/vesk.apk"}));
    EXPECT_EQ(activity.CloseCount(), 1);
}

TEST(HostWrappers, TheExtrasPassTheirArgumentsAndAnswers) {
    RecordingActivity activity;
    activity.SetMacAddress("aa:bb:cc:dd:ee:ff");
    activity.SetOSVersion(29);
    // False is the opposite of what IsWiFi answers when the method is missing, so the check below
    // can only pass with the activity's own answer.
    activity.SetWiFi(false);
    EXPECT_EQ(GetLocalMacAddress(), "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(GetAndroidOSVersion(), 29);
    EXPECT_FALSE(IsWiFi());
    Vibrate(300LL);
    // The call below gives no separate length, yet four values are expected in the recorded
    // argument, so the array has to keep four entries.
    long long pattern[4] = {0, 100, 50, 100};
    Vibrate(pattern, true);
    CancelVibrate();
    myNotify("title", "text");
    const auto& calls = activity.Calls();
    ASSERT_EQ(calls.size(), 7u);
    // The three questions above are recorded too, as calls 0 to 2, which puts the first vibration
    // at index 3.
    EXPECT_EQ(calls[3].arg, "300");
    EXPECT_EQ(calls[4].method, Method::kVibratePattern);
    EXPECT_EQ(calls[4].arg, "0,100,50,100,repeat");
    EXPECT_EQ(calls[5].method, Method::kCancelVibrate);
    EXPECT_EQ(calls[6].arg, "title|text");
}

// Each wrapper, driven once, with the method it needs.
struct WrapperCase {
    const char* name;
    Method method;
    // The signature returns nothing, so wrappers with an answer are called in a lambda that drops
    // it.
    std::function<void()> call;
};

// The list is built on the first call and shared by the tests below. Each method may stand in it
// only once, because the missing-method test expects exactly one call fewer than there are rows.
const std::vector<WrapperCase>& AllWrappers() {
    // Static storage lets the lambda without captures use the array and keeps it alive as long as
    // the list that refers to it.
    static long long pattern[4] = {1, 2, 3, 4};
    static const std::vector<WrapperCase> cases = {
        {"speech", Method::kOnSpeaker, [] { HostSpeak("hello", 0); }},
        {"rate", Method::kSetSpeedRate, [] { SetSpeedRate(2); }},
        {"install", Method::kInstPack, [] { InstPack("/x/vesk.apk"); }},
        {"web page", Method::kOpenURL, [] { OperURL("https://example.org"); }},
        {"close", Method::kCloseTB, [] { onDestory(); }},
        {"reader on", Method::kEnableTalkBack, [] { enableTalkBack(); }},
        {"reader off", Method::kDisableTalkBack, [] { disableTalkBack(); }},
        {"address", Method::kGetLocalMacAddress, [] { GetLocalMacAddress(); }},
        {"vibrate", Method::kVibrate, [] { Vibrate(10LL); }},
        {"vibrate pattern", Method::kVibratePattern, [] { Vibrate(pattern, false); }},
        {"cancel vibrate", Method::kCancelVibrate, [] { CancelVibrate(); }},
        {"os version", Method::kGetAndroidOSVersion, [] { GetAndroidOSVersion(); }},
        {"wifi", Method::kIsWiFi, [] { IsWiFi(); }},
        {"notify", Method::kMyNotify, [] { myNotify("a", "b"); }},
    };
    return cases;
}

TEST(HostWrappers, AWrapperWhoseMethodIsMissingSkipsTheCallAndTheOthersStillWork) {
    for (const auto& missing : AllWrappers()) {
        // Created inside the loop so that one method at a time is missing, not all those tried so
        // far.
        RecordingActivity activity;
        activity.SetMissing(missing.method);
        for (const auto& c : AllWrappers()) c.call();
        for (const auto& call : activity.Calls()) {
            EXPECT_NE(call.method, missing.method) << missing.name;
        }
        // With fourteen rows, thirteen calls must remain. This catches a wrapper that stops
        // working because another one's method is gone.
        EXPECT_EQ(activity.Calls().size(), AllWrappers().size() - 1) << missing.name;
    }
}

TEST(HostWrappers, MissingMethodsAnswerTheirFallbacks) {
    RecordingActivity activity;
    for (const auto& c : AllWrappers()) activity.SetMissing(c.method);
    EXPECT_EQ(GetLocalMacAddress(), "");
    EXPECT_EQ(GetAndroidOSVersion(), 0);
    // Without an answer the connection counts as WiFi, unlike the other fallbacks here, which are
    // empty, zero or false.
    EXPECT_TRUE(IsWiFi());
    EXPECT_FALSE(OperURL("https://example.org"));
    EXPECT_TRUE(activity.Calls().empty());
}

TEST(HostWrappers, WithNoActivityInstalledEveryWrapperIsSkipped) {
    // A precondition: an activity left installed by another test would receive the calls and make
    // the rest meaningless.
    ASSERT_EQ(host::GetActivity(), nullptr);
    for (const auto& c : AllWrappers()) c.call();
    EXPECT_EQ(GetAndroidOSVersion(), 0);
    EXPECT_TRUE(IsWiFi());
}

TEST(HostWrappers, ARecordingActivityPutsBackTheOneItReplaced) {
    RecordingActivity outer;
    {
        // The inner activity takes over for this block and its destructor puts the outer one back,
        // so recording activities have to be nested and end in reverse order.
        RecordingActivity inner;
        HostSpeak("inner", 0);
        EXPECT_EQ(inner.LastSpoken(), "inner");
    }
    HostSpeak("outer", 0);
    EXPECT_EQ(outer.LastSpoken(), "outer");
    // A count of one shows that "inner" did not reach the outer activity as well.
    EXPECT_EQ(outer.Spoken().size(), 1u);
}

}  // namespace
