/*
 * Implements RegExp's operations on PCRE2. Each operation takes the compiled pattern from the
 * per-thread cache and records InvalidPattern when it did not compile. Otherwise it hands a search
 * closure to runSearch, which runs it through PatternWorker either here or on a worker thread. The
 * closure walks the matches with PatternRun::forEach and writes into objects held by shared_ptr,
 * because a stopped call may outlive the method. The method reads those objects only after an Ok
 * status. Replace parses its replacement text once into a Replacement and appends its expansion
 * for each match.
 */
#include "RegExp.h"

#include "PatternBudget.h"
#include "PatternCache.h"
#include "PatternWorker.h"

#include <memory>
#include <vector>

namespace {

// Parses a replacement text once into literal, whole, before, after and group pieces, so each
// match only concatenates. `groups` decides which "$n" are groups.
class Replacement {
public:
    Replacement(const QString &text, uint32_t groups)
    {
        QString literal;
        // Joins consecutive literal characters into one piece. Each non-literal piece first closes
        // the current run, which keeps the pieces in order.
        auto flush = [&] {
            if (!literal.isEmpty()) {
                m_pieces.push_back({Piece::Literal, 0, literal});
                literal.clear();
            }
        };
        const qsizetype size = text.size();
        for (qsizetype k = 0; k < size; ++k) {
            const QChar c = text.at(k);
            // A "$" as the last character is literal, so the lookahead at k + 1 never reads past
            // the end.
            if (c != QLatin1Char('$') || k + 1 >= size) {
                literal += c;
                continue;
            }
            const char16_t next = text.at(k + 1).unicode();
            if (next == '$') {
                literal += QLatin1Char('$');
                ++k;
            } else if (next == '&' || next == '`' || next == '\'') {
                flush();
                m_pieces.push_back({next == '&' ? Piece::Whole : next == '`' ? Piece::Before : Piece::After, 0, {}});
                ++k;
            } else if (next >= '0' && next <= '9') {
                // "$nn" when group nn exists, else "$n" when group n exists, else literal.
                const int one = next - '0';
                const char16_t third = k + 2 < size ? text.at(k + 2).unicode() : 0;
                const int two = (third >= '0' && third <= '9') ? one * 10 + (third - '0') : -1;
                // With 12 groups, "$12" is group 12. With 5 groups, it is group 1 followed by a
                // literal "2". With 0 groups, "$1" stays the literal "$1".
                if (two >= 1 && uint32_t(two) <= groups) {
                    flush();
                    m_pieces.push_back({Piece::Group, two, {}});
                    k += 2;
                } else if (one >= 1 && uint32_t(one) <= groups) {
                    flush();
                    m_pieces.push_back({Piece::Group, one, {}});
                    k += 1;
                } else {
                    // Only the "$" is added here; the digit is copied by the next iteration as an
                    // ordinary character.
                    literal += c;
                }
            } else {
                literal += c;
            }
        }
        flush();
    }

    void appendTo(QString &out, const QString &text, const PCRE2_SIZE *ovector, int pairs) const
    {
        for (const Piece &piece : m_pieces) {
            switch (piece.kind) {
            case Piece::Literal:
                out += piece.literal;
                break;
            case Piece::Whole:
                // The first ovector pair holds the whole match. "$`" copies everything before its
                // start, and "$'" everything after its end.
                out += QStringView(text).sliced(qsizetype(ovector[0]), qsizetype(ovector[1] - ovector[0]));
                break;
            case Piece::Before:
                out += QStringView(text).first(qsizetype(ovector[0]));
                break;
            case Piece::After:
                out += QStringView(text).sliced(qsizetype(ovector[1]));
                break;
            case Piece::Group: {
                // A group that did not take part gives empty text.
                if (piece.group >= pairs)
                    break;
                const PCRE2_SIZE from = ovector[2 * piece.group];
                const PCRE2_SIZE to = ovector[2 * piece.group + 1];
                // An unset group's offsets are PCRE2_UNSET; only a set, ordered pair is copied.
                if (from != PCRE2_UNSET && to >= from)
                    out += QStringView(text).sliced(qsizetype(from), qsizetype(to - from));
                break;
            }
            }
        }
    }

private:
    struct Piece {
        enum Kind { Literal, Whole, Before, After, Group } kind;
        int group;
        QString literal;
    };
    std::vector<Piece> m_pieces;
};

// Runs `search` over `text` with the compiled pattern: here, or while events
// run (PatternWorker). The search gets a run of its own; what it gathers it
// keeps in objects the caller reads only after an Ok status.
RegExp::Status runSearch(const std::shared_ptr<const CompiledPattern> &compiled, const QString &text,
                         std::function<RegExp::Status(PatternRun &)> search)
{
    // Captures the compiled pattern, the text and the search by value, so the closure owns
    // everything it uses, as PatternWorker::Run requires of a stopped call that runs on.
    return PatternWorker::Run(text.size(), compiled->pattern.size(),
                              [compiled, text, search = std::move(search)](const std::atomic<bool> &stop) {
                                  // PatternRun gets the stop flag, which lets the search end with
                                  // Stopped.
                                  PatternRun run(*compiled, text, &stop);
                                  return search(run);
                              });
}

} // namespace

