// match_copy.h - the match history and the copies of matches in the window.
//
// A match copies `length` bytes from `distance` back, byte by byte forward in
// effect: a distance below the length repeats the last `distance` bytes.
// The window is a ring (window_ring.h), so a source may lie behind the write
// position or, across the wrap, ahead of it.  The fast copy may write past
// a match's end, into bytes no match reaches; the other copies write exactly
// the match.
//
// Distance 0 (an old distance no match has set yet) reads the byte a whole
// window back: in a ring of the window's size, which the format assumes, it
// copies the byte about to be overwritten onto itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "unpack/tables.h"
#include "unpack/window_ring.h"

namespace qm {

// The match history: the ring of the last four distances (the next goes to
// oldDistances[matchCount % 4]) and the last match.
struct MatchState {
    std::uint32_t oldDistances[4];
    std::uint32_t matchCount;
    std::uint32_t lastDistance;
    std::uint32_t lastLength;

    // Every match records its distance and length.
    void Record(std::uint32_t distance, std::uint32_t length)
    {
        lastDistance = distance;
        oldDistances[matchCount & 3] = distance;
        ++matchCount;
        lastLength = length;
    }
};

// Copies count bytes from distance back at writePos, wherever the source and
// the destination lie in the ring, and writes nothing else.  Returns the new
// write position, which may equal the ring's size; the loop wraps it.
inline std::uint32_t CopyBytes(std::uint8_t *window, std::uint32_t writePos, std::uint32_t distance,
                               std::uint32_t count)
{
    if (distance == 0)
        distance = kWindowSize;
    std::uint32_t src = RingBack(writePos, distance);
    if (writePos + count <= kWindowRingSize && src + count <= kWindowRingSize) {
        std::uint8_t *d = window + writePos;
        const std::uint8_t *s = window + src;
        if (src < writePos && writePos - src < 8) {
            // Overlapping close behind: a short repeating pattern.
            if (writePos - src == 1) {
                std::memset(d, *s, count);
            } else {
                for (std::uint32_t i = 0; i < count; ++i)
                    d[i] = s[i];
            }
        } else {
            // Each 8-byte chunk is loaded whole before it is stored: correct
            // for sources at least 8 bytes behind, and for sources ahead of
            // the destination (at least the ring's extra page ahead), whose
            // bytes are all still unwritten.
            std::uint32_t i = 0;
            for (; i + 8 <= count; i += 8) {
                std::uint64_t chunk;
                std::memcpy(&chunk, s + i, 8);
                std::memcpy(d + i, &chunk, 8);
            }
            for (; i < count; ++i)
                d[i] = s[i];
        }
        return writePos + count;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        window[writePos] = window[src];
        writePos = writePos + 1 == kWindowRingSize ? 0 : writePos + 1;
        src = src + 1 == kWindowRingSize ? 0 : src + 1;
    }
    return writePos;
}

template <std::size_t N>
inline void CopyWord(std::uint8_t *d, const std::uint8_t *s)
{
    unsigned char word[N];
    std::memcpy(word, s, N);
    std::memcpy(d, word, N);
}

// Copies length bytes (at least N) from src, at least N bytes behind, by
// N-byte words: each word's bytes were all written before it is loaded, and
// the last word ends exactly at the length, rewriting a few bytes with the
// values they already hold.
template <std::size_t N>
inline void CopyWords(std::uint8_t *out, const std::uint8_t *src, std::uint32_t length)
{
    std::uint32_t i = 0;
    do {
        CopyWord<N>(out + i, src + i);
        i += N;
    } while (i + N < length);
    CopyWord<N>(out + length - N, src + length - N);
}

// The copy of the fast loop, where the destination does not wrap.
//
// A source 16 or more bytes away that does not run into the ring's end goes
// by 16-byte words: 32 bytes, then words up to the match's end, past it by
// up to kMatchOverrun bytes.  Copied forward, each word reads only bytes
// written before it (16 or more behind) or not yet reached (ahead, across
// the wrap: at least the ring's extra page ahead).  Writing past the end
// spares the copy the branches on the length that an exact one takes, which
// were a fifth of the loop's mispredicted branches.  Sources 8 to 15 bytes
// behind go by 8-byte words, closer ones by bytes (distance 1: a fill),
// exactly; sources that run into the ring's end (and distance 0) go to
// CopyBytes.  The result is that of a byte-by-byte copy.
// Inlined by force: at -O2 the compiler would call it, on every match.
inline __attribute__((always_inline)) std::uint8_t *CopyMatchFast(std::uint8_t *window, std::uint8_t *out,
                                                                  std::uint32_t distance, std::uint32_t length)
{
    const auto pos = static_cast<std::uint32_t>(out - window);
    // Across the wrap: a distance beyond the write position, or 0.  The
    // source is RingBack's, chosen by this same test: GCC then makes it one
    // branch, which follows the write position's place in the ring and so
    // predicts well (a select by RingBack's own test measured no better).
    const bool across = distance - 1 >= pos;
    const std::uint32_t from = across ? pos + kWindowRingSize - distance : pos - distance;
    const std::uint8_t *src = window + from;
    if ((distance >= 16) & (from + length <= kWindowRingSize)) {
        CopyWord<16>(out, src);
        CopyWord<16>(out + 16, src + 16);
        for (std::uint32_t i = 32; i < length; i += 16)
            CopyWord<16>(out + i, src + i);
    } else if (across) {
        return window + CopyBytes(window, pos, distance, length);
    } else if (distance >= 8 && length >= 8) {
        CopyWords<8>(out, src, length);
    } else if (distance == 1) {
        std::memset(out, *src, length);
    } else {
        for (std::uint32_t i = 0; i < length; ++i)
            out[i] = src[i];
    }
    return out + length;
}

}  // namespace qm
