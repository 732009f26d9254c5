#include "PatternCache.h"

#include "PatternSyntax.h"

#include <QHash>

#include <list>

namespace {

// Memory of the compiled patterns kept per thread (pattern text, code and JIT
// code): a bad-URL list of thousands of patterns, all used at every link, stays
// compiled; past this the least recently used pattern goes.
constexpr size_t CacheBytes = 64 * 1024 * 1024;

std::shared_ptr<const CompiledPattern> compile(const QString &pattern, bool ignoreCase, bool multiline)
{
    auto result = std::make_shared<CompiledPattern>();
    result->pattern = pattern;
    result->ignoreCase = ignoreCase;
    result->multiline = multiline;
    result->bytes = sizeof(CompiledPattern) + size_t(pattern.size()) * sizeof(QChar);

    PatternSyntax::Translation translation;
    if (!PatternSyntax::Translate(pattern, multiline, translation))
        return result;
    result->translated = translation.pattern;
    result->repeatCounts = std::move(translation.repeatCounts);
    const PatternSyntax::Translation::OpeningRun &run = translation.openingRun;
    if (!run.atom.isEmpty()) {
        result->openingRun = PatternCache::CompileTranslated(run.prefix + run.atom + QLatin1Char('*'), ignoreCase);
        result->openingRunPrefix = run.prefixLength;
    }
    result->code = PatternCache::CompileTranslated(result->translated, ignoreCase);
    if (!result->code)
        return result;
    pcre2_pattern_info(result->code, PCRE2_INFO_CAPTURECOUNT, &result->groups);
    uint32_t matchesEmpty = 0;
    pcre2_pattern_info(result->code, PCRE2_INFO_MATCHEMPTY, &matchesEmpty);
    result->matchesEmpty = matchesEmpty != 0;
    uint32_t lastType = 0;
    uint32_t lastUnit = 0;
    pcre2_pattern_info(result->code, PCRE2_INFO_LASTCODETYPE, &lastType);
    pcre2_pattern_info(result->code, PCRE2_INFO_LASTCODEUNIT, &lastUnit);
    if (lastType == 1) {
        const QChar unit{char16_t(lastUnit)};
        // Half of a pair says nothing of the case of its character.
        const bool caseless = !unit.isSurrogate() && unit.toLower() == unit && unit.toUpper() == unit
                              && unit.toTitleCase() == unit;
        if (!ignoreCase || caseless) {
            result->required[result->requiredForms++] = unit.unicode();
        } else if (lastUnit < 0x80 && QChar::isLetter(char32_t(lastUnit)) && unit.toLower() != QLatin1Char('k')
                   && unit.toLower() != QLatin1Char('s')) {
            // An ASCII letter whose only other case is ASCII ("k" and "s" have
            // the Kelvin sign and the long s as well).
            result->required[result->requiredForms++] = unit.toLower().unicode();
            result->required[result->requiredForms++] = unit.toUpper().unicode();
        }
    }
    size_t codeSize = 0;
    size_t jitSize = 0;
    pcre2_pattern_info(result->code, PCRE2_INFO_SIZE, &codeSize);
    pcre2_pattern_info(result->code, PCRE2_INFO_JITSIZE, &jitSize);
    // Twice: room for the locating form, should it be made.
    result->bytes += size_t(result->translated.size()) * sizeof(QChar) + 2 * (codeSize + jitSize);
    return result;
}

// Compiled patterns of this thread, most recently used first, found by their
// text and settings.
class Cache {
public:
    std::shared_ptr<const CompiledPattern> get(const QString &pattern, bool ignoreCase, bool multiline)
    {
        const Key key{pattern, ignoreCase, multiline};
        const auto found = m_index.constFind(key);
        if (found != m_index.cend()) {
            m_entries.splice(m_entries.begin(), m_entries, found.value());
            return m_entries.front();
        }
        auto compiled = compile(pattern, ignoreCase, multiline);
        m_entries.push_front(compiled);
        m_index.insert(key, m_entries.begin());
        m_bytes += compiled->bytes;
        while (m_bytes > CacheBytes && m_entries.size() > 1) {
            const CompiledPattern &last = *m_entries.back();
            m_bytes -= last.bytes;
            m_index.remove(Key{last.pattern, last.ignoreCase, last.multiline});
            m_entries.pop_back();
        }
        return compiled;
    }

private:
    struct Key {
        QString pattern;
        bool ignoreCase;
        bool multiline;
        bool operator==(const Key &other) const
        {
            return ignoreCase == other.ignoreCase && multiline == other.multiline && pattern == other.pattern;
        }
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.pattern, key.ignoreCase, key.multiline);
    }
    using Entries = std::list<std::shared_ptr<const CompiledPattern>>;

    Entries m_entries;
    QHash<Key, Entries::iterator> m_index;
    size_t m_bytes = 0;
};

} // namespace

CompiledPattern::~CompiledPattern()
{
    pcre2_code_free(openingRun);
    pcre2_code_free(m_locating);
    pcre2_code_free(code);
}

pcre2_code *CompiledPattern::locating() const
{
    std::call_once(m_locatingMade, [this] {
        m_locating = PatternCache::CompileTranslated(
            PatternSyntax::CalloutText(PatternSyntax::Callout::StartingPlace) + translated, ignoreCase);
    });
    return m_locating;
}

std::shared_ptr<const CompiledPattern> PatternCache::Get(const QString &pattern, bool ignoreCase, bool multiline)
{
    thread_local Cache cache;
    return cache.get(pattern, ignoreCase, multiline);
}

pcre2_code *PatternCache::CompileTranslated(const QString &translated, bool ignoreCase)
{
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    if (!context)
        return nullptr;
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    pcre2_set_compile_extra_options(context, PCRE2_EXTRA_ALT_BSUX);
    // USE_OFFSET_LIMIT: a place is tried alone (an anchored match would not
    // run on the JIT). NO_AUTO_POSSESS: a run that fails is stepped back over,
    // so the step count sees the work of scanning it (the same matches, a
    // little slower).
    uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF
                       | PCRE2_NEVER_BACKSLASH_C | PCRE2_NEVER_UCP | PCRE2_USE_OFFSET_LIMIT | PCRE2_NO_AUTO_POSSESS;
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.utf16()), PCRE2_SIZE(translated.size()),
                                     options, &error, &errorOffset, context);
    pcre2_compile_context_free(context);
    // Without the JIT (unsupported here, or out of executable memory) the
    // interpreter runs the pattern under the same limits.
    if (code)
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD);
    return code;
}

