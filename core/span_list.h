#pragma once
// vdSpanList: a contour's ordered spans, linked through the spans themselves
// (vdSpan's two links) instead of through a list node per span. The offsets
// of a page of text hold one and a half million spans at once, and a node
// each was a quarter of their memory.
//
// It behaves as the std::list of span pointers it replaces, for the part of
// that interface the contour uses: bidirectional iterators whose `*` gives
// the span, which stay valid while other spans are inserted or erased; O(1)
// insert, erase, splice and size. Two things follow from the links living in
// the span: a span is in at most one list at a time (debug builds stop on a
// second insert), and an iterator names a span, not a slot: replace puts a
// new span in the old one's place and iterators to the old span end with it.
// An iterator also knows its list, so iterators of a list spliced into
// another end with the splice.
//
// The list does not own the spans; the contour deletes them (erase first:
// debug builds stop on a span deleted while listed). The ring is circular
// with `m_head` first, so the last span is the head's previous and rotating
// the ring is moving the head.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "core/span.h"

namespace vdSpanListDetail {
// Links as block handles (pool builds) or as pointers.
template <bool Handles>
struct LinkCodec {
    static uint32_t ToLink(vdSpan* span)
    {
#ifndef NDEBUG
        vdSpanListCheck(vdBlockPool::Owns(span), "a span not made by new in a list");
#endif
        return vdBlockPool::HandleOf(span);
    }
    static vdSpan* FromLink(uint32_t link)
    {
        return static_cast<vdSpan*>(vdBlockPool::BlockOf(link));
    }
};
template <>
struct LinkCodec<false> {
    static vdSpan* ToLink(vdSpan* span) { return span; }
    static vdSpan* FromLink(vdSpan* link) { return link; }
};
}  // namespace vdSpanListDetail

class vdSpanList {
public:
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = vdSpan*;
        using difference_type = std::ptrdiff_t;
        using pointer = vdSpan* const*;
        using reference = vdSpan*;

        iterator() = default;
        vdSpan* operator*() const { return m_span; }
        iterator& operator++()
        {
            m_span = m_list->after(m_span);
            return *this;
        }
        iterator operator++(int)
        {
            iterator was = *this;
            ++*this;
            return was;
        }
        // From end() to the last span.
        iterator& operator--()
        {
            m_span = m_span == nullptr ? m_list->lastSpan() : previousOf(m_span);
            return *this;
        }
        iterator operator--(int)
        {
            iterator was = *this;
            --*this;
            return was;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.m_span == b.m_span; }

