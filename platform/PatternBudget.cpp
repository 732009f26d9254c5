#include "PatternBudget.h"

#include "PatternSyntax.h"

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdint>

namespace {

using namespace PatternSyntax;

// What every place may read and do without charge (see PatternBudget.h), how
// many characters read make a step, and how much more each try of a place
// that fell short is given.
constexpr PCRE2_SIZE PlaceChars = 128;
constexpr int64_t PlaceSteps = 32;
constexpr int64_t CharsPerStep = 4;
constexpr int64_t TryGrowth = 4;
// The budget: a base for any text, plus a share per character and per match.
// The base: what a heavy pattern takes on a link or a title many times over,
// small enough that a runaway pattern costs a loop over many short texts (a
// bad-URL list tried on every link) little.
constexpr int64_t BudgetBaseSteps = 1'000'000;
// The share per character, from what ordinary patterns take on pages of every
// shape (test_regexp, bench_patterns): at most 48 a character, for a match at
// every place that looks 257 characters ahead ("(?=.{257})."); most take less
// than 1. Twice the most, so that a place may look ahead some 500 characters.
// A runaway pattern spends it in about 0.3 to 1.5 s a MiB of text.
constexpr int64_t BudgetStepsPerChar = 96;
// A match may take some work of its own beyond its characters' share.
constexpr int64_t BudgetStepsPerMatch = 16;
// Nesting of backtracking points of the interpreter (used only where the JIT is
// not available); bounds its memory together with the heap limit below.
constexpr uint32_t DepthLimit = 1'000'000;
// Memory the interpreter may take for backtracking, in KiB.
constexpr uint32_t HeapLimitKiB = 256 * 1024;
// Stack of JIT-compiled matches: it starts small and grows up to the maximum,
// which a group repeated over a long run of text can reach (a failure then).
constexpr size_t JitStackStart = 64 * 1024;
constexpr size_t JitStackMax = 32 * 1024 * 1024;

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What the callouts see of one search.
struct CalloutState {
    static constexpr PCRE2_SIZE NoPlace = PCRE2_SIZE(-1);
    int64_t allowance = 0;          // steps each place may take in this search
    int64_t placeSteps = 0;         // steps the callouts counted at `place`
    PCRE2_SIZE place = NoPlace;     // the starting place being tried
    const std::vector<uint32_t> *repeatCounts = nullptr;
    // Where each lookahead and each charged repeat last started, and where
    // the repeat started when it was last charged.
    PCRE2_SIZE lookaheadFrom[Callout::LookaheadSites] = {};
    int64_t lookaheadStepsBefore[Callout::LookaheadSites] = {}; // placeSteps at its start
    PCRE2_SIZE repeatFrom[Callout::RepeatSites] = {};
    PCRE2_SIZE repeatCharged[Callout::RepeatSites] = {};
};

// Counts the work the engine does not (see PatternSyntax::Callout), and notes
// the place being tried; ends the search, as running out of steps does, when
// the place has taken more than its allowance.
int onCallout(pcre2_callout_block *block, void *data)
{
    auto *state = static_cast<CalloutState *>(data);
    if (block->start_match != state->place) {
        state->place = block->start_match;
        state->placeSteps = 0;
        std::fill(std::begin(state->repeatCharged), std::end(state->repeatCharged), CalloutState::NoPlace);
    }
    const int number = int(block->callout_number);
    int64_t steps = 0;
    if (number == Callout::StartingPlace) {
        return 0;
    } else if (number < Callout::RepeatStart) {
        const uint32_t group = uint32_t(number - Callout::BackReference);
        const PCRE2_SIZE *ovector = block->offset_vector;
        if (group < block->capture_top && ovector[2 * group] != PCRE2_UNSET)
            steps = int64_t(ovector[2 * group + 1] - ovector[2 * group]);
    } else if (number < Callout::RepeatEnd) {
        state->repeatFrom[number - Callout::RepeatStart] = block->current_position;
        return 0;
    } else if (number < Callout::LookaheadStart) {
        // Once for each place the repeat started at; stepping back into it
        // (a greedy repeat giving back, a lazy one taking more) is no new read.
        const int site = number - Callout::RepeatEnd;
        if (state->repeatCharged[site] == state->repeatFrom[site])
            return 0;
        state->repeatCharged[site] = state->repeatFrom[site];
        steps = int64_t(state->repeatCounts->at(size_t(site)));
    } else if (number < Callout::LookaheadEnd) {
        state->lookaheadFrom[number - Callout::LookaheadStart] = block->current_position;
        state->lookaheadStepsBefore[number - Callout::LookaheadStart] = state->placeSteps;
        return 0;
    } else if (number == Callout::LookaheadEndUnnumbered) {
        steps = int64_t(block->current_position - block->start_match);
    } else {
        // What the lookahead read, less what callouts inside it were charged
        // for (a counted repeat in it reads the same characters).
        const int site = number - Callout::LookaheadEnd;
        const int64_t inside = state->placeSteps - state->lookaheadStepsBefore[site];
        steps = std::max<int64_t>(0, int64_t(block->current_position - state->lookaheadFrom[site]) - inside);
    }
    state->placeSteps += steps;
    return state->placeSteps > state->allowance ? PCRE2_ERROR_CALLOUT : 0;
}

struct MatchResources {
    pcre2_match_context *context = nullptr;
    pcre2_jit_stack *jitStack = nullptr;

