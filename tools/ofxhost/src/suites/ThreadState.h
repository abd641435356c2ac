#pragma once
// What the calling thread is doing for plug-ins: the actions it runs on each
// effect (with the frame time of a render action) and the collectors of the
// renders running on it. Kept per thread, because two frames may render on
// one instance at once and each must see its own actions, time and messages.
// Threads spawned through the multithread suite start with a copy of their
// spawner's state, so a plug-in's worker threads count as part of its action.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ofxhost/Effect.h"

namespace ofxhost::threadstate {

struct RunningAction {
  const Effect* effect = nullptr;
  std::string action;
  std::optional<double> time;  // set for the render actions
};

// Messages posted while a render runs; shared with spawned worker threads.
class MessageCollector {
 public:
  void add(const Message& message);
  std::vector<Message> take();

 private:
  std::mutex mutex_;
  std::vector<Message> messages_;
};

// Told of the property writes the host refuses a plug-in.
class RefusedWrites {
 public:
  // `setKind` names the property set ("effect descriptor", ...), `why` the
  // reason; on the thread that tried the write.
  virtual void refused(const std::string& setKind, const std::string& property, const std::string& why) = 0;

 protected:
  ~RefusedWrites() = default;
};

struct State {
  std::vector<RunningAction> actions;  // outermost first
  // The plug-ins whose actions run on this thread, innermost last.
  std::vector<RefusedWrites*> actingPlugins;
  std::vector<std::shared_ptr<MessageCollector>> collectors;
  // Plug-in edits echoed back while handling an echo, by instance.
  std::map<const Effect*, int> echoDepths;
};

State& current();

// Pushes an action for its lifetime.
class ActionScope {
 public:
  ActionScope(const Effect* effect, const char* action, std::optional<double> time = std::nullopt);
  ~ActionScope();
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;
};

// Marks the calling thread as running an action of a plug-in for its lifetime.
class PluginAction {
 public:
  explicit PluginAction(RefusedWrites* plugin);
  ~PluginAction();
  PluginAction(const PluginAction&) = delete;
  PluginAction& operator=(const PluginAction&) = delete;
};

// Tells the innermost acting plug-in of a write the host refused; nothing
// outside plug-in actions.
void writeRefused(const std::string& setKind, const std::string& property, const std::string& why);

// Collects every message posted on this thread (and its spawned workers)
// during its lifetime.
class MessageCapture {
 public:
  MessageCapture();
  ~MessageCapture();
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  std::vector<Message> taken() { return collector_->take(); }

 private:
  std::shared_ptr<MessageCollector> collector_;
};

// Adds the message to every collector active on this thread.
void collect(const Message& message);

// How deep in echoes of plug-in edits this thread is on `effect`.
int echoDepth(const Effect* effect);
// One level deeper for its lifetime.
class EchoLevel {
 public:
  explicit EchoLevel(const Effect* effect);
  ~EchoLevel();
  EchoLevel(const EchoLevel&) = delete;
  EchoLevel& operator=(const EchoLevel&) = delete;

 private:
  const Effect* effect_;
};

}  // namespace ofxhost::threadstate
