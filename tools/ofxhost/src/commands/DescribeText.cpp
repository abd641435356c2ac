// The readable form of `ofxhost describe` and `ofxhost list`.
#include "DescribeModel.h"
#include "ofxhost/Describe.h"
#include "ofxhost/Error.h"
#include "ofxhost/ParamValue.h"

namespace ofxhost {

using describe::ParamSummary;

void describeFully(Plugin& plugin) {
  plugin.describe();
  if (!plugin.describableContexts().empty() || plugin.droppedContexts().empty()) return;
  std::string why;
  for (const auto& dropped : plugin.droppedContexts()) why += (why.empty() ? "" : "; ") + dropped.second;
  throw Error("plug-in " + plugin.identifier() + " cannot be described in any context this host drives: " + why);
}

namespace {
std::string q(const std::string& s) { return ParamValue(s).toString(); }
std::string orDash(const std::string& s) { return s.empty() ? "-" : s; }

void printProperties(std::ostream& out, const std::vector<describe::PropertyEntry>& props, const std::string& indent) {
  if (props.empty()) out << indent << "(none)\n";
  for (const auto& p : props) {
    out << indent << p.name << " = " << describe::valuesText(p.values) << (p.setByPlugin ? "" : "  (default)")
        << "\n";
  }
}

void printParam(std::ostream& out, const ParamSummary& s) {
  const std::string in = "      ";
  out << "    " << s.name << " (" << s.type << ")\n";
  out << in << "parent: " << orDash(s.parent) << "\n";
  out << in << "label: " << q(s.label) << ", short: " << q(s.shortLabel) << ", long: " << q(s.longLabel) << "\n";
  out << in << "hint: " << q(s.hint) << "\n";
  if (s.hasDefault) out << in << "default: " << s.defaultValue.toString() << "\n";
  if (!s.range.empty()) {
    out << in << "range:";
    for (std::size_t i = 0; i < s.range.size(); ++i) {
      out << (i ? "," : "") << " " << s.range[i].first << " " << describe::rangeText(s.range[i].second);
    }
    out << "\n";
  }
  if (!s.flags.empty()) {
    out << in << "flags:";
    for (const auto& f : s.flags) out << " " << f.first << "=" << (f.second ? 1 : 0);
    out << "\n";
  }
  if (!s.doubleType.empty()) out << in << "double type: " << s.doubleType << "\n";
  if (!s.stringMode.empty()) out << in << "string mode: " << s.stringMode << "\n";
  if (!s.dimensionLabels.empty()) {
    out << in << "dimension labels:";
    for (const auto& l : s.dimensionLabels) out << " " << q(l);
    out << "\n";
  }
  if (!s.children.empty()) {
    out << in << "children:";
    for (const auto& c : s.children) out << " " << c;
    out << "\n";
  }
  if (s.type == kOfxParamTypeChoice || s.type == kOfxParamTypeStrChoice) {
    out << in << "options:" << (s.choices.empty() ? " (none)" : "") << "\n";
    for (const auto& c : s.choices) {
      out << in << "  " << (s.type == kOfxParamTypeStrChoice ? q(c.key) : c.key) << ": " << q(c.label) << "\n";
    }
  }
}
}  // namespace

void printDescription(std::ostream& out, Plugin& plugin) {
  describeFully(plugin);
  const PluginRecord& r = plugin.record();
  const EffectDescriptor& d = plugin.describe();
  out << "plugin " << r.identifier << "\n";
  out << "  api: " << r.api << " " << r.apiVersion << "\n";
  out << "  version: " << r.version() << "\n";
  out << "  file: " << d.props().getString(kOfxPluginPropFilePath) << "\n";
  out << "effect properties (in the order the plug-in set them):\n";
  printProperties(out, describe::journaled(d.props()), "  ");
  for (const std::string& context : plugin.describableContexts()) {
    const EffectDescriptor& c = *plugin.contextDescriptor(context);
    out << "context " << context << "\n";
    auto extra = describe::journaled(c.props());
    if (!extra.empty()) {
      out << "  effect properties set in this context:\n";
      printProperties(out, extra, "    ");
    }
    out << "  clips:\n";
    for (const auto& clip : c.clips()) {
      out << "    " << clip->name() << "\n";
      printProperties(out, describe::everything(clip->props()), "      ");
    }
    out << "  parameters:" << (c.params().empty() ? " (none)" : "") << "\n";
    for (const auto& p : c.params()) printParam(out, describe::summarize(*p));
  }
}

void printList(std::ostream& out, const Bundle& bundle) {
  for (const auto& p : bundle.plugins()) {
    const PluginRecord& r = p->record();
    out << r.identifier << "  " << r.version() << "  " << r.api << " " << r.apiVersion
        << (p->isSupported() ? "" : "  (not supported by this host)") << "\n";
  }
}

}  // namespace ofxhost