    MatchResources()
    {
        context = pcre2_match_context_create(nullptr);
        jitStack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
        if (context) {
            pcre2_set_depth_limit(context, DepthLimit);
            pcre2_set_heap_limit(context, HeapLimitKiB);
            if (jitStack)
                pcre2_jit_stack_assign(context, nullptr, jitStack);
        }
    }
    ~MatchResources()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
    }
};

MatchResources &matchResources()
{
    thread_local MatchResources resources;
    return resources;
}

// True when `data` holds any surrogate code unit (0xD800-0xDFFF): a quick
// pass, since most texts hold none and this runs before every operation.
bool hasSurrogate(const char16_t *data, qsizetype size)
{
    qsizetype k = 0;
#ifdef __SSE2__
    const __m128i mask = _mm_set1_epi16(short(0xF800));
    const __m128i surrogate = _mm_set1_epi16(short(0xD800));
    for (; k + 8 <= size; k += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, mask), surrogate)))
            return true;
    }
#endif
    for (; k < size; ++k) {
        if ((data[k] & 0xF800) == 0xD800)
            return true;
    }
    return false;
}

// True when `text` holds a surrogate that is not part of a pair.
bool hasLoneSurrogate(const QString &text)
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    if (!hasSurrogate(data, size))
        return false;
    for (qsizetype k = 0; k < size; ++k) {
        const char32_t c = data[k];
        if (isHighSurrogate(c) && k + 1 < size && isLowSurrogate(data[k + 1]))
            ++k;
        else if (isHighSurrogate(c) || isLowSurrogate(c))
            return true;
    }
    return false;
}


} // namespace

// The work one call may still do.
class PatternRun::Budget {
public:
    explicit Budget(qsizetype length) : m_left(BudgetFor(length)) {}

    void addMatch() { m_left += BudgetStepsPerMatch; }
    void charge(int64_t work) { m_left -= work; }
    int64_t left() const { return std::max<int64_t>(0, m_left); }

private:
    int64_t m_left;
};

