// The two programs as a player starts them: vesk-term fed through a pipe, and vesk under
// a virtual display with the dummy sound driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/hosts/child_process.h"
#include "tests/support/world_launcher.h"

namespace {

using hosts_test::ChildProcess;

constexpr int kLimitMs = 30000;  // only a hung program comes near this

std::string Program(const char* relative) {
    return std::string(VESK_BINARY_DIR) + "/apps/" + relative;
}

// A fresh folder under the tests' output folder, kept after the test for a look.
std::string OutputFolder(const std::string& name) {
    const std::string folder = std::string(VESK_BINARY_DIR) + "/tests/hosts_output/" + name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder + "/data", ec);
    return folder;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(VeskTerm, SpeaksAndEndsOnTheSecondBackAtTheEmptyStack) {
    const std::string out = OutputFolder("vesk-term");
    ChildProcess child({Program("vesk-term/vesk-term"), "--data", out + "/data"}, {}, out);
    ASSERT_TRUE(child.Started());
    // Input stays open: only the second Back can end the program here.
    child.Write("help\ndown\nslide right\ntwo tap\nshake\nback\nback\n");
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(kLimitMs, code)) << "vesk-term did not end on the second Back";
    EXPECT_EQ(code, 0) << child.Errors();
    EXPECT_TRUE(Contains(child.Output(), "down, up, left, right, enter")) << child.Output();
    EXPECT_EQ(child.Errors(), "");
    // The game made its settings under the data root it was given.
    EXPECT_TRUE(std::filesystem::exists(out + "/data/files/usersave.cfg"));
}

TEST(VeskTerm, NamesACommandItDoesNotKnowAndGoesOn) {
    const std::string out = OutputFolder("vesk-term-unknown");
    ChildProcess child({Program("vesk-term/vesk-term"), "--data", out + "/data"}, {}, out);
    ASSERT_TRUE(child.Started());
    child.Write("jump\ntap 900 10\nback\nback\n");
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(kLimitMs, code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(Contains(child.Errors(), "unknown command: jump")) << child.Errors();
    EXPECT_TRUE(Contains(child.Errors(), "tap needs X 0..640")) << child.Errors();
}

TEST(VeskTerm, ATerminalsArrowsEscapeAndBackspaceArriveAsKeys) {
    const std::string out = OutputFolder("vesk-term-terminal");
    ChildProcess child({Program("vesk-term/vesk-term"), "--data", out + "/data"}, {}, out,
                       /*terminalInput=*/true);
    ASSERT_TRUE(child.Started());
    // Arrows, Home and End, a command typed with a slip mended by Backspace, then Escape
    // and Backspace on an empty line: the two Backs that end the program.
    child.Write("\x1b[B\x1b[A\x1bOB\x1b[H\x1b[4~");
    child.Write("hepl\x7f\x7flp\r");
    usleep(300 * 1000);
    child.Write("\x1b");
    usleep(300 * 1000);  // a lone Escape counts once nothing follows it
    child.Write("\x7f");
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(kLimitMs, code)) << "Escape and Backspace were not two Backs";
    EXPECT_EQ(code, 0) << child.Errors();
    EXPECT_EQ(child.Errors(), "") << "no key may arrive as an unknown command";
    EXPECT_TRUE(Contains(child.Output(), "down, up, left, right, enter")) << child.Output();
}

TEST(VeskTerm, EndsWithItsInputAndWritesTheSettingsFileBack) {
    const std::string out = OutputFolder("vesk-term-settings");
    const std::string settings = out + "/mine.cfg";
    ChildProcess child(
        {Program("vesk-term/vesk-term"), "--data", out + "/data", "--settings", settings}, {}, out);
    ASSERT_TRUE(child.Started());
    child.Write("down\n");
    child.CloseInput();
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(kLimitMs, code));
    EXPECT_EQ(code, 0) << child.Errors();
    EXPECT_FALSE(hosts_test::ReadFile(settings).empty());
}

