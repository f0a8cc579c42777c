#include "app/name_pattern.h"

#include <cstddef>
#include <cstring>

namespace varnol {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes of the character at name: two for a Korean pair, else one.
size_t characterLength(const char* name) {
    const unsigned char lead = static_cast<unsigned char>(name[0]);
    return lead >= 0x81 && name[1] != '\0' ? 2 : 1;
}

// A bracket set starting after '[' at pattern[at]: whether c is in it, and
// where the pattern goes on after its ']'. A '[' without its ']' is a plain
// byte (end stays 0).
bool inSet(const std::string& pattern, size_t at, char c, size_t& end) {
    end = 0;
    bool negated = false;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        negated = true;
        ++at;
    }
    bool found = false;
    for (size_t i = at; i < pattern.size(); ++i) {
        if (pattern[i] == ']' && i > at) {
            end = i + 1;
            return found != negated;
        }
        if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
            found = found || (static_cast<unsigned char>(c) >= static_cast<unsigned char>(pattern[i]) &&
                              static_cast<unsigned char>(c) <= static_cast<unsigned char>(pattern[i + 2]));
            i += 2;
        } else {
            found = found || pattern[i] == c;
        }
    }
    return false;
}

bool matchFrom(const std::string& pattern, size_t p, const char* name);

// A run of '*' starting at pattern[p]: whether the pattern after it matches
// the name from any character of it on, or from its end.
bool matchStars(const std::string& pattern, size_t p, const char* name) {
    while (p < pattern.size() && pattern[p] == '*') ++p;
    if (p == pattern.size()) return true;
    for (const char* rest = name;; rest += characterLength(rest)) {
        if (matchFrom(pattern, p, rest)) return true;
        if (*rest == '\0') return false;
    }
}

// Whether the pattern's element at p (not a '*') matches at the start of
// name (not at its end); where it does, p and name go on past it.
bool matchElement(const std::string& pattern, size_t& p, const char*& name) {
    const char want = pattern[p];
    if (want == '?') {
        name += characterLength(name);
        ++p;
        return true;
    }
    if (want == '[') {
        size_t end = 0;
        const bool member = inSet(pattern, p + 1, *name, end);
        if (end != 0) {
            ++name;
            p = end;
            return member;
        }
    }
    if (isSeparator(want) ? !isSeparator(*name) : want != *name) return false;
    ++name;
    ++p;
    return true;
}

bool matchFrom(const std::string& pattern, size_t p, const char* name) {
    while (p < pattern.size()) {
        if (pattern[p] == '*') return matchStars(pattern, p, name);
        if (*name == '\0' || !matchElement(pattern, p, name)) return false;
    }
    return *name == '\0';
}

}  // namespace

bool nameMatches(const std::string& pattern, const char* name) { return matchFrom(pattern, 0, name); }

}  // namespace varnol
