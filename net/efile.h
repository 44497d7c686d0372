// EFile: a reader over an open file or over a block of memory. It owns its file
// handle, and the memory buffer when it read the file whole or was told to own it
// (OwnMemory); otherwise the caller's buffer must outlive it. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace NetE {

class EFile {
public:
    // Low byte of the open mode.
    enum : int {
        kRead = 1,               // "rb"
        kWrite = 2,              // "wb"
        kReadWrite = 3,          // "rb+"
        kCreate = 4,             // "wb+"
        kReadAlso = 5,           // "rb"
        kWholeToMemory = 0x100,  // with a read mode: read a non-empty file whole, then close it
    };
    // The class's own seek origins.
    enum : int { kFromStart = 0, kFromEnd = 1, kFromCurrent = 2 };

    EFile(const char* path, int mode);
    // Memory mode over `length` bytes of caller memory, not owned (see OwnMemory).
    // The length is a size_t: EFile(text, 2) with an int opens the file "text".
    EFile(const void* buffer, size_t length);
    EFile(const char* buffer, size_t length) : EFile(static_cast<const void*>(buffer), length) {}
    virtual ~EFile();
    EFile(const EFile&) = delete;
    EFile& operator=(const EFile&) = delete;

    // Makes the object free the memory buffer (which must come from malloc).
    void OwnMemory();

    bool IsOpen() const;
    bool IsMemory() const { return buffer_ != nullptr; }
    // True when no character is left to read (a closed object is at its end).
    bool IsEOF() const;

    // The next byte (0 to 255), or EOF at the end or on a closed object.
    int GetChar();
    // Pushes `c` back so that the next GetChar answers it; one character deep.
    void UnGetChar(int c);
    // Writes one byte (file mode only); false in memory mode or on failure.
    bool PutChar(int c);

    // Moves the read position; origin is kFromStart, kFromEnd or kFromCurrent. In
    // memory mode the position stays inside the buffer. False for an unknown
    // origin, a closed object or a failed file seek. Drops a pushed-back character.
    bool Seek(long offset, int origin);
    long Tell() const;
    // Size in bytes, the position left where it was.
    long Size() const;

    // Up to `n` bytes from the position; the number read (0 on a closed object).
    size_t Read(void* buffer, size_t n);
    // The whole content, from the start; the position is left at the end.
    size_t Read(std::string& out);
    // Writes (file mode only); the number of bytes written, 0 in memory mode.
    size_t Write(const void* buffer, size_t n);
    size_t Write(const std::string& text);

    // The whole content as text, as Read(std::string&).
    bool GetString(std::string& out);
    std::string GetString();
    // Reads like fgets: at most n - 1 bytes, up to and including a line feed, and
    // a terminating zero. The number of bytes stored (0 at the end).
    size_t GetString(char* buffer, size_t n);

    // The next line without its line end ("\n" or "\r\n"); false at the end.
    bool GetLine(std::string& line);
    // Reads lines until one contains `text`; that line goes to `line` (if given)
    // and the position is left after it. False when no line contains it.
    bool FindLine(const std::string& text, std::string* line = nullptr);
    // Skips spaces, tabs and line ends; the number of bytes skipped.
    size_t SkipWhiteSpace();
    // Skips spaces and tabs only; the number of bytes skipped.
    size_t SkipSpaces();
    // Skips white space, then reads bytes up to the next white space; false when
    // no token is left.
    bool ReadToken(std::string& token);
    // The rest of the current line without its line end, which is consumed.
    // False when nothing was left to read.
    bool ReadUptoEOL(std::string& text);

private:
    enum : unsigned { kPushedBack = 1u << 0, kOwnsBuffer = 1u << 1 };
    enum class Direction { kNone, kReading, kWriting };

    // Notes the next transfer's direction, seeking in place when it changes.
    void Turn(Direction next) const;

    void Close();
    void Attach(const unsigned char* buffer, size_t length);
    int PeekChar();

    FILE* file_ = nullptr;
    unsigned char mode_ = 0;
    int pushed_ = 0;
    unsigned flags_ = 0;
    const unsigned char* buffer_ = nullptr;
    size_t length_ = 0;
    size_t cursor_ = 0;
    mutable Direction direction_ = Direction::kNone;  // of the last file transfer
};

}  // namespace NetE
