/*
 * Checks the reader of plist sprite sheets: ParsePlistSheet pairs a frame's name with its picture
 * and rectangle, and ParsePlistRect reads the rectangle's text. An unreadable rectangle costs its
 * own frame and leaves the others.
 */
#include "engine/sdl/sprite_sheet.h"

#include <gtest/gtest.h>

namespace {

// card1 has its rectangle under "frame", without spaces; card2 has it under "textureRect", with
// spaces. Both forms must be read. broken.png gives one number where the size needs two.
constexpr const char kSheet[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
        <key>card1.png</key>
        <dict>
            <key>frame</key>
            <string>{{2,4},{100,150}}</string>
            <key>rotated</key>
            <false/>
        </dict>
        <key>card2.png</key>
        <dict>
            <key>textureRect</key>
            <string>{{104, 4}, {100, 150}}</string>
        </dict>
        <key>broken.png</key>
        <dict>
            <key>frame</key>
            <string>{{1,2},{3}}</string>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>textureFileName</key>
        <string>rpgcards.png</string>
    </dict>
</dict>
</plist>)";

TEST(ParsePlistSheet, ReadsFrameRectanglesAndThePictureBesideTheSheet) {
    const auto frames = engine::ParsePlistSheet(kSheet, "/d/image/rpgcards.plist");
    ASSERT_EQ(frames.size(), 2u);  // the broken rectangle is left out
    EXPECT_EQ(frames[0].first, "card1.png");
    EXPECT_EQ(frames[0].second.picture, "/d/image/rpgcards.png");
    EXPECT_EQ(frames[0].second.rect.origin, (engine::Vec2{2, 4}));
    EXPECT_EQ(frames[0].second.rect.size, (engine::Size{100, 150}));
    EXPECT_EQ(frames[1].first, "card2.png");
    EXPECT_EQ(frames[1].second.rect.origin, (engine::Vec2{104, 4}));
}

TEST(ParsePlistSheet, APictureNameThatLeavesTheFolderIsNotFollowed) {
    std::string sheet = kSheet;
    // 12 is the length of "rpgcards.png", so the whole name is replaced. The picture expected
    // below can then come only from the sheet's own path, with .plist turned into .png.
    sheet.replace(sheet.find("rpgcards.png"), 12, "../../etc/x.png");
    const auto frames = engine::ParsePlistSheet(sheet, "/d/image/rpgcards.plist");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].second.picture, "/d/image/rpgcards.png");
}

TEST(ParsePlistSheet, SurvivesTruncatedAndEmptySheets) {
    const std::string sheet = kSheet;
    // Cuts the sheet at 0, 7, 14 bytes and so on, often inside a tag; length 0 is the empty sheet.
    for (size_t n = 0; n < sheet.size(); n += 7) {
        const auto frames = engine::ParsePlistSheet(sheet.substr(0, n), "s.plist");
        EXPECT_LE(frames.size(), 2u) << n;
    }
}

TEST(ParsePlistRect, ReadsOnlyWholeRectangles) {
    static const struct {
        const char* text;
        bool ok;
    } kCases[] = {
        {"{{0,0},{10,20}}", true}, {"{{1.5, 2}, {3, 4}}", true},
        {"{{0,0},{10}}", false},   {"", false},
        {"{{0,0},{-1,5}}", false}, {"{{0,0},{1,2}", false},
    };
    // A negative width and a missing last brace are refused, like a missing number.
    for (const auto& c : kCases) {
        engine::Rect r;
        EXPECT_EQ(engine::ParsePlistRect(c.text, r), c.ok) << c.text;
    }
}

}  // namespace
