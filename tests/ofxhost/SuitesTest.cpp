// fetchSuite, and the memory, multi-thread and message suites.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

class Suites : public ::testing::Test {
 protected:
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  Host& host = bundle->host();
};

TEST_F(Suites, FetchSuiteKnowsExactlyTheImplementedVersions) {
  struct Case {
    const char* name;
    int version;
    bool found;
  };
  const Case cases[] = {
      {kOfxPropertySuite, 1, true},     {kOfxParameterSuite, 1, true},   {kOfxImageEffectSuite, 1, true},
      {kOfxMemorySuite, 1, true},       {kOfxMultiThreadSuite, 1, true}, {kOfxMessageSuite, 1, true},
      {kOfxMessageSuite, 2, true},      {kOfxMessageSuite, 3, false},    {kOfxPropertySuite, 2, false},
      {kOfxPropertySuite, 0, false},    {"OfxInteractSuite", 1, false},  {"OfxParametricParameterSuite", 1, false},
      {"OfxImageEffectOpenGLRenderSuite", 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fetch<void>(host, c.name, c.version) != nullptr, c.found) << c.name << " v" << c.version;
  }
}

TEST_F(Suites, MemoryIsRealAndTracked) {
  auto* m = fetch<OfxMemorySuiteV1>(host, kOfxMemorySuite, 1);
  void* p = nullptr;
  ASSERT_EQ(m->memoryAlloc(nullptr, 4096, &p), kOfxStatOK);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xab, 4096);  // ASan would object if it were not all there
  EXPECT_EQ(m->memoryFree(p), kOfxStatOK);
  EXPECT_EQ(m->memoryFree(p), kOfxStatErrBadHandle) << "double free";
  int local = 0;
  EXPECT_EQ(m->memoryFree(&local), kOfxStatErrBadHandle) << "not ours";
  EXPECT_EQ(m->memoryFree(nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(m->memoryAlloc(&local, 16, &p), kOfxStatErrBadHandle) << "handle that is no effect";
  EXPECT_EQ(m->memoryAlloc(nullptr, 16, nullptr), kOfxStatErrValue);
}

TEST_F(Suites, ImageMemoryLocksAndFrees) {
  auto* fx = fetch<OfxImageEffectSuiteV1>(host, kOfxImageEffectSuite, 1);
  OfxImageMemoryHandle h = nullptr;
  ASSERT_EQ(fx->imageMemoryAlloc(nullptr, 1024, &h), kOfxStatOK);
  void* data = nullptr;
  ASSERT_EQ(fx->imageMemoryLock(h, &data), kOfxStatOK);
  std::memset(data, 1, 1024);
  void* again = nullptr;
  ASSERT_EQ(fx->imageMemoryLock(h, &again), kOfxStatOK);
  EXPECT_EQ(again, data);
  EXPECT_EQ(fx->imageMemoryUnlock(h), kOfxStatOK);
  EXPECT_EQ(fx->imageMemoryUnlock(h), kOfxStatOK);
  EXPECT_EQ(fx->imageMemoryUnlock(h), kOfxStatErrValue) << "more unlocks than locks";
  EXPECT_EQ(fx->imageMemoryFree(h), kOfxStatOK);
  EXPECT_EQ(fx->imageMemoryFree(h), kOfxStatErrBadHandle);
  EXPECT_EQ(fx->imageMemoryLock(h, &data), kOfxStatErrBadHandle);
}

struct ThreadReport {
  std::mutex mutex;
  std::multiset<unsigned> indices;
  std::set<std::thread::id> threads;
  std::set<unsigned> maxes;
  std::atomic<int> spawned{0};
  std::atomic<int> indexAgrees{0};
  const OfxMultiThreadSuiteV1* suite = nullptr;
};

void work(unsigned int index, unsigned int max, void* arg) {
  auto* r = static_cast<ThreadReport*>(arg);
  unsigned int reported = 999;
  r->suite->multiThreadIndex(&reported);
  r->indexAgrees += reported == index ? 1 : 0;
  r->spawned += r->suite->multiThreadIsSpawnedThread();
  std::lock_guard<std::mutex> lock(r->mutex);
  r->indices.insert(index);
  r->threads.insert(std::this_thread::get_id());
  r->maxes.insert(max);
}

TEST_F(Suites, MultiThreadGivesEachIndexItsOwnThread) {
  auto* mt = fetch<OfxMultiThreadSuiteV1>(host, kOfxMultiThreadSuite, 1);
  ThreadReport r;
  r.suite = mt;
  ASSERT_EQ(mt->multiThread(work, 5, &r), kOfxStatOK);
  EXPECT_EQ(r.indices, (std::multiset<unsigned>{0, 1, 2, 3, 4}));
  EXPECT_EQ(r.threads.size(), 5u);
  EXPECT_EQ(r.threads.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(r.maxes, std::set<unsigned>{5});
  EXPECT_EQ(r.spawned.load(), 5);
  EXPECT_EQ(r.indexAgrees.load(), 5);
  EXPECT_EQ(mt->multiThreadIsSpawnedThread(), 0);
  unsigned int index = 7, cpus = 0;
  EXPECT_EQ(mt->multiThreadIndex(&index), kOfxStatOK);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(mt->multiThreadNumCPUs(&cpus), kOfxStatOK);
  EXPECT_GE(cpus, 1u);
  EXPECT_EQ(mt->multiThread(nullptr, 2, nullptr), kOfxStatErrValue);
}

TEST_F(Suites, MutexesCountRecursiveLocks) {
  auto* mt = fetch<OfxMultiThreadSuiteV1>(host, kOfxMultiThreadSuite, 1);
  OfxMutexHandle m = nullptr;
  ASSERT_EQ(mt->mutexCreate(&m, 1), kOfxStatOK);  // created held once
  auto tryFromOtherThread = [&] {
    OfxStatus st = kOfxStatErrFatal;
    std::thread([&] {
      st = mt->mutexTryLock(m);
      if (st == kOfxStatOK) mt->mutexUnLock(m);
    }).join();
    return st;
  };
  EXPECT_EQ(tryFromOtherThread(), kOfxStatFailed);
  EXPECT_EQ(mt->mutexLock(m), kOfxStatOK);  // recursive: count 2
  EXPECT_EQ(mt->mutexTryLock(m), kOfxStatOK);  // count 3
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mt->mutexUnLock(m), kOfxStatOK);
  EXPECT_EQ(mt->mutexUnLock(m), kOfxStatErrValue) << "not held any more";
  EXPECT_EQ(tryFromOtherThread(), kOfxStatOK);
  EXPECT_EQ(mt->mutexDestroy(m), kOfxStatOK);
  EXPECT_EQ(mt->mutexDestroy(m), kOfxStatErrBadHandle);
  EXPECT_EQ(mt->mutexLock(m), kOfxStatErrBadHandle);
  EXPECT_EQ(mt->mutexLock(nullptr), kOfxStatErrBadHandle);
}

TEST(Messages, AreRecordedOnTheInstanceAndPassedOn) {
  std::vector<std::string> seen;
  HostOptions options;
  options.onMessage = [&](const std::string& source, const Message& m) {
    // The host's own notes of the probe's refused writes are not its messages.
    if (m.id != "ofxhost.property") seen.push_back(source + "|" + m.type);
  };
  auto bundle = Bundle::open(kBundle, options);
  auto fx = bundle->plugin(kProbe).createInstance(kOfxImageEffectContextGeneral);
  auto messages = fx->messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].type, kOfxMessageWarning);
  EXPECT_EQ(messages[0].id, "probe.warning");
  EXPECT_EQ(messages[0].text, "warned 7 times");
  EXPECT_EQ(messages[1].type, kOfxMessageQuestion);
  EXPECT_EQ(messages[2].type, kOfxMessageError);
  EXPECT_TRUE(messages[2].persistent);
  EXPECT_EQ(seen, (std::vector<std::string>{kProbe + "|" + kOfxMessageWarning, kProbe + "|" + kOfxMessageQuestion,
                                            kProbe + "|" + kOfxMessageError}));
  auto* m = fetch<OfxMessageSuiteV2>(bundle->host(), kOfxMessageSuite, 2);
  EXPECT_EQ(m->clearPersistentMessage(fx->handle()), kOfxStatOK);
  EXPECT_FALSE(fx->messages()[2].persistent);
  EXPECT_EQ(m->message(nullptr, kOfxMessageLog, "host.level", "to the host %s", "itself"), kOfxStatOK);
  ASSERT_FALSE(bundle->host().messages().empty());
  EXPECT_EQ(bundle->host().messages().back().text, "to the host itself");
}

