#include "host/desktop/terminal_input.h"

namespace desk {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kCtrlD = 0x04;
constexpr unsigned char kCtrlH = 0x08;
constexpr unsigned char kDel = 0x7f;
constexpr std::string_view kTypeWord = "type ";

// The escape sequences terminals send for the keys the game knows: normal and
// application cursor mode, and the xterm, VT220 and rxvt forms of Home and End.
struct Sequence {
    const char* bytes;
    engine::KeyCode key;
};
constexpr Sequence kSequences[] = {
    {"\x1b[A", engine::kKeyUpArrow},    {"\x1bOA", engine::kKeyUpArrow},
    {"\x1b[B", engine::kKeyDownArrow},  {"\x1bOB", engine::kKeyDownArrow},
    {"\x1b[C", engine::kKeyRightArrow}, {"\x1bOC", engine::kKeyRightArrow},
    {"\x1b[D", engine::kKeyLeftArrow},  {"\x1bOD", engine::kKeyLeftArrow},
    {"\x1b[H", engine::kKeyKpHome},     {"\x1bOH", engine::kKeyKpHome},
    {"\x1b[1~", engine::kKeyKpHome},    {"\x1b[7~", engine::kKeyKpHome},
    {"\x1b[F", engine::kKeyEnd},        {"\x1bOF", engine::kKeyEnd},
    {"\x1b[4~", engine::kKeyEnd},       {"\x1b[8~", engine::kKeyEnd},
    {"\x1bOM", engine::kKeyKpEnter},
};

// A sequence is over at its final byte: after "ESC [" a byte from '@' to '~', after
// "ESC O" any byte.
bool SequenceComplete(const std::string& s) {
    if (s.size() < 3) return false;
    if (s[1] == 'O') return true;
    const unsigned char last = static_cast<unsigned char>(s.back());
    return last >= 0x40 && last <= 0x7e;
}

}  // namespace

std::vector<TerminalEvent> TerminalKeys::Feed(std::string_view bytes) {
    std::vector<TerminalEvent> out;
    for (char c : bytes) Byte(static_cast<unsigned char>(c), out);
    return out;
}

std::vector<TerminalEvent> TerminalKeys::Flush() {
    std::vector<TerminalEvent> out;
    if (escape_ == "\x1b") {
        escape_.clear();
        Key(engine::kKeyBack, out);
    }
    return out;
}

void TerminalKeys::Key(engine::KeyCode k, std::vector<TerminalEvent>& out) {
    TerminalEvent e;
    e.kind = TerminalEvent::Kind::kKey;
    e.key = k;
    out.push_back(e);
}

void TerminalKeys::Byte(unsigned char c, std::vector<TerminalEvent>& out) {
    if (!escape_.empty()) {
        if (escape_.size() == 1 && c != '[' && c != 'O') {
            // Escape on its own, then something else: Back, and the byte is read anew.
            escape_.clear();
            Key(engine::kKeyBack, out);
            Byte(c, out);
            return;
        }
        escape_ += static_cast<char>(c);
        if (escape_.size() > 8) escape_.clear();  // no key sends anything this long
        if (SequenceComplete(escape_)) Sequence(out);
        return;
    }
    if (c == kEsc) {
        escape_ = "\x1b";
        return;
    }
    if (c == '\r' || c == '\n') {
        if (line_.empty()) {
            Key(engine::kKeyKpEnter, out);
            return;
        }
        TerminalEvent e;
        e.kind = TerminalEvent::Kind::kLine;
        e.line = line_;
        out.push_back(e);
        line_.clear();
        hidden_.clear();
        echo_ += "\n";
        return;
    }
    if (c == kDel || c == kCtrlH) {
        if (line_.empty()) {
            TerminalEvent e;
            e.kind = TerminalEvent::Kind::kBackspace;
            out.push_back(e);
            return;
        }
        // One whole character goes, however many bytes it took.
        size_t start = line_.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(line_[start]) & 0xC0) == 0x80) --start;
        line_.erase(start);
        hidden_.resize(start);
        echo_ += "\b \b";
        return;
    }
    if (c == kCtrlD) {
        if (line_.empty()) {
            TerminalEvent e;
            e.kind = TerminalEvent::Kind::kEnd;
            out.push_back(e);
        }
        return;
    }
    if (c < 0x20) return;  // other control bytes mean nothing here
    const bool hidden = Hidden(line_.size());
    line_ += static_cast<char>(c);
    hidden_.push_back(hidden);
    if (!hidden) {
        echo_ += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {
        echo_ += '*';
    }
}

void TerminalKeys::Sequence(std::vector<TerminalEvent>& out) {
    for (const auto& s : kSequences) {
        if (escape_ == s.bytes) {
            escape_.clear();
            Key(s.key, out);
            return;
        }
    }
    escape_.clear();  // a key the game does not know (F keys, Insert ...): nothing
}

bool TerminalKeys::Hidden(size_t at) const {
    return secret_ && at >= kTypeWord.size() && line_.compare(0, kTypeWord.size(), kTypeWord) == 0;
}

std::string TerminalKeys::TakeEcho() {
    std::string e;
    e.swap(echo_);
    return e;
}

std::string TerminalKeys::Shown() const {
    std::string shown;
    for (size_t i = 0; i < line_.size(); ++i) {
        if (!hidden_[i]) {
            shown += line_[i];
        } else if ((static_cast<unsigned char>(line_[i]) & 0xC0) != 0x80) {
            shown += '*';
        }
    }
    return shown;
}

}  // namespace desk
