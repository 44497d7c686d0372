/*
 * Reads and writes typed fields in a byte buffer and cuts whole frames out of a received byte
 * stream. Scalars go through PutScalar or TakeScalar, counted data through SetBuffer, GetBuffer or
 * GetString; these check the room with Fits first and advance the caller's cursor only after
 * copying. CPack holds buffer, cursor, length and capacity together and forwards to the free
 * functions with its capacity as the limit. _tagCHECK_PACK gathers bytes in PushPack and hands out
 * bodies in PopPack, which share start, pending and store; after kTooLong both refuse until Reset
 * clears the error.
 */
#include "net/pack.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "config/settings.h"
#include "net/log.h"

namespace NetE {

namespace {

// True when `size` bytes fit between *cursor and the limit (negative: unlimited).
bool Fits(const int* cursor, int64_t size, int limit) {
    assert(cursor && "field access without a cursor");
    if (*cursor < 0 || size < 0) return false;
    // The sum is taken in 64 bits so that a cursor near INT_MAX cannot wrap. With cursor 6 and
    // limit 8 a 2-byte field just fits (8 <= 8), a 4-byte one does not.
    return limit < 0 || static_cast<int64_t>(*cursor) + size <= limit;
}

template <typename T>
bool PutScalar(void* buf, T value, int* cursor, int limit) {
    if (!buf || !Fits(cursor, sizeof(T), limit)) return false;
    // Fields are packed without padding, so the target may be unaligned; memcpy copes with that
    // where a typed store would not.
    std::memcpy(static_cast<uint8_t*>(buf) + *cursor, &value, sizeof(T));
    *cursor += sizeof(T);
    return true;
}

// A refused read answers `def` and leaves the cursor alone, so only the cursor tells a failure
// from a stored value equal to the default.
template <typename T>
T TakeScalar(const void* buf, T def, int* cursor, int limit) {
    if (!buf || !Fits(cursor, sizeof(T), limit)) return def;
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(buf) + *cursor, sizeof(T));
    *cursor += sizeof(T);
    return value;
}

// SetString and GetString copy wchar_t arrays as raw bytes at 4 per character, which holds only
// for this size.
static_assert(sizeof(wchar_t) == 4, "wide characters are 4-byte units on the wire");

}  // namespace

// [SECTION] Free field functions

bool SetByte(void* buf, uint8_t value, int* cursor, int limit) {
    // The width on the wire comes from the deduced type of `value`, so changing a parameter type
    // in these wrappers changes the format.
    return PutScalar(buf, value, cursor, limit);
}
bool SetShort(void* buf, uint16_t value, int* cursor, int limit) {
    return PutScalar(buf, value, cursor, limit);
}
bool SetInt(void* buf, int32_t value, int* cursor, int limit) {
    return PutScalar(buf, value, cursor, limit);
}
bool SetULong(void* buf, uint32_t value, int* cursor, int limit) {
    return PutScalar(buf, value, cursor, limit);
}
bool Setfloat(void* buf, float value, int* cursor, int limit) {
    return PutScalar(buf, value, cursor, limit);
}
bool SetInt64(void* buf, int64_t value, int* cursor, int limit) {
    return PutScalar(buf, value, cursor, limit);
}

bool SetBuffer(void* buf, const void* data, int length, int* cursor, int limit) {
    // Null data is accepted with length 0: the call then succeeds and moves nothing. A negative
    // length is refused before it can reach memcpy as a huge size_t.
    if (!buf || length < 0 || (length > 0 && !data) || !Fits(cursor, length, limit)) return false;
    if (length > 0) std::memcpy(static_cast<uint8_t*>(buf) + *cursor, data, length);
    *cursor += length;
    return true;
}

bool SetStringA(void* buf, const char* text, int length, int* cursor, int limit) {
    return SetBuffer(buf, text, length, cursor, limit);
}

