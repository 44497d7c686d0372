#include "net/frame.h"

#include <cassert>
#include <limits>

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

bool WriteFrame(std::string_view json, rc4* cipher, std::string* frame) {
    assert(frame && "writing a frame into nothing");
    frame->clear();
    // The compressor's scratch is three times the payload; keep all of it in an int.
    constexpr size_t kLongest = std::numeric_limits<int32_t>::max() / 3 - 64;
    if (json.size() > kLongest) return false;
    const int textLength = static_cast<int>(json.size());
    const int payloadLength = textLength + 4;

    std::string payload(static_cast<size_t>(payloadLength), '\0');
    int at = 0;
    SetInt(payload.data(), textLength, &at, payloadLength);
    SetBuffer(payload.data(), json.data(), textLength, &at, payloadLength);

    std::string scratch;
    const std::string* stored = &payload;
    uint8_t flag = 0;
    if (payloadLength > kCompressAbove) {
        scratch.resize(static_cast<size_t>(payloadLength) * 3);
        CLZCompress lz;
        int packed = lz.Compress(payload.data(), payloadLength, scratch.data(),
                                 static_cast<int>(scratch.size()));
        if (packed > 0 && packed < payloadLength) {
            scratch.resize(static_cast<size_t>(packed));
            stored = &scratch;
            flag = 1;
        }
    }

    const int storedLength = static_cast<int>(stored->size());
    const int whole = storedLength + kFrameBodyHeader + kFrameOverhead;
    frame->resize(static_cast<size_t>(whole));
    CPack pack(frame->data(), 0, whole, 0);
    pack.SetShort(_tagCHECK_PACK::PACK_HEAD);
    pack.SetInt(storedLength + kFrameBodyHeader);
    pack.SetULong(kFrameMagic);
    pack.SetByte(flag);
    pack.SetInt(payloadLength);
    pack.SetInt(storedLength);
    pack.SetBuffer(stored->data(), storedLength);
    pack.SetShort(_tagCHECK_PACK::PACK_TAIL);
    assert(pack.Length() == whole && "frame fields do not add up");
    if (cipher) cipher->convert(frame->data(), whole, frame->data());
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
