// OfxParameterSuiteV1. Values travel through the varargs by kind: int* for
// integer/boolean/choice (and their 2D/3D forms), double* for doubles, RGB
// and RGBA, char** for string, string choice and custom.
#include <cstdarg>

#include "Suites.h"
#include "ofxhost/Effect.h"
#include "ofxhost/Instance.h"
#include "ofxhost/Param.h"

namespace ofxhost::suites {
namespace {

// Descriptor parameters hold no values or keys, so every value and key function rejects them here
// as bad handles.
Param* instanceParam(OfxParamHandle h) {
  Param* p = Param::fromHandle(h);
  return p && p->isInstance() ? p : nullptr;
}

// The time comes from the effect that owns the parameter set; an effect that is not an Instance
// reads at time 0.
double currentTime(Param& p) {
  auto* instance = dynamic_cast<Instance*>(&p.owner().owner());
  return instance ? instance->time() : 0.0;
}

// Takes exactly one pointer argument per dimension, or one char** for strings. A null pointer
// stops with kOfxStatErrValue, leaving earlier components already written.
OfxStatus writeOut(Param& p, const ParamValue& v, va_list ap) {
  switch (p.valueKind()) {
    case ValueKind::Int:
      for (int i = 0; i < p.dimensions(); ++i) {
        int* out = va_arg(ap, int*);
        if (out == nullptr) return kOfxStatErrValue;
        *out = v.ints[static_cast<std::size_t>(i)];
      }
      return kOfxStatOK;
    case ValueKind::Double:
      for (int i = 0; i < p.dimensions(); ++i) {
        double* out = va_arg(ap, double*);
        if (out == nullptr) return kOfxStatErrValue;
        *out = v.doubles[static_cast<std::size_t>(i)];
      }
      return kOfxStatOK;
    case ValueKind::String: {
      char** out = va_arg(ap, char**);
      if (out == nullptr) return kOfxStatErrValue;
      // Valid until this thread's next get on this parameter.
      *out = const_cast<char*>(p.holdString(v.text));
      return kOfxStatOK;
    }
    case ValueKind::None: break;
  }
  return kOfxStatErrBadHandle;
}

// One double* per component, used for derivatives and integrals, which exist only for double
// parameters.
OfxStatus writeDoubles(const std::vector<double>& values, va_list ap) {
  for (double v : values) {
    double* out = va_arg(ap, double*);
    if (out == nullptr) return kOfxStatErrValue;
    *out = v;
  }
  return kOfxStatOK;
}

// Reads the value the plug-in passed; kind None means the arguments were unusable.
ParamValue readIn(Param& p, va_list ap) {
  switch (p.valueKind()) {
    case ValueKind::Int: {
      std::vector<int> v;
      // Components are read as int or double, the types variadic arguments are promoted to, so a
      // float the plug-in passes arrives as double.
      for (int i = 0; i < p.dimensions(); ++i) v.push_back(va_arg(ap, int));
      return ParamValue(std::move(v));
    }
    case ValueKind::Double: {
      std::vector<double> v;
      for (int i = 0; i < p.dimensions(); ++i) v.push_back(va_arg(ap, double));
      return ParamValue(std::move(v));
    }
    case ValueKind::String: {
      const char* s = va_arg(ap, const char*);
      // A null string pointer yields kind None, which the set functions report as
      // kOfxStatErrValue.
      return s ? ParamValue(std::string(s)) : ParamValue();
    }
    case ValueKind::None: break;
  }
  return {};
}

// props is optional and written only on success.
OfxStatus paramDefine(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
  ParamSet* s = ParamSet::fromHandle(set);
  if (s == nullptr) return kOfxStatErrBadHandle;
  Param* p = nullptr;
  OfxStatus st = s->define(type, name, &p);
  if (st == kOfxStatOK && props != nullptr) *props = p->props().handle();
  return st;
}

OfxStatus paramGetHandle(OfxParamSetHandle set, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
  ParamSet* s = ParamSet::fromHandle(set);
  if (s == nullptr) return kOfxStatErrBadHandle;
  if (name == nullptr || param == nullptr) return kOfxStatErrValue;
  Param* p = s->find(name);
  if (p == nullptr) return kOfxStatErrUnknown;
  *param = p->handle();
  if (props != nullptr) *props = p->props().handle();
  return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle set, OfxPropertySetHandle* props) {
  ParamSet* s = ParamSet::fromHandle(set);
  if (s == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = s->props().handle();
  return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* props) {
  Param* p = Param::fromHandle(param);
  if (p == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = p->props().handle();
  return kOfxStatOK;
}

// Reads at the owning instance's current time, so an animated parameter returns its keyed or
// interpolated value there.
OfxStatus paramGetValue(OfxParamHandle param, ...) {
  Param* p = instanceParam(param);
  if (p == nullptr || !p->holdsValue()) return kOfxStatErrBadHandle;
  va_list ap;
  va_start(ap, param);
  OfxStatus st = writeOut(*p, p->valueAt(currentTime(*p)), ap);
  va_end(ap);
  return st;
}

OfxStatus paramGetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  Param* p = instanceParam(param);
  if (p == nullptr || !p->holdsValue()) return kOfxStatErrBadHandle;
  va_list ap;
  va_start(ap, time);
  OfxStatus st = writeOut(*p, p->valueAt(time), ap);
  va_end(ap);
  return st;
}

// Param::derivative rejects every kind but doubles with kOfxStatErrBadHandle, so no holdsValue
// check is needed here.
OfxStatus paramGetDerivative(OfxParamHandle param, OfxTime time, ...) {
  Param* p = instanceParam(param);
  if (p == nullptr) return kOfxStatErrBadHandle;
  std::vector<double> d;
  OfxStatus st = p->derivative(time, &d);
  if (st != kOfxStatOK) return st;
  va_list ap;
  va_start(ap, time);
  st = writeDoubles(d, ap);
  va_end(ap);
  return st;
}

OfxStatus paramGetIntegral(OfxParamHandle param, OfxTime time1, OfxTime time2, ...) {
  Param* p = instanceParam(param);
  if (p == nullptr) return kOfxStatErrBadHandle;
  std::vector<double> d;
  OfxStatus st = p->integral(time1, time2, &d);
  if (st != kOfxStatOK) return st;
  va_list ap;
  va_start(ap, time2);
  st = writeDoubles(d, ap);
  va_end(ap);
  return st;
}

// Sets at the current time, which for an animated parameter is where the key lands; the owning
// effect hears of the edit only on success.
OfxStatus paramSetValue(OfxParamHandle param, ...) {
  Param* p = instanceParam(param);
  if (p == nullptr || !p->holdsValue()) return kOfxStatErrBadHandle;
  va_list ap;
  va_start(ap, param);
  ParamValue v = readIn(*p, ap);
  va_end(ap);
  if (v.kind == ValueKind::None) return kOfxStatErrValue;
  double time = currentTime(*p);
  OfxStatus st = p->setValue(v, time);
  if (st == kOfxStatOK) p->owner().owner().pluginEditedParam(*p, time);
  return st;
}

// Always keys at time, so it fails for parameters that cannot animate.
OfxStatus paramSetValueAtTime(OfxParamHandle param, OfxTime time, ...) {
  Param* p = instanceParam(param);
  if (p == nullptr || !p->holdsValue()) return kOfxStatErrBadHandle;
  va_list ap;
  va_start(ap, time);
  ParamValue v = readIn(*p, ap);
  va_end(ap);
  if (v.kind == ValueKind::None) return kOfxStatErrValue;
  OfxStatus st = p->setKey(time, v);
  if (st == kOfxStatOK) p->owner().owner().pluginEditedParam(*p, time);
  return st;
}

OfxStatus paramGetNumKeys(OfxParamHandle param, unsigned int* n) {
  Param* p = instanceParam(param);
  if (p == nullptr) return kOfxStatErrBadHandle;
  if (n == nullptr) return kOfxStatErrValue;
  *n = static_cast<unsigned int>(p->keyTimes().size());
  return kOfxStatOK;
}

// Key times come back in ascending order, so nth counts from the earliest.
OfxStatus paramGetKeyTime(OfxParamHandle param, unsigned int nth, OfxTime* time) {
  Param* p = instanceParam(param);
  if (p == nullptr) return kOfxStatErrBadHandle;
  if (time == nullptr) return kOfxStatErrValue;
  std::vector<double> keys = p->keyTimes();
  if (nth >= keys.size()) return kOfxStatErrBadIndex;
  *time = keys[nth];
  return kOfxStatOK;
}

OfxStatus paramGetKeyIndex(OfxParamHandle param, OfxTime time, int direction, int* index) {
  Param* p = instanceParam(param);
  if (p == nullptr) return kOfxStatErrBadHandle;
  if (index == nullptr) return kOfxStatErrValue;
  return p->keyIndex(time, direction, index);
}

OfxStatus paramDeleteKey(OfxParamHandle param, OfxTime time) {
  Param* p = instanceParam(param);
  return p ? p->deleteKey(time) : kOfxStatErrBadHandle;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle param) {
  Param* p = instanceParam(param);
  if (p == nullptr) return kOfxStatErrBadHandle;
  p->deleteAllKeys();
  return kOfxStatOK;
}

// Both handles must be instance parameters; the type check and the copy itself are left to
// Param::copyFrom.
OfxStatus paramCopy(OfxParamHandle to, OfxParamHandle from, OfxTime offset, const OfxRangeD* range) {
  Param* dst = instanceParam(to);
  Param* src = instanceParam(from);
  if (dst == nullptr || src == nullptr) return kOfxStatErrBadHandle;
  return dst->copyFrom(*src, offset, range);
}

// Edit blocks group changes for undo; this host has no undo, it only checks
// that blocks are balanced.
OfxStatus paramEditBegin(OfxParamSetHandle set, const char* name) {
  // Blocks do not nest: a begin while one is open fails, so editDepth stays 0 or 1.
  ParamSet* s = ParamSet::fromHandle(set);
  if (s == nullptr || !s->isInstance()) return kOfxStatErrBadHandle;
  if (name == nullptr) return kOfxStatErrValue;
  if (s->editDepth > 0) return kOfxStatFailed;
  ++s->editDepth;
  return kOfxStatOK;
}

OfxStatus paramEditEnd(OfxParamSetHandle set) {
  ParamSet* s = ParamSet::fromHandle(set);
  if (s == nullptr || !s->isInstance()) return kOfxStatErrBadHandle;
  if (s->editDepth == 0) return kOfxStatFailed;
  --s->editDepth;
  return kOfxStatOK;
}

// Positional initialisation: entries must follow the field order of OfxParameterSuiteV1.
const OfxParameterSuiteV1 kSuite = {
    paramDefine,      paramGetHandle,   paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
    paramGetValueAtTime, paramGetDerivative, paramGetIntegral, paramSetValue,       paramSetValueAtTime,
    paramGetNumKeys,  paramGetKeyTime,  paramGetKeyIndex,       paramDeleteKey,      paramDeleteAllKeys,
    paramCopy,        paramEditBegin,   paramEditEnd,
};

}  // namespace

// Returns the one static table, valid for the program's lifetime.
const OfxParameterSuiteV1* parameter() { return &kSuite; }

}  // namespace ofxhost::suites
