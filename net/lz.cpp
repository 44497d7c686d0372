#include "net/lz.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace NetE {

static_assert(std::endian::native == std::endian::little,
              "the match finder compares 8 bytes at a time in little-endian order");

int64_t CLZCompress::MaxExpandedSize(int64_t storedLength) {
    if (storedLength <= 0) return 0;
    int64_t groups = storedLength / 17;
    int64_t rest = storedLength % 17;
    int64_t tail = rest > 0 ? ((rest - 1) / 2) * F + (rest - 1) % 2 : 0;
    return groups * 8 * F + tail;
}

// [SECTION] Set-up

void CLZCompress::Reset() {
    // The ring starts as spaces up to the coding position and zeros behind it (also in
    // the mirror), as a freshly loaded classic encoder sees it: bytes past the end of
    // short inputs are compared by the match finder, so they must be the same.
    std::memset(text_buf_, ' ', N - F);
    std::memset(text_buf_ + (N - F), 0, sizeof(text_buf_) - (N - F));
    match_position_ = 0;
    match_length_ = 0;
    in_kind_ = out_kind_ = kNone;
    in_mem_ = nullptr;
    in_file_ = nullptr;
    in_length_ = in_count_ = 0;
    out_mem_ = nullptr;
    out_file_ = nullptr;
    out_capacity_ = -1;
    out_count_ = 0;
    overrun_ = false;
}

void CLZCompress::InitTree() {
    std::fill(rson_ + N + 1, rson_ + N + 257, NIL);
    std::fill(dad_, dad_ + N, NIL);
}

void CLZCompress::SetSource(const void* src, FILE* file, int length) {
    in_kind_ = file ? kFile : kMemory;
    in_mem_ = static_cast<const uint8_t*>(src);
    in_file_ = file;
    in_length_ = length > 0 ? length : 0;
    in_count_ = 0;
}

void CLZCompress::SetSink(void* dest, FILE* file, int capacity) {
    out_kind_ = file ? kFile : kMemory;
    out_mem_ = static_cast<uint8_t*>(dest);
    out_file_ = file;
    out_capacity_ = capacity;
    out_count_ = 0;
    overrun_ = false;
}

int CLZCompress::GetByte() {
    if (in_count_ >= in_length_) return -1;
    if (in_kind_ == kMemory) return in_mem_[in_count_++];
    if (in_kind_ != kFile) return -1;
    int c = std::fgetc(in_file_);
    if (c == EOF) {
        in_length_ = in_count_;  // a short file ends the source
        return -1;
    }
    ++in_count_;
    return c;
}

void CLZCompress::PutByte(int c) {
    if (overrun_) return;
    if (out_capacity_ >= 0 && out_count_ >= out_capacity_) {
        overrun_ = true;
        return;
    }
    if (out_kind_ == kMemory) {
        out_mem_[out_count_] = static_cast<uint8_t>(c);
    } else if (out_kind_ == kFile) {
        if (std::fputc(c, out_file_) == EOF) {
            overrun_ = true;
            return;
        }
    }
    ++out_count_;
}

int CLZCompress::Finish(FILE* destFile, long destStart) {
    if (destFile) {
        std::fflush(destFile);
        if (destStart >= 0) std::fseek(destFile, destStart, SEEK_SET);
    }
    return overrun_ ? -1 : out_count_;
}

// [SECTION] Match finder

// Compares bytes 1 to 17 of two strings eight at a time and answers the match length
// (18 when all agree); *above is true when `key` orders after `other` (or equals it),
// as unsigned byte compares would order them. Both strings start below N, so the
// loads stay inside the ring and its mirror.
static inline int MatchLength(const uint8_t* key, const uint8_t* other, bool* above) {
    uint64_t a, b;
    std::memcpy(&a, key + 1, 8);
    std::memcpy(&b, other + 1, 8);
    int at = 1;
    if (a == b) {
        std::memcpy(&a, key + 9, 8);
        std::memcpy(&b, other + 9, 8);
        at = 9;
        if (a == b) {
            *above = key[17] >= other[17];
            return key[17] != other[17] ? 17 : CLZCompress::F;
        }
    }
    *above = __builtin_bswap64(a) > __builtin_bswap64(b);
    return at + (std::countr_zero(a ^ b) >> 3);
}

