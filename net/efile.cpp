/*
 * Reads bytes from a stdio stream or a block of memory through one set of methods, and writes to
 * streams only. A non-null buffer_ selects memory mode; otherwise file_ is used, and with neither
 * the object is closed. Lines, tokens and skips are built on GetChar and one pushed-back byte,
 * which comes before the source's next byte and so is counted or dropped where the position
 * matters. Stream transfers after opening pass through Turn first.
 */
#include "net/efile.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "net/text.h"

namespace NetE {

namespace {

const char* OpenForm(int lowByte) {
    switch (lowByte) {
        case EFile::kRead:
        case EFile::kReadAlso:
            return "rb";
        case EFile::kWrite:
            return "wb";
        case EFile::kReadWrite:
            return "rb+";
        case EFile::kCreate:
            return "wb+";
        default:
            return nullptr;
    }
}

bool IsBlank(int c) {
    return c == ' ' || c == '\t';
}
bool IsWhite(int c) {
    return IsBlank(c) || c == '\r' || c == '\n';
}

}  // namespace

// Only the low byte picks the stdio form, so 0x101 opens with "rb" and then also loads the file. A
// null path or an unknown mode leaves the object closed; a failed allocation leaves the stream
// open instead.
EFile::EFile(const char* path, int mode) : mode_(static_cast<unsigned char>(mode & 0xFF)) {
    const char* form = OpenForm(mode_);
    if (!path || !form) return;
    file_ = std::fopen(path, form);
    bool readOnly = mode_ == kRead || mode_ == kReadAlso;
    if (!file_ || !(mode & kWholeToMemory) || !readOnly) return;

    long size = GetSizeFormLen(file_);
    if (size <= 0) return;  // an empty file stays a (readable) file
    auto* buffer = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!buffer) return;
    size_t got = std::fread(buffer, 1, static_cast<size_t>(size), file_);
    buffer[got] = 0;  // callers may read the content as a zero-terminated text
    // From here the bytes live in memory, so the handle is given back. The length is got, not
    // size, in case the read came up short.
    Close();
    Attach(buffer, got);
    flags_ |= kOwnsBuffer;
}

EFile::EFile(const void* buffer, size_t length) {
    assert((buffer || length == 0) && "memory mode over a null buffer with a length");
    Attach(static_cast<const unsigned char*>(buffer), length);
}

EFile::~EFile() {
    // buffer_ is const because it may be the caller's memory; the flag marks a malloc block that
    // this object has to free.
    if (flags_ & kOwnsBuffer) std::free(const_cast<unsigned char*>(buffer_));
    Close();
}

void EFile::Attach(const unsigned char* buffer, size_t length) {
    buffer_ = buffer;
    length_ = buffer ? length : 0;
    cursor_ = 0;
}

void EFile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void EFile::OwnMemory() {
    if (buffer_) flags_ |= kOwnsBuffer;
}

bool EFile::IsOpen() const {
    return file_ != nullptr || buffer_ != nullptr;
}

bool EFile::IsEOF() const {
    if (flags_ & kPushedBack) return false;
    if (IsMemory()) return cursor_ >= length_;
    if (!file_) return true;
    // stdio reports the end only after a read has failed, so one byte is tried and put back.
    Turn(Direction::kReading);
    int c = std::getc(file_);
    if (c == EOF) return true;
    std::ungetc(c, file_);
    return false;
}

void EFile::Turn(Direction next) const {
    // A stream open for update needs a seek between reading and writing.
    if (file_ && direction_ != next && direction_ != Direction::kNone) {
        std::fseek(file_, 0, SEEK_CUR);
    }
    direction_ = next;
}

int EFile::GetChar() {
    if (flags_ & kPushedBack) {
        flags_ &= ~kPushedBack;
        return pushed_;
    }
    if (IsMemory()) return cursor_ < length_ ? buffer_[cursor_++] : EOF;
    if (!file_) return EOF;
    Turn(Direction::kReading);
    return std::getc(file_);
}

void EFile::UnGetChar(int c) {
    if (c == EOF || !IsOpen()) return;
    // Masked so that a negative char comes back as the byte GetChar would give: -23 becomes 233.
    pushed_ = c & 0xFF;
    flags_ |= kPushedBack;
}

int EFile::PeekChar() {
    int c = GetChar();
    UnGetChar(c);
    return c;
}

bool EFile::PutChar(int c) {
    if (!file_) return false;
    flags_ &= ~kPushedBack;
    Turn(Direction::kWriting);
    return std::putc(c, file_) != EOF;
}

