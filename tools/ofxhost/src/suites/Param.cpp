// Parameter values and keyframes. Doubles interpolate linearly between keys
// and hold outside them; ints, booleans, choices and strings step.
#include "ofxhost/Param.h"

#include <algorithm>
#include <cmath>

#include "ofxhost/Effect.h"
#include "ofxhost/Error.h"
#include "ofxhost/PropertySchema.h"

namespace ofxhost {

namespace {
// The storage kind and component count a parameter type maps to; dims is how many ints or doubles
// a value of that type must carry, and 1 for strings.
struct Shape {
  ValueKind kind;
  int dims;
};

// Integer, boolean and choice all store one int, RGB shares Double3D's three-double shape, and
// string, string choice and custom store text. Any other type, such as a push button, gets kind
// None and no dimensions, which callers treat as holding no value.
Shape shapeOf(const std::string& type) {
  if (type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice) {
    return {ValueKind::Int, 1};
  }
  if (type == kOfxParamTypeInteger2D) return {ValueKind::Int, 2};
  if (type == kOfxParamTypeInteger3D) return {ValueKind::Int, 3};
  if (type == kOfxParamTypeDouble) return {ValueKind::Double, 1};
  if (type == kOfxParamTypeDouble2D) return {ValueKind::Double, 2};
  if (type == kOfxParamTypeDouble3D || type == kOfxParamTypeRGB) return {ValueKind::Double, 3};
  if (type == kOfxParamTypeRGBA) return {ValueKind::Double, 4};
  if (type == kOfxParamTypeString || type == kOfxParamTypeStrChoice || type == kOfxParamTypeCustom) {
    return {ValueKind::String, 1};
  }
  return {ValueKind::None, 0};
}

// Label for the property set, e.g. "parameter instance " followed by the type, so descriptor and
// instance sets of one type are told apart.
std::string propsKind(const std::string& type, bool instance) {
  return std::string(instance ? "parameter instance " : "parameter descriptor ") + type;
}
}  // namespace

// The kind, dimensions and schema are derived from type_, not from the type argument, because that
// argument has already been moved into type_ by then.
Param::Param(ParamSet& owner, std::string name, std::string type, bool instance)
    : HandleTag(HandleKind::Param),
      owner_(owner),
      name_(std::move(name)),
      type_(std::move(type)),
      instance_(instance),
      kind_(shapeOf(type_).kind),
      dims_(shapeOf(type_).dims),
      props_(propsKind(type_, instance), *schema::param(type_, instance)) {
  props_.set(kOfxPropName, name_);
  // Until the plug-in says otherwise, a parameter is labelled and scripted by its name.
  props_.set(kOfxPropLabel, name_);
  props_.set(kOfxParamPropScriptName, name_);
}

// Casts through HandleTag so the opaque handle points at the tag base; fromHandle relies on this
// to recover the Param after tagOf checks the kind.
OfxParamHandle Param::handle() { return reinterpret_cast<OfxParamHandle>(static_cast<HandleTag*>(this)); }

// Returns null for any handle whose tag is not a Param, so suite functions reject wrong handles
// with one null check.
Param* Param::fromHandle(OfxParamHandle handle) {
  HandleTag* tag = tagOf(handle, HandleKind::Param);
  return tag ? static_cast<Param*>(tag) : nullptr;
}

ParamValue Param::defaultValue() const {
  switch (kind_) {
    case ValueKind::Int: return ParamValue(props_.getInts(kOfxParamPropDefault));
    case ValueKind::Double: return ParamValue(props_.getDoubles(kOfxParamPropDefault));
    case ValueKind::String: return ParamValue(props_.getString(kOfxParamPropDefault));
    case ValueKind::None: break;
  }
  return {};
}

// Widens ints to doubles for double parameters, so {3} passed to a Double param is stored as
// {3.0}; for booleans any nonzero single int becomes true. Everything else passes unchanged for
// validate to judge.
ParamValue Param::coerce(const ParamValue& v) const {
  if (kind_ == ValueKind::Double && v.kind == ValueKind::Int) {
    return ParamValue(std::vector<double>(v.ints.begin(), v.ints.end()));
  }
  if (type_ == kOfxParamTypeBoolean && v.kind == ValueKind::Int && v.ints.size() == 1) {
    return ParamValue(v.ints[0] != 0);
  }
  return v;
}

// Rejects a value whose kind or component count differs, e.g. two doubles for a Double3D. Choice
// indices must lie in [0, option count) and string-choice text must equal one of the enum entries.
OfxStatus Param::validate(const ParamValue& v) const {
  if (kind_ == ValueKind::None) return kOfxStatErrBadHandle;
  if (v.kind != kind_ || v.size() != dims_) return kOfxStatErrValue;
  if (type_ == kOfxParamTypeChoice) {
    int options = props_.dimension(kOfxParamPropChoiceOption);
    if (v.ints[0] < 0 || v.ints[0] >= options) return kOfxStatErrValue;
  }
  if (type_ == kOfxParamTypeStrChoice) {
    auto enums = props_.getStrings(kOfxParamPropChoiceEnum);
    if (std::find(enums.begin(), enums.end(), v.text) == enums.end()) return kOfxStatErrValue;
  }
  return kOfxStatOK;
}

// Animation needs a supported kind and kOfxParamPropAnimates set; a supported type the plug-in
// marked as not animating is a value error, not unsupported.
OfxStatus Param::canAnimate() const {
  if (kind_ == ValueKind::None || (kind_ == ValueKind::String && type_ != kOfxParamTypeStrChoice)) {
    return kOfxStatErrUnsupported;  // this host animates neither strings nor custom data
  }
  return props_.getInt(kOfxParamPropAnimates) ? kOfxStatOK : kOfxStatErrValue;
}

// Requires keys_ to be non-empty. With keys 0→{0} and 10→{20}, time 2.5 gives t = 0.25 and {5};
// time 12 lies past the last key and holds {20}; time -1 holds the first key's {0}.
std::vector<double> Param::doublesAt(double time) const {
  auto after = keys_.lower_bound(time);
  if (after == keys_.end()) return std::prev(after)->second.doubles;
  // An exact hit returns the key itself and a time before the first key holds it, so the division
  // below never sees a zero interval.
  if (after->first == time || after == keys_.begin()) return after->second.doubles;
  auto before = std::prev(after);
  double t = (time - before->first) / (after->first - before->first);
  std::vector<double> out(before->second.doubles.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = before->second.doubles[i] + t * (after->second.doubles[i] - before->second.doubles[i]);
  }
  return out;
}

// Unkeyed parameters return their static value at any time. Doubles interpolate; every other kind
// steps, taking the last key at or before time, or the first key when time precedes them all.
ParamValue Param::valueAt(double time) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (keys_.empty()) return value_;
  if (kind_ == ValueKind::Double) return ParamValue(doublesAt(time));
  auto after = keys_.upper_bound(time);
  return after == keys_.begin() ? after->second : std::prev(after)->second;
}

