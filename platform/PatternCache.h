// Compiled patterns: PCRE2's code for a pattern of the program's syntax
// (PatternSyntax.h) with the settings of the pattern object, and a cache of
// them per thread.
//
// A compiled pattern never changes once made (its locating form is made once,
// when first asked for, under a lock), so the searches of one call may run on
// another thread than the one that compiled it.
#pragma once

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct CompiledPattern {
    QString pattern;
    bool ignoreCase = false;
    bool multiline = false;
    QString translated;
    std::vector<uint32_t> repeatCounts; // the least count of each charged repeat
    pcre2_code *code = nullptr;         // null: the pattern is invalid
    // The prefix and the run the pattern opens with, the run without its
    // least count, when a failure at a place is a failure at every later place
    // whose run starts inside the run there (PatternSyntax::Translation::
    // OpeningRun); else null. The prefix is openingRunPrefix characters long.
    pcre2_code *openingRun = nullptr;
    int openingRunPrefix = 0;
    uint32_t groups = 0;
    bool matchesEmpty = false; // some match may be empty
    // A code unit that every match holds (PCRE2's "last code unit"), in each
    // of its cases: no match starts after its last occurrence. None when
    // PCRE2 knows of none, or when case could give it a form not listed here.
    char16_t required[2] = {};
    int requiredForms = 0;
    size_t bytes = 0; // memory held, as the cache counts it

    CompiledPattern() = default;
    CompiledPattern(const CompiledPattern &) = delete;
    CompiledPattern &operator=(const CompiledPattern &) = delete;
    ~CompiledPattern();

    // The pattern opened by the starting-place callout, which tells at which
    // place a search ran out of steps; made when first needed. Null if it
    // cannot be.
    pcre2_code *locating() const;

private:
    mutable std::once_flag m_locatingMade;
    mutable pcre2_code *m_locating = nullptr;
};

namespace PatternCache {
// The compiled form of `pattern` with these settings, from this thread's
// cache (bounded by memory, least recently used first out).
std::shared_ptr<const CompiledPattern> Get(const QString &pattern, bool ignoreCase, bool multiline);

// PCRE2's code for a pattern in PCRE2's syntax, with the options every search
// of the pattern object uses, JIT-compiled where the JIT is available; null
// when PCRE2 refuses it. The caller frees it.
pcre2_code *CompileTranslated(const QString &translated, bool ignoreCase);
} // namespace PatternCache
