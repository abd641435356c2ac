#pragma once
// A property set that knows its schema: which properties exist, their type,
// dimension, default and whether the plug-in may write them.
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ofxCore.h"
#include "ofxhost/Handle.h"

namespace ofxhost {

enum class PropType { Int, Double, String, Pointer };
const char* propTypeName(PropType type);

using PropValue = std::variant<int, double, std::string, void*>;

constexpr int kVariableDimension = -1;

struct PropDef {
  std::string name;
  PropType type = PropType::Int;
  int dimension = 1;  // fixed count, or kVariableDimension
  bool pluginWritable = false;
  std::vector<PropValue> defaults;
};
using Schema = std::vector<PropDef>;

// How the plug-in may treat a set built from a schema: as the schema says,
// or everything read-only (action in-args) / writable (action out-args).
enum class Access { AsSchema, ReadOnly, Writable };

// A status the plug-in got back from a write or read, kept for diagnostics.
struct Rejection {
  std::string property;
  std::string call;
  OfxStatus status;
};

class PropertySet : private HandleTag {
 public:
  PropertySet(std::string kind, const Schema& schema, Access access = Access::AsSchema);
  PropertySet(const PropertySet&) = delete;
  PropertySet& operator=(const PropertySet&) = delete;

  OfxPropertySetHandle handle();
  static PropertySet* fromHandle(OfxPropertySetHandle handle);
  const std::string& kind() const { return kind_; }

  // Reading, for the host and tests. Unknown names and bad indices throw Error.
  bool has(const std::string& name) const;
  PropType type(const std::string& name) const;
  int dimension(const std::string& name) const;
  bool isVariable(const std::string& name) const;
  bool pluginWritable(const std::string& name) const;
  int getInt(const std::string& name, int index = 0) const;
  double getDouble(const std::string& name, int index = 0) const;
  std::string getString(const std::string& name, int index = 0) const;
  void* getPointer(const std::string& name, int index = 0) const;
  std::vector<int> getInts(const std::string& name) const;
  std::vector<double> getDoubles(const std::string& name) const;
  std::vector<std::string> getStrings(const std::string& name) const;
  const std::vector<PropValue>& values(const std::string& name) const;
  bool isDefault(const std::string& name) const;

  // Host-side writes: no access check and no journal entry. Throw on unknown
  // names and on values of the wrong type.
  void set(const std::string& name, PropValue value, int index = 0);
  void setAll(const std::string& name, std::vector<PropValue> values);
  void reset(const std::string& name);
  // Copies every value of `other` whose name this set knows too.
  void copyValuesFrom(const PropertySet& other);

  // Names in schema order, and the order in which the plug-in first wrote them.
  std::vector<std::string> names() const;
  // Takes a property out of this set, as if its schema never had it.
  void forget(const std::string& name);
  const std::vector<std::string>& setOrder() const { return journal_; }
  std::vector<Rejection> rejections() const;

  // The property suite's view: full checking, journal of plug-in writes.
  OfxStatus suiteSet(const char* name, PropType type, int index, PropValue value);
  OfxStatus suiteSetN(const char* name, PropType type, std::vector<PropValue> values);
  OfxStatus suiteGet(const char* name, PropType type, int index, const PropValue** out);
  OfxStatus suiteGetN(const char* name, PropType type, int count, std::vector<const PropValue*>* out);
  OfxStatus suiteReset(const char* name);
  OfxStatus suiteDimension(const char* name, int* count);

 private:
  struct Property {
    PropDef def;
    bool writable;
    std::vector<PropValue> values;
  };
  const Property& find(const std::string& name) const;
  Property& find(const std::string& name);
  Property* lookup(const char* name);
  OfxStatus reject(const char* name, const char* call, OfxStatus status);
  // A refused write is also told to the plug-in acting on this thread.
  OfxStatus refuseWrite(const char* name, const char* call, OfxStatus status, const std::string& why);
  std::string wrongWrite(const Property& p, PropType type) const;
  void journal(const std::string& name);

  std::string kind_;
  std::vector<Property> props_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::string> journal_;
  mutable std::mutex rejectionsMutex_;  // reads may come from render threads
  std::vector<Rejection> rejections_;
};

}  // namespace ofxhost
