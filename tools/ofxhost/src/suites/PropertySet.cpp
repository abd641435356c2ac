/*
 * Holds one typed, schema-shaped collection of property values and exposes it both to host code
 * and, through an opaque handle, to plug-ins. The constructor lays out one Property per schema
 * entry in props_, and index_ maps each name to its position. Every lookup goes through index_, so
 * the two must stay in step; forget restores this by rebuilding the map. Host-side accessors such
 * as find, the get and set families, setAll and reset throw Error on bad input, while the suite*
 * methods use the non-throwing lookup and answer with OFX status codes. Refused plug-in calls go
 * into a mutex-guarded rejection list, refused writes are also reported to the thread state, and
 * accepted plug-in writes record the property name once in journal_.
 */
#include "ofxhost/PropertySet.h"

#include <utility>

#include "ThreadState.h"
#include "ofxhost/Error.h"

namespace ofxhost {

// Enumerator values outside the four cases, such as one cast from an out-of-range integer, fall
// through the switch to "?".
const char* propTypeName(PropType type) {
  switch (type) {
    case PropType::Int: return "int";
    case PropType::Double: return "double";
    case PropType::String: return "string";
    case PropType::Pointer: return "pointer";
  }
  return "?";
}

namespace {
// Reason passed to refuseWrite when a plug-in names a property this set does not hold.
constexpr const char* kUnknown = "this host has no such property there";

// Builds the refusal text for a bad index, e.g. index 5 on a two-value property gives "index 5 of
// 2 values".
template <typename Property>
std::string badIndex(int index, const Property& p) {
  return "index " + std::to_string(index) + " of " + std::to_string(p.values.size()) + " values";
}

// Maps a value's variant alternative to its PropType, assuming the alternatives are ordered int,
// double, string, then pointer; every other index, including the one a valueless variant reports,
// becomes Pointer.
PropType typeOf(const PropValue& value) {
  switch (value.index()) {
    case 0: return PropType::Int;
    case 1: return PropType::Double;
    case 2: return PropType::String;
    default: return PropType::Pointer;
  }
}
}  // namespace

// Copies each schema entry into props_ in schema order, with values starting at the entry's
// defaults. Access::AsSchema takes writability from each entry's pluginWritable; any other access
// applies one flag to every property, writable only for Access::Writable.
PropertySet::PropertySet(std::string kind, const Schema& schema, Access access)
    : HandleTag(HandleKind::PropertySet), kind_(std::move(kind)) {
  props_.reserve(schema.size());
  for (const PropDef& def : schema) {
    bool writable = access == Access::AsSchema ? def.pluginWritable : access == Access::Writable;
    // If a schema repeats a name, index_ ends up pointing at the later entry and the earlier one
    // stays in props_, unreachable by name.
    index_[def.name] = props_.size();
    props_.push_back(Property{def, writable, def.defaults});
  }
}

OfxPropertySetHandle PropertySet::handle() {
  // The handle is the address of the HandleTag base, not of the PropertySet itself, so fromHandle
  // has to cast back through HandleTag to recover the object.
  return reinterpret_cast<OfxPropertySetHandle>(static_cast<HandleTag*>(this));
}

PropertySet* PropertySet::fromHandle(OfxPropertySetHandle handle) {
  // tagOf is asked for a PropertySet-kind tag; a null result is passed on as nullptr so the suite
  // entry points can answer kOfxStatErrBadHandle.
  HandleTag* tag = tagOf(handle, HandleKind::PropertySet);
  return tag ? static_cast<PropertySet*>(tag) : nullptr;
}

// Host-side lookup: a missing name throws Error naming both the property and this set's kind_,
// instead of returning a status.
const PropertySet::Property& PropertySet::find(const std::string& name) const {
  auto it = index_.find(name);
  if (it == index_.end()) throw Error("no property " + name + " on " + kind_);
  return props_[it->second];
}

PropertySet::Property& PropertySet::find(const std::string& name) {
  // Reuses the const overload; casting the result back is sound because this overload can only be
  // called on a non-const object.
  return const_cast<Property&>(static_cast<const PropertySet*>(this)->find(name));
}

// Non-throwing lookup for plug-in calls: a null name and an unknown name both give nullptr, which
// the suite methods turn into kOfxStatErrUnknown.
PropertySet::Property* PropertySet::lookup(const char* name) {
  if (name == nullptr) return nullptr;
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &props_[it->second];
}

bool PropertySet::has(const std::string& name) const { return index_.count(name) != 0; }
PropType PropertySet::type(const std::string& name) const { return find(name).def.type; }
// Reports the current number of values, which for a variable-dimension property can differ from
// the schema's dimension.
int PropertySet::dimension(const std::string& name) const {
  return static_cast<int>(find(name).values.size());
}
bool PropertySet::isVariable(const std::string& name) const {
  return find(name).def.dimension == kVariableDimension;
}
bool PropertySet::pluginWritable(const std::string& name) const { return find(name).writable; }

const std::vector<PropValue>& PropertySet::values(const std::string& name) const {
  return find(name).values;
}

// Compares current values with the schema defaults element by element, so a variable property that
// grew or shrank counts as changed.
bool PropertySet::isDefault(const std::string& name) const {
  const Property& p = find(name);
  return p.values == p.def.defaults;
}

namespace {
template <typename T>
T valueAt(const std::vector<PropValue>& values, const std::string& name, int index) {
  // The negative test comes first because casting a negative index to size_t would wrap to a huge
  // value; range is checked before type, so a bad index is reported even when the type is also
  // wrong.
  if (index < 0 || static_cast<std::size_t>(index) >= values.size()) {
    throw Error("index " + std::to_string(index) + " out of range for " + name);
  }
  const T* v = std::get_if<T>(&values[static_cast<std::size_t>(index)]);
  if (v == nullptr) throw Error("property " + name + " is not of the requested type");
  return *v;
}
template <typename T>
std::vector<T> allOf(const std::vector<PropValue>& values, const std::string& name) {
  std::vector<T> out;
  // Fetches every stored value through valueAt, so a single value of the wrong type makes the
  // whole call throw.
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back(valueAt<T>(values, name, static_cast<int>(i)));
  return out;
}
}  // namespace

int PropertySet::getInt(const std::string& name, int index) const { return valueAt<int>(values(name), name, index); }
double PropertySet::getDouble(const std::string& name, int index) const {
  return valueAt<double>(values(name), name, index);
}
std::string PropertySet::getString(const std::string& name, int index) const {
  return valueAt<std::string>(values(name), name, index);
}
void* PropertySet::getPointer(const std::string& name, int index) const {
  return valueAt<void*>(values(name), name, index);
}
std::vector<int> PropertySet::getInts(const std::string& name) const { return allOf<int>(values(name), name); }
std::vector<double> PropertySet::getDoubles(const std::string& name) const {
  return allOf<double>(values(name), name);
}
std::vector<std::string> PropertySet::getStrings(const std::string& name) const {
  return allOf<std::string>(values(name), name);
}

// Host write. A value whose alternative differs from the schema type throws. An index inside the
// current values replaces; the index just past the end appends, but only for variable-dimension
// properties; anything else throws. E.g. a variable property holding 2 values accepts index 2 and
// grows to 3, but rejects index 3.
void PropertySet::set(const std::string& name, PropValue value, int index) {
  Property& p = find(name);
  if (typeOf(value) != p.def.type) throw Error("wrong value type for property " + name);
  auto i = static_cast<std::size_t>(index);
  if (index >= 0 && i < p.values.size()) {
    p.values[i] = std::move(value);
  } else if (index >= 0 && i == p.values.size() && p.def.dimension == kVariableDimension) {
    p.values.push_back(std::move(value));
  } else {
    throw Error("index " + std::to_string(index) + " out of range for " + name);
  }
}

// Every type is checked before anything is assigned, so a throw leaves the old values intact.
// Fixed-dimension properties need exactly dimension values, while variable ones take any count,
// including none.
void PropertySet::setAll(const std::string& name, std::vector<PropValue> values) {
  Property& p = find(name);
  for (const PropValue& v : values) {
    if (typeOf(v) != p.def.type) throw Error("wrong value type for property " + name);
  }
  if (p.def.dimension != kVariableDimension && values.size() != static_cast<std::size_t>(p.def.dimension)) {
    throw Error("property " + name + " takes " + std::to_string(p.def.dimension) + " values");
  }
  p.values = std::move(values);
}

void PropertySet::reset(const std::string& name) {
  Property& p = find(name);
  p.values = p.def.defaults;
}

// Copies values for each property of other whose name exists here with the same type. Names
// missing here, type mismatches and this set's own extra properties are left alone, and
// writability is not consulted.
void PropertySet::copyValuesFrom(const PropertySet& other) {
  for (const Property& src : other.props_) {
    auto it = index_.find(src.def.name);
    if (it != index_.end() && props_[it->second].def.type == src.def.type) props_[it->second].values = src.values;
  }
}

void PropertySet::forget(const std::string& name) {
  auto it = index_.find(name);
  if (it == index_.end()) return;
  // Erasing shifts every later property down one place, so the whole name map is rebuilt rather
  // than patched.
  props_.erase(props_.begin() + static_cast<std::ptrdiff_t>(it->second));
  index_.clear();
  for (std::size_t i = 0; i < props_.size(); ++i) index_[props_[i].def.name] = i;
}

// Names come out in props_ order, which is schema order minus any forgotten entries.
std::vector<std::string> PropertySet::names() const {
  std::vector<std::string> out;
  for (const Property& p : props_) out.push_back(p.def.name);
  return out;
}

std::vector<Rejection> PropertySet::rejections() const {
  // Returns a copy taken under the lock, so callers can read it while other threads keep
  // recording.
  std::lock_guard<std::mutex> lock(rejectionsMutex_);
  return rejections_;
}

// Returns the status it records, so suite methods can reject and return in one statement; a null
// name is stored as "(null)".
OfxStatus PropertySet::reject(const char* name, const char* call, OfxStatus status) {
  std::lock_guard<std::mutex> lock(rejectionsMutex_);
  rejections_.push_back(Rejection{name ? name : "(null)", call, status});
  return status;
}

// Records the rejection as reject does, then also reports the refused write to threadstate with
// this set's kind_ and the reason text.
OfxStatus PropertySet::refuseWrite(const char* name, const char* call, OfxStatus status, const std::string& why) {
  reject(name, call, status);
  threadstate::writeRefused(kind_, name ? name : "(null)", why);
  return status;
}

// Explains a refused write. A type mismatch is named first; otherwise callers reach here only for
// a read-only property, so that reason is given.
std::string PropertySet::wrongWrite(const Property& p, PropType type) const {
  if (p.def.type != type) return std::string("it holds ") + propTypeName(p.def.type) + ", not " + propTypeName(type);
  return "plug-ins may not write it";
}

// Keeps each name once, in the order first written; the scan is linear in the number of distinct
// names journaled.
void PropertySet::journal(const std::string& name) {
  for (const std::string& n : journal_) {
    if (n == name) return;
  }
  journal_.push_back(name);
}

// Plug-in single write. Checks run in a fixed order: unknown name, then type or writability, then
// index. Each failure therefore maps to one status. The index rule matches set, appending only at
// the end of a variable-dimension property. Only a successful write is journaled, under the
// schema's spelling of the name.
OfxStatus PropertySet::suiteSet(const char* name, PropType type, int index, PropValue value) {
  Property* p = lookup(name);
  if (p == nullptr) return refuseWrite(name, "set", kOfxStatErrUnknown, kUnknown);
  if (p->def.type != type || !p->writable) return refuseWrite(name, "set", kOfxStatErrValue, wrongWrite(*p, type));
  auto i = static_cast<std::size_t>(index);
  // Negative indexes are refused before the unsigned comparisons below, where the cast would wrap
  // them.
  if (index < 0) return refuseWrite(name, "set", kOfxStatErrBadIndex, badIndex(index, *p));
  if (i < p->values.size()) {
    p->values[i] = std::move(value);
  } else if (i == p->values.size() && p->def.dimension == kVariableDimension) {
    p->values.push_back(std::move(value));
  } else {
    return refuseWrite(name, "set", kOfxStatErrBadIndex, badIndex(index, *p));
  }
  journal(p->def.name);
  return kOfxStatOK;
}

OfxStatus PropertySet::suiteSetN(const char* name, PropType type, std::vector<PropValue> values) {
  Property* p = lookup(name);
  if (p == nullptr) return refuseWrite(name, "setN", kOfxStatErrUnknown, kUnknown);
  if (p->def.type != type || !p->writable) return refuseWrite(name, "setN", kOfxStatErrValue, wrongWrite(*p, type));
  if (p->def.dimension == kVariableDimension) {
    // Setting N values on a variable property makes it exactly N long.
    p->values = std::move(values);
  } else {
    // A fixed-dimension property takes from one up to dimension values and overwrites only the
    // leading positions; e.g. two values on a four-value property replace positions 0 and 1 and
    // keep 2 and 3.
    if (values.empty() || values.size() > static_cast<std::size_t>(p->def.dimension)) {
      return refuseWrite(name, "setN", kOfxStatErrBadIndex,
                         std::to_string(values.size()) + " values for " + std::to_string(p->def.dimension));
    }
    for (std::size_t i = 0; i < values.size(); ++i) p->values[i] = std::move(values[i]);
  }
  journal(p->def.name);
  return kOfxStatOK;
}

// Reads need no writability. out receives a pointer into the stored vector, which stays valid only
// while the property's values are not replaced or resized.
OfxStatus PropertySet::suiteGet(const char* name, PropType type, int index, const PropValue** out) {
  Property* p = lookup(name);
  if (p == nullptr) return reject(name, "get", kOfxStatErrUnknown);
  if (p->def.type != type) return reject(name, "get", kOfxStatErrValue);
  if (index < 0 || static_cast<std::size_t>(index) >= p->values.size()) {
    return reject(name, "get", kOfxStatErrBadIndex);
  }
  *out = &p->values[static_cast<std::size_t>(index)];
  return kOfxStatOK;
}

// Appends to out pointers to the first count values. count may be smaller than the current size,
// and zero succeeds with nothing appended.
OfxStatus PropertySet::suiteGetN(const char* name, PropType type, int count, std::vector<const PropValue*>* out) {
  Property* p = lookup(name);
  if (p == nullptr) return reject(name, "getN", kOfxStatErrUnknown);
  if (p->def.type != type) return reject(name, "getN", kOfxStatErrValue);
  if (count < 0 || static_cast<std::size_t>(count) > p->values.size()) {
    return reject(name, "getN", kOfxStatErrBadIndex);
  }
  for (int i = 0; i < count; ++i) out->push_back(&p->values[static_cast<std::size_t>(i)]);
  return kOfxStatOK;
}

// Restores the schema defaults of a writable property; unlike the set paths, it adds nothing to
// the journal.
OfxStatus PropertySet::suiteReset(const char* name) {
  Property* p = lookup(name);
  if (p == nullptr) return refuseWrite(name, "reset", kOfxStatErrUnknown, kUnknown);
  if (!p->writable) return refuseWrite(name, "reset", kOfxStatErrValue, "plug-ins may not write it");
  p->values = p->def.defaults;
  return kOfxStatOK;
}

// Answers with the current value count, so a variable property set to N values reports N.
OfxStatus PropertySet::suiteDimension(const char* name, int* count) {
  Property* p = lookup(name);
  if (p == nullptr) return reject(name, "dimension", kOfxStatErrUnknown);
  *count = static_cast<int>(p->values.size());
  return kOfxStatOK;
}

}  // namespace ofxhost
