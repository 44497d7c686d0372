// Deterministic payloads shaped like the game's traffic, for the wire tests and the
// wire benchmark: compact JSON messages holding lists of objects with pinyin keys,
// numbers and short texts, plus random bytes and runs of one letter. Header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk_test {

// A small fixed generator, so every run sees the same corpus.
class CorpusRandom {
public:
    explicit CorpusRandom(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 16);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

private:
    uint64_t state_;
};

// A compact game message of about `targetSize` bytes (never much less, at most one
// object more): {"cmd":..,"result":0,"list":[{...},...]}.
inline std::string GameMessage(size_t targetSize, uint64_t seed) {
    static const char* const kKeys[] = {"wuPinId", "mingZi",  "dengJi",    "shuLiang", "jiaGe",
                                        "menPai",  "chongWu", "zhuangBei", "jingYan",  "shengMing",
                                        "gongJi",  "fangYu",  "suDu",      "miaoShu",  "leiXing"};
    static const char* const kWords[] = {
        "Qing Long Jian", "Bai Hu",   "Xuan Wu Dun", "Zhu Que",     "Tian Shan", "Hua Shan",
        "Emei Pai",       "Shao Lin", "huo yan",     "bing shuang", "lei dian",  "du wu",
        "yao cao",        "ling shi", "jin bi",      "yin liang"};
    CorpusRandom rnd(seed);
    std::string out = "{\"cmd\":" + std::to_string(16384 + rnd.Below(600)) + ",\"result\":0,";
    out +=
        "\"_time_flag\":" + std::to_string(1700000000u + rnd.Next() % 100000000u) + ",\"list\":[";
    bool first = true;
    while (out.size() + 2 < targetSize || first) {
        if (!first) out += ',';
        first = false;
        out += '{';
        int fields = 3 + rnd.Below(6);
        int firstKey = rnd.Below(15);
        for (int f = 0; f < fields; ++f) {
            if (f) out += ',';
            out += '"';
            out += kKeys[(firstKey + f) % 15];  // distinct keys within an object
            out += "\":";
            if (rnd.Below(3) == 0) {
                out += '"';
                out += kWords[rnd.Below(16)];
                if (rnd.Below(2)) out += " " + std::to_string(rnd.Below(100));
                out += '"';
            } else {
                out += std::to_string(rnd.Below(4) == 0 ? rnd.Next() % 1000000 : rnd.Below(200));
            }
        }
        out += '}';
    }
    out += "]}";
    return out;
}

inline std::string RandomBytes(size_t size, uint64_t seed) {
    CorpusRandom rnd(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(rnd.Next() & 0xFF);
    return out;
}

// The messages of the corpus: sizes from 100 bytes to 64 KB.
inline std::vector<std::string> GameCorpus() {
    std::vector<std::string> out;
    const size_t kSizes[] = {100,  180,  300,  508,   509,   600,  1000,
                             2048, 4000, 8192, 16384, 40000, 65536};
    uint64_t seed = 1;
    for (size_t size : kSizes)
        for (int k = 0; k < 3; ++k) out.push_back(GameMessage(size, seed++));
    return out;
}

}  // namespace vesk_test