    private:
        friend class vdSpanList;
        iterator(const vdSpanList* list, vdSpan* span) : m_list(list), m_span(span) {}
        const vdSpanList* m_list = nullptr;
        vdSpan* m_span = nullptr;  // null at the end
    };
    using const_iterator = iterator;
    using reverse_iterator = std::reverse_iterator<iterator>;

    vdSpanList() = default;
    // Copying would put the spans in two lists.
    vdSpanList(const vdSpanList&) = delete;
    vdSpanList& operator=(const vdSpanList&) = delete;
    ~vdSpanList() { clear(); }

    iterator begin() const { return iterator(this, m_head); }
    iterator end() const { return iterator(this, nullptr); }
    iterator cbegin() const { return begin(); }
    iterator cend() const { return end(); }
    reverse_iterator rbegin() const { return reverse_iterator(end()); }
    reverse_iterator rend() const { return reverse_iterator(begin()); }
    bool empty() const { return m_head == nullptr; }
    std::size_t size() const { return m_size; }
    // Not for an empty list.
    vdSpan* front() const { return m_head; }
    vdSpan* back() const { return lastSpan(); }

    // Links the span (in no list) before the position; the span's iterator.
    iterator insert(iterator position, vdSpan* span)
    {
        vdSpanListCheck(span != nullptr && !IsLinked(span), "a span put in a second list");
        linkRunBefore(position, span, span);
        ++m_size;
        return iterator(this, span);
    }
    void push_back(vdSpan* span) { insert(end(), span); }
    // push_back for spans[0] .. spans[count - 1] (in no list), linked as one run.
    void append(vdSpan* const* spans, std::size_t count)
    {
        if (count == 0)
            return;
        for (std::size_t k = 0; k < count; ++k)
            vdSpanListCheck(spans[k] != nullptr && !IsLinked(spans[k]), "a span put in a second list");
        for (std::size_t k = 1; k < count; ++k)
            link(spans[k - 1], spans[k]);
        linkRunBefore(end(), spans[0], spans[count - 1]);
        m_size += count;
    }
    void push_front(vdSpan* span) { insert(begin(), span); }

    // Spans (in no list) linked one after another as they are made, then put
    // at the end of a list at once: a copy of a contour builds its spans
    // this way rather than pushing each. Spans in a chain count as listed.
    // The chain owns them until it is appended: one left (an exception on
    // the way) deletes them.
    class Chain {
    public:
        Chain() = default;
        Chain(const Chain&) = delete;
        Chain& operator=(const Chain&) = delete;
        ~Chain()
        {
            vdSpan* span = m_first;
            for (std::size_t left = m_count; left > 0; --left) {
                vdSpan* following = left > 1 ? nextOf(span) : nullptr;
                unlink(span);
                delete span;
                span = following;
            }
        }

        void Add(vdSpan* span)
        {
            vdSpanListCheck(span != nullptr && !IsLinked(span), "a span put in a second list");
            if (m_count == 0)
                m_first = span;
            else
                link(m_last, span);
            m_last = span;
            ++m_count;
        }

    private:
        friend class vdSpanList;
        vdSpan* m_first = nullptr;
        vdSpan* m_last = nullptr;
        std::size_t m_count = 0;
    };
    // The chain's spans after the last, in their order; the chain is left
    // empty.
    void append(Chain& chain)
    {
        if (chain.m_count == 0)
            return;
        linkRunBefore(end(), chain.m_first, chain.m_last);
        m_size += chain.m_count;
        chain.m_first = chain.m_last = nullptr;
        chain.m_count = 0;
    }

    // Unlinks the span at the position (not end); the iterator after it.
    iterator erase(iterator position)
    {
        vdSpan* span = position.m_span;
        vdSpan* following = nextOf(span);
        const bool wasLast = following == m_head;
        if (m_size == 1) {
            m_head = nullptr;
        } else {
            link(previousOf(span), following);
            if (span == m_head)
                m_head = following;
        }
        unlink(span);
        --m_size;
        return iterator(this, wasLast ? nullptr : following);
    }

    // Puts the span (in no list) where the one at the position (not end) is
    // and unlinks that one; the new span's iterator.
    iterator replace(iterator position, vdSpan* span)
    {
        vdSpanListCheck(span != nullptr && !IsLinked(span), "a span put in a second list");
        vdSpan* old = position.m_span;
        if (m_size == 1) {
            link(span, span);
        } else {
            vdSpan* before = previousOf(old);
            vdSpan* following = nextOf(old);
            link(before, span);
            link(span, following);
        }
        if (old == m_head)
            m_head = span;
        unlink(old);
        return iterator(this, span);
    }

    // Moves every span of other before the position; other is left empty.
    void splice(iterator position, vdSpanList& other)
    {
        if (&other == this || other.m_head == nullptr)
            return;
        linkRunBefore(position, other.m_head, other.lastSpan());
        m_size += other.m_size;
        other.m_head = nullptr;
        other.m_size = 0;
    }

    // The span at the position (end: no change) becomes the first, the order
    // round the ring kept: what splicing [position, end) to the front does.
    void rotate(iterator position)
    {
        if (position.m_span != nullptr)
            m_head = position.m_span;
    }

    void reverse()
    {
        if (m_size < 2)
            return;
        vdSpan* span = m_head;
        do {
            std::swap(span->m_next.value, span->m_previous.value);
            span = previousOf(span);  // the old next
        } while (span != m_head);
        m_head = nextOf(m_head);  // the old last
    }

    // Unlinks every span.
    void clear()
    {
        clear_and_dispose([](vdSpan*) {});
    }
    // Unlinks every span, then hands it to dispose (which may delete it).
    template <class Dispose>
    void clear_and_dispose(Dispose&& dispose)
    {
        vdSpan* span = m_head;
        for (std::size_t left = m_size; left > 0; --left) {
            vdSpan* following = nextOf(span);
            unlink(span);
            dispose(span);
            span = following;
        }
        m_head = nullptr;
        m_size = 0;
    }

    // clear_and_dispose for many lists at once. The spans of a long list lie
    // anywhere in memory and each link read waits for its span: walked side
    // by side, several lists' spans are fetched at the same time.
    template <class Dispose>
    static void clear_and_dispose_together(vdSpanList* const* lists, std::size_t count, Dispose&& dispose)
    {
        constexpr std::size_t kWays = 8;
        constexpr std::size_t kAheadBytes = 512;
        struct Walk {
            vdSpan* span = nullptr;
            std::size_t left = 0;
        } walks[kWays];
        std::size_t nextList = 0;
        // Gives the slot the next list with spans; false when none is left.
        const auto refill = [&](Walk& walk) {
            while (nextList < count) {
                vdSpanList* list = lists[nextList++];
                walk.span = list->m_head;
                walk.left = list->m_size;
                list->m_head = nullptr;
                list->m_size = 0;
                if (walk.left > 0)
                    return true;
            }
            walk.left = 0;
            return false;
        };
        // The walks with spans left lie in walks[0, active), in the order
        // they take turns; a walk that runs out of lists leaves the row.
        std::size_t active = 0;
        while (active < kWays && refill(walks[active]))
            ++active;
        while (active > 0) {
            for (std::size_t turn = 0; turn < active;) {
                Walk& walk = walks[turn];
                vdSpan* span = walk.span;
                if (--walk.left > 0) {
                    walk.span = nextOf(span);
                    // Both ends of the next span: its type and its link.
                    const char* next = reinterpret_cast<const char*>(walk.span);
                    __builtin_prefetch(next);
                    __builtin_prefetch(next + sizeof(vdSpan) - 1);
                    // A contour's spans are mostly made one after another
                    // from the same slabs, so the spans to come lie mostly
                    // just above this one: fetched well ahead, the links read
                    // later are found in the cache. A guess, so no more than
                    // two lines a span.
                    __builtin_prefetch(next + kAheadBytes);
                    __builtin_prefetch(next + kAheadBytes + 64);
                }
                unlink(span);
                dispose(span);
                if (walk.left == 0 && !refill(walk)) {
                    for (std::size_t later = turn + 1; later < active; ++later)
                        walks[later - 1] = walks[later];
                    --active;
                    continue;
                }
                ++turn;
            }
        }
    }

    // For a walk over a list's spans that waits on each link: the spans of
    // one class that a contour made one after another lie mostly just above
    // each other in their slab, so the spans to come are mostly found a
    // little above this one. Fetched that far ahead, they are in the cache
    // when the walk gets there. A guess: one line a span.
    static void FetchAhead(const vdSpan* span)
    {
        __builtin_prefetch(reinterpret_cast<const char*>(span) + kWalkAheadBytes);
    }
    static constexpr std::size_t kWalkAheadBytes = 1024;

    // Whether the span is in some list.
    static bool IsLinked(const vdSpan* span) { return span->m_next.value != vdSpanLinkValue{}; }

    // A link's value for the span and back; in pool builds the block handle.
    static vdSpanLinkValue ToLink(vdSpan* span)
    {
        return vdSpanListDetail::LinkCodec<vdBlockPool::kServesSpans>::ToLink(span);
    }
    static vdSpan* FromLink(vdSpanLinkValue link)
    {
        return vdSpanListDetail::LinkCodec<vdBlockPool::kServesSpans>::FromLink(link);
    }

