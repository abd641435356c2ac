#pragma once
// The file operations of preset loading and export.
#include <string>

namespace ZVK {

// Reads a whole regular file into text. False when it is missing, cannot be
// opened, is not a regular file (a folder, a pipe) or a read fails.
bool readPresetFile(const std::string& path, std::string& text);

// Replaces the contents of path with text: the text goes to a new file in
// the same folder, which is flushed to disk and then renamed over path, so a
// failed or interrupted write leaves either the old file or the new one,
// never a truncated one. Where path is a symbolic link, the file it finally
// points to is replaced and the link kept. An existing file keeps its
// permissions. Temporary files that exports killed before their rename left
// in that folder are removed first. False, with the reason, when anything
// fails (no temporary file can be made beside the file, for one); the
// temporary file is then removed.
bool replaceFileContents(const std::string& path, const std::string& text, std::string& reason);

// True when path names an existing file or folder; false for "".
bool pathExists(const std::string& path);

// True when a file of that name opens for reading.
bool fileOpensForReading(const std::string& path);

// The path up to, not including, its last separator; the whole path when
// it has none.
std::string folderOfPath(const std::string& path);

} // namespace ZVK
