#include "platform/hub/order/hubkeyorder.h"

#include <algorithm>

namespace hub
{

namespace
{

/* Keys are compared eight bytes at a time, as one integer: the window of a key at depth d
 * is its bytes [d, d + 8), big-endian, zero-padded. Keys whose windows are equal are told
 * apart by how much of them is left (a key that ends first is a prefix of the others), then
 * by the next window, then by index. */
constexpr std::size_t kWindow = 8;
/* `left` of a key that goes on past the window. */
constexpr std::uint32_t kGoesOn = kWindow + 1;
/* Past this depth, runs of equal windows (long shared prefixes, many equal keys) are
 * ordered by comparing the rest of their keys instead. */
constexpr std::size_t kMaxWindowDepth = 64;

struct Entry {
    std::uint64_t window;
    std::uint32_t left; /* bytes of the key from the window's start, up to kGoesOn */
    std::uint32_t index;

    bool operator<(const Entry &other) const
    {
        if (window != other.window)
            return window < other.window;
        if (left != other.left)
            return left < other.left;
        return index < other.index;
    }
};

void setWindow(Entry &entry, std::string_view key, std::size_t depth)
{
    const std::size_t left = key.size() > depth ? key.size() - depth : 0;
    std::uint64_t window = 0;
    for (std::size_t i = 0; i < kWindow; ++i)
        window = window << 8 | (i < left ? static_cast<unsigned char>(key[depth + i]) : 0u);
    entry.window = window;
    entry.left = static_cast<std::uint32_t>(std::min<std::size_t>(left, kGoesOn));
}

struct Run {
    Entry *begin;
    Entry *end;
    std::size_t depth;
};

} // namespace

std::vector<std::uint32_t> orderByKey(const KeyList &keys)
{
    std::vector<Entry> entries(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        entries[i].index = static_cast<std::uint32_t>(i);

    /* Runs still to order; each is ordered on its window, and its runs of equal windows
     * that go on are ordered at the next depth. */
    std::vector<Run> runs;
    if (!entries.empty())
        runs.push_back({entries.data(), entries.data() + entries.size(), 0});
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        if (run.depth >= kMaxWindowDepth) {
            std::sort(run.begin, run.end, [&](const Entry &a, const Entry &b) {
                int order =
                    keys[a.index].substr(run.depth).compare(keys[b.index].substr(run.depth));
                return order != 0 ? order < 0 : a.index < b.index;
            });
            continue;
        }
        for (Entry *e = run.begin; e != run.end; ++e)
            setWindow(*e, keys[e->index], run.depth);
        std::sort(run.begin, run.end);
        for (Entry *same = run.begin; same != run.end;) {
            Entry *next = same + 1;
            while (next != run.end && next->window == same->window && next->left == same->left)
                ++next;
            if (same->left == kGoesOn && next - same > 1)
                runs.push_back({same, next, run.depth + kWindow});
            same = next;
        }
    }

    std::vector<std::uint32_t> order(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].index;
    return order;
}

} // namespace hub
