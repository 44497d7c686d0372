// Speed of the wire, side by side with plain yardsticks in one run: the LZ encoder and
// decoder against the classic reference build, the stream cipher against OpenSSL's
// RC4, CRC-32 against zlib, XXTEA against the textbook form, the send path against
// JsonCpp's compact write alone, the world's reply path before and after it wrote
// each reply once, and frame reading against JsonCpp's parse alone.
//
// Every figure runs over many distinct messages built from the res/ records and texts
// (never one message repeated, which would let the branch predictor learn its tree
// walk). Each round times both sides over the whole set, starting at a different
// message and alternating which side goes first; the figure is the median of the
// per-round ratios with their minimum and maximum. Ratios only, no absolute times.
//
//   bench_wire [rounds] [filter]
#include <json/json.h>
#include <zlib.h>

// RC4 is the yardstick of the stream cipher; OpenSSL marks it deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/crc32.h"
#include "net/frame.h"
#include "net/json_safe.h"
#include "net/lz.h"
#include "net/rc4.h"
#include "net/reactor.h"
#include "net/xxtea.h"
#include "tests/support/lzss_reference.h"
#include "tests/support/res_messages.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

using NetE::CLZCompress;
using vesk_test::ReferenceLzss;

int g_rounds = 11;
const char* g_filter = nullptr;

// Keeps a value from being optimised away.
volatile uint64_t g_sink = 0;
inline void Keep(uint64_t v) {
    g_sink = g_sink + v;
}

double Seconds(const std::function<void(int)>& run, int items, int start, int reps) {
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < reps; ++r)
        for (int k = 0; k < items; ++k) run((start + k) % items);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// How a figure reads: "speed" is the yardstick's time over ours (above 1: ours is
// faster); "cost" is our time over the yardstick's (ours costs that many of it).
enum class Reading { kSpeed, kCost };

