#pragma once
// A Sorvelane instance in our host, with the per-user folders in a fresh
// temporary data home, and a few helpers to read what the plug-in wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SavedVariable.h"
#include "TemporaryHome.h"
#include "ofxImageEffect.h"
#include "ofxhost/Bundle.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Plugin.h"

namespace sorvelane_test {

namespace fs = std::filesystem;

class SorvelaneInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Everything the plug-in writes for the user (folders, the CUDA error
    // log in the documents folder) lands in the test's own folder.
    setenv("XDG_DATA_HOME", dataHome_.c_str(), 1);
    bundle_ = ofxhost::Bundle::open(SORVELANE_BUNDLE);
  }
  // The plug-in is gone before its folder goes, so nothing it does on
  // unloading can make the folder again.
  void TearDown() override {
    instance_.reset();
    bundle_.reset();
  }

  ofxhost::Plugin& plugin() { return bundle_->plugin(); }
  ofxhost::Instance& instance() {
    if (!instance_) instance_ = plugin().createInstance(kOfxImageEffectContextFilter);
    return *instance_;
  }
  fs::path userFolder() const { return dataHome_ / "WQV" / "Sorvelane"; }
  std::string userFolderText() const { return userFolder().string() + "/"; }

  // A push button pressed by the user.
  void press(const std::string& button) {
    ASSERT_EQ(instance().notifyParamChanged(button, kOfxChangeUserEdited, instance().time()), kOfxStatOK);
  }
  bool enabled(const std::string& param) { return instance().paramProps(param).getInt(kOfxParamPropEnabled) != 0; }
  std::vector<std::string> optionLabels(const std::string& param) {
    return instance().paramProps(param).getStrings(kOfxParamPropChoiceOption);
  }
  std::vector<std::string> optionEnums(const std::string& param) {
    return instance().paramProps(param).getStrings(kOfxParamPropChoiceEnum);
  }

  SavedVariable dataHomeVariable_{"XDG_DATA_HOME"};
  TemporaryHome temporaryHome_{"instance"};
  const fs::path dataHome_ = temporaryHome_.path();
  std::unique_ptr<ofxhost::Bundle> bundle_;
  std::unique_ptr<ofxhost::Instance> instance_;
};

} // namespace sorvelane_test