// The walk is a chain of dependent loads: each node's children are loaded before its
// compare so that the load of the next node overlaps the compare, and the side is
// taken with a select, since the turns of a deep tree are coin tosses a branch would
// miss half the time.
void CLZCompress::InsertNode(int r) {
    const uint8_t* key = &text_buf_[r];
    int p = N + 1 + key[0];
    rson_[r] = lson_[r] = NIL;
    int best = 0;
    int bestAt = match_position_;
    int next = rson_[p];  // the first step from a root always goes right
    bool right = true;
    while (next != NIL) {
        p = next;
        const int leftChild = lson_[p];
        const int rightChild = rson_[p];
        const int i = MatchLength(key, &text_buf_[p], &right);
        if (i > best) {
            bestAt = p;
            if ((best = i) >= F) {
                ReplaceNode(p, r);
                match_length_ = best;
                match_position_ = bestAt;
                return;
            }
        }
        next = right ? rightChild : leftChild;
    }
    (right ? rson_ : lson_)[p] = static_cast<uint16_t>(r);
    dad_[r] = static_cast<uint16_t>(p);
    match_length_ = best;
    match_position_ = bestAt;
}

// A full-length match: the new string takes the old node's place in the tree.
void CLZCompress::ReplaceNode(int p, int r) {
    dad_[r] = dad_[p];
    lson_[r] = lson_[p];
    rson_[r] = rson_[p];
    dad_[lson_[p]] = static_cast<uint16_t>(r);
    dad_[rson_[p]] = static_cast<uint16_t>(r);
    if (rson_[dad_[p]] == p)
        rson_[dad_[p]] = static_cast<uint16_t>(r);
    else
        lson_[dad_[p]] = static_cast<uint16_t>(r);
    dad_[p] = NIL;
}

void CLZCompress::DeleteNode(int p) {
    if (dad_[p] == NIL) return;
    uint16_t q;
    if (rson_[p] == NIL) {
        q = lson_[p];
    } else if (lson_[p] == NIL) {
        q = rson_[p];
    } else {
        q = lson_[p];
        if (rson_[q] != NIL) {
            do {
                q = rson_[q];
            } while (rson_[q] != NIL);
            rson_[dad_[q]] = lson_[q];
            dad_[lson_[q]] = dad_[q];
            lson_[q] = lson_[p];
            dad_[lson_[p]] = q;
        }
        rson_[q] = rson_[p];
        dad_[rson_[p]] = q;
    }
    dad_[q] = dad_[p];
    if (rson_[dad_[p]] == p)
        rson_[dad_[p]] = q;
    else
        lson_[dad_[p]] = q;
    dad_[p] = NIL;
}

// [SECTION] Encoder

template <class Get, class Put>
void CLZCompress::EncodeWith(Get&& get, Put&& put) {
    InitTree();
    uint8_t code_buf[17];
    code_buf[0] = 0;
    int code_buf_ptr = 1;
    uint8_t mask = 1;
    int s = 0;
    int r = N - F;
    int len = 0;
    int c;
    for (; len < F && (c = get()) >= 0; ++len) text_buf_[r + len] = static_cast<uint8_t>(c);
    if (len == 0) return;
    for (int i = 1; i <= F; ++i) InsertNode(r - i);
    InsertNode(r);
    do {
        if (match_length_ > len) match_length_ = len;
        if (match_length_ <= THRESHOLD) {
            match_length_ = 1;
            code_buf[0] |= mask;
            code_buf[code_buf_ptr++] = text_buf_[r];
        } else {
            code_buf[code_buf_ptr++] = static_cast<uint8_t>(match_position_);
            code_buf[code_buf_ptr++] = static_cast<uint8_t>(((match_position_ >> 4) & 0xF0) |
                                                            (match_length_ - (THRESHOLD + 1)));
        }
        mask = static_cast<uint8_t>(mask << 1);
        if (mask == 0) {
            put(code_buf, code_buf_ptr);
            code_buf[0] = 0;
            code_buf_ptr = 1;
            mask = 1;
        }
        int last_match_length = match_length_;
        int i = 0;
        for (; i < last_match_length && (c = get()) >= 0; ++i) {
            DeleteNode(s);
            text_buf_[s] = static_cast<uint8_t>(c);
            if (s < F - 1) text_buf_[s + N] = static_cast<uint8_t>(c);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            InsertNode(r);
        }
        while (i++ < last_match_length) {
            DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len) InsertNode(r);
        }
    } while (len > 0);
    if (code_buf_ptr > 1) put(code_buf, code_buf_ptr);
}