// Runs one compiled pattern over one text: the matches in order, from left to
// right, each handed to `onMatch` with its ovector. Texts with lone surrogates
// are matched in a copy where each is U+FFFD (same length, so positions hold).
//
// All the searches of one run share one Budget. A search starts where the
// last match ended (or at the first place a search has not yet tried) and sees
// PlaceChars characters of text beyond that; it ends with a match, with none,
// or at the first place that would read further or run out of steps. A later
// place there is where the next search starts; the first place of the search
// is tried alone (see PlaceChars). A match or a failure that did not reach the
// end of the text a search saw is the one a search of the whole text gives.
struct PatternRun::Searches {
    Searches(const CompiledPattern &compiled, const QString &text, const std::atomic<bool> *stop)
        : m_compiled(compiled), m_text(text), m_stop(stop)
    {
        if (hasLoneSurrogate(text)) {
            m_clean = text;
            char16_t *data = reinterpret_cast<char16_t *>(m_clean.data());
            const qsizetype size = m_clean.size();
            for (qsizetype k = 0; k < size; ++k) {
                if (isHighSurrogate(data[k]) && k + 1 < size && isLowSurrogate(data[k + 1]))
                    ++k;
                else if (isHighSurrogate(data[k]) || isLowSurrogate(data[k]))
                    data[k] = 0xFFFD;
            }
            m_subject = &m_clean;
        }
        m_size = PCRE2_SIZE(m_subject->size());
        m_units = reinterpret_cast<const char16_t *>(m_subject->utf16());
        m_data = pcre2_match_data_create_from_pattern(compiled.code, nullptr);
    }
    ~Searches()
    {
        pcre2_match_data_free(m_runData);
        pcre2_match_data_free(m_data);
    }

    // Calls onMatch(start, end, ovector, pairs) for each match (only the first
    // unless `global`). Ok when the search ran to its end.
    //
    // For the non-empty matches of a global run, each search looks for the
    // next place where a non-empty match starts (PCRE2's NOTEMPTY), so a
    // pattern that matches empty text almost everywhere ("[\"']?") costs one
    // search per non-empty match instead of one per character. At that place
    // the pattern's own first match decides, as the full run would find it
    // there: every place before it has only empty matches or none.
    RegExp::Status forEach(bool global, Wanted wanted, const OnMatch &onMatch)
    {
        MatchResources &resources = matchResources();
        if (!m_data || !resources.context)
            return RegExp::Status::LimitReached;
        m_context = resources.context;
        pcre2_set_callout(m_context, onCallout, &m_callout);
        const bool skipEmpty = global && wanted == Wanted::NonEmpty;
        m_options = skipEmpty ? PCRE2_NOTEMPTY : 0;
        Budget budget{qsizetype(m_size)};
        PCRE2_SIZE start = 0;
        while (start <= m_size) {
            if (stopped())
                return RegExp::Status::Stopped;
            if (nextRequired(start) == NoneLeft)
                return RegExp::Status::Ok; // no match can start here or later
            int rc = search(m_compiled.code, start, false, PlaceChars, PlaceSteps);
            if (ranOut(rc)) {
                // Which place ran out: the same search, told the place it tries.
                if (pcre2_code *locating = m_compiled.locating())
                    rc = search(locating, start, false, PlaceChars, PlaceSteps);
            }
            if (rc == PCRE2_ERROR_PARTIAL || ranOut(rc)) {
                const PCRE2_SIZE place = rc == PCRE2_ERROR_PARTIAL ? pcre2_get_ovector_pointer(m_data)[0]
                                                                   : m_callout.place;
                if (place == CalloutState::NoPlace)
                    return RegExp::Status::LimitReached;
                if (place > start) {
                    start = place; // the next search starts there
                    continue;
                }
                rc = tryAlone(place, budget);
                if (rc == PCRE2_ERROR_NOMATCH) {
                    start = afterFailure(place);
                    continue;
                }
            }
            if (rc == PCRE2_ERROR_NOMATCH) {
                const PCRE2_SIZE seen = m_seenTo;
                if (seen >= m_size)
                    return RegExp::Status::Ok;
                start = seen; // every place before failed
                continue;
            }
            if (rc > 0 && skipEmpty && m_compiled.matchesEmpty) {
                // The pattern's own first match at that place.
                const PCRE2_SIZE place = pcre2_get_ovector_pointer(m_data)[0];
                m_options = 0;
                rc = tryPlace(place, budget);
                m_options = PCRE2_NOTEMPTY;
                const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_data);
                if (rc > 0 && ovector[1] == ovector[0]) {
                    start = nextPlace(place);
                    continue;
                }
            }
            if (rc <= 0)
                return RegExp::Status::LimitReached; // budget, depth, heap or JIT stack, or no memory
            budget.addMatch();
            const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_data);
            const PCRE2_SIZE matchStart = ovector[0];
            const PCRE2_SIZE matchEnd = ovector[1];
            onMatch(qsizetype(matchStart), qsizetype(matchEnd), ovector, rc);
            if (!global)
                return RegExp::Status::Ok;
            // After an empty match the search goes on one character further.
            start = matchEnd > matchStart ? matchEnd : nextPlace(matchEnd);
        }
        return RegExp::Status::Ok;
    }