// The default is coerced like any plug-in set, and clearing keys also clears the animating flag.
void Param::resetToDefault() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  value_ = coerce(defaultValue());
  keys_.clear();
  updateAnimating();
}

ParamValue Param::staticValue() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return value_;
}

OfxStatus Param::setValue(const ParamValue& raw, double time) {
  ParamValue v = coerce(raw);
  OfxStatus st = validate(v);
  if (st != kOfxStatOK) return st;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Once animated, a plain set writes a key at the given time instead of the static value, which
  // the keys would otherwise hide.
  if (!keys_.empty()) {
    keys_[time] = v;
  } else {
    value_ = v;
  }
  return kOfxStatOK;
}

// Unlike setValue this always keys, so it also requires the parameter to be animatable; a key at
// an existing time is overwritten.
OfxStatus Param::setKey(double time, const ParamValue& raw) {
  ParamValue v = coerce(raw);
  OfxStatus st = validate(v);
  if (st == kOfxStatOK) st = canAnimate();
  if (st != kOfxStatOK) return st;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  keys_[time] = v;
  updateAnimating();
  return kOfxStatOK;
}

void Param::updateAnimating() { props_.set(kOfxParamPropIsAnimating, keys_.empty() ? 0 : 1); }

std::vector<double> Param::keyTimes() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<double> out;
  for (auto& k : keys_) out.push_back(k.first);
  return out;
}

// Times are compared for exact equality; no key exactly at time gives kOfxStatErrBadIndex.
OfxStatus Param::deleteKey(double time) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = keys_.find(time);
  if (it == keys_.end()) return kOfxStatErrBadIndex;
  // The last key's value stays as the parameter's value, so nothing jumps.
  if (keys_.size() == 1) value_ = it->second;
  keys_.erase(it);
  updateAnimating();
  return kOfxStatOK;
}

