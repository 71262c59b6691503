// The file walk of the examination folder copy, apart from its dialog.
#pragma once

#include <QString>
#include <functional>

struct FolderCopyProgress {
    // A file begins: its bar gets total parts (one per 64 KiB plus two) and starts at 0.
    std::function<void(int total)> beginFile;
    // One more part is done; also called between files so the window stays responsive.
    std::function<void()> step;
};

// Walks source recursively and copies every file and folder into target (which must exist):
// - a file that exists in target is never overwritten, unless it is a cut-off copy of the source
//   file (shorter and equal to its beginning), which is copied again;
// - each file is written under a temporary name and renamed when complete, so an interrupted copy
//   never leaves a cut-off picture under the real name;
// - symbolic links are not followed;
// - a file that cannot be copied is logged to the day log and skipped.
// Returns the number of files copied.
int CopyFolderTree(const QString& source, const QString& target, const FolderCopyProgress& progress = {});

// The temporary name a file is written under while it is copied.
QString PartialCopyName(const QString& fileName);
