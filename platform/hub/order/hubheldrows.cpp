#include "platform/hub/order/hubheldrows.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace hub
{

void HeldRows::hold(std::int64_t id, const std::string_view *values)
{
    if (live_ == 0)
        clear();
    if (blocks_.empty())
        blocks_.emplace_back();
    const std::size_t size = packedRowBytes(values, columns_);
    BlockBuffer &bytes = blocks_.back();
    char *end = packRow(bytes.room(size), values, columns_);
    entries_.push_back(Entry{id, nullptr, size}); /* first, so that a failure keeps no row */
    entries_.back().at = bytes.keep(end);
    keptBytes_ += size;
    ++live_;
}

void HeldRows::adopt(BlockBuffer bytes, const std::vector<const char *> &starts,
                     const std::vector<std::int64_t> &ids)
{
    if (live_ == 0)
        clear();
    // Room for the entries, the buffers and the scratch values is made before the first entry is
    // added, so the pushes below need no reallocation that could fail halfway.
    entries_.reserve(entries_.size() + starts.size());
    blocks_.reserve(blocks_.size() + 2); /* this one, and the next hold()'s */
    std::vector<std::string_view> values(columns_);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const char *end = unpackRow(starts[i], values.data(), columns_);
        const std::size_t size = static_cast<std::size_t>(end - starts[i]);
        entries_.push_back(Entry{ids[i], starts[i], size});
        keptBytes_ += size;
    }
    live_ += starts.size();
    blocks_.push_back(std::move(bytes));
    blocks_.emplace_back(); /* rows held from now on go past the adopted ones */
}

void HeldRows::forget(Entry &entry)
{
    entry.at = nullptr;
    gapBytes_ += entry.size;
    if (--live_ == 0) {
        // This destroys the entry that `entry` refers to, so nothing may touch it afterwards.
        clear();
        return;
    }
    if (&entry == &entries_[first_]) {
        // With sizes 100, 200 and 300 and the second row already handed on, handing on the first
        // moves first_ by two, keptBytes_ from 600 to 300 and gapBytes_ from 300 to 0.
        while (entries_[first_].at == nullptr) { /* a live row stops it */
            keptBytes_ -= entries_[first_].size;
            gapBytes_ -= entries_[first_].size;
            ++first_;
        }
        /* The buffers before the one that holds the first row held are all handed on, and so
         * are its blocks before that row's. */
        for (std::size_t holder = 0; holder < blocks_.size(); ++holder)
            if (blocks_[holder].releaseBlocksBefore(entries_[first_].at)) {
                blocks_.erase(blocks_.begin(),
                              blocks_.begin() + static_cast<std::ptrdiff_t>(holder));
                break;
            }
    }
    // Copies once gaps exceed two thirds of the kept bytes: of 6 MiB kept, 4 MiB of gaps is not
    // yet enough, one byte more is.
    if (gapBytes_ > kMinGapBytes && gapBytes_ > 2 * (keptBytes_ - gapBytes_))
        compact();
}

void HeldRows::clear()
{
    /* The last buffer's last block stays for the rows held next: in a table stored nearly in
     * key order the rows held come a few at a time, and each few would otherwise allocate a
     * block of their own and give it back. */
    if (!blocks_.empty()) {
        blocks_.erase(blocks_.begin(), blocks_.end() - 1);
        blocks_.back().clear();
    }
    entries_.clear();
    first_ = 0;
    keptBytes_ = 0;
    gapBytes_ = 0;
}

// The copy is built aside and swapped in at the end, so an allocation that fails leaves the
// members as they were.
void HeldRows::compact()
{
    std::vector<BlockBuffer> blocks(1);
    std::vector<Entry> entries;
    entries.reserve(live_);
    for (std::size_t i = first_; i < entries_.size(); ++i)
        if (entries_[i].at) {
            char *at = blocks.back().room(entries_[i].size);
            std::memcpy(at, entries_[i].at, entries_[i].size);
            entries.push_back(
                Entry{entries_[i].id, blocks.back().keep(at + entries_[i].size), entries_[i].size});
        }
    blocks_.swap(blocks);
    entries_.swap(entries);
    first_ = 0;
    keptBytes_ -= gapBytes_;
    gapBytes_ = 0;
}

} // namespace hub
