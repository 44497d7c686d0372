// The terminal's own keys for vesk-term: with standard input a terminal, bytes are read
// as they are typed, the arrows, Enter, Backspace, Home and End (sent as escape sequences
// or control bytes) become keys, and other typing builds a command line, echoed as it
// grows. A secret field hides what is typed into it after "type ". Owner's thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"

namespace desk {

struct TerminalEvent {
    enum class Kind {
        kLine,       // a command line, ended by Enter
        kKey,        // a key, `key` says which
        kBackspace,  // Backspace with no line being typed: the host decides what it means
        kEnd,        // Control D with no line being typed: the input ends
    };
    Kind kind = Kind::kKey;
    std::string line;
    engine::KeyCode key = engine::kKeyNone;
    bool operator==(const TerminalEvent&) const = default;
};

class TerminalKeys {
public:
    // Reads bytes as the terminal sent them; answers the events they completed. An
    // escape sequence cut between two reads is completed by the next one.
    std::vector<TerminalEvent> Feed(std::string_view bytes);
    // A lone Escape waiting for more bytes is Back once no more come.
    std::vector<TerminalEvent> Flush();

    // What to write back to the terminal since the last call (the echo of typing).
    std::string TakeEcho();
    // The line typed so far, as the terminal shows it (for redrawing it under output).
    std::string Shown() const;
    // While true, what follows "type " is echoed as stars.
    void SetSecret(bool secret) { secret_ = secret; }

private:
    void Byte(unsigned char c, std::vector<TerminalEvent>& out);
    void Sequence(std::vector<TerminalEvent>& out);
    void Key(engine::KeyCode k, std::vector<TerminalEvent>& out);
    bool Hidden(size_t at) const;

    std::string line_;
    std::vector<bool> hidden_;  // per byte of line_: typed while secret after "type "
    std::string escape_;        // an escape sequence read so far
    std::string echo_;
    bool secret_ = false;
};

}  // namespace desk