void Compare(const std::string& name, Reading reading, int items, int64_t bytesPerRound,
             const std::function<void(int)>& ours, const std::function<void(int)>& yardstick) {
    if (g_filter && name.find(g_filter) == std::string::npos) return;
    // Enough repetitions that a round takes a few milliseconds.
    int reps =
        static_cast<int>(std::max<int64_t>(1, 4'000'000 / std::max<int64_t>(1, bytesPerRound)));
    Seconds(ours, items, 0, 1);
    Seconds(yardstick, items, 0, 1);
    std::vector<double> ratios;
    for (int round = 0; round < g_rounds; ++round) {
        const int start = (round * 37) % items;
        double a, b;
        if (round % 2 == 0) {
            a = Seconds(ours, items, start, reps);
            b = Seconds(yardstick, items, start, reps);
        } else {
            b = Seconds(yardstick, items, start, reps);
            a = Seconds(ours, items, start, reps);
        }
        ratios.push_back(reading == Reading::kSpeed ? b / a : a / b);
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    std::printf("%-56s %-5s %6.2fx   (%.2f-%.2f)\n", name.c_str(),
                reading == Reading::kSpeed ? "speed" : "cost", sorted[sorted.size() / 2],
                sorted.front(), sorted.back());
    std::fflush(stdout);
}

struct Payload {
    std::string plain;
    std::vector<uint8_t> packed;
};

std::vector<Payload> Payloads(const std::vector<std::string>& texts) {
    std::vector<Payload> out;
    for (const std::string& t : texts)
        out.push_back(
            {t, ReferenceLzss::Encode(reinterpret_cast<const uint8_t*>(t.data()), t.size())});
    return out;
}

int64_t Bytes(const std::vector<Payload>& set) {
    int64_t n = 0;
    for (const Payload& p : set) n += static_cast<int64_t>(p.plain.size());
    return n;
}

void CompareEncode(const std::string& name, const std::vector<Payload>& set) {
    std::vector<uint8_t> out(3 * 70000 + 64);
    auto classic = std::make_unique<ReferenceLzss>();
    // Both sides must write the classic stream, or the figure means nothing.
    for (const Payload& p : set) {
        CLZCompress lz;
        const uint8_t* plain = reinterpret_cast<const uint8_t*>(p.plain.data());
        int n = lz.Compress(plain, static_cast<int>(p.plain.size()), out.data(),
                            static_cast<int>(out.size()));
        size_t m = ReferenceLzss::EncodeInto(classic.get(), plain, p.plain.size(), out.data() + n);
        if (n < 0 || static_cast<size_t>(n) != p.packed.size() || m != p.packed.size() ||
            std::memcmp(out.data(), p.packed.data(), m) != 0 ||
            std::memcmp(out.data() + n, p.packed.data(), m) != 0) {
            std::printf("LZ encode, %s: output differs from the classic stream\n", name.c_str());
            std::exit(1);
        }
    }
    Compare(
        "LZ encode, " + name, Reading::kSpeed, static_cast<int>(set.size()), Bytes(set),
        [&](int i) {
            // A fresh encoder per payload, as the frame writer makes one.
            CLZCompress lz;
            const Payload& p = set[i];
            Keep(lz.Compress(p.plain.data(), static_cast<int>(p.plain.size()), out.data(),
                             static_cast<int>(out.size())));
        },
        [&](int i) {
            const Payload& p = set[i];
            Keep(ReferenceLzss::EncodeInto(classic.get(),
                                           reinterpret_cast<const uint8_t*>(p.plain.data()),
                                           p.plain.size(), out.data()));
        });
}

void CompareDecode(const std::string& name, const std::vector<Payload>& set) {
    std::vector<uint8_t> out(70000 + 64);
    auto classic = std::make_unique<ReferenceLzss>();
    Compare(
        "LZ decode, " + name, Reading::kSpeed, static_cast<int>(set.size()), Bytes(set),
        [&](int i) {
            CLZCompress lz;
            const Payload& p = set[i];
            Keep(lz.UnCompress(p.packed.data(), static_cast<int>(p.packed.size()), out.data(),
                               static_cast<int>(p.plain.size())));
        },
        [&](int i) {
            const Payload& p = set[i];
            Keep(ReferenceLzss::DecodeInto(classic.get(), p.packed.data(), p.packed.size(),
                                           out.data()));
        });
}

// [SECTION] Yardsticks written here

// XXTEA as it is usually written: the words enciphered where they lie.
#define XX_MX (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)))
void TextbookBtea(uint32_t* v, int n, const uint32_t key[4]) {
    uint32_t y, z, sum;
    unsigned p, rounds, e;
    const uint32_t delta = 0x9e3779b9;
    if (n > 1) {
        rounds = 6 + 52 / n;
        sum = 0;
        z = v[n - 1];
        do {
            sum += delta;
            e = (sum >> 2) & 3;
            for (p = 0; p < static_cast<unsigned>(n - 1); p++) {
                y = v[p + 1];
                z = v[p] += XX_MX;
            }
            y = v[0];
            z = v[n - 1] += XX_MX;
        } while (--rounds);
    }
}
#undef XX_MX

// The JsonCpp compact writer with the library's settings.
std::unique_ptr<Json::StreamWriter> CompactWriter() {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

// [SECTION] The figures

void LzFigures(const vesk_test::ResPool& pool) {
    const int kCount = 256;
    std::vector<Payload> s200 = Payloads(vesk_test::ResMessages(pool, 200, kCount, 1000));
    std::vector<Payload> s600 = Payloads(vesk_test::ResMessages(pool, 600, kCount, 2000));
    std::vector<Payload> s2k = Payloads(vesk_test::ResMessages(pool, 2048, kCount, 3000));
    std::vector<Payload> s8k = Payloads(vesk_test::ResMessages(pool, 8192, kCount, 4000));
    std::vector<Payload> files = Payloads(pool.files);
    std::vector<std::string> noise;
    for (int k = 0; k < kCount; ++k) noise.push_back(vesk_test::RandomBytes(2048, 500 + k));
    std::vector<Payload> random = Payloads(noise);

    CompareEncode("600 B", s600);
    CompareEncode("2 KiB", s2k);
    CompareEncode("8 KiB", s8k);
    CompareEncode("the res/ JSON", files);
    CompareDecode("200 B", s200);
    CompareDecode("600 B", s600);
    CompareDecode("2 KiB", s2k);
    CompareDecode("8 KiB", s8k);
    CompareDecode("the res/ JSON", files);
    CompareDecode("random 2 KiB (literals)", random);
}

void CipherFigures(const vesk_test::ResPool& pool) {
    const uint8_t* key = reinterpret_cast<const uint8_t*>("0123456789abcdef");
    // Short messages at three fixed lengths (the fixed cost of a call shows most at the
    // shortest), a mix of lengths from 1 to 1500 B as the game sends them, and 1 MiB.
    struct CipherSet {
        std::string name;
        std::vector<std::string> texts;
    };
    std::vector<CipherSet> sets;
    for (int length : {64, 128, 200, 1000}) {
        std::vector<std::string> texts =
            vesk_test::ResMessages(pool, length, 256, 6000 + static_cast<uint64_t>(length));
        for (std::string& s : texts) s.resize(static_cast<size_t>(length), ' ');
        sets.push_back({"cipher, " + std::to_string(length) + " B", std::move(texts)});
    }
    {
        std::vector<std::string> texts = vesk_test::ResMessages(pool, 1500, 256, 6500);
        for (size_t k = 0; k < texts.size(); ++k)
            texts[k].resize(1 + (k * 613 + k * k * 7) % 1500, ' ');
        sets.push_back({"cipher, mixed 1-1500 B", std::move(texts)});
    }
    {
        std::vector<std::string> large;
        for (int k = 0; k < 4; ++k) {
            std::string text;
            for (uint64_t seed = 7000 + k * 1000; text.size() < (1u << 20); ++seed)
                text += vesk_test::ResMessage(pool, 8192, seed);
            text.resize(1u << 20);
            large.push_back(std::move(text));
        }
        sets.push_back({"cipher, 1 MiB", std::move(large)});
    }
    std::vector<char> out(1u << 20);
    for (const CipherSet& set : sets) {
        NetE::rc4 ours;
        ours.reset(key, 16, 214013, 2531011);
        RC4_KEY theirs;
        RC4_set_key(&theirs, 16, key);
        int64_t bytes = 0;
        for (const std::string& s : set.texts) bytes += static_cast<int64_t>(s.size());
        Compare(
            set.name, Reading::kSpeed, static_cast<int>(set.texts.size()), bytes,
            [&](int i) {
                const std::string& s = set.texts[i];
                ours.convert(s.data(), static_cast<int>(s.size()), out.data());
                Keep(static_cast<uint8_t>(out[0]));
            },
            [&](int i) {
                const std::string& s = set.texts[i];
                RC4(&theirs, s.size(), reinterpret_cast<const unsigned char*>(s.data()),
                    reinterpret_cast<unsigned char*>(out.data()));
                Keep(static_cast<uint8_t>(out[0]));
            });
    }

    std::vector<std::string> texts = vesk_test::ResMessages(pool, 600, 256, 8000);
    int64_t bytes = 0;
    for (const std::string& s : texts) bytes += static_cast<int64_t>(s.size());
    Compare(
        "CRC-32, 600 B", Reading::kSpeed, static_cast<int>(texts.size()), bytes,
        [&](int i) { Keep(CRC32_C(texts[i].data(), texts[i].size())); },
        [&](int i) {
            Keep(crc32_z(0, reinterpret_cast<const Bytef*>(texts[i].data()), texts[i].size()));
        });

    // XXTEA over 100 KiB blocks of data-file text, each enciphered where it lies.
    const uint32_t teaKey[4] = {0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210};
    std::vector<std::vector<uint32_t>> blocks;
    for (int k = 0; k < 8; ++k) {
        std::string text;
        for (uint64_t seed = 9000 + k * 100; text.size() < 102400; ++seed)
            text += vesk_test::ResMessage(pool, 2048, seed);
        std::vector<uint32_t> words(102400 / 4);
        std::memcpy(words.data(), text.data(), 102400);
        blocks.push_back(std::move(words));
    }
    Compare(
        "XXTEA, 100 KiB", Reading::kSpeed, static_cast<int>(blocks.size()), 8 * 102400,
        [&](int i) {
            XXTEAEncrypt(reinterpret_cast<unsigned char*>(blocks[i].data()), 102400, teaKey);
            Keep(blocks[i][0]);
        },
        [&](int i) {
            TextbookBtea(blocks[i].data(), static_cast<int>(blocks[i].size()), teaKey);
            Keep(blocks[i][0]);
        });
}

// What CClient::SendJson does minus the socket and the lock: the duplicate check's CRC,
// the stamp, the JSON text, the frame, the cipher.
void SendFigures(const vesk_test::ResPool& pool) {
    struct Set {
        const char* name;
        std::vector<Json::Value> values;
    };
    std::vector<Set> sets(3);
    sets[0].name = "send path, requests (60-300 B)";
    sets[1].name = "send path, 2 KiB";
    sets[2].name = "send path, 8 KiB";
    for (int k = 0; k < 256; ++k) {
        sets[0].values.push_back(vesk_test::ResRequestValue(pool, 10000 + k));
        sets[1].values.push_back(vesk_test::ResMessageValue(pool, 2048, 11000 + k));
        sets[2].values.push_back(vesk_test::ResMessageValue(pool, 8192, 12000 + k));
    }
    auto writer = CompactWriter();
    std::ostringstream reused;
    for (Set& set : sets) {
        int64_t bytes = 0;
        for (const Json::Value& v : set.values) bytes += NetE::JCompact(v).size();
        NetE::rc4 cipher;
        cipher.reset(reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16, 214013, 2531011);
        NetE::CFrameWriter frames;
        uint32_t tick = 1000, lastCrc = 0, lastTick = 0;
        Compare(
            set.name, Reading::kCost, static_cast<int>(set.values.size()), bytes,
            [&](int i) {
                Json::Value& m = set.values[i];
                tick += 600;
                uint32_t crc = frames.WriteMessage(m, "_time_flag", tick);
                if (crc == lastCrc && tick - lastTick < 500) return;
                lastCrc = crc;
                lastTick = tick;
                frames.Finish(&cipher);
                Keep(frames.size());
            },
            [&](int i) {
                reused.seekp(0);
                writer->write(set.values[i], &reused);
                Keep(reused.tellp());
            });
        if (&set != &sets[0]) continue;
        // The floor under the figure above: the one write, a CRC over its text and the
        // cipher over it, with nothing else.
        std::ostringstream floor;
        std::string enciphered(64 * 1024, '\0');
        Compare(
            "send path floor: write + CRC + cipher", Reading::kCost,
            static_cast<int>(set.values.size()), bytes,
            [&](int i) {
                floor.seekp(0);
                writer->write(set.values[i], &floor);
                const std::string_view text =
                    floor.view().substr(0, static_cast<size_t>(floor.tellp()));
                Keep(CRC32_C(text.data(), text.size()));
                cipher.convert(text.data(), static_cast<int>(text.size()), enciphered.data());
            },
            [&](int i) {
                reused.seekp(0);
                writer->write(set.values[i], &reused);
                Keep(reused.tellp());
            });
    }
}

// What the world does for each queued reply: the frame of the reply as it stands,
// enciphered with the session's stream, copied into a send event. Before: the text
// written into a string of its own, copied into the frame, a scratch buffer made for
// the compressor each time. Now: one writer per thread writes the text straight into
// the frame. Both against each other, and each against JsonCpp's write alone.
void WorldReplyFigures(const vesk_test::ResPool& pool) {
    struct Set {
        std::string name;
        std::vector<Json::Value> values;
    };
    std::vector<Set> sets(4);
    sets[0].name = "short replies (60-300 B)";
    sets[1].name = "replies, 600 B";
    sets[2].name = "replies, 2 KiB";
    sets[3].name = "replies, 8 KiB";
    for (int k = 0; k < 256; ++k) {
        sets[0].values.push_back(vesk_test::ResRequestValue(pool, 20000 + k));
        sets[1].values.push_back(vesk_test::ResMessageValue(pool, 600, 21000 + k));
        sets[2].values.push_back(vesk_test::ResMessageValue(pool, 2048, 22000 + k));
        sets[3].values.push_back(vesk_test::ResMessageValue(pool, 8192, 23000 + k));
    }
    // A mixed set as a session's outbox holds it: mostly short, some records, a few lists.
    Set mixed{"mixed replies", {}};
    for (int k = 0; k < 256; ++k) {
        const int pick = k % 8;
        mixed.values.push_back(pick < 5    ? sets[0].values[(k * 7) % 256]
                               : pick < 7 ? sets[1 + (k % 2)].values[(k * 11) % 256]
                                           : sets[3].values[(k * 13) % 256]);
    }
    sets.push_back(std::move(mixed));
    const uint8_t* key = reinterpret_cast<const uint8_t*>("0123456789abcdef");
    auto writer = CompactWriter();
    std::ostringstream reused;
    for (Set& set : sets) {
        int64_t bytes = 0;
        for (const Json::Value& v : set.values) bytes += NetE::JCompact(v).size();
        NetE::rc4 newCipher, oldCipher;
        newCipher.reset(key, 16, 214013, 2531011);
        oldCipher.reset(key, 16, 214013, 2531011);
        NetE::CFrameWriter frames;
        // Both sides hand their frame to a send event, as the world does.
        auto post = [](const char* data, int size) {
            _tagEIOEVENT* event = EAllocEvent(EIO_SEND, -1, size, 0);
            std::memcpy(event->data, data, static_cast<size_t>(size));
            Keep(static_cast<uint8_t>(event->data[size - 1]));
            EFreeEvent(event);
        };
        auto single = [&](int i) {
            frames.WriteValue(set.values[i]);
            frames.Finish(&newCipher);
            post(frames.data(), frames.size());
        };
        std::string frame;
        auto twice = [&](int i) {
            NetE::WriteFrame(NetE::JCompact(set.values[i]), &oldCipher, &frame);
            post(frame.data(), static_cast<int>(frame.size()));
        };
        auto write = [&](int i) {
            reused.seekp(0);
            writer->write(set.values[i], &reused);
            Keep(reused.tellp());
        };
        const int items = static_cast<int>(set.values.size());
        const std::string name = "world send, " + set.name;
        Compare(name + ": single pass", Reading::kSpeed, items, bytes, single, twice);
        Compare(name + ": single pass / write", Reading::kCost, items, bytes, single, write);
        Compare(name + ": text, frame / write", Reading::kCost, items, bytes, twice, write);
    }
}

// Frame reading: decipher, reassemble, decompress and parse, against the parse alone.
void ReadFigures(const vesk_test::ResPool& pool) {
    const uint8_t* key = reinterpret_cast<const uint8_t*>("0123456789abcdef");
    for (size_t size : {200u, 2048u, 8192u}) {
        std::vector<std::string> texts = vesk_test::ResMessages(pool, size, 256, 13000 + size);
        NetE::rc4 sender;
        sender.reset(key, 16, 214013, 2531011);
        std::vector<std::string> frames;
        int64_t bytes = 0;
        for (const std::string& t : texts) {
            std::string frame;
            NetE::WriteFrame(t, &sender, &frame);
            frames.push_back(std::move(frame));
            bytes += static_cast<int64_t>(t.size());
        }
        NetE::rc4 receiver;
        receiver.reset(key, 16, 214013, 2531011);
        NetE::_tagCHECK_PACK pack;
        std::vector<Json::Value> messages;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        // The receiver's cipher must see the frames in order, so every round restarts
        // it at the stream's beginning; the rotation of the start does not apply.
        int next = 0;
        Compare(
            "frame reading, " + std::to_string(size) + " B", Reading::kCost,
            static_cast<int>(frames.size()), bytes,
            [&](int) {
                if (next == 0) receiver.reset(key, 16, 214013, 2531011);
                messages.clear();
                NetE::ReceiveFrames(&receiver, &pack, frames[next].data(),
                                    static_cast<int>(frames[next].size()), &messages);
                next = (next + 1) % static_cast<int>(frames.size());
                Keep(messages.size());
            },
            [&](int i) {
                Json::Value v;
                reader->parse(texts[i].data(), texts[i].data() + texts[i].size(), &v, nullptr);
                Keep(v.size());
            });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) g_rounds = std::max(1, std::atoi(argv[1]));
    if (argc > 2) g_filter = argv[2];
    const vesk_test::ResPool& pool = vesk_test::SourceResPool();
    if (pool.empty()) {
        std::fprintf(stderr, "no records found under res/\n");
        return 1;
    }
    std::printf("%d rounds over distinct messages; median (min-max) of per-round ratios\n",
                g_rounds);
    LzFigures(pool);
    CipherFigures(pool);
    SendFigures(pool);
    WorldReplyFigures(pool);
    ReadFigures(pool);
    return 0;
}
