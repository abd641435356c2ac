#pragma once
// A folder of a test's own: made fresh under the temporary folder ($TMPDIR,
// else /tmp), or under another folder given, with a name no other test or
// run can have, and removed with everything in it when the object goes,
// whether the test passed, failed or stopped at an assertion.
#include <stdlib.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace sorvelane_test {

class TemporaryFolder {
public:
  // The folder is named "sorvelane-<purpose>.XXXXXX", so one that a killed
  // test could not remove says whose it was; any character of purpose that
  // is not a letter or a digit becomes '-', so that a test's name ("Cases/3")
  // gives one folder, not a folder in a folder.
  explicit TemporaryFolder(const std::string& purpose,
                           const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / ("sorvelane-" + plain(purpose) + ".XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "cannot make the folder " + pattern);
    path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }

private:
  static std::string plain(std::string text) {
    for (char& c : text)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return text;
  }

  std::filesystem::path path_;
};

} // namespace sorvelane_test