class QuestionReply : public ::testing::TestWithParam<OfxStatus> {};

TEST_P(QuestionReply, IsTheConfiguredOne) {
  PluginRecords records;
  HostOptions options;
  options.questionReply = GetParam();
  auto bundle = Bundle::open(kBundle, options);
  auto fx = bundle->plugin(kProbe).createInstance(kOfxImageEffectContextGeneral);
  EXPECT_EQ(records.probe("create.message.question"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Replies, QuestionReply,
                         ::testing::Values(kOfxStatReplyDefault, kOfxStatReplyYes, kOfxStatReplyNo),
                         [](const ::testing::TestParamInfo<OfxStatus>& p) { return statusName(p.param); });

// A plug-in gets a status for a refused write and may well go on as if it
// had worked; the host names each property it refuses once per plug-in,
// with why, and says nothing of reads.
TEST(RefusedWrites, AreNamedOncePerPropertyOfAPlugin) {
  std::vector<std::string> notes;
  HostOptions options;
  options.onMessage = [&](const std::string& source, const Message& m) {
    if (m.id == "ofxhost.property") notes.push_back(source + ": " + m.type + ": " + m.text);
  };
  auto bundle = Bundle::open(kBundle, options);
  auto fx = bundle->plugin(kProbe).createInstance(kOfxImageEffectContextGeneral);
  auto count = [&](const std::string& fragment) {
    return std::count_if(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(fragment) != n.npos; });
  };
  const std::string prefix = kProbe + ": OfxMessageWarning: the host refused the plug-in's write of ";
  const struct {
    std::string note;
  } cases[] = {
      // Written wrongly three times (int, pointer, an index beyond its one value): named once, the first time.
      {prefix + "OfxPropLabel on the effect descriptor: it holds string, not int"},
      {prefix + "OfxNoSuchProperty on the effect descriptor: this host has no such property there"},
      {prefix + "OfxPluginPropFilePath on the effect descriptor: plug-ins may not write it"},
  };
  for (const auto& c : cases) EXPECT_EQ(count(c.note), 1) << c.note << "\n" << ::testing::PrintToString(notes);
  EXPECT_EQ(count("write of OfxPropLabel "), 1);
  EXPECT_EQ(count("write of OfxParamPropDefault "), 1) << "written wrongly on two parameters";
  EXPECT_EQ(count("OfxImageEffectPropSupportsTiles"), 1) << "a read-only host property written; wrong reads unnamed";
}

}  // namespace
}  // namespace ofxhost::test
