// direct_search.cpp - the search straight in two-input gates
// (direct_search.h).
#include "direct_search.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "crypto/des_tables.h"
#include "two_input_circuits.h"

namespace sboxgen {

namespace {

bool Fits(Truth s, const Target &t) { return (s & t.zeros) == 0 && (t.ones & ~s) == 0; }

int CareCount(const Target &t) { return std::popcount(t.ones | t.zeros); }

// The ways of making f from a signal g and a new signal h, one gate each:
// g & h, g | h, g ^ h, ~g & h and ~h & g.
enum Form { kGAndH, kGOrH, kGXorH, kNotGAndH, kNotHAndG, kForms };

// What h must be for the form to make f from g; false when no h can.
bool Derive(int form, Truth g, const Target &f, Target &h)
{
    switch (form) {
    case kGAndH:
        if (f.ones & ~g)
            return false;
        h = {f.ones, f.zeros & g};
        return true;
    case kGOrH:
        if (f.zeros & g)
            return false;
        h = {f.ones & ~g, f.zeros};
        return true;
    case kGXorH:
        h = {(f.ones & ~g) | (f.zeros & g), (f.ones & g) | (f.zeros & ~g)};
        return true;
    case kNotGAndH:
        if (f.ones & g)
            return false;
        h = {f.ones, f.zeros & ~g};
        return true;
    default:  // kNotHAndG
        if (f.ones & ~g)
            return false;
        h = {f.zeros & g, f.ones};
        return true;
    }
}

BinaryGate FormGate(int form, int g, int h)
{
    switch (form) {
    case kGAndH:
        return {kAnd, g, h};
    case kGOrH:
        return {kOr, g, h};
    case kGXorH:
        return {kXor, g, h};
    case kNotGAndH:
        return {kAndNot, g, h};
    default:
        return {kAndNot, h, g};
    }
}

class DirectRun {
public:
    DirectRun(std::uint64_t seed, int lookahead, int inputFlip)
        : rng_(seed), lookahead_(lookahead), inputFlip_(inputFlip)
    {
    }

    BinaryNetwork Build(int box)
    {
        net_ = {};
        net_.inputFlip = inputFlip_;
        for (int i = 0; i < kInputs; ++i)
            net_.signal.push_back(InputTruth(i));
        int order[kOutputs] = {0, 1, 2, 3};
        std::shuffle(order, order + kOutputs, rng_);
        for (const int o : order) {
            const Truth want = OutputTruth(box, o, inputFlip_);
            const bool complemented = (want & 1) != 0;
            const Truth f = complemented ? ~want : want;
            net_.out[o] = Solve({f, ~f}, lookahead_);
            net_.outComplemented[o] = complemented;
        }
        return net_;
    }

private:
    struct Split {
        bool onInput;  // f = g op (s & d) split on input s, else f = g op h
        int a;         // the input, or g
        int b;         // which half is solved first, or the form
        Target h;      // for a split on a signal
    };

    std::mt19937_64 rng_;
    int lookahead_;
    int inputFlip_;
    BinaryNetwork net_;

    int Count() const { return static_cast<int>(net_.signal.size()); }

    int Add(const BinaryGate &g)
    {
        net_.signal.push_back(BinaryGateValue(g.op, net_.signal[g.x], net_.signal[g.y]));
        net_.gate.push_back(g);
        return Count() - 1;
    }

    template <class T>
    const T &Pick(const std::vector<T> &v)
    {
        return v[rng_() % v.size()];
    }

    int Existing(const Target &t) const
    {
        for (int i = 0; i < Count(); ++i)
            if (Fits(net_.signal[i], t))
                return i;
        return -1;
    }

