#include "ThreadState.h"

#include <algorithm>

namespace ofxhost::threadstate {

void MessageCollector::add(const Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.push_back(message);
}

std::vector<Message> MessageCollector::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::move(messages_);
}

State& current() {
  thread_local State state;
  return state;
}

ActionScope::ActionScope(const Effect* effect, const char* action, std::optional<double> time) {
  current().actions.push_back(RunningAction{effect, action, time});
}

ActionScope::~ActionScope() { current().actions.pop_back(); }

PluginAction::PluginAction(RefusedWrites* plugin) { current().actingPlugins.push_back(plugin); }

PluginAction::~PluginAction() { current().actingPlugins.pop_back(); }

void writeRefused(const std::string& setKind, const std::string& property, const std::string& why) {
  const auto& acting = current().actingPlugins;
  if (!acting.empty()) acting.back()->refused(setKind, property, why);
}

MessageCapture::MessageCapture() : collector_(std::make_shared<MessageCollector>()) {
  current().collectors.push_back(collector_);
}

MessageCapture::~MessageCapture() {
  auto& c = current().collectors;
  c.erase(std::find(c.begin(), c.end(), collector_));
}

void collect(const Message& message) {
  for (const auto& c : current().collectors) c->add(message);
}

int echoDepth(const Effect* effect) {
  auto it = current().echoDepths.find(effect);
  return it == current().echoDepths.end() ? 0 : it->second;
}

EchoLevel::EchoLevel(const Effect* effect) : effect_(effect) { ++current().echoDepths[effect]; }

EchoLevel::~EchoLevel() {
  auto it = current().echoDepths.find(effect_);
  if (--it->second == 0) current().echoDepths.erase(it);
}

}  // namespace ofxhost::threadstate
