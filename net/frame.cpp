#include "net/frame.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "net/crc32.h"
#include "net/json_safe.h"
#include "net/log.h"
#include "net/lz.h"

namespace NetE {

const char* FrameErrorName(FrameError error) {
    switch (error) {
        case FrameError::kNone:
            return "none";
        case FrameError::kShortBody:
            return "short body";
        case FrameError::kBadMagic:
            return "bad magic";
        case FrameError::kStoredLengthMismatch:
            return "stored length mismatch";
        case FrameError::kEmptyPayload:
            return "empty payload";
        case FrameError::kLengthMismatch:
            return "length mismatch";
        case FrameError::kImpossibleExpansion:
            return "impossible expansion";
        case FrameError::kDecompressOverrun:
            return "decompress overrun";
        case FrameError::kDecompressedShort:
            return "decompressed short";
        case FrameError::kTruncatedRecord:
            return "truncated record";
        case FrameError::kEmptyRecord:
            return "empty record";
        case FrameError::kRecordOverrun:
            return "record overrun";
        case FrameError::kBadJson:
            return "bad json";
        case FrameError::kTooLong:
            return "frame too long";
    }
    return "unknown";
}

namespace {

// Head, body size and the body header come before the stored payload; the payload
// starts with the record's length.
constexpr int kHeadRoom = 2 + 4 + kFrameBodyHeader;
constexpr int kRecordLength = 4;
// The compressor's scratch is three times the payload; keep all of it in an int.
constexpr size_t kLongestText = std::numeric_limits<int32_t>::max() / 3 - 64;

// Completes a frame whose record (its length field still to be written, then the
// text) lies at kHeadRoom: compresses the payload into `scratch` and back over itself
// when that shrinks it, then writes the header and the tail. `frame` has room for
// kHeadRoom + the payload + the tail. Answers the whole frame's length.
int CompleteFrame(char* frame, int textLength, std::string* scratch) {
    const int payloadLength = textLength + kRecordLength;
    int at = kHeadRoom;
    SetInt(frame, textLength, &at, kHeadRoom + kRecordLength);
    int storedLength = payloadLength;
    uint8_t flag = 0;
    if (payloadLength > kCompressAbove) {
        const size_t room = static_cast<size_t>(payloadLength) * 3;
        if (scratch->size() < room) scratch->resize(room);
        CLZCompress lz;
        int packed =
            lz.Compress(frame + kHeadRoom, payloadLength, scratch->data(), static_cast<int>(room));
        if (packed > 0 && packed < payloadLength) {
            std::memcpy(frame + kHeadRoom, scratch->data(), static_cast<size_t>(packed));
            storedLength = packed;
            flag = 1;
        }
    }
    const int whole = storedLength + kFrameBodyHeader + kFrameOverhead;
    CPack pack(frame, 0, whole, 0);
    pack.SetShort(_tagCHECK_PACK::PACK_HEAD);
    pack.SetInt(storedLength + kFrameBodyHeader);
    pack.SetULong(kFrameMagic);
    pack.SetByte(flag);
    pack.SetInt(payloadLength);
    pack.SetInt(storedLength);
    at = kHeadRoom + storedLength;
    SetShort(frame, _tagCHECK_PACK::PACK_TAIL, &at, whole);
    assert(at == whole && "frame fields do not add up");
    return whole;
}

}  // namespace

bool WriteFrame(std::string_view json, rc4* cipher, std::string* frame) {
    assert(frame && "writing a frame into nothing");
    frame->clear();
    if (json.size() > kLongestText) return false;
    const int textLength = static_cast<int>(json.size());
    frame->resize(static_cast<size_t>(kHeadRoom + kRecordLength + textLength + 2));
    std::memcpy(frame->data() + kHeadRoom + kRecordLength, json.data(), json.size());
    std::string scratch;
    const int whole = CompleteFrame(frame->data(), textLength, &scratch);
    frame->resize(static_cast<size_t>(whole));
    if (cipher) cipher->convert(frame->data(), whole, frame->data());
    return true;
}

// [SECTION] The sending thread's frame writer

// An output stream's buffer over a string: bytes go straight into the string, which
// grows by doubling and is never shrunk, so a warm writer allocates nothing.
class CFrameWriter::Buffer : public std::streambuf {
public:
    explicit Buffer(std::string* target) : target_(target) {}

