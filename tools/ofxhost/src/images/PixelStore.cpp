#include "ofxhost/PixelStore.h"

namespace ofxhost {

namespace {

std::shared_ptr<PixelStore>& threadStore() {
  thread_local std::shared_ptr<PixelStore> store;
  return store;
}

}  // namespace

const std::shared_ptr<PixelStore>& currentPixelStore() { return threadStore(); }

PixelStoreScope::PixelStoreScope(std::shared_ptr<PixelStore> store) : previous_(std::move(threadStore())) {
  threadStore() = std::move(store);
}

PixelStoreScope::~PixelStoreScope() { threadStore() = std::move(previous_); }

}  // namespace ofxhost
