// Speed of the wire format: LZSS compression and decompression beside the classic
// reference build, the stream cipher, and whole frames written and read. Buffers are
// 64-byte aligned so that copies measure the code, not the alignment.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/frame.h"
#include "net/lz.h"
#include "net/rc4.h"
#include "tests/support/lzss_reference.h"
#include "tests/support/wire_corpus.h"

namespace {

using NetE::CLZCompress;
using vesk_test::ReferenceLzss;

// A 64-byte aligned byte buffer.
class Aligned {
public:
    explicit Aligned(size_t size)
        : size_(size), data_(static_cast<uint8_t*>(std::aligned_alloc(64, Round(size)))) {}
    Aligned(const std::string& s) : Aligned(s.size()) {
        std::memcpy(data_.get(), s.data(), s.size());
    }
    uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    int isize() const { return static_cast<int>(size_); }

private:
    static size_t Round(size_t n) { return (n + 63) / 64 * 64 + 64; }
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    size_t size_;
    std::unique_ptr<uint8_t, Free> data_;
};

// One payload with its compressed form, both aligned.
struct Payload {
    Aligned plain;
    Aligned packed;
};

Payload Make(const std::string& text) {
    std::vector<uint8_t> p =
        ReferenceLzss::Encode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    Payload out{Aligned(text), Aligned(p.size())};
    std::memcpy(out.packed.data(), p.data(), p.size());
    return out;
}

// The payload sets: the game corpus (100 B to 64 KB), 64 KB of noise, 64 KB of 'a'.
const std::vector<Payload>& Set(int which) {
    static const std::vector<Payload>* sets[3] = {};
    if (!sets[which]) {
        auto* v = new std::vector<Payload>;
        if (which == 0)
            for (const std::string& m : vesk_test::GameCorpus()) v->push_back(Make(m));
        if (which == 1) v->push_back(Make(vesk_test::RandomBytes(65536, 42)));
        if (which == 2) v->push_back(Make(std::string(65536, 'a')));
        sets[which] = v;
    }
    return *sets[which];
}
const char* const kSetNames[] = {"json", "random", "letter"};

int64_t PlainBytes(const std::vector<Payload>& set) {
    int64_t n = 0;
    for (const Payload& p : set) n += p.plain.isize();
    return n;
}

void BM_Compress(benchmark::State& state) {
    const auto& set = Set(static_cast<int>(state.range(0)));
    Aligned out(3 * 65536 + 64);
    auto lz = std::make_unique<CLZCompress>();
    for (auto _ : state)
        for (const Payload& p : set)
            benchmark::DoNotOptimize(
                lz->Compress(p.plain.data(), p.plain.isize(), out.data(), out.isize()));
    state.SetBytesProcessed(state.iterations() * PlainBytes(set));
    state.SetLabel(kSetNames[state.range(0)]);
}

void BM_CompressReference(benchmark::State& state) {
    const auto& set = Set(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const Payload& p : set)
            benchmark::DoNotOptimize(ReferenceLzss::Encode(p.plain.data(), p.plain.size()));
    state.SetBytesProcessed(state.iterations() * PlainBytes(set));
    state.SetLabel(kSetNames[state.range(0)]);
}

void BM_Decompress(benchmark::State& state) {
    const auto& set = Set(static_cast<int>(state.range(0)));
    Aligned out(65536 + 64);
    auto lz = std::make_unique<CLZCompress>();
    for (auto _ : state)
        for (const Payload& p : set)
            benchmark::DoNotOptimize(
                lz->UnCompress(p.packed.data(), p.packed.isize(), out.data(), p.plain.isize()));
    state.SetBytesProcessed(state.iterations() * PlainBytes(set));
    state.SetLabel(kSetNames[state.range(0)]);
}

void BM_DecompressReference(benchmark::State& state) {
    const auto& set = Set(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const Payload& p : set)
            benchmark::DoNotOptimize(ReferenceLzss::Decode(p.packed.data(), p.packed.size()));
    state.SetBytesProcessed(state.iterations() * PlainBytes(set));
    state.SetLabel(kSetNames[state.range(0)]);
}

// Per-payload time: one game message of the given size.
const Payload& Sized(int64_t size) {
    static std::vector<std::pair<int64_t, Payload>> cache;
    for (auto& [s, p] : cache)
        if (s == size) return p;
    cache.emplace_back(size, Make(vesk_test::GameMessage(size, 99)));
    return cache.back().second;
}

void BM_CompressPayload(benchmark::State& state) {
    const Payload& p = Sized(state.range(0));
    Aligned out(3 * p.plain.size() + 64);
    auto lz = std::make_unique<CLZCompress>();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            lz->Compress(p.plain.data(), p.plain.isize(), out.data(), out.isize()));
    state.SetBytesProcessed(state.iterations() * p.plain.isize());
}