bool SetString(void* buf, const wchar_t* text, int count, int* cursor, int limit) {
    // Caps the count so that count * 4 stays within int: 2^28 characters make 2^30 bytes.
    if (count < 0 || count > (1 << 28)) return false;
    return SetBuffer(buf, text, count * 4, cursor, limit);
}

bool SetVarStringA(void* buf, const char* text, int* cursor, int limit) {
    size_t n = text ? std::strlen(text) : 0;
    // Room for count and text is checked together, before either is written; otherwise a text that
    // does not fit would leave a lone count behind and the cursor moved. "abc" needs 2 + 3 = 5
    // bytes. A null text is stored as an empty one.
    if (n > 0xFFFF || !buf || !Fits(cursor, 2 + static_cast<int64_t>(n), limit)) return false;
    SetShort(buf, static_cast<uint16_t>(n), cursor, limit);
    SetBuffer(buf, text, static_cast<int>(n), cursor, limit);
    return true;
}

bool SetVarString(void* buf, const wchar_t* text, int* cursor, int limit) {
    size_t n = text ? std::wcslen(text) : 0;
    // As in SetVarStringA, the whole field is checked first: L"ab" takes 1 + 2 + 2 * 4 = 11 bytes.
    // The three writes below can then ignore their results.
    if (n > 0xFFFF || !buf || !Fits(cursor, 3 + 4 * static_cast<int64_t>(n), limit)) return false;
    SetByte(buf, 4, cursor, limit);
    SetShort(buf, static_cast<uint16_t>(n), cursor, limit);
    SetBuffer(buf, text, static_cast<int>(n) * 4, cursor, limit);
    return true;
}

uint8_t GetByte(const void* buf, uint8_t def, int* cursor, int limit) {
    return TakeScalar(buf, def, cursor, limit);
}
uint16_t GetShort(const void* buf, uint16_t def, int* cursor, int limit) {
    return TakeScalar(buf, def, cursor, limit);
}
int32_t GetInt(const void* buf, int32_t def, int* cursor, int limit) {
    return TakeScalar(buf, def, cursor, limit);
}
uint32_t GetULong(const void* buf, uint32_t def, int* cursor, int limit) {
    return TakeScalar(buf, def, cursor, limit);
}
float Getfloat(const void* buf, float def, int* cursor, int limit) {
    return TakeScalar(buf, def, cursor, limit);
}
int64_t GetInt64(const void* buf, int64_t def, int* cursor, int limit) {
    return TakeScalar(buf, def, cursor, limit);
}

int GetBuffer(const void* buf, void* dest, int length, int* cursor, int limit) {
    if (!buf || length < 0 || (length > 0 && !dest) || !Fits(cursor, length, limit)) return -1;
    if (length > 0) std::memcpy(dest, static_cast<const uint8_t*>(buf) + *cursor, length);
    *cursor += length;
    return length;
}

int GetStringA(const void* buf, char* dest, int length, int* cursor, int limit) {
    if (!dest) return -1;
    // GetBuffer answers the length it copied, which is also the index for the terminator; length 0
    // yields an empty string.
    int n = GetBuffer(buf, dest, length, cursor, limit);
    if (n < 0) return -1;
    dest[n] = '\0';
    return n;
}

int GetString(const void* buf, wchar_t* dest, int count, int unitSize, int* cursor, int limit) {
    if (!buf || !dest || count < 0 || (unitSize != 2 && unitSize != 4)) return -1;
    // One check covers all characters before the first is stored, so a refused read leaves `dest`
    // untouched.
    if (!Fits(cursor, static_cast<int64_t>(count) * unitSize, limit)) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(buf) + *cursor;
    if (unitSize == 4) {
        std::memcpy(dest, p, static_cast<size_t>(count) * 4);
    } else {
        for (int k = 0; k < count; ++k) {
            uint16_t unit;
            std::memcpy(&unit, p + 2 * k, 2);
            // Each 16-bit unit is zero-extended on its own; a surrogate pair stays two characters.
            dest[k] = static_cast<wchar_t>(unit);
        }
    }
    *cursor += count * unitSize;
    return count;
}

