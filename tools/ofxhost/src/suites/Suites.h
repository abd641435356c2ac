#pragma once
// The suite tables the host hands out through fetchSuite.
#include "ofxImageEffect.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace ofxhost::suites {

const OfxPropertySuiteV1* property();
const OfxParameterSuiteV1* parameter();
const OfxImageEffectSuiteV1* imageEffect();
const OfxMemorySuiteV1* memory();
const OfxMultiThreadSuiteV1* multiThread();
const OfxMessageSuiteV1* messageV1();
const OfxMessageSuiteV2* messageV2();

}  // namespace ofxhost::suites