void Param::deleteAllKeys() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (keys_.empty()) return;
  // The first key's value becomes the static value; later keys are discarded.
  value_ = keys_.begin()->second;
  keys_.clear();
  updateAnimating();
}

// Walks keys in ascending time: direction 0 finds the key exactly at time, negative the last one
// strictly before, positive the first strictly after. With keys 0, 5, 10 and time 5 the results
// are 1, 0 and 2; no match gives kOfxStatFailed and leaves *index untouched.
OfxStatus Param::keyIndex(double time, int direction, int* index) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int i = 0;
  int found = -1;
  for (auto& k : keys_) {
    if (direction == 0 && k.first == time) found = i;
    if (direction < 0 && k.first < time) found = i;
    if (direction > 0 && k.first > time && found < 0) found = i;
    ++i;
  }
  if (found < 0) return kOfxStatFailed;
  *index = found;
  return kOfxStatOK;
}

// Fewer than two keys means a constant curve, so every component's slope is zero.
OfxStatus Param::derivative(double time, std::vector<double>* out) const {
  if (kind_ != ValueKind::Double) return kOfxStatErrBadHandle;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  out->assign(static_cast<std::size_t>(dims_), 0.0);
  if (keys_.size() < 2) return kOfxStatOK;
  // upper_bound picks the segment starting at a key: with keys 0→{0} and 10→{20}, time 0 gives
  // {2}, while time 10 lies past the last segment and stays zero.
  auto after = keys_.upper_bound(time);
  if (after == keys_.begin() || after == keys_.end()) return kOfxStatOK;  // held outside the keys
  auto before = std::prev(after);
  double dt = after->first - before->first;
  for (std::size_t i = 0; i < out->size(); ++i) {
    (*out)[i] = (after->second.doubles[i] - before->second.doubles[i]) / dt;
  }
  return kOfxStatOK;
}

// With keys 0→{0} and 10→{20}, integrating 0 to 20 uses points 0, 10, 20: 0.5·(0+20)·10 = 100 plus
// 0.5·(20+20)·10 = 200, giving {300}; swapped bounds give {-300}.
OfxStatus Param::integral(double t1, double t2, std::vector<double>* out) const {
  if (kind_ != ValueKind::Double) return kOfxStatErrBadHandle;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  out->assign(static_cast<std::size_t>(dims_), 0.0);
  double sign = t2 < t1 ? -1.0 : 1.0;
  double lo = std::min(t1, t2), hi = std::max(t1, t2);
  // The curve is linear between break points, so the trapezoid rule is exact.
  std::vector<double> points = {lo};
  for (auto& k : keys_) {
    if (k.first > lo && k.first < hi) points.push_back(k.first);
  }
  points.push_back(hi);
  for (std::size_t p = 0; p + 1 < points.size(); ++p) {
    // With no keys the curve is the constant static value, so each interval adds value times
    // width.
    std::vector<double> a = keys_.empty() ? value_.doubles : doublesAt(points[p]);
    std::vector<double> b = keys_.empty() ? value_.doubles : doublesAt(points[p + 1]);
    for (std::size_t i = 0; i < out->size(); ++i) {
      (*out)[i] += sign * 0.5 * (a[i] + b[i]) * (points[p + 1] - points[p]);
    }
  }
  return kOfxStatOK;
}

// Types must match; copying onto itself succeeds with no change. scoped_lock takes both mutexes
// together, so two copies running in opposite directions cannot deadlock on lock order.
OfxStatus Param::copyFrom(const Param& from, double offset, const OfxRangeD* range) {
  if (from.type_ != type_) return kOfxStatErrValue;
  if (&from == this) return kOfxStatOK;
  std::scoped_lock lock(mutex_, from.mutex_);
  // Without a range the destination becomes a full copy of value and keys. With a range only keys
  // within [min, max] are added, shifted by offset and merged over existing keys, and the static
  // value is kept.
  if (range == nullptr) {
    value_ = from.value_;
    keys_.clear();
  }
  for (auto& k : from.keys_) {
    if (range && (k.first < range->min || k.first > range->max)) continue;
    keys_[k.first + offset] = k.second;
  }
  updateAnimating();
  return kOfxStatOK;
}

// The string is kept per thread in returned_, so the pointer stays valid until the same thread
// holds another string on this parameter, whatever other threads read.
const char* Param::holdString(std::string s) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::string& held = returned_[std::this_thread::get_id()];
  held = std::move(s);
  return held.c_str();
}

}  // namespace ofxhost
