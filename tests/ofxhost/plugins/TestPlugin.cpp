// Entry points of the test binary and the plumbing its plug-ins share.
#include "TestPlugin.h"

#include <cstring>
#include <map>
#include <mutex>

namespace testplugin {

Suites suites;

namespace {
std::mutex mutex;
std::map<std::string, int>& probes() {
  static std::map<std::string, int> p;
  return p;
}
std::string& eventLog() {
  static std::string l;
  return l;
}
}  // namespace

void setHost(OfxHost* host) { suites.host = host; }

OfxStatus load() {
  if (suites.host == nullptr) return kOfxStatErrMissingHostFeature;
  auto fetch = [](const char* name, int version) { return suites.host->fetchSuite(suites.host->host, name, version); };
  suites.prop = static_cast<const OfxPropertySuiteV1*>(fetch(kOfxPropertySuite, 1));
  suites.param = static_cast<const OfxParameterSuiteV1*>(fetch(kOfxParameterSuite, 1));
  suites.effect = static_cast<const OfxImageEffectSuiteV1*>(fetch(kOfxImageEffectSuite, 1));
  suites.message = static_cast<const OfxMessageSuiteV2*>(fetch(kOfxMessageSuite, 2));
  if (!suites.prop || !suites.param || !suites.effect || !suites.message) return kOfxStatErrMissingHostFeature;
  return kOfxStatOK;
}

void record(const std::string& name, int value) {
  std::lock_guard<std::mutex> lock(mutex);
  probes()[name] = value;
}

void log(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex);
  eventLog() += line + "\n";
}

OfxPropertySetHandle effectProps(const void* handle) {
  OfxPropertySetHandle props = nullptr;
  suites.effect->getPropertySet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &props);
  return props;
}

OfxParamHandle paramOf(const void* handle, const char* name) {
  OfxParamSetHandle set = nullptr;
  suites.effect->getParamSet(static_cast<OfxImageEffectHandle>(const_cast<void*>(handle)), &set);
  OfxParamHandle param = nullptr;
  suites.param->paramGetHandle(set, name, &param, nullptr);
  return param;
}

namespace {
void hostForAll(OfxHost* host) { setHost(host); }

OfxPlugin plugins[] = {
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Basic", 1, 2, hostForAll, basicMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Probe", 3, 0, hostForAll, probeMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Failing", 0, 1, hostForAll, failingMain},
    {"OfxSomeOtherAPI", 2, "org.sorvelane.test.OtherApi", 1, 0, hostForAll, failingMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Render", 1, 0, hostForAll, renderMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Cpu", 1, 0, hostForAll, cpuMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Byte", 1, 0, hostForAll, byteMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Identity", 1, 0, hostForAll, identityMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.TwoClips", 1, 0, hostForAll, twoClipsMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.CudaNoStream", 1, 0, hostForAll, cudaNoStreamMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Transition", 1, 0, hostForAll, transitionMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Generator", 1, 0, hostForAll, generatorMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Retimer", 1, 0, hostForAll, retimerMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.TimeIdentity", 1, 0, hostForAll, timeIdentityMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Paint", 1, 0, hostForAll, paintMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Inputs", 1, 0, hostForAll, inputsMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.GpuOnly", 1, 0, hostForAll, gpuOnlyMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.CudaAndCpu", 1, 0, hostForAll, cudaAndCpuMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Merge", 1, 0, hostForAll, mergeMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Versioned", 2, 1, hostForAll, versionedMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Versioned", 10, 0, hostForAll, versionedMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Versioned", 2, 10, hostForAll, versionedMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Versioned", 1, 4, hostForAll, versionedMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Average", 1, 0, hostForAll, averageMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Preferences", 1, 0, hostForAll, preferencesMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Previous", 1, 0, hostForAll, previousMain},
    {kOfxImageEffectPluginApi, 1, "org.sorvelane.test.Append", 1, 0, hostForAll, appendMain},
};
constexpr int kPluginCount = static_cast<int>(sizeof plugins / sizeof plugins[0]);
}  // namespace

}  // namespace testplugin

extern "C" {

OfxExport int OfxGetNumberOfPlugins(void) { return testplugin::kPluginCount; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
  return nth >= 0 && nth < testplugin::kPluginCount ? &testplugin::plugins[nth] : nullptr;
}

// -1 when no probe of that name ran.
OfxExport int TestPluginProbe(const char* name) {
  std::lock_guard<std::mutex> lock(testplugin::mutex);
  auto it = testplugin::probes().find(name);
  return it == testplugin::probes().end() ? -1 : it->second;
}

OfxExport const char* TestPluginLog(void) { return testplugin::eventLog().c_str(); }

OfxExport void TestPluginReset(void) {
  std::lock_guard<std::mutex> lock(testplugin::mutex);
  testplugin::probes().clear();
  testplugin::eventLog().clear();
}
}
