// The message check: every call in the game's sources that speaks or reads a message by
// a literal key (SpeakKey, SpeakKeyQueued, Mess, MessText, CMessInfo::Text, Ask,
// AskInput, BaseText) names a key the message table (or, for BaseText, the base
// information) holds, and the printf specifiers of its text ask for the kinds of the
// arguments the call passes. A text used as a format by Format(MessText("key"), ...)
// takes the arguments of the Format. Keys the scanner cannot read from a call (a key
// held in a variable) stand in kHiddenUses. A failure names the file, line and key.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/format.h"
#include "net/json_safe.h"

namespace {

namespace fs = std::filesystem;

// The folders of the game library whose code speaks.
const char* const kSourceFolders[] = {"app", "ui", "session", "account", "data", "map"};

// Uses of message keys the scanner cannot see, because the key reaches the helper
// through a variable: file, key, the kinds of the arguments ("" for none).
const struct {
    const char* file;
    const char* key;
    const char* kinds;
} kHiddenUses[] = {
    // The worn equipment of the leading pet, named by slot in a loop.
    {"map/maps_ui.cpp", "wuQi", ""},
    {"map/maps_ui.cpp", "huJia", ""},
    {"map/maps_ui.cpp", "zuoJia", ""},
    // The siege's refusals, by result.
    {"map/maps_events.cpp", "gongChengOver", ""},
    {"map/maps_events.cpp", "gongChengDie", ""},
    {"map/maps_events.cpp", "gongChengZhanDou", ""},
    {"map/maps_events.cpp", "gongChengNot", ""},
    // The second password's answers, through SpeakResult.
    {"session/game_handlers.cpp", "zcPwdOpenOk", ""},
    {"session/game_handlers.cpp", "zcPwdOpenFail", ""},
    {"session/game_handlers.cpp", "zcPwdChangeOk", ""},
    {"session/game_handlers.cpp", "zcPwdChangeFail", ""},
    // The formations of a group battle, by number.
    {"map/maps_events.cpp", "zhenXing0", ""},
    {"map/maps_events.cpp", "zhenXing1", ""},
};

// Argument expressions whose kind the rules in KindOf cannot tell (local variables and
// members), by their text, as the code declares them.
const std::map<std::string, char> kArgKinds = {
    // Texts.
    {"account", 's'},
    {"mess", 's'},
    {"actor", 's'},
    {"attacker", 's'},
    {"target", 's'},
    {"vesk::JoinSpoken(worn)", 's'},
    {"boss", 's'},
    {"FormatId(JInt(g, \"playerId\"))", 's'},
    {"FormatId(JInt(p, \"playerId\"))", 's'},
    {"holder", 's'},
    {"items", 's'},
    {"m_hPlayer.UserName", 's'},
    {"m_strNewVer", 's'},
    {"GAME_VER", 's'},
    {"m_vResumeHpItems[i].text", 's'},
    {"map", 's'},
    {"mine", 's'},
    {"name", 's'},
    {"partner", 's'},
    {"skill", 's'},
    {"targetName", 's'},
    {"text", 's'},
    {"theirs", 's'},
    {"worn", 's'},
    // Integers.
    {"++count", 'i'},
    {"position + 1", 'i'},
    {"SpokenPosition(pos)", 'i'},
    {"place + 1", 'i'},
    {"targetPos + 1", 'i'},
    {"dmg", 'i'},
    {"level", 'i'},
    {"i + 1", 'i'},
    {"ms", 'i'},
    {"until - unixNow", 'i'},
    {"card.num", 'i'},
    {"coolDown / 1000", 'i'},
    {"g_hURLList.front().first", 'i'},
    {"gold", 'i'},
    {"hp", 'i'},
    {"left", 'i'},
    {"m_nTarget", 'i'},
    {"m_nTries", 'i'},
    {"myCount", 'i'},
    {"pos", 'i'},
    {"position", 'i'},
    {"rate", 'i'},
    {"seconds", 'i'},
    {"speed", 'i'},
    {"targetPos", 'i'},
    {"theirCount", 'i'},
    {"tiLi", 'i'},
    // The shops and the commission shop.
    {"ItemName(JInt(msg, \"itemid\"))", 's'},
    {"ItemName(itemid)", 's'},
    {"onAccount", 'i'},
    {"count", 'i'},
    {"count * gold", 'i'},
    {"count * kroCoin", 'i'},
    {"game", 'i'},
    {"gold", 'i'},
    {"have", 'i'},
    {"have - price", 'i'},
    {"krocoin", 'i'},
    {"kroCoin", 'i'},
    {"local.tm_hour", 'i'},
    {"local.tm_mday", 'i'},
    {"local.tm_min", 'i'},
    {"medals", 'i'},
    {"medals - price", 'i'},
    {"gold - price", 'i'},
    {"amount", 'i'},
    {"player.AvailableAccountKROCoin()", 'i'},
    {"player.AvailableKROCoin()", 'i'},
    {"player.ConsumeGold", 'i'},
    {"player.ConsumeKROCoin", 'i'},
    {"price", 'i'},
    {"size", 'i'},
    {"size * count", 'i'},
    // Friends, groups and the player menus.
    {"groupId", 'i'},
    {"number", 's'},
    {"partnerName", 's'},
    {"ringName", 's'},
    {"sectName", 's'},
    {"who", 's'},
    // The boards and rankings.
    {"minutes", 'i'},
    {"place", 'i'},
    {"score", 'i'},
    {"kills", 'i'},
    {"poster", 's'},
    {"count", 'i'},
    {"wantCount", 'i'},
    {"sentCount", 'i'},
    {"shownCount", 'i'},
    {"shownWant", 'i'},
    {"what", 's'},
    {"item", 's'},
    {"wanted", 's'},
    {"m_strOfferName", 's'},
    {"m_strWantName", 's'},
    {"m_strName", 's'},
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool IsIdent(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Skips the string or character literal starting at `i` (a quote, or R"( of a raw
// string); answers the index after it.
size_t SkipLiteral(const std::string& s, size_t i) {
    if (s[i] == 'R' && i + 1 < s.size() && s[i + 1] == '"') {
        const size_t open = s.find('(', i + 2);
        if (open == std::string::npos) return s.size();
        const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
        const size_t end = s.find(close, open);
        return end == std::string::npos ? s.size() : end + close.size();
    }
    const char quote = s[i];
    for (size_t j = i + 1; j < s.size(); ++j) {
        if (s[j] == '\\') {
            ++j;
        } else if (s[j] == quote || s[j] == '\n') {
            return j + 1;
        }
    }
    return s.size();
}

bool StartsLiteral(const std::string& s, size_t i) {
    if (s[i] == '"') return true;
    if (s[i] == '\'') return i == 0 || !std::isxdigit(static_cast<unsigned char>(s[i - 1]));
    return s[i] == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || !IsIdent(s[i - 1]));
}

// The code with its comments turned to spaces (line breaks kept, so lines still count).
std::string BlankComments(const std::string& s) {
    std::string out = s;
    size_t i = 0;
    while (i < s.size()) {
        if (StartsLiteral(s, i)) {
            i = SkipLiteral(s, i);
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n') out[i++] = ' ';
        } else if (s.compare(i, 2, "/*") == 0) {
            const size_t end = std::min(s.find("*/", i + 2), s.size() - 2) + 2;
            for (; i < end; ++i) {
                if (out[i] != '\n') out[i] = ' ';
            }
        } else {
            ++i;
        }
    }
    return out;
}

// The top-level arguments of the call whose "(" is at `open`, and the index of its ")".
std::vector<std::string> SplitArgs(const std::string& s, size_t open, size_t* close,
                                   std::vector<size_t>* starts = nullptr) {
    std::vector<std::string> args;
    int depth = 0;
    size_t start = open + 1;
    size_t i = open + 1;
    while (i < s.size()) {
        const char c = s[i];
        if (StartsLiteral(s, i)) {
            i = SkipLiteral(s, i);
            continue;
        }
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth == 0) {
                if (!Trim(s.substr(start, i - start)).empty() || !args.empty()) {
                    args.push_back(Trim(s.substr(start, i - start)));
                    if (starts) starts->push_back(start);
                }
                *close = i;
                return args;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            args.push_back(Trim(s.substr(start, i - start)));
            if (starts) starts->push_back(start);
            start = i + 1;
        }
        ++i;
    }
    *close = s.size();
    return args;
}

bool IsStringLiteral(const std::string& e) {
    return e.size() >= 2 && e.front() == '"' && SkipLiteral(e, 0) == e.size();
}

std::string LiteralText(const std::string& e) {
    return e.substr(1, e.size() - 2);
}

// The top-level "?" and ":" of a conditional expression (npos when there is none).
bool SplitConditional(const std::string& e, std::string* yes, std::string* no) {
    int depth = 0;
    size_t q = std::string::npos;
    for (size_t i = 0; i < e.size(); ++i) {
        if (StartsLiteral(e, i)) {
            i = SkipLiteral(e, i) - 1;
            continue;
        }
        const char c = e[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (depth != 0) continue;
        if (c == '?' && q == std::string::npos) q = i;
        if (c == ':' && q != std::string::npos && (i + 1 >= e.size() || e[i + 1] != ':') &&
            (i == 0 || e[i - 1] != ':')) {
            *yes = Trim(e.substr(q + 1, i - q - 1));
            *no = Trim(e.substr(i + 1));
            return true;
        }
    }
    return false;
}

// The literal keys an expression names: one literal, or a conditional between two.
std::vector<std::string> KeysOf(const std::string& e) {
    if (IsStringLiteral(e)) return {LiteralText(e)};
    std::string yes, no;
    if (SplitConditional(e, &yes, &no) && IsStringLiteral(yes) && IsStringLiteral(no)) {
        return {LiteralText(yes), LiteralText(no)};
    }
    return {};
}

// The kind of an argument expression: 'i' integer, 'f' floating, 's' text, 0 unknown.
char KindOf(std::string e) {
    e = Trim(e);
    while (e.size() > 2 && e.front() == '(' && e.back() == ')') e = Trim(e.substr(1, e.size() - 2));
    if (e.empty()) return 0;
    if (IsStringLiteral(e)) return 's';
    if (e.front() == '\'') return 'i';
    std::string yes, no;
    if (SplitConditional(e, &yes, &no)) {
        const char a = KindOf(yes), b = KindOf(no);
        return a == b ? a : 0;
    }
    if (std::isdigit(static_cast<unsigned char>(e.front())) || e.front() == '-') {
        const bool number = std::all_of(e.begin() + 1, e.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.';
        });
        if (number) return e.find('.') != std::string::npos ? 'f' : 'i';
    }
    static const struct {
        const char* prefix;
        char kind;
    } kCasts[] = {
        {"static_cast<int", 'i'},   {"static_cast<unsigned", 'i'},    {"static_cast<long", 'i'},
        {"static_cast<uint", 'i'},  {"static_cast<size_t", 'i'},      {"static_cast<double", 'f'},
        {"static_cast<float", 'f'}, {"static_cast<std::string", 's'},
    };
    for (const auto& c : kCasts) {
        if (e.rfind(c.prefix, 0) == 0) return c.kind;
    }
    // A call: the kind of what the function answers, by its name.
    if (e.back() == ')') {
        int depth = 0;
        size_t open = std::string::npos;
        for (size_t i = e.size(); i-- > 0;) {
            if (e[i] == ')') ++depth;
            if (e[i] == '(' && --depth == 0) {
                open = i;
                break;
            }
        }
        if (open != std::string::npos && open > 0) {
            size_t b = open;
            while (b > 0 && IsIdent(e[b - 1])) --b;
            const std::string fn = e.substr(b, open - b);
            static const std::map<std::string, char> kCalls = {
                {"JInt", 'i'},          {"JUInt", 'i'},
                {"JInt64", 'i'},        {"Chars", 'i'},
                {"utf8_size", 'i'},     {"size", 'i'},
                {"Progress", 'i'},      {"GetDownLoadRate", 'i'},
                {"Rate", 'i'},          {"GetPetTiLi", 'i'},
                {"GetPetHp", 'i'},      {"GetPetMaxHp", 'i'},
                {"AvailableGold", 'i'}, {"JDouble", 'f'},
                {"JString", 's'},       {"MessText", 's'},
                {"Mess", 's'},          {"Format", 's'},
                {"to_string", 's'},     {"c_str", 's'},
                {"substr", 's'},        {"GetPetName", 's'},
                {"Name", 's'},          {"ItemText", 's'},
                {"ChosenText", 's'},    {"BaseText", 's'},
                {"MonsterList", 's'},   {"GroupName", 's'},
                {"GirlOrMan", 's'},     {"TransmitText", 's'},
                {"SelectCmd", 's'},     {"FormatId", 's'},
                {"FormatGold", 's'},
            };
            auto it = kCalls.find(fn);
            if (it != kCalls.end()) return it->second;
        }
    }
    auto it = kArgKinds.find(e);
    return it != kArgKinds.end() ? it->second : 0;
}

// Whether an argument of kind `arg` fills a specifier asking for `spec`.
bool Fills(char spec, char arg) {
    if (spec == 'f') return arg == 'f' || arg == 'i';
    return spec == arg;
}

struct Use {
    std::string where;  // file:line
    std::string key;
    bool baseInfoFirst = false;  // BaseText: the base information, then the message table
    std::vector<std::string> args;
    std::string kinds;  // set for the hidden uses, whose arguments are not text
    bool hidden = false;
};

struct Scan {
    std::vector<Use> uses;
    int nonLiteral = 0;  // calls whose key is no literal
};

int LineOf(const std::string& s, size_t pos) {
    return 1 + static_cast<int>(std::count(s.begin(), s.begin() + pos, '\n'));
}

// Every "name(" in `s` not preceded by a part of a longer name (a "::" qualifier is
// allowed): the index of its "(".
std::vector<size_t> CallsOf(const std::string& s, const std::string& name) {
    std::vector<size_t> out;
    for (size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + 1)) {
        if (at > 0 && IsIdent(s[at - 1])) continue;
        size_t open = at + name.size();
        while (open < s.size() && s[open] == ' ') ++open;
        if (open < s.size() && s[open] == '(') out.push_back(open);
    }
    return out;
}

void ScanFile(const std::string& rel, const std::string& code, Scan* scan) {
    // The first arguments of Format calls: a text read there is a format, and the
    // Format's further arguments are its arguments.
    struct FormatCall {
        size_t from, to;
        std::vector<std::string> args;
    };
    std::vector<FormatCall> formats;
    for (size_t open : CallsOf(code, "Format")) {
        size_t close = 0;
        std::vector<size_t> starts;
        std::vector<std::string> args = SplitArgs(code, open, &close, &starts);
        if (args.size() < 1) continue;
        const size_t to = args.size() > 1 ? starts[1] : close;
        formats.push_back({starts[0], to, std::vector<std::string>(args.begin() + 1, args.end())});
    }
    const auto formatArgs = [&](size_t pos, std::vector<std::string>* out) {
        for (const FormatCall& f : formats) {
            if (pos >= f.from && pos < f.to) {
                *out = f.args;
                return true;
            }
        }
        return false;
    };

    static const struct {
        const char* name;
        bool takesArgs;  // the further arguments of the call format the text
        bool baseInfo;
    } kHelpers[] = {
        {"SpeakKey", true, false},  {"SpeakKeyQueued", true, false},   {"Mess", true, false},
        {"MessText", false, false}, {"CMessInfo::Text", false, false}, {"Ask", false, false},
        {"AskInput", false, false}, {"BaseText", true, true},
    };
    for (const auto& h : kHelpers) {
        for (size_t open : CallsOf(code, h.name)) {
            size_t close = 0;
            std::vector<std::string> args = SplitArgs(code, open, &close);
            if (args.empty()) continue;
            size_t keyArg = 0;
            // The panels' own BaseText takes the base information first.
            if (h.baseInfo && args.size() >= 2 && KeysOf(args[0]).empty()) keyArg = 1;
            const std::vector<std::string> keys = KeysOf(args[keyArg]);
            if (keys.empty()) {
                ++scan->nonLiteral;
                continue;
            }
            std::vector<std::string> fmtArgs;
            if (h.takesArgs) {
                fmtArgs.assign(args.begin() + keyArg + 1, args.end());
            }
            if (fmtArgs.empty()) formatArgs(open, &fmtArgs);
            for (const std::string& key : keys) {
                Use u;
                u.where = rel + ":" + std::to_string(LineOf(code, open));
                u.key = key;
                u.baseInfoFirst = h.baseInfo;
                u.args = fmtArgs;
                scan->uses.push_back(u);
            }
        }
    }
}

Scan ScanSources() {
    Scan scan;
    const fs::path root = VESK_SOURCE_DIR;
    for (const char* folder : kSourceFolders) {
        if (!fs::is_directory(root / folder)) continue;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string rel = fs::relative(e.path(), root).string();
            ScanFile(rel, BlankComments(ReadFile(e.path())), &scan);
        }
    }
    for (const auto& h : kHiddenUses) {
        Use u;
        u.where = std::string(h.file) + " (a key in a variable)";
        u.key = h.key;
        u.kinds = h.kinds;
        u.hidden = true;
        scan.uses.push_back(u);
    }
    return scan;
}

