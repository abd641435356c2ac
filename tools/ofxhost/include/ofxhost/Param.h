#pragma once
// Parameter descriptors and instances, with values and keyframes.
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "ofxParam.h"
#include "ofxhost/Handle.h"
#include "ofxhost/ParamValue.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost {

class ParamSet;

class Param : private HandleTag {
 public:
  Param(ParamSet& owner, std::string name, std::string type, bool instance);
  Param(const Param&) = delete;
  Param& operator=(const Param&) = delete;

  OfxParamHandle handle();
  static Param* fromHandle(OfxParamHandle handle);

  const std::string& name() const { return name_; }
  const std::string& type() const { return type_; }
  bool isInstance() const { return instance_; }
  ParamSet& owner() { return owner_; }
  PropertySet& props() { return props_; }
  const PropertySet& props() const { return props_; }

  // What values look like for this type; ValueKind::None for groups, pages,
  // buttons and types whose values the host does not hold.
  ValueKind valueKind() const { return kind_; }
  int dimensions() const { return dims_; }
  bool holdsValue() const { return kind_ != ValueKind::None; }

  ParamValue defaultValue() const;
  // kOfxStatOK if `v` is an acceptable value (kind, count, choice range, enum).
  OfxStatus validate(const ParamValue& v) const;
  // Accepts ints for double params too, so host code can write setValue(x, 1).
  ParamValue coerce(const ParamValue& v) const;

  // The descriptor's default as the value, unchecked: a choice without
  // options still starts at its declared default.
  void resetToDefault();
  ParamValue valueAt(double time) const;
  ParamValue staticValue() const;
  // Without keys this sets the value; with keys it sets the key at `time`
  // (the instance's current time), as an animating parameter does in hosts.
  OfxStatus setValue(const ParamValue& v, double time);
  OfxStatus setKey(double time, const ParamValue& v);
  // kOfxStatOK when keys may be set on this parameter by this host.
  OfxStatus canAnimate() const;

  std::vector<double> keyTimes() const;
  OfxStatus deleteKey(double time);
  void deleteAllKeys();
  OfxStatus keyIndex(double time, int direction, int* index) const;
  OfxStatus derivative(double time, std::vector<double>* out) const;
  OfxStatus integral(double t1, double t2, std::vector<double>* out) const;
  OfxStatus copyFrom(const Param& from, double offset, const OfxRangeD* range);

  // Keeps a string returned to the plug-in alive until the next get on this
  // parameter by the same thread: render threads of a fully thread-safe
  // plug-in get strings at once, and each must stay readable after the lock.
  const char* holdString(std::string s);

 private:
  void updateAnimating();
  std::vector<double> doublesAt(double time) const;

  ParamSet& owner_;
  std::string name_;
  std::string type_;
  bool instance_;
  ValueKind kind_;
  int dims_;
  PropertySet props_;
  mutable std::recursive_mutex mutex_;
  ParamValue value_;
  std::map<double, ParamValue> keys_;
  std::map<std::thread::id, std::string> returned_;
};

class Effect;

class ParamSet : private HandleTag {
 public:
  ParamSet(Effect& owner, bool instance);
  ParamSet(const ParamSet&) = delete;
  ParamSet& operator=(const ParamSet&) = delete;

  OfxParamSetHandle handle();
  static ParamSet* fromHandle(OfxParamSetHandle handle);

  Effect& owner() { return owner_; }
  bool isInstance() const { return instance_; }
  PropertySet& props() { return props_; }
  const PropertySet& props() const { return props_; }

  // Definition order.
  const std::vector<std::unique_ptr<Param>>& params() const { return params_; }
  Param* find(const std::string& name) const;
  // Defining an existing name with the same type hands back that parameter.
  OfxStatus define(const char* type, const char* name, Param** out);
  // Instance parameters from descriptors, values from their defaults.
  void instantiateFrom(const ParamSet& descriptors);

  int editDepth = 0;

 private:
  Effect& owner_;
  bool instance_;
  PropertySet props_;
  std::vector<std::unique_ptr<Param>> params_;
  std::map<std::string, Param*> byName_;
};

}  // namespace ofxhost
