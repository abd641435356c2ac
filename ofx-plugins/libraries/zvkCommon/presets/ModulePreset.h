#pragma once
// The saved values of one module's parameters, one text member per
// parameter saved in presets, moved between the parameters and a preset
// file.
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/ParamRegistry.h"
#include "xmls/Serializable.h"

namespace ZVK {

class ModulePreset : public xmls::Serializable {
public:
  // name: the module's name, or "global" for the plug-in's own parameters.
  explicit ModulePreset(const std::string& name);
  ~ModulePreset() override;

  // One member per registry entry saved in presets, holding the
  // parameter's default.
  void registerParams(ParamRegistry registry);
  // Every member takes its parameter's value at time.
  void loadValuesFromParameters(ParamRegistry registry, double time);
  // Every member's text is written into its parameter, an int or double
  // outside the parameter's range as the nearer end of it. A double text that
  // is not a number throws (std::invalid_argument or std::out_of_range) and
  // leaves the later parameters unwritten: callers check with
  // findInvalidValue first.
  void updateModuleParamsValues(ParamRegistry registry);

  // The name of the first saved parameter whose text could not be written
  // into it (a double that is not a finite float, a choice index outside
  // its options), or an empty string when every text can be.
  std::string findInvalidValue(const ParamRegistry& registry) const;
  // The names, in order, of the saved int and double parameters whose
  // member lies outside the parameter's range.
  std::vector<std::string> findOutOfRangeValues(const ParamRegistry& registry) const;

  // Node-based maps: members keep their addresses, as the registered member
  // records point into them.
  std::unordered_map<std::string, xmls::xString> stringValues;
  std::unordered_map<std::string, xmls::xBool> boolValues;
  std::unordered_map<std::string, xmls::xInt> intValues;
};

} // namespace ZVK