int GetVarStringA(const void* buf, char* dest, int capacity, int* cursor, int limit) {
    // Works on a copy of the cursor and stores it back only on success, so after a refusal the
    // caller still stands at the count and may retry with a larger buffer.
    int at = *cursor;
    uint16_t n = 0;
    // Checked here because GetShort would answer its default 0 for a missing count, which looks
    // like an empty string.
    if (!dest || !Fits(&at, 2, limit)) return -1;
    n = GetShort(buf, 0, &at, limit);
    // The sum is done in int, so a count of 65535 gives 65536 and does not wrap to 0. A capacity
    // of 4 takes at most 3 bytes of text.
    if (n + 1 > capacity || GetStringA(buf, dest, n, &at, limit) < 0) return -1;
    *cursor = at;
    return n;
}

int GetVarString(const void* buf, wchar_t* dest, int capacity, int* cursor, int limit) {
    int at = *cursor;
    if (!dest || !Fits(&at, 3, limit)) return -1;
    uint8_t unit = GetByte(buf, 0, &at, limit);
    uint16_t n = GetShort(buf, 0, &at, limit);
    // A null buffer ends here too, since GetByte then answers 0, which is no valid unit size.
    if ((unit != 2 && unit != 4) || n + 1 > capacity) return -1;
    if (GetString(buf, dest, n, unit, &at, limit) < 0) return -1;
    dest[n] = L'\0';
    *cursor = at;
    return n;
}

// [SECTION] CPack

CPack::CPack(int size) {
    assert(size >= 0 && "a pack of negative size");
    if (size <= 0) return;
    // The memory starts zeroed, so reading a field not yet written, within the capacity, gives
    // zero bytes.
    buffer_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!buffer_) return;  // out of memory: an empty pack refuses every field
    capacity_ = size;
    owns_ = true;
}

CPack::CPack(void* data, int length, int capacity, int cursor)
    : capacity_(capacity), buffer_(static_cast<uint8_t*>(data)), cursor_(cursor), length_(length) {
    // The order matters: the cursor is settled first, then the length against it, then the
    // capacity against the length. Length 12 with capacity 0 ends as capacity 12. The capacity is
    // thus never negative, which Fits would take as unlimited.
    if (cursor_ < 0) cursor_ = 0;
    if (length_ < 0) length_ = 0;
    if (cursor_ > length_) length_ = cursor_;
    if (capacity_ < length_) capacity_ = length_;
}

CPack::~CPack() {
    if (owns_) std::free(buffer_);
}

// The setters pass the result of the write as the argument, so the cursor has already moved when
// this runs. Overwriting earlier bytes leaves the length as it is: length 10 with the cursor going
// from 2 to 6 stays 10.
bool CPack::Wrote(bool ok) {
    if (ok && cursor_ > length_) length_ = cursor_;
    return ok;
}

int CPack::GetString(wchar_t* dest, int count, int unitSize) {
    // The NetE:: prefix is needed: inside the class the plain name finds the member, which hides
    // the free function. Reads are bounded by the capacity, not by the length.
    return NetE::GetString(buffer_, dest, count, unitSize, &cursor_, capacity_);
}
int CPack::GetStringA(char* dest, int length) {
    return NetE::GetStringA(buffer_, dest, length, &cursor_, capacity_);
}
int CPack::GetVarString(wchar_t* dest, int capacity) {
    return NetE::GetVarString(buffer_, dest, capacity, &cursor_, capacity_);
}
int CPack::GetVarStringA(char* dest, int capacity) {
    return NetE::GetVarStringA(buffer_, dest, capacity, &cursor_, capacity_);
}
int CPack::GetBuffer(void* dest, int length) {
    return NetE::GetBuffer(buffer_, dest, length, &cursor_, capacity_);
}
uint8_t CPack::GetByte(uint8_t def) {
    return NetE::GetByte(buffer_, def, &cursor_, capacity_);
}
uint16_t CPack::GetShort(uint16_t def) {
    return NetE::GetShort(buffer_, def, &cursor_, capacity_);
}
int32_t CPack::GetInt(int32_t def) {
    return NetE::GetInt(buffer_, def, &cursor_, capacity_);
}
uint32_t CPack::GetULong(uint32_t def) {
    return NetE::GetULong(buffer_, def, &cursor_, capacity_);
}
float CPack::Getfloat(float def) {
    return NetE::Getfloat(buffer_, def, &cursor_, capacity_);
}
int64_t CPack::GetInt64(int64_t def) {
    return NetE::GetInt64(buffer_, def, &cursor_, capacity_);
}

