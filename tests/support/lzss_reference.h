// A straightforward build of the classic binary-tree LZSS encoder and decoder,
// written from the algorithm's description: byte-by-byte compares, a fresh zeroed
// state per call, one byte at a time through the source and sink. Tests prove the
// library's output identical to it; the wire benchmark measures against it.
// Header-only so that test and benchmark programs can both include it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vesk_test {

// Encoder and decoder share one object: a 4096-byte ring of recent text, index arrays that form
// 256 binary search trees over the ring positions, and the input and output cursors. Only the
// encoder uses the trees; the decoder needs just the ring.
class ReferenceLzss {
public:
    // Matches of 3 to F = 18 bytes are coded, 16 lengths that fit four bits, and a ring position
    // takes the other twelve bits of the pair. NIL is one past the last position, and the arrays
    // have an element there, so links written through NIL stay in bounds.
    static constexpr int N = 4096, F = 18, THRESHOLD = 2, NIL = N;

    static std::vector<uint8_t> Encode(const uint8_t* in, size_t size) {
        auto state = std::make_unique<ReferenceLzss>();
        state->in_ = in;
        state->in_size_ = size;
        state->RunEncode();
        return std::move(state->out_);
    }
    static std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) {
        return Encode(in.data(), in.size());
    }

    static std::vector<uint8_t> Decode(const uint8_t* in, size_t size) {
        auto state = std::make_unique<ReferenceLzss>();
        state->in_ = in;
        state->in_size_ = size;
        state->RunDecode();
        return std::move(state->out_);
    }
    static std::vector<uint8_t> Decode(const std::vector<uint8_t>& in) {
        return Decode(in.data(), in.size());
    }

    // The memory-buffer form: one state kept from call to call (as the classic's
    // static arrays are), bytes written straight into `out`, which must be large
    // enough (three times the input when encoding). Answers the bytes written.
    static size_t EncodeInto(ReferenceLzss* state, const uint8_t* in, size_t size, uint8_t* out) {
        state->Rewind(in, size, out);
        // Behind the coding position the ring reads as a fresh program's zeros.
        std::memset(state->text_buf + N - F, 0, F + F - 1);
        state->RunEncode();
        return static_cast<size_t>(state->out_at_ - out);
    }
    static size_t DecodeInto(ReferenceLzss* state, const uint8_t* in, size_t size, uint8_t* out) {
        state->Rewind(in, size, out);
        state->RunDecode();
        return static_cast<size_t>(state->out_at_ - out);
    }

