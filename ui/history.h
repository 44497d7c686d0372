// CHistory, one channel of messages kept newest first, with a revision that changes with
// every entry added or dropped. A reader that remembers the revision it last saw knows
// the channel changed even when its size did not (a full history that takes a new entry
// and drops its oldest keeps its size). Main thread only, like the panels reading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace vesk {

template <typename T>
class CHistory {
public:
    using const_iterator = typename std::deque<T>::const_iterator;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const T& front() const { return m_entries.front(); }
    const T& back() const { return m_entries.back(); }
    const T& operator[](size_t i) const { return m_entries[i]; }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // A new newest entry.
    template <typename... Args>
    void emplace_front(Args&&... args) {
        m_entries.emplace_front(std::forward<Args>(args)...);
        ++m_nRevision;
    }
    void push_front(T entry) { emplace_front(std::move(entry)); }
    // Drops the oldest entry (nothing when empty).
    void pop_back() {
        if (m_entries.empty()) return;
        m_entries.pop_back();
        ++m_nRevision;
    }
    // Drops the oldest entries until at most `n` remain.
    void TrimTo(size_t n) {
        while (m_entries.size() > n) pop_back();
    }
    // Changes with every entry added or dropped; never repeats within a run.
    uint64_t Revision() const { return m_nRevision; }

private:
    std::deque<T> m_entries;
    uint64_t m_nRevision = 0;
};

}  // namespace vesk
