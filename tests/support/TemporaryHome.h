#pragma once
// HOME in a fresh temporary folder, and XDG_CONFIG_HOME in its "config", for
// the object's lifetime: whatever the code under test writes for the user
// (the CUDA error log in the documents folder, the user-dirs file it reads)
// is the test's own. When the object goes, the folder goes with everything
// in it and both variables are as they were.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "SavedVariable.h"
#include "TemporaryFolder.h"

namespace sorvelane_test {

class TemporaryHome {
public:
  explicit TemporaryHome(const std::string& purpose) : folder_(purpose) {
    setenv("HOME", folder_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
  }

  const std::filesystem::path& path() const { return folder_.path(); }
  std::string string() const { return folder_.string(); }

private:
  SavedVariable home_{"HOME"};
  SavedVariable configHome_{"XDG_CONFIG_HOME"};
  TemporaryFolder folder_;
};

} // namespace sorvelane_test
