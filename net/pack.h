// Typed little-endian fields over a byte buffer (CPack and the free functions of
// the same names) and the reassembly buffer that cuts whole frames out of the
// received stream (_tagCHECK_PACK). Neither is locked: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

namespace NetE {

// [SECTION] Free field functions
// Each takes the buffer, the value (writers) or the default / destination (readers),
// a pointer to the cursor and the limit; a negative limit means unlimited. A field
// that would pass the limit is neither read nor written and the cursor stays.
bool SetByte(void* buf, uint8_t value, int* cursor, int limit);
bool SetShort(void* buf, uint16_t value, int* cursor, int limit);
bool SetInt(void* buf, int32_t value, int* cursor, int limit);
bool SetULong(void* buf, uint32_t value, int* cursor, int limit);
bool Setfloat(void* buf, float value, int* cursor, int limit);
bool SetInt64(void* buf, int64_t value, int* cursor, int limit);
bool SetBuffer(void* buf, const void* data, int length, int* cursor, int limit);
// `length` narrow bytes, no count and no terminator on the wire.
bool SetStringA(void* buf, const char* text, int length, int* cursor, int limit);
// `count` wide characters stored as 4-byte units, no terminator on the wire.
bool SetString(void* buf, const wchar_t* text, int count, int* cursor, int limit);
// 16-bit byte count, then the bytes (texts longer than 65535 bytes are refused).
bool SetVarStringA(void* buf, const char* text, int* cursor, int limit);
// Unit size 4, 16-bit character count, then the characters.
bool SetVarString(void* buf, const wchar_t* text, int* cursor, int limit);

uint8_t GetByte(const void* buf, uint8_t def, int* cursor, int limit);
uint16_t GetShort(const void* buf, uint16_t def, int* cursor, int limit);
int32_t GetInt(const void* buf, int32_t def, int* cursor, int limit);
uint32_t GetULong(const void* buf, uint32_t def, int* cursor, int limit);
float Getfloat(const void* buf, float def, int* cursor, int limit);
int64_t GetInt64(const void* buf, int64_t def, int* cursor, int limit);
// Readers of counted data answer the count read or -1.
int GetBuffer(const void* buf, void* dest, int length, int* cursor, int limit);
// Copies `length` bytes and adds a terminating zero: `dest` holds length + 1 bytes.
int GetStringA(const void* buf, char* dest, int length, int* cursor, int limit);
// Reads `count` characters of `unitSize` bytes (2 or 4) into wide characters; 2-byte
// units are widened. No terminator is added: `dest` holds `count` characters.
int GetString(const void* buf, wchar_t* dest, int count, int unitSize, int* cursor, int limit);
// `capacity` is the size of `dest` including the terminating zero the reader adds;
// a stored count that does not fit is refused.
int GetVarStringA(const void* buf, char* dest, int capacity, int* cursor, int limit);
int GetVarString(const void* buf, wchar_t* dest, int capacity, int* cursor, int limit);

// [SECTION] CPack
// A byte buffer with a cursor. Owns its buffer when made with CPack(size); wraps
// (borrows) caller memory with the four-argument constructor.
class CPack {
public:
    CPack() = default;
    explicit CPack(int size);
    // Wraps caller memory, which must outlive the pack. The length is raised to the
    // cursor and a capacity below the length becomes the length, so wrapping
    // received data with capacity 0 reads exactly `length` bytes.
    CPack(void* data, int length, int capacity, int cursor);
    CPack(const void* data, int length, int capacity, int cursor)
        : CPack(const_cast<void*>(data), length, capacity, cursor) {}
    ~CPack();
    CPack(const CPack&) = delete;
    CPack& operator=(const CPack&) = delete;

    int GetString(wchar_t* dest, int count, int unitSize);
    int GetStringA(char* dest, int length);
    int GetVarString(wchar_t* dest, int capacity);
    int GetVarStringA(char* dest, int capacity);
    int GetBuffer(void* dest, int length);
    uint8_t GetByte(uint8_t def);
    uint16_t GetShort(uint16_t def);
    int32_t GetInt(int32_t def);
    uint32_t GetULong(uint32_t def);
    float Getfloat(float def);
    int64_t GetInt64(int64_t def);

    bool SetString(const wchar_t* text, int count);
    bool SetStringA(const char* text, int length);
    bool SetVarString(const wchar_t* text);
    bool SetVarStringA(const char* text);
    bool SetBuffer(const void* data, int length);
    bool SetByte(uint8_t value);
    bool SetShort(uint16_t value);
    bool SetInt(int32_t value);
    bool SetULong(uint32_t value);
    bool Setfloat(float value);
    bool SetInt64(int64_t value);

    // True when the cursor has reached the length.
    bool IsEnd() const { return cursor_ >= length_; }

    int Capacity() const { return capacity_; }
    uint8_t* Buffer() const { return buffer_; }
    int Cursor() const { return cursor_; }
    int Length() const { return length_; }
    // Bytes between the cursor and the length.
    int Remaining() const { return length_ > cursor_ ? length_ - cursor_ : 0; }

private:
    // After a successful write: the length follows the furthest cursor.
    bool Wrote(bool ok);

    int capacity_ = 0;
    uint8_t* buffer_ = nullptr;
    int cursor_ = 0;
    int length_ = 0;
    bool owns_ = false;
};

// [SECTION] _tagCHECK_PACK
// The reassembly buffer of a connection: received (deciphered) bytes go in, whole
// frame bodies come out. Framing errors resynchronise by discarding what is buffered.
struct _tagCHECK_PACK {
    static constexpr uint16_t PACK_HEAD = 0xEE22;
    static constexpr uint16_t PACK_TAIL = 0x22EE;

    enum Error : unsigned {
        kNoError = 0,
        kHeadMismatch = 1,
        kBadSize = 2,
        kTailMismatch = 3,
        kTooLong = 4,  // a header announced a body over the limit; the stream is garbage
    };

    int start = 0;       // offset of the first unconsumed byte in the store
    int pending = 0;     // number of unconsumed bytes
    std::string store;   // the bytes; its size is the store's length
    unsigned error = 0;  // the last error seen, kept until Reset
    // The longest body accepted; 0: the "frameLimit" build setting. A header announcing
    // more is refused as soon as it is read (kTooLong), before any byte of the body is
    // waited for, and every later push is refused until Reset.
    int limit = 0;

    // Appends received bytes. False for no data, a length of 0 or less, after kTooLong,
    // or when the buffered bytes would pass what one frame over the limit can hold.
    bool PushPack(const void* data, int length);
    // Copies the body of the next whole frame (the N bytes between the size field and
    // the tail) into *out and consumes the frame; false with *out empty otherwise.
    bool PopPack(std::string* out);
    // Forgets every buffered byte, and the last error unless told to keep it.
    void Reset(bool clearError = true);
    // The limit in force: `limit`, or the build setting when it is 0.
    int Limit() const;
};

}  // namespace NetE
