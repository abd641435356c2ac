#pragma once
// An environment variable as it was when the object was made, set back (or
// unset) when the object goes, so a test that points HOME or XDG_DATA_HOME
// into its own folder leaves nothing pointing at that folder once it is gone.
#include <cstdlib>
#include <optional>
#include <string>

namespace sorvelane_test {

class SavedVariable {
public:
  explicit SavedVariable(const char* name) : name_(name) {
    const char* value = std::getenv(name);
    if (value != nullptr) value_ = value;
  }
  ~SavedVariable() {
    if (value_) setenv(name_, value_->c_str(), 1);
    else unsetenv(name_);
  }
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;
  const std::optional<std::string>& value() const { return value_; }

private:
  const char* name_;
  std::optional<std::string> value_;
};

} // namespace sorvelane_test