Json::Value ReadTable(const char* name) {
    Json::Value v;
    std::string error;
    EXPECT_TRUE(NetE::JParse(ReadFile(fs::path(VESK_SOURCE_DIR) / "res" / name), &v, &error))
        << name << ": " << error;
    return v;
}

// Checks one use; answers the fault, or "" when there is none.
std::string Check(const Use& u, const Json::Value& messages, const Json::Value& baseInfo) {
    std::string text;
    const char* table = "res/messinfo.json";
    if (u.baseInfoFirst) {
        text = NetE::JString(baseInfo, u.key.c_str());
        if (!text.empty()) table = "res/baseinfo.json";
    }
    if (text.empty()) {
        const Json::Value& v = NetE::JMember(messages, u.key.c_str());
        if (v.isNull()) {
            return u.baseInfoFirst ? "the key is in neither res/baseinfo.json nor res/messinfo.json"
                                   : "the key is not in res/messinfo.json";
        }
        if (!v.isString()) return "its entry in res/messinfo.json is no text";
        text = v.asString();
    }
    std::string asked;
    if (!vesk::FormatArgKinds(text, &asked)) {
        return std::string("its text in ") + table + " is no valid format: \"" + text + "\"";
    }
    std::string passed = u.kinds;
    if (!u.hidden) {
        passed.clear();
        for (const std::string& a : u.args) {
            const char k = KindOf(a);
            if (k == 0) {
                return "the kind of the argument `" + a +
                       "` is unknown to the check (add it to kArgKinds)";
            }
            passed += k;
        }
    }
    bool ok = asked.size() == passed.size();
    for (size_t i = 0; ok && i < asked.size(); ++i) ok = Fills(asked[i], passed[i]);
    if (ok) return std::string();
    std::string args;
    for (const std::string& a : u.args) args += (args.empty() ? "" : ", ") + a;
    return std::string("its text in ") + table + " \"" + text + "\" asks for \"" + asked +
           "\" but the call passes \"" + passed + "\" (" + args + ")";
}