void CLZCompress::Encode() {
    EncodeWith([this] { return GetByte(); },
               [this](const uint8_t* p, int n) {
                   for (int k = 0; k < n; ++k) PutByte(p[k]);
               });
}

int CLZCompress::EncodeMemory(const uint8_t* src, int length, uint8_t* dest, int capacity) {
    const uint8_t* in = src;
    const uint8_t* in_end = src + (length > 0 ? length : 0);
    int written = 0;
    bool overrun = false;
    EncodeWith([&]() -> int { return in < in_end ? *in++ : -1; },
               [&](const uint8_t* p, int n) {
                   if (overrun || written + n > capacity) {
                       overrun = true;
                       return;
                   }
                   std::memcpy(dest + written, p, n);
                   written += n;
               });
    return overrun ? -1 : written;
}

int CLZCompress::Compress(const void* src, int length, void* dest, int capacity) {
    assert((length <= 0 || (src && dest)) && "compressing without buffers");
    Reset();
    return EncodeMemory(static_cast<const uint8_t*>(src), length, static_cast<uint8_t*>(dest),
                        capacity < 0 ? 0 : capacity);
}

int CLZCompress::Compress(const void* src, int length, FILE* dest, int capacity) {
    Reset();
    long at = std::ftell(dest);
    SetSource(src, nullptr, length);
    SetSink(nullptr, dest, capacity);
    Encode();
    return Finish(dest, at);
}

int CLZCompress::Compress(FILE* src, int length, void* dest, int capacity) {
    Reset();
    SetSource(nullptr, src, length);
    SetSink(dest, nullptr, capacity < 0 ? 0 : capacity);
    Encode();
    return Finish(nullptr, -1);
}

int CLZCompress::Compress(FILE* src, int length, FILE* dest, int capacity) {
    Reset();
    long at = std::ftell(dest);
    SetSource(nullptr, src, length);
    SetSink(nullptr, dest, capacity);
    Encode();
    return Finish(dest, at);
}

// [SECTION] Decoder

void CLZCompress::Decode() {
    int r = N - F;
    unsigned flags = 0;
    for (;;) {
        if (((flags >>= 1) & 256) == 0) {
            int c = GetByte();
            if (c < 0) break;
            flags = static_cast<unsigned>(c) | 0xFF00;
        }
        if (flags & 1) {
            int c = GetByte();
            if (c < 0) break;
            PutByte(c);
            text_buf_[r++] = static_cast<uint8_t>(c);
            r &= N - 1;
        } else {
            int i = GetByte();
            if (i < 0) break;
            int j = GetByte();
            if (j < 0) break;
            i |= (j & 0xF0) << 4;
            j = (j & 0x0F) + THRESHOLD;
            for (int k = 0; k <= j; ++k) {
                int c = text_buf_[(i + k) & (N - 1)];
                PutByte(c);
                text_buf_[r++] = static_cast<uint8_t>(c);
                r &= N - 1;
            }
        }
        if (overrun_) break;
    }
}

