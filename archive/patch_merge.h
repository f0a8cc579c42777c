// The patch merge: every file entry of a patch archive goes into the one
// archive of a reader, in place, replacing the entry of the same name.
#pragma once

#include "archive/archive_reader.h"
#include "archive/archive_update.h"
#include "archive/reporter.h"

namespace varnol {

// Opens the patch (its problems reported like any archive's), reads its file
// entries in name order and puts each into the target's archive, then
// rewrites the index. An entry that cannot be read is reported and left out.
// The reporter also hears progress (one step per patch entry) and may cancel
// between entries: by default what was placed so far is then committed with
// a valid index; with rollBack the archive is put back as it was. An
// interrupt it tells of stops the merge between two writes and puts the
// archive back (UpdateResult::interrupted).
enum class MergeCancel { keepPlaced, rollBack };
UpdateResult mergePatch(ArchiveReader& target, const char* patchPath, const Reporter& reporter,
                        MergeCancel onCancel = MergeCancel::keepPlaced);

}  // namespace varnol