bool EFile::Seek(long offset, int origin) {
    if (!IsOpen()) return false;
    if (IsMemory()) {
        // Kept in signed 64 bits so that no offset can wrap the cursor.
        const long long len = static_cast<long long>(length_);
        long long target;
        switch (origin) {
            case kFromStart:
                target = offset;
                break;
            case kFromEnd:
                target = len - offset;
                break;
            case kFromCurrent:
                target = static_cast<long long>(cursor_) + offset;
                break;
            default:
                return false;
        }
        // Clamping keeps cursor_ within length_, which Read relies on for its unsigned length_ -
        // cursor_. From position 3, a move by -5 ends at 0.
        if (target < 0) target = 0;
        if (target > len) target = len;
        cursor_ = static_cast<size_t>(target);
        flags_ &= ~kPushedBack;
        return true;
    }
    int whence;
    switch (origin) {
        case kFromStart:
            whence = SEEK_SET;
            break;
        case kFromEnd:
            whence = SEEK_END;
            break;
        // After three bytes read and one pushed back, the file stands at 3 but the caller at 2, so
        // a move by 4 is passed on as 3 and lands on 6.
        case kFromCurrent:
            whence = SEEK_CUR;
            // The file is one byte ahead of what the caller has seen.
            if (flags_ & kPushedBack) --offset;
            break;
        default:
            return false;
    }
    flags_ &= ~kPushedBack;
    // The seek itself permits either direction next, so Turn need not add one.
    direction_ = Direction::kNone;
    return std::fseek(file_, offset, whence) == 0;
}

long EFile::Tell() const {
    long back = (flags_ & kPushedBack) ? 1 : 0;
    long pos;
    if (IsMemory()) {
        pos = static_cast<long>(cursor_);
    } else if (file_) {
        pos = std::ftell(file_);
        if (pos < 0) return -1;
    } else {
        return -1;
    }
    // A byte pushed back at position 0 has no place before it, so the answer stays 0.
    return pos >= back ? pos - back : 0;
}

long EFile::Size() const {
    if (IsMemory()) return static_cast<long>(length_);
    return GetSizeFormLen(file_);
}

size_t EFile::Read(void* buffer, size_t n) {
    if (!buffer || n == 0 || !IsOpen()) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // GetChar answers the pushed-back byte without touching the source, so the rest is read from
    // where the source already stands.
    if (flags_ & kPushedBack) {
        out[done++] = static_cast<unsigned char>(GetChar());
    }
    if (IsMemory()) {
        size_t take = std::min(n - done, length_ - cursor_);
        std::memcpy(out + done, buffer_ + cursor_, take);
        cursor_ += take;
        return done + take;
    }
    Turn(Direction::kReading);
    return done + std::fread(out + done, 1, n - done, file_);
}

size_t EFile::Read(std::string& out) {
    out.clear();
    if (!IsOpen()) return 0;
    if (IsMemory()) {
        out.assign(reinterpret_cast<const char*>(buffer_), length_);
        cursor_ = length_;
        flags_ &= ~kPushedBack;
        return out.size();
    }
    if (!Seek(0, kFromStart)) return 0;
    char chunk[4096];
    size_t got;
    while ((got = Read(chunk, sizeof chunk)) > 0) out.append(chunk, got);
    return out.size();
}

size_t EFile::Write(const void* buffer, size_t n) {
    if (!file_ || !buffer || n == 0) return 0;
    flags_ &= ~kPushedBack;
    Turn(Direction::kWriting);
    return std::fwrite(buffer, 1, n, file_);
}

size_t EFile::Write(const std::string& text) {
    return Write(text.data(), text.size());
}

bool EFile::GetString(std::string& out) {
    Read(out);
    return !out.empty();
}

std::string EFile::GetString() {
    std::string out;
    Read(out);
    return out;
}

size_t EFile::GetString(char* buffer, size_t n) {
    if (!buffer || n == 0) return 0;
    size_t done = 0;
    // One place is kept for the zero: with n = 4, "abcdef" gives "abc" and the rest stays for the
    // next call.
    while (done + 1 < n) {
        int c = GetChar();
        if (c == EOF) break;
        buffer[done++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[done] = '\0';
    return done;
}

bool EFile::GetLine(std::string& line) {
    line.clear();
    // The first byte is read apart from the loop to tell an empty line (true) from the end
    // (false). A last line without a line feed still counts.
    int c = GetChar();
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line += static_cast<char>(c);
        c = GetChar();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool EFile::FindLine(const std::string& text, std::string* line) {
    // A separate string, so that `line` keeps its value when nothing matches.
    std::string current;
    while (GetLine(current)) {
        if (current.find(text) != std::string::npos) {
            if (line) *line = current;
            return true;
        }
    }
    return false;
}

size_t EFile::SkipWhiteSpace() {
    size_t skipped = 0;
    while (IsWhite(PeekChar())) {
        GetChar();
        ++skipped;
    }
    return skipped;
}

size_t EFile::SkipSpaces() {
    size_t skipped = 0;
    while (IsBlank(PeekChar())) {
        GetChar();
        ++skipped;
    }
    return skipped;
}

bool EFile::ReadToken(std::string& token) {
    token.clear();
    SkipWhiteSpace();
    int c;
    while ((c = GetChar()) != EOF && !IsWhite(c)) token += static_cast<char>(c);
    // The white byte that ended the token is put back, so a following ReadUptoEOL still meets the
    // line end. At the end of input UnGetChar ignores the EOF.
    UnGetChar(c);
    return !token.empty();
}

bool EFile::ReadUptoEOL(std::string& text) {
    return GetLine(text);
}

}  // namespace NetE
