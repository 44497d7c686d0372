/*
 * Pulls named rectangles out of property list text by plain substring search, with no XML parser,
 * so only bare tags such as <dict> without attributes are recognised. The sheet parser first
 * settles one picture path for all frames, then walks the "frames" dictionary entry by entry,
 * bounding each lookup with the offsets the helpers return. Nothing is kept between calls.
 */
#include "engine/sdl/sprite_sheet.h"

#include <cstdio>

namespace engine {

namespace {

// The text between <tag> and </tag> starting the search at `from`; npos when none.
size_t FindElement(const std::string& s, const std::string& tag, size_t from, std::string& body,
                   size_t& end) {
    const std::string open = "<" + tag + ">", close = "</" + tag + ">";
    const size_t a = s.find(open, from);
    if (a == std::string::npos) return std::string::npos;
    // Takes the first closing tag after the opening one, so it suits only elements that don't
    // nest; dictionaries go through DictEnd. On failure body and end stay untouched.
    const size_t b = s.find(close, a + open.size());
    if (b == std::string::npos) return std::string::npos;
    body = s.substr(a + open.size(), b - a - open.size());
    end = b + close.size();
    return a;
}

// The end of the <dict> element that opens at `at` (nested dicts included).
size_t DictEnd(const std::string& s, size_t at) {
    int depth = 0;
    for (size_t i = at; i < s.size(); ++i) {
        if (s.compare(i, 6, "<dict>") == 0) {
            ++depth;
            // With the loop's own ++i this steps over all six characters of the tag.
            i += 5;
        } else if (s.compare(i, 7, "</dict>") == 0) {
            // The result is one past the closing tag, so it serves both as an exclusive bound and
            // as the next search position.
            if (--depth == 0) return i + 7;
            i += 6;
        }
    }
    return std::string::npos;
}

// The <string> value of `key` inside [from, to); "" when absent.
std::string StringValue(const std::string& s, const std::string& key, size_t from, size_t to) {
    const size_t k = s.find("<key>" + key + "</key>", from);
    if (k == std::string::npos || k >= to) return std::string();
    std::string body;
    size_t end = 0;
    const size_t at = FindElement(s, "string", k, body, end);
    return at == std::string::npos || end > to ? std::string() : body;
}

}  // namespace

bool ParsePlistRect(const std::string& text, Rect& out) {
    float x, y, w, h;
    char tail = 0;
    // The trailing %c makes the outer brace count: "{{2,3},{10,20}}" converts five items, while a
    // text cut before its last brace gives four and is refused. Empty text fails too, and out is
    // written only on success.
    if (std::sscanf(text.c_str(), " { { %f , %f } , { %f , %f } %c", &x, &y, &w, &h, &tail) != 5 ||
        tail != '}' || w < 0 || h < 0) {
        return false;
    }
    out = Rect{{x, y}, {w, h}};
    return true;
}

std::vector<std::pair<std::string, SpriteFrame>> ParsePlistSheet(const std::string& plist,
                                                                 const std::string& sheetPath) {
    std::vector<std::pair<std::string, SpriteFrame>> out;
    const size_t slash = sheetPath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : sheetPath.substr(0, slash + 1);
    std::string picture = StringValue(plist, "realTextureFileName", 0, plist.size());
    if (picture.empty()) picture = StringValue(plist, "textureFileName", 0, plist.size());
    // A name that climbs folders or starts at the root is dropped for the sheet's own:
    // "ui/cards.plist" gives "ui/cards.png", which already holds the folder.
    if (picture.empty() || picture.find("..") != std::string::npos || picture[0] == '/') {
        const size_t dot = sheetPath.find_last_of('.');
        picture = (dot == std::string::npos ? sheetPath : sheetPath.substr(0, dot)) + ".png";
    } else {
        picture = folder + picture;
    }

    const size_t framesKey = plist.find("<key>frames</key>");
    if (framesKey == std::string::npos) return out;
    const size_t framesAt = plist.find("<dict>", framesKey);
    const size_t framesEnd =
        framesAt == std::string::npos ? std::string::npos : DictEnd(plist, framesAt);
    if (framesEnd == std::string::npos) return out;
    size_t pos = framesAt + 6;
    while (true) {
        std::string name;
        size_t keyEnd = 0;
        const size_t k = FindElement(plist, "key", pos, name, keyEnd);
        // A key at or past framesEnd belongs to whatever follows the frames.
        if (k == std::string::npos || k >= framesEnd) break;
        const size_t dictAt = plist.find("<dict>", keyEnd);
        const size_t dictEnd =
            dictAt == std::string::npos ? std::string::npos : DictEnd(plist, dictAt);
        // An unclosed entry ends the walk, but frames already read are still returned.
        if (dictEnd == std::string::npos || dictEnd > framesEnd) break;
        std::string rect = StringValue(plist, "frame", dictAt, dictEnd);
        if (rect.empty()) rect = StringValue(plist, "textureRect", dictAt, dictEnd);
        SpriteFrame frame;
        frame.picture = picture;
        if (ParsePlistRect(rect, frame.rect)) out.emplace_back(name, frame);
        // Jumping past the whole entry keeps its inner keys, such as "frame", from being read as
        // frame names.
        pos = dictEnd;
    }
    return out;
}

}  // namespace engine
