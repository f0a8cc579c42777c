/*
 * Cuts a name into views of its own bytes, so the name must outlive the components. findSeparator
 * makes the outer cuts, and splitStoredName cuts each stretch again at slashes, drops pieces that
 * name nothing and refuses the name at "..". The single-component check runs the same split and
 * compares lengths.
 */
#include "extraction/entry_path.h"

#include <cwchar>

namespace varnol {

namespace {

// Position of the first separator of p from from: a backslash, else a slash
// (where slashes separate). Character-wise, the walk goes by the locale's
// multibyte characters; a byte that starts none is stepped over alone.
size_t findSeparator(std::string_view p, size_t from, const NameSeparators& separators) {
    // The whole rest is searched for a backslash before any slash is considered: in "a/b\c" the
    // result is 3, not 1, so the caller has to look for slashes in what comes before.
    for (const char separator : {'\\', '/'}) {
        if (separator == '/' && !separators.slash) break;
        if (!separators.characterWise) {
            const size_t found = p.find(separator, from);
            if (found != std::string_view::npos) return found;
            continue;
        }
        std::mbstate_t state{};
        size_t i = from;
        while (i < p.size()) {
            const size_t length = std::mbrlen(p.data() + i, p.size() - i, &state);
            // Invalid, cut-off and NUL characters come here; the state is reset because a failed
            // conversion leaves it unusable, and the walk moves on by one byte.
            if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
                state = std::mbstate_t{};
                if (p[i] == separator) return i;
                ++i;
                continue;
            }
            if (length == 1 && p[i] == separator) return i;
            i += length;
        }
    }
    return std::string_view::npos;
}

}  // namespace

bool splitStoredName(std::string_view name, const NameSeparators& separators, NameComponents& out) {
    out.components.clear();
    out.endsInFolder = false;
    bool lastPieceDropped = false;
    size_t start = 0;
    while (true) {
        const size_t separator = findSeparator(name, start, separators);
        const size_t end = separator == std::string_view::npos ? name.size() : separator;
        const std::string_view component = name.substr(start, end - start);
        // A slash found after a backslash still separates, whatever came first.
        size_t pieceStart = 0;
        // The bound includes size() so that an empty last piece is seen: "a/" gives "a", then ""
        // at 2.
        while (pieceStart <= component.size()) {
            size_t pieceEnd = separators.slash ? component.find('/', pieceStart) : std::string_view::npos;
            if (pieceEnd == std::string_view::npos) pieceEnd = component.size();
            const std::string_view piece = component.substr(pieceStart, pieceEnd - pieceStart);
            if (piece == "..") {
                out.components.clear();
                return false;
            }
            // Overwritten for each piece, so only the last one decides endsInFolder; an empty name
            // ends with it true and no components.
            lastPieceDropped = piece.empty() || piece == ".";
            if (!lastPieceDropped) out.components.push_back(piece);
            pieceStart = pieceEnd + 1;
        }
        if (separator == std::string_view::npos) break;
        start = separator + 1;
    }
    out.endsInFolder = lastPieceDropped;
    return true;
}

bool isSingleSafeComponent(std::string_view name) {
    NameComponents split;
    // The length comparison refuses names that lost something in the split: "a\" leaves one
    // component of 1 byte against 2.
    return splitStoredName(name, NameSeparators(), split) && split.components.size() == 1 &&
           split.components[0].size() == name.size();
}

}  // namespace varnol
