// Easy mode's search field on the headless backend: for each round the full
// tree is built (the floor), then a sequence of texts is typed into the
// search field, each keystroke narrowing the tree anew (the search index is
// made once, after the tree, and is not part of either figure). Prints per
// round "slowest-keystroke-seconds full-tree-seconds" to standard error; the
// tree's progress lines go to standard output.
//
//   easy_search ARCHIVE [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "easymode/easy_mode_controls.h"
#include "gui/headless/dialog_headless.h"
#include "gui/dialog_template.h"

namespace varnol {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What a user types: a name's letters one by one (the first ones match
// nearly every entry), a number that matches a few, then erasing back to
// nothing, which gives the full tree again.
const char* const kTyped[] = {"d", "da", "dat", "data", "data\\", "0", "00", "001", "0012", "00123", "001",
                              "0", "", ".", ".s", ".sp", ".spr", ".sp", ".s", ".", ""};

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 3;
    ArchiveSet archives;
    if (archives.openArchive(argv[1]) != OpenResult::opened) return 1;
    for (int round = 0; round < rounds; ++round) {
        easymode::EasyMode state{archives, {}, {}, dialog::kNoTreeItem, ".", {}, {}, {}};
        const dialog::Procedure easyMode = easymode::easyModeProcedure(state);
        double fullTree = 0;
        double slowest = 0;
        size_t shownAtEnd = 0;
        dialog::headless::queueScript([&](dialog::Window& window) {
            for (const char* typed : kTyped) {
                const auto start = std::chrono::steady_clock::now();
                dialog::headless::editText(window, 1050, typed);
                slowest = std::max(slowest, secondsSince(start));
            }
            shownAtEnd = static_cast<size_t>(dialog::headless::treeItemCount(window, 1044));
        });
        dialog::runModal(dialog::kDialog103, [&](dialog::Window& window, const dialog::Event& event) {
            if (event.kind == dialog::EventKind::init) {
                const auto start = std::chrono::steady_clock::now();
                easymode::buildEntryTree(state.tree, state.archives, state.filter, window, easy_mode_controls::kTree,
                                         easymode::NoticeSink{});
                fullTree = secondsSince(start);
                easymode::buildSearchIndex(state.search, state.tree);
                return false;
            }
            return easyMode(window, event);
        });
        if (shownAtEnd != state.tree.nodes.size() && state.tree.nodes.size() != 0) {
            std::fprintf(stderr, "%s: the cleared field shows %zu items, the full tree has %zu nodes\n", argv[0],
                         shownAtEnd, state.tree.nodes.size());
            return 1;
        }
        std::fprintf(stderr, "%.4f %.4f\n", slowest, fullTree);
    }
    return 0;
}