void BM_CompressPayloadReference(benchmark::State& state) {
    const Payload& p = Sized(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceLzss::Encode(p.plain.data(), p.plain.size()));
    state.SetBytesProcessed(state.iterations() * p.plain.isize());
}

void BM_DecompressPayload(benchmark::State& state) {
    const Payload& p = Sized(state.range(0));
    Aligned out(p.plain.size() + 64);
    CLZCompress lz;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            lz.UnCompress(p.packed.data(), p.packed.isize(), out.data(), p.plain.isize()));
    state.SetBytesProcessed(state.iterations() * p.plain.isize());
}

void BM_DecompressPayloadReference(benchmark::State& state) {
    const Payload& p = Sized(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceLzss::Decode(p.packed.data(), p.packed.size()));
    state.SetBytesProcessed(state.iterations() * p.plain.isize());
}

void BM_Cipher(benchmark::State& state) {
    Aligned buf(static_cast<size_t>(state.range(0)));
    std::memset(buf.data(), 'x', buf.size());
    NetE::rc4 cipher;
    cipher.reset(reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16, 214013, 2531011);
    for (auto _ : state) {
        cipher.convert(buf.data(), buf.isize(), buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * buf.isize());
}

void BM_FrameWrite(benchmark::State& state) {
    std::string text = vesk_test::GameMessage(static_cast<size_t>(state.range(0)), 5);
    NetE::rc4 cipher;
    cipher.reset(reinterpret_cast<const uint8_t*>("0123456789abcdef"), 16, 214013, 2531011);
    std::string frame;
    for (auto _ : state) {
        NetE::WriteFrame(text, &cipher, &frame);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_FrameRead(benchmark::State& state) {
    const uint8_t* key = reinterpret_cast<const uint8_t*>("0123456789abcdef");
    std::string text = vesk_test::GameMessage(static_cast<size_t>(state.range(0)), 5);
    const int kFrames = 16;
    NetE::rc4 sender;
    sender.reset(key, 16, 214013, 2531011);
    std::string stream, frame;
    for (int k = 0; k < kFrames; ++k) {
        NetE::WriteFrame(text, &sender, &frame);
        stream += frame;
    }
    Aligned bytes(stream);
    NetE::rc4 receiver;
    NetE::_tagCHECK_PACK pack;
    std::vector<Json::Value> messages;
    for (auto _ : state) {
        receiver.reset(key, 16, 214013, 2531011);
        messages.clear();
        NetE::ReceiveFrames(&receiver, &pack, bytes.data(), bytes.isize(), &messages);
        if (messages.size() != kFrames) state.SkipWithError("frames were lost");
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.SetBytesProcessed(state.iterations() * kFrames * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_Compress)->DenseRange(0, 2);
BENCHMARK(BM_CompressReference)->DenseRange(0, 2);
BENCHMARK(BM_Decompress)->DenseRange(0, 2);
BENCHMARK(BM_DecompressReference)->DenseRange(0, 2);
BENCHMARK(BM_CompressPayload)->Arg(600)->Arg(2048)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressPayloadReference)
    ->Arg(600)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecompressPayload)->Arg(600)->Arg(2048)->Arg(8192)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecompressPayloadReference)
    ->Arg(600)
    ->Arg(2048)
    ->Arg(8192)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cipher)->Arg(1024)->Arg(65536);
BENCHMARK(BM_FrameWrite)->Arg(200)->Arg(2048)->Arg(8192);
BENCHMARK(BM_FrameRead)->Arg(200)->Arg(2048)->Arg(8192);

BENCHMARK_MAIN();
