// OfxPropertySuiteV1 over PropertySet: argument checks here, schema checks in
// PropertySet.
#include <string>
#include <vector>

#include "Suites.h"
#include "ofxhost/PropertySet.h"

namespace ofxhost::suites {
namespace {

// Maps the C++ value type to the PropType the set will check; any type other than int, double and
// std::string, here void*, maps to Pointer.
template <typename T>
constexpr PropType kindOf() {
  if constexpr (std::is_same_v<T, int>) return PropType::Int;
  if constexpr (std::is_same_v<T, double>) return PropType::Double;
  if constexpr (std::is_same_v<T, std::string>) return PropType::String;
  return PropType::Pointer;
}

// Single-value entry point. An unknown handle is answered before the set is touched. A null string
// gives kOfxStatErrValue without reaching suiteSet, so it is not recorded as a rejection. Strings
// are copied into std::string, so the set never keeps the plug-in's buffer.
template <typename T, typename In>
OfxStatus setOne(OfxPropertySetHandle h, const char* name, int index, In value) {
  PropertySet* set = PropertySet::fromHandle(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if constexpr (std::is_same_v<T, std::string>) {
    if (value == nullptr) return kOfxStatErrValue;
    return set->suiteSet(name, PropType::String, index, std::string(value));
  } else {
    return set->suiteSet(name, kindOf<T>(), index, static_cast<T>(value));
  }
}

// Many-value entry point. A negative count, or a null array with a positive count, is answered
// here without a recorded rejection. A null array with count 0 passes and reaches suiteSetN with
// no values.
template <typename T, typename In>
OfxStatus setMany(OfxPropertySetHandle h, const char* name, int count, const In* values) {
  PropertySet* set = PropertySet::fromHandle(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (count < 0) return kOfxStatErrBadIndex;
  if (count > 0 && values == nullptr) return kOfxStatErrValue;
  std::vector<PropValue> converted;
  // Every value is converted before suiteSetN runs, so a null string anywhere, e.g. at position 1
  // of 3, returns kOfxStatErrValue with nothing written.
  for (int i = 0; i < count; ++i) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (values[i] == nullptr) return kOfxStatErrValue;
      converted.emplace_back(std::string(values[i]));
    } else {
      converted.emplace_back(static_cast<T>(values[i]));
    }
  }
  return set->suiteSetN(name, kindOf<T>(), std::move(converted));
}

// Copies one stored value out to the plug-in; std::get is reached only after suiteGet or suiteGetN
// has matched the requested type against the schema.
template <typename T, typename Out>
void assign(const PropValue& v, Out* out) {
  if constexpr (std::is_same_v<T, std::string>) {
    // Valid until the property changes, as the standard allows.
    *out = const_cast<char*>(std::get<std::string>(v).c_str());
  } else {
    *out = std::get<T>(v);
  }
}

template <typename T, typename Out>
OfxStatus getOne(OfxPropertySetHandle h, const char* name, int index, Out* value) {
  PropertySet* set = PropertySet::fromHandle(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (value == nullptr) return kOfxStatErrValue;
  const PropValue* v = nullptr;
  OfxStatus st = set->suiteGet(name, kindOf<T>(), index, &v);
  if (st == kOfxStatOK) assign<T>(*v, value);
  return st;
}

template <typename T, typename Out>
OfxStatus getMany(OfxPropertySetHandle h, const char* name, int count, Out* values) {
  PropertySet* set = PropertySet::fromHandle(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (count > 0 && values == nullptr) return kOfxStatErrValue;
  std::vector<const PropValue*> found;
  OfxStatus st = set->suiteGetN(name, kindOf<T>(), count, &found);
  if (st != kOfxStatOK) return st;
  for (std::size_t i = 0; i < found.size(); ++i) assign<T>(*found[i], &values[i]);
  return kOfxStatOK;
}

// Each entry point fixes the stored type through the template argument, so the suite functions
// differ only in that type and in their C argument types.
OfxStatus propSetPointer(OfxPropertySetHandle h, const char* n, int i, void* v) { return setOne<void*>(h, n, i, v); }
OfxStatus propSetString(OfxPropertySetHandle h, const char* n, int i, const char* v) {
  return setOne<std::string>(h, n, i, v);
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* n, int i, double v) { return setOne<double>(h, n, i, v); }
OfxStatus propSetInt(OfxPropertySetHandle h, const char* n, int i, int v) { return setOne<int>(h, n, i, v); }
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* n, int c, void* const* v) {
  return setMany<void*>(h, n, c, v);
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* n, int c, const char* const* v) {
  return setMany<std::string>(h, n, c, v);
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* n, int c, const double* v) {
  return setMany<double>(h, n, c, v);
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* n, int c, const int* v) { return setMany<int>(h, n, c, v); }
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* n, int i, void** v) { return getOne<void*>(h, n, i, v); }
OfxStatus propGetString(OfxPropertySetHandle h, const char* n, int i, char** v) {
  return getOne<std::string>(h, n, i, v);
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* n, int i, double* v) { return getOne<double>(h, n, i, v); }
OfxStatus propGetInt(OfxPropertySetHandle h, const char* n, int i, int* v) { return getOne<int>(h, n, i, v); }
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* n, int c, void** v) {
  return getMany<void*>(h, n, c, v);
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* n, int c, char** v) {
  return getMany<std::string>(h, n, c, v);
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* n, int c, double* v) {
  return getMany<double>(h, n, c, v);
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* n, int c, int* v) { return getMany<int>(h, n, c, v); }

// A null name reaches suiteReset, whose lookup answers it with kOfxStatErrUnknown and records the
// refusal.
OfxStatus propReset(OfxPropertySetHandle h, const char* n) {
  PropertySet* set = PropertySet::fromHandle(h);
  return set ? set->suiteReset(n) : kOfxStatErrBadHandle;
}

OfxStatus propGetDimension(OfxPropertySetHandle h, const char* n, int* count) {
  PropertySet* set = PropertySet::fromHandle(h);
  if (set == nullptr) return kOfxStatErrBadHandle;
  if (count == nullptr) return kOfxStatErrValue;
  return set->suiteDimension(n, count);
}

// Aggregate initialization is positional, so this order must match the member order of
// OfxPropertySuiteV1.
const OfxPropertySuiteV1 kSuite = {
    propSetPointer, propSetString, propSetDouble, propSetInt,   propSetPointerN,  propSetStringN,
    propSetDoubleN, propSetIntN,   propGetPointer, propGetString, propGetDouble, propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN, propReset,     propGetDimension,
};

}  // namespace

// Returns the address of the file-level constant, which lives for the whole program.
const OfxPropertySuiteV1* property() { return &kSuite; }

}  // namespace ofxhost::suites