    // Every gate over two existing signals that fits t.  Each kind of gate
    // narrows its operands first: an AND's both cover t's ones, an OR's
    // both miss its zeros, and an XOR's second is fixed by its first.
    void OneGates(const Target &t, std::vector<BinaryGate> &out) const
    {
        const auto &s = net_.signal;
        const Truth care = t.ones | t.zeros;
        std::vector<int> coverOnes, missZeros, missOnes;
        std::vector<std::pair<Truth, int>> onCare;
        for (int i = 0; i < Count(); ++i) {
            if ((s[i] & t.ones) == t.ones)
                coverOnes.push_back(i);
            if ((s[i] & t.zeros) == 0)
                missZeros.push_back(i);
            if ((s[i] & t.ones) == 0)
                missOnes.push_back(i);
            onCare.push_back({s[i] & care, i});
        }
        for (std::size_t i = 0; i < coverOnes.size(); ++i)
            for (std::size_t j = i + 1; j < coverOnes.size(); ++j)
                if ((s[coverOnes[i]] & s[coverOnes[j]] & t.zeros) == 0)
                    out.push_back({kAnd, coverOnes[i], coverOnes[j]});
        for (std::size_t i = 0; i < missZeros.size(); ++i)
            for (std::size_t j = i + 1; j < missZeros.size(); ++j)
                if (((s[missZeros[i]] | s[missZeros[j]]) & t.ones) == t.ones)
                    out.push_back({kOr, missZeros[i], missZeros[j]});
        for (const int a : missOnes)
            for (const int b : coverOnes)
                if (a != b && (~s[a] & s[b] & t.zeros) == 0)
                    out.push_back({kAndNot, a, b});
        std::sort(onCare.begin(), onCare.end());
        for (int a = 0; a < Count(); ++a) {
            const Truth need = (s[a] ^ t.ones) & care;
            auto it = std::lower_bound(onCare.begin(), onCare.end(), std::make_pair(need, a + 1));
            for (; it != onCare.end() && it->first == need; ++it)
                out.push_back({kXor, a, it->second});
        }
    }

    std::optional<BinaryGate> OneGate(const Target &t)
    {
        std::vector<BinaryGate> found;
        OneGates(t, found);
        if (found.empty())
            return std::nullopt;
        return Pick(found);
    }

    // f as a form over an existing signal g and a new gate over existing
    // signals: two gates.
    struct TwoGateFit {
        int g, form;
        BinaryGate h;
    };

    // Every such pair of gates, or only the first found.
    std::vector<TwoGateFit> TwoGateFits(const Target &t, bool firstOnly) const
    {
        std::vector<TwoGateFit> found;
        std::vector<BinaryGate> gates;
        for (int g = 0; g < Count(); ++g)
            for (int form = 0; form < kForms; ++form) {
                Target h;
                if (!Derive(form, net_.signal[g], t, h))
                    continue;
                gates.clear();
                OneGates(h, gates);
                for (const BinaryGate &hg : gates)
                    found.push_back({g, form, hg});
                if (firstOnly && !found.empty())
                    return found;
            }
        return found;
    }

    std::optional<TwoGateFit> TwoGates(const Target &t)
    {
        const std::vector<TwoGateFit> found = TwoGateFits(t, false);
        if (found.empty())
            return std::nullopt;
        return Pick(found);
    }

    // Makes t from existing signals in at most two gates; -1 when that
    // cannot be done, else the signal.
    int Quick(const Target &t)
    {
        if (const int s = Existing(t); s >= 0)
            return s;
        if (const auto g = OneGate(t))
            return Add(*g);
        if (const auto two = TwoGates(t)) {
            const int h = Add(two->h);
            return Add(FormGate(two->form, two->g, h));
        }
        return -1;
    }

    // The gates Quick would add: 0, 1 or 2, or 3 when it cannot.
    int QuickCost(const Target &t) const
    {
        if (Existing(t) >= 0)
            return 0;
        std::vector<BinaryGate> gates;
        OneGates(t, gates);
        if (!gates.empty())
            return 1;
        return TwoGateFits(t, true).empty() ? 3 : 2;
    }

