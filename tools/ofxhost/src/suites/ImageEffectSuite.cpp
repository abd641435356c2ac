// OfxImageEffectSuiteV1.
#include <cstdlib>
#include <mutex>
#include <unordered_set>

#include "Suites.h"
#include "ofxhost/Effect.h"
#include "ofxhost/Handle.h"

namespace ofxhost::suites {
namespace {

// Image memory blocks; the registry lets a stale handle be refused without
// touching freed memory.
struct ImageMemory {
  void* data = nullptr;
  int locks = 0;
};
std::mutex memoryMutex;
std::unordered_set<ImageMemory*>& blocks() {
  static auto* live = new std::unordered_set<ImageMemory*>();
  return *live;
}

OfxStatus getPropertySet(OfxImageEffectHandle effect, OfxPropertySetHandle* props) {
  Effect* e = Effect::fromHandle(effect);
  if (e == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = e->props().handle();
  return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle effect, OfxParamSetHandle* set) {
  Effect* e = Effect::fromHandle(effect);
  if (e == nullptr) return kOfxStatErrBadHandle;
  if (set == nullptr) return kOfxStatErrValue;
  *set = e->paramSet().handle();
  return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* props) {
  Effect* e = Effect::fromHandle(effect);
  if (e == nullptr) return kOfxStatErrBadHandle;
  Clip* c = nullptr;
  OfxStatus st = e->defineClip(name, &c);
  if (st == kOfxStatOK && props != nullptr) *props = c->props().handle();
  return st;
}

OfxStatus clipGetHandle(OfxImageEffectHandle effect, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* props) {
  Effect* e = Effect::fromHandle(effect);
  if (e == nullptr || !e->isInstance()) return kOfxStatErrBadHandle;
  if (name == nullptr || clip == nullptr) return kOfxStatErrValue;
  Clip* c = e->findClip(name);
  if (c == nullptr) return kOfxStatErrUnknown;
  *clip = c->handle();
  if (props != nullptr) *props = c->props().handle();
  return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* props) {
  Clip* c = Clip::fromHandle(clip);
  if (c == nullptr) return kOfxStatErrBadHandle;
  if (props == nullptr) return kOfxStatErrValue;
  *props = c->props().handle();
  return kOfxStatOK;
}

OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region, OfxPropertySetHandle* image) {
  Clip* c = Clip::fromHandle(clip);
  if (c == nullptr) return kOfxStatErrBadHandle;
  if (image == nullptr) return kOfxStatErrValue;
  return c->getImage(time, region, image);
}

OfxStatus clipReleaseImage(OfxPropertySetHandle image) { return Clip::releaseImage(image); }

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds) {
  Clip* c = Clip::fromHandle(clip);
  if (c == nullptr) return kOfxStatErrBadHandle;
  if (bounds == nullptr) return kOfxStatErrValue;
  return c->regionOfDefinition(time, bounds);
}

int abortRender(OfxImageEffectHandle effect) {
  Effect* e = Effect::fromHandle(effect);
  return e != nullptr && e->abortRequested ? 1 : 0;
}

OfxStatus imageMemoryAlloc(OfxImageEffectHandle effect, size_t nBytes, OfxImageMemoryHandle* handle) {
  // The effect handle is optional; when given it must be one of ours.
  if (effect != nullptr && Effect::fromHandle(effect) == nullptr) return kOfxStatErrBadHandle;
  if (handle == nullptr) return kOfxStatErrValue;
  auto* block = new ImageMemory();
  block->data = std::malloc(nBytes ? nBytes : 1);
  if (block->data == nullptr) {
    delete block;
    return kOfxStatErrMemory;
  }
  std::lock_guard<std::mutex> lock(memoryMutex);
  blocks().insert(block);
  *handle = reinterpret_cast<OfxImageMemoryHandle>(block);
  return kOfxStatOK;
}

ImageMemory* findBlock(OfxImageMemoryHandle handle) {
  auto* block = reinterpret_cast<ImageMemory*>(handle);
  return blocks().count(block) ? block : nullptr;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle handle) {
  std::lock_guard<std::mutex> lock(memoryMutex);
  ImageMemory* block = findBlock(handle);
  if (block == nullptr) return kOfxStatErrBadHandle;
  blocks().erase(block);
  std::free(block->data);
  delete block;
  return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle handle, void** data) {
  std::lock_guard<std::mutex> lock(memoryMutex);
  ImageMemory* block = findBlock(handle);
  if (block == nullptr) return kOfxStatErrBadHandle;
  if (data == nullptr) return kOfxStatErrValue;
  ++block->locks;  // host memory never moves, so locking only counts
  *data = block->data;
  return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle handle) {
  std::lock_guard<std::mutex> lock(memoryMutex);
  ImageMemory* block = findBlock(handle);
  if (block == nullptr) return kOfxStatErrBadHandle;
  if (block->locks == 0) return kOfxStatErrValue;
  --block->locks;
  return kOfxStatOK;
}

const OfxImageEffectSuiteV1 kSuite = {
    getPropertySet,   getParamSet,      clipDefine,      clipGetHandle,    clipGetPropertySet,
    clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition, abortRender, imageMemoryAlloc,
    imageMemoryFree,  imageMemoryLock,  imageMemoryUnlock,
};

}  // namespace

const OfxImageEffectSuiteV1* imageEffect() { return &kSuite; }

}  // namespace ofxhost::suites
