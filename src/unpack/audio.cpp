// audio.cpp - the predictor states, the weight search of audio mode and the
// moves of the states between a decoder and an AudioRun (the per-byte step
// is inline in audio.h).
#include "unpack/audio.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QM_AUDIO_SEARCH_SSE2 1
#endif

namespace qm {

namespace {

std::uint32_t Abs(std::int32_t v)
{
    return static_cast<std::uint32_t>(v < 0 ? -v : v);
}

// The candidate with the smallest error sum (ties to the lowest index) changes
// its weight; the sums restart.  The search is written without branches on
// the sums: which candidate wins is as random as the data, so a branch per
// candidate would often be mispredicted.
void AdaptWeights(AudioChannelState &s)
{
    std::uint32_t best = 0;
    std::uint32_t smallest = s.ErrorSum[0];
    for (std::uint32_t i = 1; i < 11; ++i) {
        const bool less = s.ErrorSum[i] < smallest;
        smallest = less ? s.ErrorSum[i] : smallest;
        best = less ? i : best;
    }
    std::memset(s.ErrorSum, 0, sizeof s.ErrorSum);
    if (best == 0)
        return;
    // Sums 1-2 move Weight1 down or up, 3-4 Weight2, ... 9-10 Weight5.  A
    // weight may step down from -16 (to -17) but not up from 16.
    std::int32_t *weights[5] = {&s.Weight1, &s.Weight2, &s.Weight3, &s.Weight4, &s.Weight5};
    std::int32_t &w = *weights[(best - 1) / 2];
    if (best & 1) {
        if (w >= -16)
            --w;
    } else if (w < 16) {
        ++w;
    }
}

#ifndef QM_AUDIO_SEARCH_SSE2
// The sum of |a[k] - sign * b[k]| over 32 records.  Each term is at most
// 1024 + 255, so a 16-bit sum of 32 is exact; the loop runs eight lanes at a
// time.
inline std::uint16_t SumAbs(const std::int16_t *a, const std::int16_t *b, int sign)
{
    std::uint16_t sum = 0;
    for (int k = 0; k < 32; ++k) {
        const auto v = static_cast<std::int16_t>(a[k] - sign * b[k]);
        sum = static_cast<std::uint16_t>(sum + static_cast<std::uint16_t>(v < 0 ? -v : v));
    }
    return sum;
}
#endif

}  // namespace

void AudioRun::Load(const AudioState &state)
{
    std::memcpy(states_, state.channels, sizeof states_);
    std::memset(records_, 0, sizeof records_);
    channelDelta_ = state.channelDelta;
}

void AudioRun::Store(AudioState &state)
{
    for (int c = 0; c < kMaxChannels; ++c) {
        AddRecords(states_[c], records_[c], states_[c].SampleCount & 31);
        std::memset(&records_[c], 0, sizeof records_[c]);
    }
    std::memcpy(state.channels, states_, sizeof states_);
    state.channelDelta = channelDelta_;
}

void AudioRun::AddRecords(AudioChannelState &s, const Records &r, std::uint32_t count)
{
    // Plain loops over short arrays: the compiler vectorizes them.
    std::uint32_t e0 = 0;
    for (std::uint32_t k = 0; k < count; ++k)
        e0 += Abs(r.d[k]);
    s.ErrorSum[0] += e0;
    for (int j = 0; j < 5; ++j) {
        std::uint32_t below = 0, above = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            below += Abs(r.d[k] - r.x[j][k]);
            above += Abs(r.d[k] + r.x[j][k]);
        }
        s.ErrorSum[1 + 2 * j] += below;
        s.ErrorSum[2 + 2 * j] += above;
    }
}

#ifdef QM_AUDIO_SEARCH_SSE2

namespace {

inline __m128i Abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

// Adds the eight 16-bit lanes of a and of b: the sums of a in lanes 0, 2, 4
// and 6 of the result, those of b in lanes 1, 3, 5 and 7.  Applied again to
// 32-bit and then 64-bit units, eight vectors become one of their eight sums
// (a transposition with additions).
inline __m128i Fold16(__m128i a, __m128i b)
{
    return _mm_add_epi16(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b));
}
inline __m128i Fold32(__m128i a, __m128i b)
{
    return _mm_add_epi16(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
}
inline __m128i Fold64(__m128i a, __m128i b)
{
    return _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

}  // namespace

// The eleven sums of 32 records, eight lanes at a time, and then all eleven
// reduced together (33 operations, where a reduction of each sum on its own
// took seven, 77 in all).  Each term is at most 1024 + 255 and a lane adds
// four of them, so every lane and every total of 32 stays within 16 bits.
void AudioRun::Search(AudioChannelState &s, const Records &r)
{
    __m128i d[4];
    __m128i sums[12];
    for (int q = 0; q < 4; ++q)
        d[q] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.d + 8 * q));
    sums[0] = _mm_add_epi16(_mm_add_epi16(Abs16(d[0]), Abs16(d[1])), _mm_add_epi16(Abs16(d[2]), Abs16(d[3])));
    for (int j = 0; j < 5; ++j) {
        __m128i below = _mm_setzero_si128();
        __m128i above = _mm_setzero_si128();
        for (int q = 0; q < 4; ++q) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.x[j] + 8 * q));
            below = _mm_add_epi16(below, Abs16(_mm_sub_epi16(d[q], x)));
            above = _mm_add_epi16(above, Abs16(_mm_add_epi16(d[q], x)));
        }
        sums[1 + 2 * j] = below;
        sums[2 + 2 * j] = above;
    }
    sums[11] = _mm_setzero_si128();
    const __m128i low = Fold64(Fold32(Fold16(sums[0], sums[1]), Fold16(sums[2], sums[3])),
                               Fold32(Fold16(sums[4], sums[5]), Fold16(sums[6], sums[7])));
    const __m128i high = Fold32(Fold16(sums[8], sums[9]), Fold16(sums[10], sums[11]));
    const __m128i high64 = _mm_add_epi16(high, _mm_unpackhi_epi64(high, high));
    alignas(16) std::uint16_t totals[12];
    _mm_store_si128(reinterpret_cast<__m128i *>(totals), low);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(totals + 8), high64);
    for (int i = 0; i < 11; ++i)
        s.ErrorSum[i] += totals[i];
    AdaptWeights(s);
}

#else

void AudioRun::Search(AudioChannelState &s, const Records &r)
{
    static constexpr std::int16_t kZero[32] = {};
    s.ErrorSum[0] += SumAbs(r.d, kZero, 1);
    for (int j = 0; j < 5; ++j) {
        s.ErrorSum[1 + 2 * j] += SumAbs(r.d, r.x[j], 1);
        s.ErrorSum[2 + 2 * j] += SumAbs(r.d, r.x[j], -1);
    }
    AdaptWeights(s);
}

#endif

void AudioRun::DecodeRun(const std::uint8_t *symbols, std::uint32_t count, std::int32_t &channel,
                         std::int32_t channelCount, std::uint8_t *out)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        out[i] = Decode(channel, symbols[i]);
        if (++channel >= channelCount)
            channel = 0;
    }
}

}  // namespace qm
