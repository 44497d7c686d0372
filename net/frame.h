// The game connection's frames: JSON text in, enciphered frame bytes out; received
// bytes in, JSON messages out. Pure buffer functions over a borrowed cipher state and
// reassembly buffer, shared by the client connection and the local world; the caller
// adds its own locks (the sending state under the send lock, receiving on one thread).
#pragma once

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "net/pack.h"
#include "net/rc4.h"

namespace NetE {

// Frame layout: head, body size N, then the body (magic, flag, the two payload
// lengths, the stored payload), then the tail. N is the stored length plus 13.
inline constexpr uint32_t kFrameMagic = 0xE7D53FC1;
inline constexpr int kFrameBodyHeader = 13;  // magic 4, flag 1, lengths 4 + 4
inline constexpr int kFrameOverhead = 8;     // head 2, size 4, tail 2
// Payloads longer than this are offered to the compressor.
inline constexpr int kCompressAbove = 512;

// Why a frame body was refused; each is fatal to the connection.
enum class FrameError {
    kNone = 0,
    kShortBody,             // fewer bytes than the body header
    kBadMagic,              // the magic is not kFrameMagic
    kStoredLengthMismatch,  // the stored length is not the bytes present behind the header
    kEmptyPayload,          // an announced length below 1
    kLengthMismatch,        // a plain payload whose two lengths differ
    kImpossibleExpansion,   // more announced than the stored bytes can decode to
    kDecompressOverrun,     // the stored bytes decode to more than announced
    kDecompressedShort,     // the stored bytes decode to less than announced
    kTruncatedRecord,       // fewer than 4 bytes left for a record length
    kEmptyRecord,           // a record length of 0 or less
    kRecordOverrun,         // a record runs past the payload
    kBadJson,               // a record that is not JSON
    kTooLong,               // a frame header announced more than the reassembly limit
};

// A short stable name for logs and test messages ("bad magic").
const char* FrameErrorName(FrameError error);

// Writes the frame for one JSON text (one record) into *frame, compressed when the
// payload is longer than kCompressAbove bytes and shrinks. With a cipher the whole
// frame is enciphered with it. False, leaving *frame empty, for a text too long for
// the 32-bit length fields.
bool WriteFrame(std::string_view json, rc4* cipher, std::string* frame);

// The frames of one sending thread, built in buffers kept from frame to frame: the
// JSON text is written once, straight behind room for the frame's header, and the
// frame is completed and enciphered where it lies. Not locked; one per thread.
class CFrameWriter {
public:
    CFrameWriter();
    ~CFrameWriter();
    CFrameWriter(const CFrameWriter&) = delete;
    CFrameWriter& operator=(const CFrameWriter&) = delete;

    // Sets message[stampKey] = stamp and writes the message's compact JSON as the
    // frame's one record. Answers the CRC-32 of the compact text the message has
    // without that member (for a null message, of "null"), taken around the stamp in
    // the written text when the stamp is its first member.
    uint32_t WriteMessage(Json::Value& message, const char* stampKey, uint32_t stamp);
    // Writes the message's compact JSON, as it stands, as the frame's one record: the
    // frame WriteFrame(JCompact(message)) gives, without the text in between.
    void WriteValue(const Json::Value& message);
    // Takes a JSON text as the frame's one record.
    void WriteText(std::string_view json);
    // Completes the frame of the record written last, compressed as WriteFrame does,
    // and enciphers it with `cipher` when one is given. False for a text too long
    // for the length fields (nothing is left to send then).
    bool Finish(rc4* cipher);

    const char* data() const { return frame_.data(); }
    int size() const { return size_; }

private:
    class Buffer;
    std::string frame_;
    std::string scratch_;
    std::unique_ptr<Buffer> buffer_;
    std::ostream out_;
    int textLength_ = 0;
    int size_ = 0;
};

// Checks one frame body (as _tagCHECK_PACK::PopPack gives it) and appends its
// messages in order. On an error the messages of the records before it are kept.
FrameError ReadFrameBody(std::string_view body, std::vector<Json::Value>* messages);

// Deciphers a received chunk with `cipher` (null: the bytes are plain), pushes it into
// `pack` and reads every whole frame, appending messages in order. Framing faults are
// resynchronised by `pack` and are not errors; the first bad body stops the reading, and
// a header over the pack's limit answers kTooLong (the stream cannot be trusted again).
FrameError ReceiveFrames(rc4* cipher, _tagCHECK_PACK* pack, const void* data, int length,
                         std::vector<Json::Value>* messages);

// The two cipher states and the reassembly buffer of one end of a connection, keyed
// from the build settings in that end's order. Not locked.
struct FrameCodec {
    rc4 send;
    rc4 receive;
    _tagCHECK_PACK pack;

    void Key(CipherOrder order) {
        KeyConnectionCiphers(order, &send, &receive);
        pack.Reset();
    }
    // Clears both states and the buffer (a dropped connection).
    void Clear() {
        send.clear();
        receive.clear();
        pack.Reset();
    }
    bool Write(std::string_view json, std::string* frame) { return WriteFrame(json, &send, frame); }
    FrameError Read(const void* data, int length, std::vector<Json::Value>* messages) {
        return ReceiveFrames(&receive, &pack, data, length, messages);
    }
};

}  // namespace NetE
