#pragma once
// What describe reports about properties and parameters, independent of
// whether it is printed as text or JSON.
#include <string>
#include <utility>
#include <vector>

#include "ofxhost/Param.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost::describe {

struct PropertyEntry {
  std::string name;
  PropType type;
  std::vector<PropValue> values;
  bool setByPlugin;
};

// Only what the plug-in wrote, in the order it first wrote it.
std::vector<PropertyEntry> journaled(const PropertySet& props);
// What the plug-in wrote, then every other property with its default.
std::vector<PropertyEntry> everything(const PropertySet& props);

// "a", "b" / 1, 2 / null
std::string valuesText(const std::vector<PropValue>& values);
// A bound: as valuesText, "unbounded" for none (an infinity).
std::string rangeText(const std::vector<PropValue>& values);

struct Choice {
  std::string key;  // the index for a choice, the enum for a string choice
  std::string label;
};

struct ParamSummary {
  std::string name, type, parent, label, shortLabel, longLabel, hint;
  bool hasDefault = false;
  ParamValue defaultValue;
  // min, max, ... when present; OpenFX's "no bound" (the largest doubles,
  // INT_MIN and INT_MAX) as infinities
  std::vector<std::pair<std::string, std::vector<PropValue>>> range;
  std::vector<std::pair<std::string, bool>> flags;                     // animates, enabled, ...
  std::string stringMode, doubleType;
  std::vector<std::string> dimensionLabels, children;
  std::vector<Choice> choices;
  std::vector<std::string> setOrder;
};

ParamSummary summarize(const Param& param);

}  // namespace ofxhost::describe
