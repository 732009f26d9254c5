// What the pattern engine itself finds, with the pattern object's syntax and
// options but without a work budget: the result a call of the pattern object
// must give whenever it does not fail. The same global iteration as the
// pattern object's (after an empty match the search goes on one character
// further); no limit on steps, a JIT stack of the object's size.
#pragma once

#include "platform/PatternCache.h"
#include "platform/PatternSyntax.h"
#include "platform/RegExp.h"

#include <QString>

namespace EngineReference {

struct Result {
    bool valid = false;
    RegExp::MatchCollection matches;
};

inline Result Execute(const QString &pattern, const QString &text, bool global, bool ignoreCase, bool multiline)
{
    Result result;
    PatternSyntax::Translation translation;
    if (!PatternSyntax::Translate(pattern, multiline, translation))
        return result;
    pcre2_code *code = PatternCache::CompileTranslated(translation.pattern, ignoreCase);
    if (!code)
        return result;
    result.valid = true;
    pcre2_match_data *data = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_match_context *context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack *stack = pcre2_jit_stack_create(64 * 1024, 32 * 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(context, nullptr, stack);
    pcre2_set_match_limit(context, UINT32_MAX);
    pcre2_set_depth_limit(context, UINT32_MAX);
    pcre2_set_heap_limit(context, UINT32_MAX);
    const auto *units = reinterpret_cast<PCRE2_SPTR>(text.utf16());
    const PCRE2_SIZE size = PCRE2_SIZE(text.size());
    PCRE2_SIZE start = 0;
    uint32_t options = 0; // the text is checked once, at the first search
    while (start <= size) {
        const int rc = pcre2_match(code, units, size, start, options, data, context);
        options = PCRE2_NO_UTF_CHECK;
        if (rc <= 0) {
            if (rc != PCRE2_ERROR_NOMATCH)
                result.valid = false; // the engine itself gave up
            break;
        }
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data);
        const qsizetype from = qsizetype(ovector[0]);
        const qsizetype to = qsizetype(ovector[1]);
        result.matches.append(RegExp::Match{text.sliced(from, to - from), from, to - from});
        if (!global)
            break;
        if (to > from) {
            start = PCRE2_SIZE(to);
        } else {
            const bool pair = PCRE2_SIZE(to) + 1 < size && QChar::isHighSurrogate(text.at(to).unicode())
                              && QChar::isLowSurrogate(text.at(to + 1).unicode());
            start = PCRE2_SIZE(to) + (pair ? 2 : 1);
        }
    }
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return result;
}

// `text` with each match put in brackets, as Replace(text, "[$&]") gives it.
inline QString Bracketed(const QString &text, const RegExp::MatchCollection &matches)
{
    QString out;
    qsizetype copied = 0;
    for (const RegExp::Match &m : matches) {
        out += QStringView(text).sliced(copied, m.FirstIndex - copied);
        out += QLatin1Char('[') + m.Value + QLatin1Char(']');
        copied = m.FirstIndex + m.Length;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace EngineReference