// The memory decoder keeps no ring: the window is the output written so far. A
// reference to ring position P from output offset o reaches back a distance of 1 to
// N bytes; what lies before the output is the ring's initial contents.
int CLZCompress::DecodeMemory(const uint8_t* src, int length, uint8_t* dest, int expected) {
    const uint8_t* in = src;
    const uint8_t* end = src + (length > 0 ? length : 0);
    const int cap = expected > 0 ? expected : 0;
    int o = 0;
    while (in < end) {
        unsigned flags = *in++;
        for (int bit = 0; bit < 8; ++bit, flags >>= 1) {
            if (flags & 1) {
                if (end - in >= 8 && cap - o >= 8) {
                    // A run of literals (the flag's next set bits) is copied as one
                    // word; the bytes past the run are overwritten by what follows.
                    const int run = std::countr_one(flags);
                    std::memcpy(dest + o, in, 8);
                    o += run;
                    in += run;
                    bit += run - 1;
                    flags >>= run - 1;
                    continue;
                }
                if (in >= end) return o;
                if (o >= cap) return -1;
                dest[o++] = *in++;
                continue;
            }
            if (end - in < 2) return o;
            int pos = in[0] | ((in[1] & 0xF0) << 4);
            int m = (in[1] & 0x0F) + THRESHOLD + 1;
            in += 2;
            if (m > cap - o) return -1;
            int r = (N - F + o) & (N - 1);
            int dist = ((r - pos - 1) & (N - 1)) + 1;
            uint8_t* out = dest + o;
            if (dist <= o) {
                const uint8_t* from = out - dist;
                if (dist >= F && cap - o >= 2 * 8 + 2) {
                    // Fixed-size copies are far cheaper than a variable memcpy; the
                    // bytes past m are overwritten by what follows (or never read).
                    std::memcpy(out, from, 16);
                    std::memcpy(out + 16, from + 16, 2);
                } else if (dist >= 8 && cap - o >= 24) {
                    std::memcpy(out, from, 8);
                    std::memcpy(out + 8, from + 8, 8);
                    std::memcpy(out + 16, from + 16, 2);
                } else if (cap - o >= 24) {
                    // A short period (a run): lay out its first eight bytes, then copy
                    // from a whole number of periods back, at least eight bytes away.
                    for (int k = 0, q = 0; k < 8; ++k) {
                        out[k] = from[q];
                        if (++q == dist) q = 0;
                    }
                    const int period = dist * ((8 + dist - 1) / dist);
                    std::memcpy(out + 8, out + 8 - period, 8);
                    std::memcpy(out + 16, out + 16 - period, 8);
                } else {
                    for (int k = 0; k < m; ++k) out[k] = from[k];
                }
            } else {
                for (int k = 0; k < m; ++k) {
                    int back = o + k - dist;
                    if (back >= 0) {
                        out[k] = dest[back];
                    } else {
                        int ring = (r + k - dist) & (N - 1);
                        out[k] = ring < N - F ? ' ' : 0;
                    }
                }
            }
            o += m;
        }
    }
    return o;
}

int CLZCompress::UnCompress(const void* src, int length, void* dest, int expected) {
    assert((length <= 0 || src) && "decompressing without a source");
    assert((expected <= 0 || dest) && "decompressing without a destination");
    return DecodeMemory(static_cast<const uint8_t*>(src), length, static_cast<uint8_t*>(dest),
                        expected);
}

int CLZCompress::UnCompress(const void* src, int length, FILE* dest, int expected) {
    Reset();
    long at = std::ftell(dest);
    SetSource(src, nullptr, length);
    SetSink(nullptr, dest, expected);
    Decode();
    return Finish(dest, at);
}

int CLZCompress::UnCompress(FILE* src, int length, void* dest, int expected) {
    Reset();
    SetSource(nullptr, src, length);
    SetSink(dest, nullptr, expected < 0 ? 0 : expected);
    Decode();
    return Finish(nullptr, -1);
}

int CLZCompress::UnCompress(FILE* src, int length, FILE* dest, int expected) {
    Reset();
    long at = std::ftell(dest);
    SetSource(nullptr, src, length);
    SetSink(nullptr, dest, expected);
    Decode();
    return Finish(dest, at);
}

}  // namespace NetE