bool RegExp::IsValid() const
{
    const auto compiled = PatternCache::Get(Pattern, IgnoreCase, Multiline);
    // IsValid only compiles the pattern (or reuses the cached one) and records the status; it
    // matches nothing.
    m_status = compiled->code ? Status::Ok : Status::InvalidPattern;
    return compiled->code != nullptr;
}

bool RegExp::Test(const QString &text) const
{
    const auto compiled = PatternCache::Get(Pattern, IgnoreCase, Multiline);
    if (!compiled->code) {
        m_status = Status::InvalidPattern;
        return false;
    }
    // `found` lives in a shared_ptr so a worker that runs on after return still writes to valid
    // memory. It is read only after Ok.
    auto found = std::make_shared<bool>(false);
    m_status = runSearch(compiled, text, [found](PatternRun &run) {
        // Test never iterates globally, because the first match settles the answer.
        return run.forEach(false, PatternRun::Wanted::All,
                           [&](qsizetype, qsizetype, const PCRE2_SIZE *, int) { *found = true; });
    });
    return m_status == Status::Ok && *found;
}

RegExp::MatchCollection RegExp::Execute(const QString &text) const
{
    const auto compiled = PatternCache::Get(Pattern, IgnoreCase, Multiline);
    if (!compiled->code) {
        m_status = Status::InvalidPattern;
        return {};
    }
    auto matches = std::make_shared<MatchCollection>();
    // Capturing Global as `global` keeps the closure free of `this`.
    m_status = runSearch(compiled, text, [matches, text, global = Global](PatternRun &run) {
        return run.forEach(global, PatternRun::Wanted::All,
                           [&](qsizetype start, qsizetype end, const PCRE2_SIZE *, int) {
                               // A match from 3 to 7 gives FirstIndex 3, Length 4, and a 4-unit
                               // Value.
                               matches->append(Match{text.sliced(start, end - start), start, end - start});
                           });
    });
    // A failed call gives no matches, even if some were already gathered.
    if (m_status != Status::Ok)
        return {};
    return std::move(*matches);
}

QString RegExp::Replace(const QString &text, const QString &replacement) const
{
    const auto compiled = PatternCache::Get(Pattern, IgnoreCase, Multiline);
    if (!compiled->code) {
        m_status = Status::InvalidPattern;
        return text;
    }
    struct Result {
        QString out;
        bool matched = false;
    };
    auto result = std::make_shared<Result>();
    // Empty text in place of an empty match changes nothing.
    const PatternRun::Wanted wanted = replacement.isEmpty() ? PatternRun::Wanted::NonEmpty : PatternRun::Wanted::All;
    auto pieces = std::make_shared<const Replacement>(replacement, compiled->groups);
    m_status = runSearch(compiled, text, [result, pieces, text, wanted, global = Global](PatternRun &run) {
        // Text "a1b2", pattern "\d", replacement "#", Global. The match at 1..2 appends "a#" and
        // sets copied to 2. The match at 3..4 appends "b#" and sets copied to 4. The empty tail
        // then gives "a#b#".
        qsizetype copied = 0; // text before this position is in `out`
        const RegExp::Status status = run.forEach(
            global, wanted, [&](qsizetype start, qsizetype end, const PCRE2_SIZE *ovector, int pairs) {
                // Reserving on the first match costs nothing when there is none; `out` then stays
                // empty and the text is returned.
                if (!result->matched)
                    result->out.reserve(text.size());
                result->matched = true;
                result->out += QStringView(text).sliced(copied, start - copied);
                pieces->appendTo(result->out, text, ovector, pairs);
                copied = end;
            });
        // The tail is appended only after a successful run; on failure the partial output is
        // dropped.
        if (status == RegExp::Status::Ok && result->matched)
            result->out += QStringView(text).sliced(copied);
        return status;
    });
    // When nothing matched, the caller gets its own text back rather than a rebuilt copy.
    if (m_status != Status::Ok || !result->matched)
        return text;
    return std::move(result->out);
}
