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

}  // namespace

void AudioRun::Load(const AudioState &state)
{
    std::memcpy(states_, state.channels, sizeof states_);
    std::memset(records_, 0, sizeof records_);
    for (int c = 0; c < kMaxChannels; ++c)
        Seed(states_[c], records_[c]);
    channelDelta_ = state.channelDelta;
}

void AudioRun::Store(AudioState &state)
{
    for (int c = 0; c < kMaxChannels; ++c) {
        std::uint32_t sums[11];
        SumRecords(sums, records_[c], states_[c].SampleCount & 31);
        for (int i = 0; i < 11; ++i)
            states_[c].ErrorSum[i] += sums[i];
    }
    std::memcpy(state.channels, states_, sizeof states_);
    state.channelDelta = channelDelta_;
    // The run goes on as if loaded from what it stored.
    std::memset(records_, 0, sizeof records_);
    for (int c = 0; c < kMaxChannels; ++c)
        Seed(states_[c], records_[c]);
}

void AudioRun::Seed(AudioChannelState &s, Records &r)
{
    // The D1 of the latest byte is Delta1; Delta2 and Delta3 are the
    // differences back to the two before it.
    const std::uint32_t next = s.SampleCount & 31;
    std::int16_t *history = r.delta1 + Records::kBefore + next;
    history[-1] = static_cast<std::int16_t>(s.Delta1);
    history[-2] = static_cast<std::int16_t>(s.Delta1 - s.Delta2);
    history[-3] = static_cast<std::int16_t>(s.Delta1 - s.Delta2 - s.Delta3);
    std::uint32_t sums[11];
    SumRecords(sums, r, next);
    for (int i = 0; i < 11; ++i)
        s.ErrorSum[i] -= sums[i];
}

void AudioRun::StartNextBlock(Records &r, std::int16_t d1At31)
{
    std::int16_t *before = r.delta1 + Records::kBefore;
    before[-3] = before[29];
    before[-2] = before[30];
    before[-1] = d1At31;
}

void AudioRun::SumRecords(std::uint32_t sums[11], const Records &r, std::uint32_t count)
{
    const std::int16_t *d1 = r.delta1 + Records::kBefore;
    for (int i = 0; i < 11; ++i)
        sums[i] = 0;
    for (std::int32_t k = 0; k < static_cast<std::int32_t>(count); ++k) {
        const std::int32_t e = r.d[k];
        const std::int32_t x[5] = {d1[k], d1[k] - d1[k - 1], d1[k - 1] - d1[k - 2], d1[k - 2] - d1[k - 3],
                                   r.shared[k]};
        sums[0] += Abs(e);
        for (int j = 0; j < 5; ++j) {
            sums[1 + 2 * j] += Abs(e - x[j]);
            sums[2 + 2 * j] += Abs(e + x[j]);
        }
    }
}

#ifdef QM_AUDIO_SEARCH_SSE2

namespace {

inline __m128i Abs16(__m128i v)
{
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i Load16(const std::int16_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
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
void AudioRun::Search(AudioChannelState &s, Records &r, std::int16_t d, std::int16_t x0, std::int16_t x4)
{
    static_assert(32 * (1024 + 255) <= 0xFFFF, "a total of 32 terms fits a 16-bit lane");
    const std::int16_t *d1 = r.delta1 + Records::kBefore;
    __m128i sums[12];
    __m128i e0 = _mm_setzero_si128();
    __m128i below[5], above[5];
    for (int j = 0; j < 5; ++j)
        below[j] = above[j] = _mm_setzero_si128();
    for (int q = 0; q < 4; ++q) {
        __m128i e = Load16(r.d + 8 * q);
        __m128i now = Load16(d1 + 8 * q);
        const __m128i back1 = Load16(d1 + 8 * q - 1);
        const __m128i back2 = Load16(d1 + 8 * q - 2);
        const __m128i back3 = Load16(d1 + 8 * q - 3);
        __m128i shared = Load16(r.shared + 8 * q);
        if (q == 3) {
            e = _mm_insert_epi16(e, d, 7);
            now = _mm_insert_epi16(now, x0, 7);
            shared = _mm_insert_epi16(shared, x4, 7);
        }
        const __m128i x[5] = {now, _mm_sub_epi16(now, back1), _mm_sub_epi16(back1, back2),
                              _mm_sub_epi16(back2, back3), shared};
        e0 = _mm_add_epi16(e0, Abs16(e));
        for (int j = 0; j < 5; ++j) {
            below[j] = _mm_add_epi16(below[j], Abs16(_mm_sub_epi16(e, x[j])));
            above[j] = _mm_add_epi16(above[j], Abs16(_mm_add_epi16(e, x[j])));
        }
    }
    sums[0] = e0;
    for (int j = 0; j < 5; ++j) {
        sums[1 + 2 * j] = below[j];
        sums[2 + 2 * j] = above[j];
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
    StartNextBlock(r, x0);
    AdaptWeights(s);
}

#else

void AudioRun::Search(AudioChannelState &s, Records &r, std::int16_t d, std::int16_t x0, std::int16_t x4)
{
    r.d[31] = d;
    r.delta1[Records::kBefore + 31] = x0;
    r.shared[31] = x4;
    std::uint32_t sums[11];
    SumRecords(sums, r, 32);
    for (int i = 0; i < 11; ++i)
        s.ErrorSum[i] += sums[i];
    StartNextBlock(r, x0);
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