// The width, height and whether any pixel of a 32-bit BMP is not black; and the rows
// (from the top) that hold the focus marker's yellow.
struct Bmp {
    int width = 0, height = 0;
    bool drawn = false;
    int yellowTop = -1, yellowBottom = -1;
    long whitePixels = 0;
};
Bmp ReadBmp(const std::string& bytes) {
    Bmp b;
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return b;
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    const uint32_t offset = u32(10);
    b.width = static_cast<int>(u32(18));
    b.height = std::abs(static_cast<int32_t>(u32(22)));
    const bool bottomUp = static_cast<int32_t>(u32(22)) > 0;
    for (size_t i = offset; i + 3 < bytes.size(); i += 4) {
        const auto blue = static_cast<uint8_t>(bytes[i]), green = static_cast<uint8_t>(bytes[i + 1]),
                   red = static_cast<uint8_t>(bytes[i + 2]);
        if (red != 0 || green != 0 || blue != 0) b.drawn = true;
        if (red == 255 && green == 255 && blue == 255) ++b.whitePixels;
        if (red == 255 && green == 230 && blue == 0 && b.width > 0) {
            const int row = static_cast<int>((i - offset) / 4 / b.width);
            const int y = bottomUp ? b.height - 1 - row : row;
            if (b.yellowTop < 0 || y < b.yellowTop) b.yellowTop = y;
            if (y > b.yellowBottom) b.yellowBottom = y;
        }
    }
    return b;
}

TEST(VeskDesktop, RunsUnderAVirtualDisplayTakesAKeyAndASlideAndQuitsOnTheSecondBack) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    const std::string out = OutputFolder("vesk-desktop");
    const std::string script = out + "/script.txt";
    {
        ChildProcess writer({"sh", "-c", "cat > '" + script + "'"}, {}, out);
        writer.Write("down\nslide right\nback\nback\n");
        writer.CloseInput();
        int code = -1;
        ASSERT_TRUE(writer.WaitForExit(kLimitMs, code));
    }
    const std::string shot = out + "/screenshot.bmp";
    ChildProcess child(
        {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", Program("vesk/vesk"), "--data",
         out + "/data", "--script", script, "--trace", "--screenshot", shot},
        // The display's own libraries (D-Bus, the GL driver) keep blocks to the end; a
        // sanitizer build must not call those the program's leaks.
        {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"}, out);
    ASSERT_TRUE(child.Started());
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(kLimitMs, code)) << "vesk did not end on the second Back";
    EXPECT_EQ(code, 0) << child.Errors();
    const std::string trace = child.Errors();
    EXPECT_TRUE(Contains(trace, "trace: key 29 down")) << trace;  // the Down arrow
    EXPECT_TRUE(Contains(trace, "trace: touch began 0 320 600")) << trace;
    EXPECT_TRUE(Contains(trace, "trace: touch ended 0 520 600")) << trace;
    // The label the game shows, in the window: the last one is the word the second Back
    // leaves with ("exitGame").
    EXPECT_TRUE(Contains(trace, "trace: label Goodbye")) << trace;
    const Bmp bmp = ReadBmp(hosts_test::ReadFile(shot));
    EXPECT_GT(bmp.width, 0);
    EXPECT_EQ(bmp.width * 3, bmp.height * 2) << "the window keeps the design's 2:3 shape";
    EXPECT_TRUE(bmp.drawn) << "the screenshot is black";
}

