// window_ring.h - the decoder's window in memory: a ring a page longer than
// the farthest match reaches.
//
// A match reaches up to kWindowSize (1 MiB) back.  The ring that holds the
// decoded bytes is 4 KiB longer, so the bytes just past the write position
// are older than any match can reach: the fast copy may write whole words
// past a match's end (up to kMatchOverrun bytes of it), which spares it the
// branches on the length that an exact copy takes (a fifth of the fast
// loop's mispredicted branches).  Those bytes are rewritten before any
// match can reach them, and the write position never passes them before
// they are.  Bytes past the ring's end (kWindowRingSlack of them) take the
// words that run over it; no position of the ring lies there.
//
// Everything that is not a copy stays with the window of the format: a
// delivery holds at most kWindowSize bytes, and a position in the output
// maps to the ring modulo kWindowRingSize.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unpack/tables.h"

namespace qm {

// The most the fast copy writes past a match's end: it writes at least 32
// bytes, then 16-byte words up to the match's end (match_copy.h).
constexpr std::uint32_t kMatchOverrun = 32;
constexpr std::uint32_t kWindowRingSize = kWindowSize + 4096;
constexpr std::uint32_t kWindowRingSlack = 64;
// What a caller allocates for the decoder's window.
constexpr std::size_t kWindowRingBytes = std::size_t{kWindowRingSize} + kWindowRingSlack;
static_assert(kWindowRingSize - kMatchOverrun > kWindowSize,
              "the bytes a copy writes past its end lie beyond the farthest distance");
static_assert(kWindowRingSlack >= kMatchOverrun, "a copy that ends at the ring's end writes into the slack");
static_assert(kWindowRingSize % 4096 == 0, "the ring is a whole number of pages");

// The ring position `distance` bytes behind pos (distance at most the
// ring's size).
inline std::uint32_t RingBack(std::uint32_t pos, std::uint32_t distance)
{
    return pos >= distance ? pos - distance : pos + kWindowRingSize - distance;
}

// The bytes from ring position `from` forward to `to`.
inline std::uint32_t RingSpan(std::uint32_t from, std::uint32_t to)
{
    return to >= from ? to - from : to + kWindowRingSize - from;
}

// The ring position of a position in the output (or before its start).
inline std::uint32_t RingPosition(std::int64_t outputPos)
{
    const std::int64_t r = outputPos % kWindowRingSize;
    return static_cast<std::uint32_t>(r < 0 ? r + kWindowRingSize : r);
}

}  // namespace qm
