#include "quillet/act_tuning.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/reporter.h"
#include "archive/update_journal.h"
#include "common/bytes.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/read_gate.h"
#include "platform/update_claim.h"
#include "sprites/act_writer.h"

namespace varnol {

namespace {

// Offsets inside a layer record.
constexpr size_t kLayerX = 0;
constexpr size_t kLayerY = 4;
constexpr size_t kLayerColour = 16;
constexpr size_t kLayerScale = 20;   // the one scale, or the x scale from 0x204 on
constexpr size_t kLayerYScale = 24;  // 0x204 and 0x205

// Calls visit(record) for every layer record of the animation, in file order.
template <typename Visit>
void forEachLayer(ActAnimation& animation, Visit visit) {
    const size_t size = actLayerSize(animation.version());
    if (size == 0) return;
    for (ActAction& action : animation.actions) {
        for (ActFrame& frame : action.frames) {
            for (size_t offset = 0; offset + size <= frame.layers.size(); offset += size) {
                visit(frame.layers.data() + offset);
            }
        }
    }
}

// The position times the factor, in double precision; it fits when its
// truncation toward zero is an int32 (a NaN never fits).
double scaledPosition(int32_t position, float multiplier) {
    return static_cast<double>(position) * static_cast<double>(multiplier);
}

bool fitsInt32(double value) { return value > -2147483649.0 && value < 2147483648.0; }

bool readWholeFile(const char* path, std::vector<uint8_t>& image) {
    std::string contents;
    if (!platform::readWholeFile(path, contents)) return false;
    image.assign(contents.begin(), contents.end());
    return true;
}

int finish(int status) {
    std::fflush(stdout);
    return status;
}

}  // namespace

bool applyMagnification(ActAnimation& animation, const TuneOptions& options) {
    bool fits = true;
    forEachLayer(animation, [&](uint8_t* record) {
        fits = fits && fitsInt32(scaledPosition(readLeInt32(record + kLayerX), options.xMultiplier)) &&
               fitsInt32(scaledPosition(readLeInt32(record + kLayerY), options.yMultiplier));
    });
    if (!fits) return false;

    const uint16_t version = animation.version();
    const bool hasScale = version != kActVersion101;
    const bool twoScales = version == kActVersion204 || version == kActVersion205;
    forEachLayer(animation, [&](uint8_t* record) {
        const int32_t x = readLeInt32(record + kLayerX);
        const int32_t y = readLeInt32(record + kLayerY);
        const float xScale = hasScale ? readLeFloat(record + kLayerScale) : 1.0f;
        const float yScale = twoScales ? readLeFloat(record + kLayerYScale) : xScale;
        // The conversion truncates toward zero; the range was checked above.
        writeLe32(record + kLayerX, static_cast<uint32_t>(
                                        static_cast<int32_t>(scaledPosition(x, options.xMultiplier))));
        writeLe32(record + kLayerY, static_cast<uint32_t>(
                                        static_cast<int32_t>(scaledPosition(y, options.yMultiplier))));
        if (!hasScale) return;
        // With a single scale field both writes land on it: the y result stays.
        writeLeFloat(record + kLayerScale, xScale * options.xMultiplier);
        writeLeFloat(record + (twoScales ? kLayerYScale : kLayerScale), yScale * options.yMultiplier);
    });
    return true;
}

void applyColour(ActAnimation& animation, const TuneOptions& options) {
    if (animation.version() == kActVersion101) return;
    forEachLayer(animation, [&](uint8_t* record) {
        // Stored red, green, blue, alpha.
        uint8_t* colour = record + kLayerColour;
        if (options.alpha >= 0) colour[3] = static_cast<uint8_t>(options.alpha);
        if (options.blue >= 0) colour[2] = static_cast<uint8_t>(options.blue);
        if (options.green >= 0) colour[1] = static_cast<uint8_t>(options.green);
        if (options.red >= 0) colour[0] = static_cast<uint8_t>(options.red);
    });
}

namespace {

// Prints what settling a journal beside the file reports, in varnol's words.
void printJournalReport(void*, const Report& r) {
    const char* file = r.file != nullptr ? r.file : "";
    const char* journal = r.detail != nullptr ? r.detail : "";
    switch (r.kind) {
    case ReportKind::journalRolledBack:
        std::printf("%s is put back as it was before an interrupted update.\n", file);
        break;
    case ReportKind::journalRefused:
        std::printf("%s was left by an interrupted update and can not be put back from %s: %s.\n", file, journal,
                    std::strerror(r.error));
        break;
    case ReportKind::journalMismatch:
        std::printf("can not put back %s: it belongs to another file or another state of %s. Nothing is changed.\n",
                    journal, file);
        break;
    default: break;
    }
}

// A journal that an interrupted in-place update left beside the file is
// settled before the file is read. False when it cannot be (reported).
bool settleJournal(const char* path) {
    Reporter reporter;
    reporter.report = printJournalReport;
    platform::ReadGate gate;
    return settleArchive(path, true, gate, reporter);
}

}  // namespace

int runQuillet(int argc, char* argv[]) {
    TuneOptions options;
    if (!parseTuneOptions(argc, argv, options)) return finish(-1);
    if (!checkTuneOptions(options)) return finish(-1);

    // Another quillet (or any updater that takes the lock) may be rewriting
    // the same file: the lock is held from before the read until the new
    // file has taken the old one's place, so no change is lost.
    platform::FileLock lock;
    int lockError = 0;
    switch (options.pathTooLong ? platform::ClaimResult::missing
                                : platform::claimForUpdate(options.path, lock, lockError)) {
    case platform::ClaimResult::claimed: break;
    case platform::ClaimResult::missing: break;  // reported as a file that cannot be read
    case platform::ClaimResult::busy:
        std::printf("%s is busy: another program is updating it. Nothing is changed.\n", options.path);
        return finish(1);
    case platform::ClaimResult::refused:
        std::printf("can not open %s for update: %s. Nothing is changed.\n", options.path,
                    std::strerror(lockError));
        return finish(1);
    }
    if (!options.pathTooLong && lock.isLocked() && !settleJournal(options.path)) return finish(1);
    std::vector<uint8_t> image;
    if (options.pathTooLong || !readWholeFile(options.path, image)) {
        std::printf("%s can not read.\n", options.path);
        return finish(-1);
    }
    ActAnimation animation;
    const bool decoded = decodeAct(image.data(), image.size(), animation);
    image = std::vector<uint8_t>();
    if (!decoded) {
        std::printf("%s is not an ACT file that can be rewritten.\nFile is not changed.\n",
                    options.path);
        return finish(-1);
    }

    if (options.mode == kTuneModeMagnify && !applyMagnification(animation, options)) {
        std::printf("Positions multiplied by x or y multiplier exceed 32 bits.\n"
                    "File is not changed.\n");
        return finish(-1);
    }
    if (options.mode == kTuneModeColour) applyColour(animation, options);

    if (!writeAct(animation, options.path, &lock)) {
        std::printf("%s can not write.\nFile is not changed.\n", options.path);
        return finish(-1);
    }
    return finish(0);
}

}  // namespace varnol
