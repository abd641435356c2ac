#pragma once
// Shared plumbing of the test plug-ins: suites fetched from the host, and a
// record of what the host answered, read by the tests through dlsym.
#include <string>

#include "ofxImageEffect.h"
#include "ofxMessage.h"

namespace testplugin {

struct Suites {
  OfxHost* host = nullptr;
  const OfxPropertySuiteV1* prop = nullptr;
  const OfxParameterSuiteV1* param = nullptr;
  const OfxImageEffectSuiteV1* effect = nullptr;
  const OfxMessageSuiteV2* message = nullptr;
};
extern Suites suites;

void setHost(OfxHost* host);
// Fetches the suites; kOfxStatErrMissingHostFeature if one is missing.
OfxStatus load();

// A named result the tests read back with TestPluginProbe(name).
void record(const std::string& name, int value);
// A line in the plug-in's event log, read with TestPluginLog().
void log(const std::string& line);

OfxPropertySetHandle effectProps(const void* handle);
// The named parameter of an effect (descriptor or instance) handle.
OfxParamHandle paramOf(const void* handle, const char* name);

// The plug-ins of the test binary.
OfxStatus basicMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus probeMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus renderMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus failingMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus cpuMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus byteMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus identityMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus twoClipsMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus cudaNoStreamMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus transitionMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus generatorMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus retimerMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus timeIdentityMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus inputsMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus paintMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus gpuOnlyMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus cudaAndCpuMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus mergeMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus versionedMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus averageMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus previousMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus appendMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);
OfxStatus preferencesMain(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out);

}  // namespace testplugin