private:
    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }

    static constexpr PCRE2_SIZE NoneRequired = PCRE2_SIZE(-2);
    static constexpr PCRE2_SIZE NoneLeft = PCRE2_SIZE(-1);

    static bool ranOut(int rc) { return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_CALLOUT; }

    // One search from `from` (only there when `alone`) that sees `chars`
    // characters of text beyond it, each place allowed `steps` steps. A search
    // that cannot see to the end of the text is a hard partial one.
    int search(const pcre2_code *code, PCRE2_SIZE from, bool alone, PCRE2_SIZE chars, int64_t steps)
    {
        PCRE2_SIZE end = chars >= m_size - from ? m_size : from + chars;
        if (end < m_size && isHighSurrogate(m_units[end - 1]) && isLowSurrogate(m_units[end]))
            ++end; // never half of a pair
        m_seenTo = end;
        m_callout.allowance = steps;
        m_callout.place = CalloutState::NoPlace;
        m_callout.repeatCounts = &m_compiled.repeatCounts;
        pcre2_set_match_limit(m_context, uint32_t(std::min<int64_t>(steps, UINT32_MAX)));
        pcre2_set_offset_limit(m_context, alone ? from : PCRE2_UNSET);
        uint32_t options = PCRE2_NO_UTF_CHECK | m_options;
        if (end < m_size)
            options |= PCRE2_PARTIAL_HARD;
        return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(m_units), end, from, options, m_data, m_context);
    }

    // Tries one place alone, with TryGrowth times the characters and steps
    // each time, until it completes; charges the budget (see PlaceChars). The
    // place fell short in a search that gave it PlaceChars characters and
    // PlaceSteps steps.
    int tryAlone(PCRE2_SIZE place, Budget &budget)
    {
        const int64_t rest = int64_t(m_size - place);
        int64_t allowance = int64_t(PlaceChars);
        int64_t shortBy = PlaceSteps; // what the last try that fell short was charged
        budget.charge(shortBy);
        while (true) {
            if (stopped())
                return PCRE2_ERROR_MATCHLIMIT;
            allowance = std::min<int64_t>(allowance * TryGrowth, UINT32_MAX);
            const int64_t left = budget.left();
            const int64_t chars = std::min(allowance, left * CharsPerStep);
            const int64_t steps = std::min(allowance, left);
            if (steps <= 0)
                return PCRE2_ERROR_MATCHLIMIT;
            const int rc = search(m_compiled.code, place, true, chars > rest ? m_size : PCRE2_SIZE(chars), steps);
            if (rc == PCRE2_ERROR_PARTIAL) {
                shortBy = chars / CharsPerStep;
                budget.charge(shortBy);
                if (chars < allowance)
                    return PCRE2_ERROR_MATCHLIMIT;
                continue;
            }
            if (ranOut(rc)) {
                shortBy = steps;
                budget.charge(shortBy);
                if (steps < allowance || allowance == UINT32_MAX)
                    return PCRE2_ERROR_MATCHLIMIT;
                continue;
            }
            budget.charge(shortBy); // it took at least as much as the try before
            return rc;
        }
    }

    // One place alone: what a search tries there, given what it needs.
    int tryPlace(PCRE2_SIZE place, Budget &budget)
    {
        const int rc = search(m_compiled.code, place, true, PlaceChars, PlaceSteps);
        return rc == PCRE2_ERROR_PARTIAL || ranOut(rc) ? tryAlone(place, budget) : rc;
    }

    // Where the search goes on after `place` failed, having been tried alone:
    // the next place, or, when the pattern has an opening run (see
    // CompiledPattern::openingRun), the first place whose run would start
    // beyond the run the place had. The engine skips such places in the same
    // way when it sees the text whole; searches that see a few characters at
    // a time would try each of them again, each reading to the run's end.
    PCRE2_SIZE afterFailure(PCRE2_SIZE place)
    {
        const PCRE2_SIZE next = nextPlace(place);
        if (!m_compiled.openingRun)
            return next;
        if (!m_runData)
            m_runData = pcre2_match_data_create(1, nullptr);
        pcre2_set_match_limit(m_context, UINT32_MAX);
        pcre2_set_offset_limit(m_context, place);
        const int rc = pcre2_match(m_compiled.openingRun, reinterpret_cast<PCRE2_SPTR>(m_units), m_size, place,
                                   PCRE2_NO_UTF_CHECK, m_runData, m_context);
        if (rc <= 0)
            return next;
        const PCRE2_SIZE runEnd = pcre2_get_ovector_pointer(m_runData)[1];
        // The prefix is so many characters; as many code units only where no
        // character takes two.
        const PCRE2_SIZE prefix = PCRE2_SIZE(m_compiled.openingRunPrefix);
        if (hasSurrogate(m_units + place, qsizetype(runEnd - place)) || runEnd < place + prefix)
            return next;
        return std::max(next, runEnd - prefix + 1);
    }

    // The place one character after `place` (a pair is one character); past
    // the end when `place` is the end.
    PCRE2_SIZE nextPlace(PCRE2_SIZE place) const
    {
        if (place >= m_size)
            return m_size + 1;
        const bool pair = isHighSurrogate(m_units[place]) && place + 1 < m_size && isLowSurrogate(m_units[place + 1]);
        return place + (pair ? 2 : 1);
    }

    // Where the next required code unit at or after `from` is: NoneLeft when
    // there is none, NoneRequired when the pattern requires none.
    PCRE2_SIZE nextRequired(PCRE2_SIZE from)
    {
        if (m_compiled.requiredForms == 0)
            return NoneRequired;
        const qsizetype size = m_subject->size();
        qsizetype nearest = size;
        for (int k = 0; k < m_compiled.requiredForms; ++k) {
            if (m_requiredAt[k] < qsizetype(from)) {
                const qsizetype found = m_subject->indexOf(QChar(m_compiled.required[k]), qsizetype(from));
                m_requiredAt[k] = found >= 0 ? found : size; // the size: none left
            }
            nearest = std::min(nearest, m_requiredAt[k]);
        }
        return nearest < size ? PCRE2_SIZE(nearest) : NoneLeft;
    }

    const CompiledPattern &m_compiled;
    const QString &m_text;
    QString m_clean;
    const QString *m_subject = &m_text;
    PCRE2_SIZE m_size = 0;
    const char16_t *m_units = nullptr;
    pcre2_match_data *m_data = nullptr;
    pcre2_match_data *m_runData = nullptr; // for the runs of afterFailure
    pcre2_match_context *m_context = nullptr;
    CalloutState m_callout;
    const std::atomic<bool> *m_stop;
    uint32_t m_options = 0;  // PCRE2's options for every search (NOTEMPTY or none)
    PCRE2_SIZE m_seenTo = 0; // the end of the text the last search saw
    qsizetype m_requiredAt[2] = {-1, -1}; // the next occurrence of each form; the size when none
};

PatternRun::PatternRun(const CompiledPattern &compiled, const QString &text, const std::atomic<bool> *stop)
    : m(std::make_unique<Searches>(compiled, text, stop))
{
}

PatternRun::~PatternRun() = default;

RegExp::Status PatternRun::forEach(bool global, Wanted wanted, const OnMatch &onMatch)
{
    return m->forEach(global, wanted, onMatch);
}

int64_t PatternRun::BudgetFor(qsizetype length)
{
    return BudgetBaseSteps + BudgetStepsPerChar * int64_t(length);
}