// [SECTION] The scanner itself, on code written for it.

TEST(CMessageUseScan, FindsTheKeysAndArgumentsOfEveryHelper) {
    static const struct {
        const char* name;
        const char* code;
        std::vector<std::string> keys;
        std::vector<std::vector<std::string>> args;
    } kCases[] = {
        {"a key with arguments",
         R"(SpeakKey("qianDaoOk", NetE::JInt(msg, "ddq"));)",
         {"qianDaoOk"},
         {{"NetE::JInt(msg, \"ddq\")"}}},
        {"a conditional between two keys",
         R"(SpeakMess(MessText(a == 1 ? "x" : "y"), 0);)",
         {"x", "y"},
         {{}, {}}},
        {"a text used as a format",
         R"(Format(GM ? GM->BaseText("ids") : MessText("ids"), ++n);)",
         {"ids", "ids"},
         {{"++n"}, {"++n"}}},
        {"the panels' base text",
         R"(BaseText(m_jBaseInfo, "downloading", a.Progress(), 3))",
         {"downloading"},
         {{"a.Progress()", "3"}}},
        {"a comment is no call",
         "// SpeakKey(\"gone\");\n/* Mess(\"gone\") */ MessText(\"kept\");",
         {"kept"},
         {{}}},
        {"a longer name is no helper",
         R"(SpeakMess(text, 0); SpeakKeyQueued("q", 1, "t");)",
         {"q"},
         {{"1", "\"t\""}}},
        {"a key in a variable is skipped", R"(SpeakKey(key, 1); Mess(k.c_str());)", {}, {}},
    };
    for (const auto& c : kCases) {
        Scan scan;
        ScanFile("x.cpp", BlankComments(c.code), &scan);
        std::vector<std::string> keys;
        std::vector<std::vector<std::string>> args;
        for (const Use& u : scan.uses) {
            keys.push_back(u.key);
            args.push_back(u.args);
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(args, c.args) << c.name;
    }
}

TEST(CMessageUseScan, TellsTheKindsOfArguments) {
    static const struct {
        const char* expr;
        char kind;
    } kCases[] = {
        {"\"text\"", 's'},
        {"12", 'i'},
        {"-3", 'i'},
        {"1.5", 'f'},
        {"NetE::JInt(msg, \"gold\")", 'i'},
        {"JString(m_jNpc, \"name\")", 's'},
        {"static_cast<int>((player.JinYan - now) / 60)", 'i'},
        {"rate > 0 ? rate : 0", 'i'},
        {"x > 0 ? x : 0", 0},
        {"ok ? \"a\" : \"b\"", 's'},
        {"name", 's'},
        {"somethingElse", 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(KindOf(c.expr), c.kind) << c.expr;
}

TEST(CMessageUseScan, ReportsAMissingKeyAndMismatchedArguments) {
    Json::Value messages;
    messages["count"] = "%d left of %s";
    messages["list"] = Json::Value(Json::arrayValue);
    Json::Value base;
    base["downloading"] = "%d percent";
    static const struct {
        const char* name;
        const char* code;
        bool fault;
    } kCases[] = {
        {"matching kinds", R"(Mess("count", 3, "gold"))", false},
        {"a number where an integer goes", R"(BaseText(info, "downloading", 3.5))", true},
        {"a missing key", R"(SpeakKey("nowhere"))", true},
        {"arguments swapped", R"(Mess("count", "gold", 3))", true},
        {"an argument too few", R"(Mess("count", 3))", true},
        {"a format spoken raw", R"(SpeakMess(MessText("count"), 0))", true},
        {"an entry that is no text", R"(MessText("list"))", true},
        {"the base information first", R"(BaseText(info, "downloading", 40))", false},
    };
    for (const auto& c : kCases) {
        Scan scan;
        ScanFile("x.cpp", BlankComments(c.code), &scan);
        ASSERT_EQ(scan.uses.size(), 1u) << c.name;
        EXPECT_EQ(!Check(scan.uses[0], messages, base).empty(), c.fault) << c.name;
    }
}

// [SECTION] The game's own sources.

// A key written twice in the message table reads as its last text, silently: two
// changes of one text that met in a merge would leave the older one in force.
TEST(CMessageUse, TheTableNamesEveryKeyOnce) {
    const std::regex kKey("^    \"([A-Za-z0-9_]+)\":");
    std::istringstream in(ReadFile(fs::path(VESK_SOURCE_DIR) / "res" / "messinfo.json"));
    std::map<std::string, int> firstLine;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (!std::regex_search(line, m, kKey)) continue;
        auto [it, fresh] = firstLine.emplace(m[1], n);
        EXPECT_TRUE(fresh) << "\"" << m[1] << "\" on lines " << it->second << " and " << n;
    }
    EXPECT_GT(firstLine.size(), 100u);
}

TEST(CMessageUse, EveryKeyTheCodeSpeaksIsInTheTableWithMatchingArguments) {
    const Json::Value messages = ReadTable("messinfo.json");
    const Json::Value baseInfo = ReadTable("baseinfo.json");
    ASSERT_TRUE(messages.isObject());
    const Scan scan = ScanSources();
    // The scanner found the calls it was written for.
    ASSERT_GT(scan.uses.size(), 50u);
    for (const Use& u : scan.uses) {
        const std::string fault = Check(u, messages, baseInfo);
        if (!fault.empty()) ADD_FAILURE() << u.where << ": message \"" << u.key << "\": " << fault;
    }
}

}  // namespace