    // Puts the next byte at `offset`.
    void Start(size_t offset) {
        if (target_->size() < offset + 256) target_->resize(offset + 256);
        char* base = target_->data();
        setp(base, base + target_->size());
        Skip(offset);
    }
    size_t Used() const { return static_cast<size_t>(pptr() - target_->data()); }

protected:
    int_type overflow(int_type c) override {
        Grow(1);
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (epptr() - pptr() < n) Grow(static_cast<size_t>(n));
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        Skip(static_cast<size_t>(n));
        return n;
    }

private:
    void Grow(size_t more) {
        const size_t used = Used();
        target_->resize(std::max(target_->size() * 2, used + more + 256));
        char* base = target_->data();
        setp(base, base + target_->size());
        Skip(used);
    }
    // pbump takes an int; texts beyond its range are refused later, but the pointer
    // must still move correctly.
    void Skip(size_t n) {
        while (n > 0) {
            const int step = static_cast<int>(std::min<size_t>(n, 1u << 30));
            pbump(step);
            n -= static_cast<size_t>(step);
        }
    }
    std::string* target_;
};

CFrameWriter::CFrameWriter() : buffer_(std::make_unique<Buffer>(&frame_)), out_(buffer_.get()) {}

CFrameWriter::~CFrameWriter() = default;

namespace {

int DecimalDigits(uint32_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

}  // namespace

void CFrameWriter::WriteValue(const Json::Value& message) {
    out_.clear();
    buffer_->Start(kHeadRoom + kRecordLength);
    JCompactTo(message, &out_);
    const size_t length = buffer_->Used() - (kHeadRoom + kRecordLength);
    textLength_ = length > kLongestText ? -1 : static_cast<int>(length);
}

uint32_t CFrameWriter::WriteMessage(Json::Value& message, const char* stampKey, uint32_t stamp) {
    const bool wasNull = message.isNull();
    message[stampKey] = stamp;
    WriteValue(message);
    const size_t length = buffer_->Used() - (kHeadRoom + kRecordLength);
    if (wasNull) return CRC32_C("null", 4);

    // The writer orders members by name, so a stamp that sorts first opens the text:
    // {"<key>":<digits>, followed by a comma or the closing brace. The text without
    // it is the opening brace and what follows the comma.
    const char* text = frame_.data() + kHeadRoom + kRecordLength;
    const size_t keyLength = std::strlen(stampKey);
    const Json::Value& stamped = message;
    const char* nameEnd = nullptr;
    const char* name = stamped.begin().memberName(&nameEnd);
    const size_t end = 1 + 1 + keyLength + 2 + static_cast<size_t>(DecimalDigits(stamp));
    if (name && static_cast<size_t>(nameEnd - name) == keyLength &&
        std::memcmp(name, stampKey, keyLength) == 0 && length > end && text[0] == '{' &&
        text[1] == '"' && std::memcmp(text + 2, stampKey, keyLength) == 0 &&
        text[2 + keyLength] == '"' && text[3 + keyLength] == ':' &&
        (text[end] == ',' || text[end] == '}')) {
        const size_t skip = text[end] == ',' ? 1 : 0;
        uLong crc = crc32_z(0, reinterpret_cast<const Bytef*>(text), 1);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(text + end + skip), length - end - skip);
        return static_cast<uint32_t>(crc);
    }
    // A member sorts before the stamp (or its key needs escaping): write the text
    // without it once more.
    Json::Value copy = message;
    copy.removeMember(stampKey);
    return CRC32(JCompact(copy));
}

void CFrameWriter::WriteText(std::string_view json) {
    if (json.size() > kLongestText) {
        textLength_ = -1;
        return;
    }
    textLength_ = static_cast<int>(json.size());
    const size_t need = static_cast<size_t>(kHeadRoom + kRecordLength) + json.size() + 2;
    if (frame_.size() < need) frame_.resize(need);
    std::memcpy(frame_.data() + kHeadRoom + kRecordLength, json.data(), json.size());
}

bool CFrameWriter::Finish(rc4* cipher) {
    size_ = 0;
    if (textLength_ < 0) return false;
    const size_t need = static_cast<size_t>(kHeadRoom + kRecordLength + textLength_ + 2);
    if (frame_.size() < need) frame_.resize(need);
    size_ = CompleteFrame(frame_.data(), textLength_, &scratch_);
    if (cipher) cipher->convert(frame_.data(), size_, frame_.data());
    textLength_ = -1;  // a frame is finished once
    return true;
}

namespace {

// Reads the records of a checked payload.
FrameError ReadRecords(const char* payload, int length, std::vector<Json::Value>* messages) {
    CPack pack(payload, length, 0, 0);
    while (!pack.IsEnd()) {
        if (pack.Remaining() < 4) return FrameError::kTruncatedRecord;
        int32_t size = pack.GetInt(0);
        if (size <= 0) {
            OutStringA("PartPackSize size %d < 0 in funRecv()", size);
            return FrameError::kEmptyRecord;
        }
        if (size > pack.Remaining()) return FrameError::kRecordOverrun;
        std::string text(static_cast<size_t>(size), '\0');
        pack.GetBuffer(text.data(), size);
        Json::Value message;
        if (!JParse(text, &message)) {
            OutStringA("Parse pack is error in funRecv()");
            return FrameError::kBadJson;
        }
        messages->push_back(std::move(message));
    }
    return FrameError::kNone;
}

}  // namespace

FrameError ReadFrameBody(std::string_view body, std::vector<Json::Value>* messages) {
    assert(messages && "reading messages into nothing");
    if (body.size() < static_cast<size_t>(kFrameBodyHeader)) return FrameError::kShortBody;
    if (body.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return FrameError::kStoredLengthMismatch;
    CPack pack(body.data(), static_cast<int>(body.size()), 0, 0);
    uint32_t magic = pack.GetULong(0xFFFFFFFFu);
    if (magic != kFrameMagic) return FrameError::kBadMagic;
    uint8_t flag = pack.GetByte(255);
    int32_t announced = pack.GetInt(0);
    int32_t stored = pack.GetInt(0);
    // The stored bytes are exactly what follows the header: a body that claims more is
    // cut short, one that claims less carries bytes nothing accounts for.
    if (stored < 0 || stored != pack.Remaining()) return FrameError::kStoredLengthMismatch;
    const char* data = body.data() + pack.Cursor();

    if (flag != 1) {
        if (announced != stored) return FrameError::kLengthMismatch;
        if (announced < 1) return FrameError::kEmptyPayload;
        return ReadRecords(data, stored, messages);
    }
    if (announced < 1) return FrameError::kEmptyPayload;
    // Checked before the destination is allocated.
    if (announced > CLZCompress::MaxExpandedSize(stored)) return FrameError::kImpossibleExpansion;
    std::string payload(static_cast<size_t>(announced), '\0');
    CLZCompress lz;
    int produced = lz.UnCompress(data, stored, payload.data(), announced);
    if (produced < 0) return FrameError::kDecompressOverrun;
    if (produced != announced) return FrameError::kDecompressedShort;
    return ReadRecords(payload.data(), announced, messages);
}

FrameError ReceiveFrames(rc4* cipher, _tagCHECK_PACK* pack, const void* data, int length,
                         std::vector<Json::Value>* messages) {
    assert(pack && messages && "receiving without a buffer");
    if (length > 0 && data) {
        if (cipher) {
            std::string plain(static_cast<size_t>(length), '\0');
            cipher->convert(data, length, plain.data());
            pack->PushPack(plain.data(), length);
        } else {
            pack->PushPack(data, length);
        }
    }
    std::string body;
    while (pack->PopPack(&body)) {
        FrameError error = ReadFrameBody(body, messages);
        if (error != FrameError::kNone) return error;
    }
    return pack->error == _tagCHECK_PACK::kTooLong ? FrameError::kTooLong : FrameError::kNone;
}

}  // namespace NetE