bool CPack::SetString(const wchar_t* text, int count) {
    return Wrote(NetE::SetString(buffer_, text, count, &cursor_, capacity_));
}
bool CPack::SetStringA(const char* text, int length) {
    return Wrote(NetE::SetStringA(buffer_, text, length, &cursor_, capacity_));
}
bool CPack::SetVarString(const wchar_t* text) {
    return Wrote(NetE::SetVarString(buffer_, text, &cursor_, capacity_));
}
bool CPack::SetVarStringA(const char* text) {
    return Wrote(NetE::SetVarStringA(buffer_, text, &cursor_, capacity_));
}
bool CPack::SetBuffer(const void* data, int length) {
    return Wrote(NetE::SetBuffer(buffer_, data, length, &cursor_, capacity_));
}
bool CPack::SetByte(uint8_t v) {
    return Wrote(NetE::SetByte(buffer_, v, &cursor_, capacity_));
}
bool CPack::SetShort(uint16_t v) {
    return Wrote(NetE::SetShort(buffer_, v, &cursor_, capacity_));
}
bool CPack::SetInt(int32_t v) {
    return Wrote(NetE::SetInt(buffer_, v, &cursor_, capacity_));
}
bool CPack::SetULong(uint32_t v) {
    return Wrote(NetE::SetULong(buffer_, v, &cursor_, capacity_));
}
bool CPack::Setfloat(float v) {
    return Wrote(NetE::Setfloat(buffer_, v, &cursor_, capacity_));
}
bool CPack::SetInt64(int64_t v) {
    return Wrote(NetE::SetInt64(buffer_, v, &cursor_, capacity_));
}

// [SECTION] _tagCHECK_PACK

namespace {

constexpr int kSmallStore = 65535;  // the store every connection starts with
constexpr int kKeptStore = 131070;  // a drained store larger than this is shrunk
constexpr int kLargeBody = 262140;  // bodies above this are logged, still accepted
constexpr int kFrameOverhead = 8;   // head (2), size (4), tail (2)

// Two upper-case digits per byte, separated by spaces: bytes 10 and 255 give "0A FF".
std::string HexDump(const uint8_t* p, int n) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (int k = 0; k < n; ++k) {
        if (k) out += ' ';
        out += kDigits[p[k] >> 4];
        out += kDigits[p[k] & 15];
    }
    return out;
}

}  // namespace

int _tagCHECK_PACK::Limit() const {
    return limit > 0 ? limit : vesk::Settings().frameLimit;
}