private:
    static vdSpan* nextOf(const vdSpan* span) { return FromLink(span->m_next.value); }
    static vdSpan* previousOf(const vdSpan* span) { return FromLink(span->m_previous.value); }
    static void link(vdSpan* before, vdSpan* after)
    {
        before->m_next.value = ToLink(after);
        after->m_previous.value = ToLink(before);
    }
    // Links the run first .. last (already linked in that order) before the
    // position, closing the ring round it when the list was empty.
    void linkRunBefore(iterator position, vdSpan* first, vdSpan* last)
    {
        if (m_head == nullptr) {
            link(last, first);
            m_head = first;
            return;
        }
        vdSpan* at = position.m_span == nullptr ? m_head : position.m_span;
        link(previousOf(at), first);
        link(last, at);
        if (at == m_head && position.m_span != nullptr)
            m_head = first;
    }
    static void unlink(vdSpan* span) { span->m_next.value = span->m_previous.value = vdSpanLinkValue{}; }
    vdSpan* lastSpan() const { return m_head == nullptr ? nullptr : previousOf(m_head); }
    // The span after this one, null after the last.
    vdSpan* after(const vdSpan* span) const
    {
        vdSpan* following = nextOf(span);
        return following == m_head ? nullptr : following;
    }

    vdSpan* m_head = nullptr;
    std::size_t m_size = 0;
};
