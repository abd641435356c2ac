#pragma once
// The file operations of preset loading and export.
#include <cstddef>
#include <string>

namespace ZVK {

// The largest preset file that is read. A real preset, all four modules
// with every saved parameter, is under 5 KB, and a hand-edited one
// with comments and Windows line ends stays far below 100 KB; parsing takes
// about eleven times a file's size in memory, so 4 MiB (some 45 MB while it
// is parsed) leaves hundreds of times the room any preset needs while a
// stray video or disk image picked by mistake is refused at once.
constexpr std::size_t kMaxPresetFileBytes = std::size_t{4} << 20;

enum class PresetFileRead {
  Read,
  Unreadable, // missing, not openable, not a regular file (a folder, a pipe), or a read failed
  TooLarge,   // more than kMaxPresetFileBytes: refused before a byte is read
};

// Reads a whole regular file of at most kMaxPresetFileBytes into text.
PresetFileRead readPresetFile(const std::string& path, std::string& text);

// Replaces the contents of path with text: the text goes to a new file in
// the same folder, which is flushed to disk and then renamed over path, so a
// failed or interrupted write leaves either the old file or the new one,
// never a truncated one. Where path is a symbolic link, the file it finally
// points to is replaced and the link kept. An existing file keeps its
// permissions. A target that exists and is not a regular file (a folder, a
// pipe, a device) is refused: it is never replaced by a file. Temporary
// files that calls killed before their rename left in that folder are
// removed first: only those named as this function names them whose content
// is a beginning of signature (text's first line ends, say), the start every
// text written through here shares. Any path the system takes may be given,
// the longest too: the temporary file is named from its folder, so its
// longer name does not count against the path limit. False, with the
// reason, when anything fails (no temporary file can be made beside the
// file, a path too long, for two); the temporary file is then removed.
bool replaceFileContents(const std::string& path, const std::string& text, const std::string& signature,
                         std::string& reason);

// True when replaceFileContents may replace path: it does not exist, or it
// is (or links to) a regular file. False with the reason otherwise.
bool isReplaceable(const std::string& path, std::string& reason);

// True when path names an existing file or folder; false for "".
bool pathExists(const std::string& path);

// True when a file of that name opens for reading.
bool fileOpensForReading(const std::string& path);

// The path up to, not including, its last separator; the whole path when
// it has none.
std::string folderOfPath(const std::string& path);

} // namespace ZVK