// The window draws the open panel for a player who sees a little: the host choice of a
// world's client, its items as a list with the focused one marked in yellow.
TEST(VeskDesktop, DrawsTheOpenPanelsItemsWithTheFocusMarked) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    vesk::testing::WorldLauncher::Options wo;
    wo.mode = vesk::testing::WorldLauncher::Mode::kChildProcess;
    vesk::testing::WorldLauncher world(wo);
    std::string error;
    ASSERT_TRUE(world.Start(&error)) << error;
    const std::string out = OutputFolder("vesk-desktop-panel");
    const std::string script = out + "/script.txt";
    {
        std::ofstream s(script);
        s << "wait 2500\ndown\nwait 800\nquit\n";
    }
    const std::string shot = out + "/panel.bmp";
    ChildProcess child(
        {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", Program("vesk/vesk"), "--data",
         out + "/data", "--script", script, "--trace", "--screenshot", shot},
        {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0",
         "VESK_SETTINGS=" + world.clientSettingsPath()},
        out);
    ASSERT_TRUE(child.Started());
    int code = -1;
    ASSERT_TRUE(child.WaitForExit(kLimitMs, code)) << "vesk did not quit";
    EXPECT_EQ(code, 0) << child.Errors();
    const std::string trace = child.Errors();
    // The rows drawn in the last frame, and the second one focused after one Down.
    const size_t rows = trace.find("trace: rows ");
    ASSERT_NE(rows, std::string::npos) << trace;
    const std::string drawn = trace.substr(rows, trace.find('\n', rows) - rows);
    EXPECT_NE(drawn, "trace: rows ") << "no item was drawn";
    EXPECT_NE(drawn.find(" | "), std::string::npos) << drawn;
    EXPECT_TRUE(Contains(trace, "trace: focused row 1")) << trace;

    const Bmp bmp = ReadBmp(hosts_test::ReadFile(shot));
    ASSERT_GT(bmp.height, 0);
    ASSERT_GE(bmp.yellowTop, 0) << "no focus marker in the picture";
    // The marker is one row, the second from the top, as high as the window allows.
    const int row = bmp.yellowBottom - bmp.yellowTop + 1;
    EXPECT_GT(row, bmp.height / 20) << "the rows are scaled with the window";
    EXPECT_LT(row, bmp.height / 8);
    EXPECT_GT(bmp.yellowTop, row / 2);
    EXPECT_LT(bmp.yellowTop, row * 2);
    EXPECT_GT(bmp.whitePixels, 500) << "the other items are drawn in white";
}

// An installed world reads its tables from the installed data folder, not from the
// source tree it was built from: a broken installed table is what it reports.
TEST(Install, PutsTheProgramsAndDataWhereTheyAreLookedFor) {
    if (std::system("command -v cmake >/dev/null 2>&1") != 0) GTEST_SKIP() << "no cmake";
    const std::string out = OutputFolder("install");
    const std::string prefix = out + "/usr";
    ASSERT_EQ(std::system(("cmake --install '" + std::string(VESK_BINARY_DIR) + "' --prefix '" +
                           prefix + "' >'" + out + "/install.log' 2>&1")
                              .c_str()),
              0)
        << hosts_test::ReadFile(out + "/install.log");
    for (const char* file : {"bin/vesk-world", "bin/vesk-pack", "bin/vesk-term", "bin/vesk",
                             "share/vesk/settings.json", "share/vesk/packed/fileindex.txt",
                             "share/vesk/packed/messinfo.json", "share/vesk/world/level.json"}) {
        EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;
    }
    std::error_code ec;
    bool sounds = false;
    for (const auto& e : std::filesystem::directory_iterator(prefix + "/share/vesk/packed/sound", ec))
        sounds = sounds || e.path().extension() == ".ogg";
    EXPECT_TRUE(sounds) << "the sounds are installed with the packed data";

    {
        std::ofstream broken(prefix + "/share/vesk/world/level.json", std::ios::trunc);
        broken << "not a table";
    }
    // An address of its own, so that another test's world on the default one cannot
    // make it fail for a reason other than the broken table.
    const std::string address = "127." + std::to_string(1 + getpid() % 250) + "." +
                                std::to_string(1 + (getpid() / 250) % 250) + ".127";
    ChildProcess world({prefix + "/bin/vesk-world", "--data", out + "/world", "--address", address},
                       {}, out);
    ASSERT_TRUE(world.Started());
    int code = -1;
    ASSERT_TRUE(world.WaitForExit(kLimitMs, code)) << "the world started on a broken table";
    EXPECT_TRUE(Contains(world.Errors(), prefix + "/share/vesk/world/level.json"))
        << world.Errors();
}

}  // namespace