private:
    // Leaves the ring and the trees alone; RunEncode resets the trees through InitTree. A non-null
    // `out` also makes Put write there instead of into the vector.
    void Rewind(const uint8_t* in, size_t size, uint8_t* out) {
        in_ = in;
        in_size_ = size;
        in_pos_ = 0;
        out_at_ = out;
        match_position = match_length = 0;
    }
    // The end is -1, outside 0 to 255, so a 0xFF byte is not taken for it.
    int Get() { return in_pos_ < in_size_ ? in_[in_pos_++] : -1; }
    void Put(int c) {
        if (out_at_)
            *out_at_++ = static_cast<uint8_t>(c);
        else
            out_.push_back(static_cast<uint8_t>(c));
    }

    // rson[N + 1 + b] is the root of the strings that begin with byte b. A `dad` of NIL marks a
    // position that is in no tree, which DeleteNode relies on.
    void InitTree() {
        for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
        for (int i = 0; i < N; i++) dad[i] = NIL;
    }

    // Adds the F-byte string at `r` to the tree of its first byte, and on the way down leaves the
    // longest match met in match_position and match_length. `cmp` starts at 1 because a root has
    // only a right child.
    void InsertNode(int r) {
        int i, p, cmp = 1;
        unsigned char* key = &text_buf[r];
        p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        match_length = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != NIL) {
                    p = rson[p];
                } else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != NIL) {
                    p = lson[p];
                } else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            // Byte 0 is equal already, as the whole tree shares it. `i` ends as the number of
            // equal bytes: a first difference at index 3 gives 3.
            for (i = 1; i < F; i++)
                if ((cmp = key[i] - text_buf[p + i]) != 0) break;
            // Strictly greater, so the first position met wins among equal lengths; this choice
            // shows in the output bytes.
            if (i > match_length) {
                match_position = p;
                if ((match_length = i) >= F) break;
            }
        }
        // All F bytes are equal: `r` takes over the parent and children of `p`, and `p` leaves the
        // tree. The newer position stays in the ring longer.
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = NIL;
    }

    // Unlinks `p`, which must happen before its text is overwritten, or the tree order would
    // break. `q` is the node that moves up: the sole child, or with two children the largest node
    // of the left subtree.
    void DeleteNode(int p) {
        int q;
        if (dad[p] == NIL) return;
        if (rson[p] == NIL)
            q = lson[p];
        else if (lson[p] == NIL)
            q = rson[p];
        else {
            q = lson[p];
            if (rson[q] != NIL) {
                do {
                    q = rson[q];
                } while (rson[q] != NIL);
                // `q` has no right child here, so its left child can fill its place before `q`
                // adopts the left subtree of `p`.
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = NIL;
    }

    // `r` is where the text to be coded starts, `s` is where the next input byte goes, F places
    // further round the ring, and `len` counts the real bytes waiting. code_buf gathers a flag
    // byte and eight units of at most two bytes, hence 17.
    void RunEncode() {
        int i, c, len, r, s, last_match_length, code_buf_ptr;
        unsigned char code_buf[17], mask;
        InitTree();
        code_buf[0] = 0;
        code_buf_ptr = mask = 1;
        s = 0;
        r = N - F;
        for (i = s; i < r; i++) text_buf[i] = ' ';
        for (len = 0; len < F && (c = Get()) != -1; len++) text_buf[r + len] = c;
        if (len == 0) return;
        // Enters the strings that start in the spaces before the text, so leading spaces can match
        // at once. `r` must come last, since the loop reads the match its insertion leaves.
        for (i = 1; i <= F; i++) InsertNode(r - i);
        InsertNode(r);
        do {
            // Near the end of the input the bytes past `len` are stale, and a match may not reach
            // into them.
            if (match_length > len) match_length = len;
            if (match_length <= THRESHOLD) {
                // A literal counts as length 1, so the advance below moves one byte.
                match_length = 1;
                code_buf[0] |= mask;
                code_buf[code_buf_ptr++] = text_buf[r];
            } else {
                code_buf[code_buf_ptr++] = (unsigned char)match_position;
                // Position 0x123 with length 5 becomes 0x23 and then 0x10 | 2 = 0x12.
                code_buf[code_buf_ptr++] = (unsigned char)(((match_position >> 4) & 0xf0) |
                                                           (match_length - (THRESHOLD + 1)));
            }
            // `mask` is eight bits wide, so the eighth shift makes it 0 and the group is written.
            if ((mask <<= 1) == 0) {
                for (i = 0; i < code_buf_ptr; i++) Put(code_buf[i]);
                code_buf[0] = 0;
                code_buf_ptr = mask = 1;
            }
            // InsertNode overwrites match_length inside the loop, so the count is kept apart.
            last_match_length = match_length;
            for (i = 0; i < last_match_length && (c = Get()) != -1; i++) {
                DeleteNode(s);
                text_buf[s] = c;
                // The first F - 1 bytes are repeated behind the ring, so a compare can run F bytes
                // from any position without wrapping.
                if (s < F - 1) text_buf[s + N] = c;
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            // Input ran out during the advance: the remaining steps still delete old strings, but
            // `len` shrinks and nothing is inserted once it reaches 0.
            while (i++ < last_match_length) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) InsertNode(r);
            }
        } while (len > 0);
        if (code_buf_ptr > 1)
            for (i = 0; i < code_buf_ptr; i++) Put(code_buf[i]);
    }

    void RunDecode() {
        int i, j, k, r, c;
        unsigned int flags;
        for (i = 0; i < N - F; i++) text_buf[i] = ' ';
        r = N - F;
        flags = 0;
        for (;;) {
            if (((flags >>= 1) & 256) == 0) {
                if ((c = Get()) == -1) break;
                // The high bits count the units: bit 8 stays set through seven shifts and is clear
                // after the eighth, when a new flag byte is due.
                flags = c | 0xff00;
            }
            if (flags & 1) {
                if ((c = Get()) == -1) break;
                Put(c);
                text_buf[r++] = c;
                r &= (N - 1);
            } else {
                if ((i = Get()) == -1) break;
                if ((j = Get()) == -1) break;
                i |= ((j & 0xf0) << 4);
                j = (j & 0x0f) + THRESHOLD;
                // `j` is the length less one, hence `<=`: a stored 2 gives j = 4 and five bytes.
                for (k = 0; k <= j; k++) {
                    // Each byte goes back into the ring before the next is read, so a match may
                    // overlap its own output; from one place back it repeats the last byte.
                    c = text_buf[(i + k) & (N - 1)];
                    Put(c);
                    text_buf[r++] = c;
                    r &= (N - 1);
                }
            }
        }
    }

public:
    // Zeroed like the static state of a freshly started program.
    unsigned char text_buf[N + F - 1] = {};
    int match_position = 0, match_length = 0;
    int lson[N + 1] = {}, rson[N + 257] = {}, dad[N + 1] = {};

private:
    const uint8_t* in_ = nullptr;
    size_t in_size_ = 0, in_pos_ = 0;
    std::vector<uint8_t> out_;
    uint8_t* out_at_ = nullptr;
};

}  // namespace vesk_test