    // Splits that leave fewer cells to match: on every input t looks at,
    // either half first, and on existing signals where the new signal has
    // at most half t's cells left (the few with the fewest).
    std::vector<Split> Splits(const Target &t) const
    {
        std::vector<Split> out;
        const Truth care = t.ones | t.zeros;
        for (int a = 0; a < kInputs; ++a) {
            const Truth s = net_.signal[a];
            if ((care & s) && (care & ~s))
                for (int half = 0; half < 2; ++half)
                    out.push_back({true, a, half, {}});
        }
        constexpr std::size_t kSignalSplits = 4;
        std::vector<Split> onSignals;
        const int limit = CareCount(t) / 2;
        for (int g = 0; g < Count(); ++g)
            for (int form = 0; form < kForms; ++form) {
                Target h;
                if (form != kGXorH && Derive(form, net_.signal[g], t, h) && CareCount(h) <= limit)
                    onSignals.push_back({false, g, form, h});
            }
        std::stable_sort(onSignals.begin(), onSignals.end(),
                         [](const Split &x, const Split &y) { return CareCount(x.h) < CareCount(y.h); });
        if (onSignals.size() > kSignalSplits)
            onSignals.resize(kSignalSplits);
        out.insert(out.end(), onSignals.begin(), onSignals.end());
        return out;
    }

    int Solve(const Target &t, int look)
    {
        if (const int s = Quick(t); s >= 0)
            return s;
        std::vector<Split> splits = Splits(t);
        if (look == 0) {
            std::vector<Split> onSignals;
            for (const Split &sp : splits)
                if (!sp.onInput)
                    onSignals.push_back(sp);
            return ApplySplit(t, onSignals.empty() ? Pick(splits) : Pick(onSignals), 0);
        }
        const BinaryNetwork start = net_;
        BinaryNetwork best;
        int bestSignal = -1;
        for (const Split &sp : splits) {
            net_ = start;
            const int signal = ApplySplit(t, sp, look - 1);
            if (bestSignal < 0 || net_.gate.size() < best.gate.size()) {
                best = net_;
                bestSignal = signal;
            }
        }
        net_ = std::move(best);
        return bestSignal;
    }

    int ApplySplit(const Target &t, const Split &sp, int look)
    {
        if (!sp.onInput) {
            const int h = Solve(sp.h, look);
            return Add(FormGate(sp.b, sp.a, h));
        }
        // m = s & d lives on the cells `second`; g is solved on the others.
        const Truth s = net_.signal[sp.a];
        const Truth second = sp.b == 0 ? s : ~s;
        const int g = Solve({t.ones & ~second, t.zeros & ~second}, look);
        const Truth gv = net_.signal[g];
        // f = g | m, g ^ m or ~m & g: the one whose m is cheapest to make
        // from what exists, else the one that leaves d fewest cells.
        int bestForm = -1, bestQuick = 4, bestCare = 65;
        Target bestM{};
        for (const int form : {kGOrH, kGXorH, kNotHAndG}) {
            Target m;
            if (!Derive(form, gv, t, m))
                continue;
            const int quick = QuickCost(m);
            const int care = CareCount({m.ones & second, m.zeros & second});
            if (quick < bestQuick || (quick == bestQuick && care < bestCare)) {
                bestForm = form, bestQuick = quick, bestCare = care, bestM = m;
            }
        }
        int m = bestQuick < 3 ? Quick(bestM) : -1;
        if (m < 0) {
            const int d = Solve({bestM.ones & second, bestM.zeros & second}, look);
            m = Add(sp.b == 0 ? BinaryGate{kAnd, sp.a, d} : BinaryGate{kAndNot, sp.a, d});
        }
        return Add(FormGate(bestForm, g, m));
    }
};

}  // namespace

// Every input flip whose S-box output is 0 (four in each row-complete
// S-box), `runs` runs each.
BinaryNetwork SearchDirect(int box, int runs, int lookahead, unsigned seed)
{
    BinaryNetwork best;
    bool any = false;
    for (int flip = 0; flip < 64; ++flip) {
        if (qm::des_tables::SBoxOutput(box, flip) != 0)
            continue;
        for (int r = 0; r < runs; ++r) {
            DirectRun run(static_cast<std::uint64_t>(seed) * 1000003u + static_cast<unsigned>(r), lookahead, flip);
            BinaryNetwork net = run.Build(box);
            if (!any || net.Cost() < best.Cost())
                best = std::move(net);
            any = true;
        }
    }
    return best;
}

}  // namespace sboxgen
