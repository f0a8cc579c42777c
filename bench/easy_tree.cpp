// Builds Easy mode's tree for an archive and ends the dialog as soon as the
// tree is shown: on the headless backend (easy_tree_headless) the node table,
// the labels and the control's items; on the real windows (easy_tree_fltk)
// also FLTK's tree widget and its first drawing. Prints the times of its
// steps to standard error; the tree's own progress lines go to standard output.
//
//   easy_tree_headless ARCHIVE      easy_tree_fltk ARCHIVE
#include <chrono>
#include <cstdio>

#include "archive/archive_set.h"
#include "easymode/easy_mode.h"
#include "easymode/easy_mode_controls.h"

namespace varnol {

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

}  // namespace varnol

using namespace varnol;

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    ArchiveSet archives;
    if (archives.openArchive(argv[1]) != OpenResult::opened) return 1;
    const double opened = secondsSince(start);
    std::string reason;
    if (!dialog::windowsAvailable(reason)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], reason.c_str());
        return 1;
    }
    easymode::EasyMode state{archives, {}, {}, dialog::kNoTreeItem, ".", {}, {}, {}};
    const dialog::Procedure easyMode = easymode::easyModeProcedure(state);
    double built = 0;
    size_t nodes = 0;
    const int result =
        dialog::runModal(dialog::kDialog103, [&](dialog::Window& window, const dialog::Event& event) {
            if (event.kind == dialog::EventKind::init) {
                easyMode(window, event);
                built = secondsSince(start);
                nodes = state.tree.nodes.size();
                dialog::setTimer(window, 1, 1);  // the first tick comes once the window has drawn
                return true;
            }
            if (event.kind == dialog::EventKind::timer) {
                dialog::killTimer(window, 1);
                easymode::endEasyMode(state, window, dialog::kCloseResult);
                return true;
            }
            return easyMode(window, event);
        });
    std::fprintf(stderr, "entries %d, nodes %zu: opened %.3f s, tree built %.3f s, dialog ended %.3f s (result %d)\n",
                 archives.entryCount(), nodes, opened, built, secondsSince(start), result);
    return nodes > 0 ? 0 : 1;
}
