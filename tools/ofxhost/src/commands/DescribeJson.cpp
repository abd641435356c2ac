// The JSON form of `ofxhost describe --json` and `ofxhost list --json`.
#include "DescribeModel.h"
#include "ofxhost/Describe.h"
#include "ofxhost/Json.h"

namespace ofxhost {

namespace {
void writeValue(JsonWriter& j, const PropValue& v) {
  if (auto* n = std::get_if<int>(&v)) j.value(*n);
  if (auto* d = std::get_if<double>(&v)) j.value(*d);
  if (auto* s = std::get_if<std::string>(&v)) j.value(*s);
  if (auto* p = std::get_if<void*>(&v)) *p ? j.value("(pointer)") : j.null();
}

void writeValues(JsonWriter& j, const std::vector<PropValue>& values) {
  j.beginArray();
  for (const auto& v : values) writeValue(j, v);
  j.endArray();
}

void writeParamValue(JsonWriter& j, const ParamValue& v) {
  j.beginArray();
  for (int i : v.ints) j.value(i);
  for (double d : v.doubles) j.value(d);
  if (v.kind == ValueKind::String) j.value(v.text);
  j.endArray();
}

void writeProperties(JsonWriter& j, const std::vector<describe::PropertyEntry>& props) {
  j.beginArray();
  for (const auto& p : props) {
    j.beginObject();
    j.key("name").value(p.name);
    j.key("type").value(propTypeName(p.type));
    j.key("values");
    writeValues(j, p.values);
    j.key("setByPlugin").value(p.setByPlugin);
    j.endObject();
  }
  j.endArray();
}

void writeStrings(JsonWriter& j, const std::vector<std::string>& strings) {
  j.beginArray();
  for (const auto& s : strings) j.value(s);
  j.endArray();
}

void writeParam(JsonWriter& j, const describe::ParamSummary& s) {
  j.beginObject();
  j.key("name").value(s.name);
  j.key("type").value(s.type);
  j.key("parent").value(s.parent);
  j.key("label").value(s.label);
  j.key("shortLabel").value(s.shortLabel);
  j.key("longLabel").value(s.longLabel);
  j.key("hint").value(s.hint);
  if (s.hasDefault) {
    j.key("default");
    writeParamValue(j, s.defaultValue);
  }
  j.key("range").beginObject();
  for (const auto& r : s.range) {
    j.key(r.first);
    writeValues(j, r.second);
  }
  j.endObject();
  j.key("flags").beginObject();
  for (const auto& f : s.flags) j.key(f.first).value(f.second);
  j.endObject();
  if (!s.doubleType.empty()) j.key("doubleType").value(s.doubleType);
  if (!s.stringMode.empty()) j.key("stringMode").value(s.stringMode);
  if (!s.dimensionLabels.empty()) {
    j.key("dimensionLabels");
    writeStrings(j, s.dimensionLabels);
  }
  if (!s.children.empty()) {
    j.key("children");
    writeStrings(j, s.children);
  }
  if (s.type == kOfxParamTypeChoice || s.type == kOfxParamTypeStrChoice) {
    j.key("options").beginArray();
    for (const auto& c : s.choices) {
      j.beginObject();
      if (s.type == kOfxParamTypeStrChoice) {
        j.key("enum").value(c.key);
      } else {
        j.key("index").value(std::stoi(c.key));
      }
      j.key("label").value(c.label);
      j.endObject();
    }
    j.endArray();
  }
  j.key("setOrder");
  writeStrings(j, s.setOrder);
  j.endObject();
}
}  // namespace

void printDescriptionJson(std::ostream& out, Plugin& plugin) {
  describeFully(plugin);
  const PluginRecord& r = plugin.record();
  const EffectDescriptor& d = plugin.describe();
  JsonWriter j(out);
  j.beginObject();
  j.key("plugin").beginObject();
  j.key("api").value(r.api);
  j.key("apiVersion").value(r.apiVersion);
  j.key("identifier").value(r.identifier);
  j.key("version").value(r.version());
  j.key("versionMajor").value(r.versionMajor);
  j.key("versionMinor").value(r.versionMinor);
  j.key("filePath").value(d.props().getString(kOfxPluginPropFilePath));
  j.endObject();
  j.key("properties");
  writeProperties(j, describe::journaled(d.props()));
  j.key("contexts").beginArray();
  for (const std::string& context : plugin.describableContexts()) {
    const EffectDescriptor& c = *plugin.contextDescriptor(context);
    j.beginObject();
    j.key("context").value(context);
    j.key("properties");
    writeProperties(j, describe::journaled(c.props()));
    j.key("clips").beginArray();
    for (const auto& clip : c.clips()) {
      j.beginObject();
      j.key("name").value(clip->name());
      j.key("properties");
      writeProperties(j, describe::everything(clip->props()));
      j.endObject();
    }
    j.endArray();
    j.key("params").beginArray();
    for (const auto& p : c.params()) writeParam(j, describe::summarize(*p));
    j.endArray();
    j.endObject();
  }
  j.endArray();
  j.endObject();
  j.finish();
}

void printListJson(std::ostream& out, const Bundle& bundle) {
  JsonWriter j(out);
  j.beginArray();
  for (const auto& p : bundle.plugins()) {
    const PluginRecord& r = p->record();
    j.beginObject();
    j.key("identifier").value(r.identifier);
    j.key("version").value(r.version());
    j.key("api").value(r.api);
    j.key("apiVersion").value(r.apiVersion);
    j.key("supported").value(p->isSupported());
    j.endObject();
  }
  j.endArray();
  j.finish();
}

}  // namespace ofxhost
