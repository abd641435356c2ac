// OfxMessageSuiteV1 and V2: messages are recorded on the effect they were
// posted on (or the host for a null handle) and passed to the host's
// onMessage callback; questions get the host's configured reply.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Suites.h"
#include "ofxhost/Host.h"
#include "ofxhost/Plugin.h"

namespace ofxhost::suites {
namespace {

bool known(const char* type) {
  for (const char* t : {kOfxMessageFatal, kOfxMessageError, kOfxMessageWarning, kOfxMessageMessage, kOfxMessageLog,
                        kOfxMessageQuestion}) {
    if (std::strcmp(type, t) == 0) return true;
  }
  return false;
}

bool persistable(const char* type) {
  return std::strcmp(type, kOfxMessageError) == 0 || std::strcmp(type, kOfxMessageWarning) == 0 ||
         std::strcmp(type, kOfxMessageMessage) == 0;
}

std::string format(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return fmt;
  std::vector<char> buf(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(buf.data(), buf.size(), fmt, ap);
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

OfxStatus post(void* handle, const char* type, const char* id, const char* fmt, va_list ap, bool persistent) {
  Effect* effect = nullptr;
  if (handle != nullptr) {
    effect = Effect::fromHandle(handle);
    if (effect == nullptr) return kOfxStatErrBadHandle;
  }
  if (type == nullptr || fmt == nullptr || !known(type)) return kOfxStatErrValue;
  if (persistent && !persistable(type)) return kOfxStatErrValue;
  Host* host = effect ? &effect->plugin().host() : Host::latest();
  if (host == nullptr) return kOfxStatFailed;
  Message m{type, id ? id : "", format(fmt, ap), persistent};
  std::string source = effect ? effect->plugin().identifier() : "plug-in";
  host->post(source, m, effect);
  if (std::strcmp(type, kOfxMessageQuestion) == 0) return host->options().questionReply;
  return kOfxStatOK;
}

OfxStatus message(void* handle, const char* type, const char* id, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  OfxStatus st = post(handle, type, id, fmt, ap, false);
  va_end(ap);
  return st;
}

OfxStatus setPersistentMessage(void* handle, const char* type, const char* id, const char* fmt, ...) {
  if (handle == nullptr) return kOfxStatErrBadHandle;  // persistent messages belong to an instance
  va_list ap;
  va_start(ap, fmt);
  OfxStatus st = post(handle, type, id, fmt, ap, true);
  va_end(ap);
  return st;
}

OfxStatus clearPersistentMessage(void* handle) {
  Effect* effect = Effect::fromHandle(handle);
  if (effect == nullptr) return kOfxStatErrBadHandle;
  effect->clearPersistentMessage();
  return kOfxStatOK;
}

const OfxMessageSuiteV1 kV1 = {message};
const OfxMessageSuiteV2 kV2 = {message, setPersistentMessage, clearPersistentMessage};

}  // namespace

const OfxMessageSuiteV1* messageV1() { return &kV1; }
const OfxMessageSuiteV2* messageV2() { return &kV2; }

}  // namespace ofxhost::suites