bool _tagCHECK_PACK::PushPack(const void* data, int length) {
    if (!data || length <= 0 || error == kTooLong) return false;
    // PopPack refuses a long header before its body is waited for, so at most one frame
    // within the limit and the rest of one receive are ever buffered. Anything more
    // means the caller did not pop; refuse it rather than let the counts overflow.
    const int64_t ceiling = static_cast<int64_t>(Limit()) + kFrameOverhead + (int64_t{1} << 24);
    if (static_cast<int64_t>(pending) + length > ceiling) {
        OutLogA(kNetLog, "reassembly buffer full: %d bytes pending, %d more", pending, length);
        // The error is set first and Reset is told to keep it; a plain Reset() would clear it and
        // let later pushes through.
        error = kTooLong;
        Reset(false);
        return false;
    }
    // Space already consumed at the front counts as used here, since new bytes go after start +
    // pending.
    int64_t needed = static_cast<int64_t>(start) + pending + length;
    if (static_cast<int64_t>(store.size()) < needed) {
        // Growing to the starting size keeps the offsets valid, so nothing has to move.
        if (needed <= kSmallStore - 1) {
            store.resize(kSmallStore);
        } else {
            // The move must come before the resize, which may shrink the store and cut off bytes
            // at its end. With start 60000, pending 3000 and length 4000, needed is 67000: the
            // 3000 bytes go to the front and the store becomes 7001 long.
            if (start > 0 && pending > 0) std::memmove(&store[0], &store[start], pending);
            start = 0;
            store.resize(static_cast<size_t>(pending) + static_cast<size_t>(length) + 1);
        }
    }
    std::memcpy(&store[static_cast<size_t>(start) + pending], data, length);
    pending += length;
    return true;
}

bool _tagCHECK_PACK::PopPack(std::string* out) {
    assert(out && "popping a frame into nothing");
    out->clear();
    // Head and size are enough to judge a frame; its tail is waited for only when the
    // announced size is within the limit.
    if (error == kTooLong || pending < 6) return false;
    // Points into the store, so it is valid only until the store is reset or resized.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(store.data()) + start;
    int at = 0;
    uint16_t head = NetE::GetShort(p, 0, &at, pending);
    if (head != PACK_HEAD) {
        OutLogA(kNetLog, "Pack head not match: %s",
                HexDump(p, pending < 20 ? pending : 20).c_str());
        error = kHeadMismatch;
        Reset(false);
        return false;
    }
    int32_t size = NetE::GetInt(p, 0, &at, pending);
    // The size is read as signed, so a value with the top bit set is refused here as negative.
    if (size <= 0) {
        OutLogA(kNetLog, "recv data size <= 0 from one pack!");
        error = kBadSize;
        Reset(false);
        return false;
    }
    if (size > Limit()) {
        OutLogA(kNetLog, "frame of %d bytes announced, more than the limit of %d", size,
                Limit());
        error = kTooLong;
        Reset(false);
        return false;
    }
    if (size > kLargeBody) OutStringA("recv data size %d > 256K from one pack!", size);
    // Computed in 64 bits because a size close to INT_MAX plus the overhead would overflow int.
    int64_t whole = static_cast<int64_t>(size) + kFrameOverhead;
    if (pending < whole) return false;
    // The tail follows the 6 header bytes and the body. For size 10 the frame is 18 bytes and the
    // tail sits at offsets 16 and 17. The sum fits int, as `whole` is no more than pending.
    at = 6 + size;
    uint16_t tail = NetE::GetShort(p, 0, &at, pending);
    if (tail != PACK_TAIL) {
        OutLogA(kNetLog, "Pack tail not match!");
        error = kTailMismatch;
        Reset(false);
        return false;
    }
    // Copied out before the store may be shrunk below.
    out->assign(reinterpret_cast<const char*>(p) + 6, size);
    start += static_cast<int>(whole);
    pending -= static_cast<int>(whole);
    // Only a drained store is rewound and shrunk, since then no unread bytes can be lost.
    // Otherwise start just moves on and the next frame is read from there.
    if (pending == 0) {
        start = 0;
        if (store.size() > static_cast<size_t>(kKeptStore)) {
            store.resize(kKeptStore);
            store.shrink_to_fit();
        }
    }
    return true;
}

void _tagCHECK_PACK::Reset(bool clearError) {
    start = 0;
    pending = 0;
    store.clear();
    // clear() alone may keep the allocation; this asks for the memory back.
    store.shrink_to_fit();
    if (clearError) error = kNoError;
}

}  // namespace NetE
