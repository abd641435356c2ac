// Parameter values written as text (ofxhost render --set).
#include "TestSupport.h"

namespace ofxhost::test {
namespace {

class ParamText : public ::testing::Test {
 protected:
  std::unique_ptr<Bundle> bundle = Bundle::open(kBundle);
  std::unique_ptr<Instance> fx = bundle->plugin(kBasic).createInstance(kOfxImageEffectContextFilter);
};

struct Parsed {
  const char* name;
  const char* param;
  const char* text;
  ParamValue expected;
};

void PrintTo(const Parsed& c, std::ostream* os) { *os << c.name; }

class ParamTextParses : public ParamText, public ::testing::WithParamInterface<Parsed> {};

TEST_P(ParamTextParses, ByTheParametersType) {
  EXPECT_EQ(parseParamValue(fx->param(GetParam().param), GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamTextParses,
    ::testing::Values(Parsed{"DoubleDecimal", "amount", "0.25", ParamValue(0.25)},
                      Parsed{"DoubleExponent", "amount", "-3e2", ParamValue(-300.0)},
                      Parsed{"Integer", "count", "7", ParamValue(7)},
                      Parsed{"BooleanTrue", "flag", "true", ParamValue(true)},
                      Parsed{"BooleanOffInCapitals", "flag", "OFF", ParamValue(false)},
                      Parsed{"BooleanOne", "flag", "1", ParamValue(true)},
                      Parsed{"BooleanNo", "flag", "no", ParamValue(false)},
                      Parsed{"ChoiceByLabel", "quality", "High", ParamValue(2)},
                      Parsed{"ChoiceByIndex", "quality", "0", ParamValue(0)},
                      Parsed{"StrChoiceByEnum", "look", "vintage", ParamValue("vintage")},
                      Parsed{"StrChoiceByLabel", "look", "Vintage Look", ParamValue("vintage")},
                      Parsed{"StringWithEqualsAndComma", "note", "a=b, c", ParamValue("a=b, c")},
                      Parsed{"EmptyString", "note", "", ParamValue("")},
                      Parsed{"RgbaWithBlanks", "tint", "1, 0.5,0,1", ParamValue(std::vector<double>{1, 0.5, 0, 1})},
                      Parsed{"Double2D", "offset", "3,-4", ParamValue(std::vector<double>{3, -4})},
                      Parsed{"Integer3D", "cells", "1,2,3", ParamValue(std::vector<int>{1, 2, 3})}),
    [](const ::testing::TestParamInfo<Parsed>& p) { return std::string(p.param.name); });

struct Refused {
  const char* param;
  const char* text;
  std::string message;
};

void PrintTo(const Refused& c, std::ostream* os) { *os << c.param << " \"" << c.text << "\""; }

class ParamTextRefuses : public ParamText, public ::testing::WithParamInterface<Refused> {};

TEST_P(ParamTextRefuses, WithTheParameterNamed) {
  try {
    parseParamValue(fx->param(GetParam().param), GetParam().text);
    ADD_FAILURE() << "parsed";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamTextRefuses,
    ::testing::Values(
        Refused{"amount", "lots", "ofxhost: cannot set amount (OfxParamTypeDouble) to \"lots\": \"lots\" is not a number"},
        Refused{"count", "2.5", "ofxhost: cannot set count (OfxParamTypeInteger) to \"2.5\": \"2.5\" is not an integer"},
        Refused{"flag", "maybe",
                "ofxhost: cannot set flag (OfxParamTypeBoolean) to \"maybe\": expected true/false, 1/0, on/off or "
                "yes/no"},
        Refused{"quality", "3",
                "ofxhost: cannot set quality (OfxParamTypeChoice) to \"3\": not an option or an index below 3 "
                "(options: \"Low\", \"Medium\", \"High\")"},
        Refused{"look", "Fancy",
                "ofxhost: cannot set look (OfxParamTypeStrChoice) to \"Fancy\": not an option's enum or label "
                "(enums: fine, coarse, vintage)"},
        Refused{"offset", "1", "ofxhost: cannot set offset (OfxParamTypeDouble2D) to \"1\": expected 2 comma-separated numbers"},
        Refused{"reset", "1", "ofxhost: parameter reset (OfxParamTypePushButton) holds no value; press it with --press"}),
    [](const ::testing::TestParamInfo<Refused>& p) { return std::string(p.param.param); });

}  // namespace
}  // namespace ofxhost::test

namespace ofxhost::test {
namespace {

// Numbers a person reads (frame numbers, defaults, ranges) print in plain
// decimal with the fewest digits that read back exactly.
TEST(FormatDouble, PlainDecimalThatReadsBack) {
  const std::pair<double, const char*> cases[] = {
      {10, "10"},     {100, "100"},   {52110, "52110"}, {0.0005, "0.0005"}, {0.1, "0.1"},
      {-2.5, "-2.5"}, {0, "0"},       {1e21, "1000000000000000000000"},     {2.390000104904175, "2.390000104904175"}};
  for (const auto& c : cases) EXPECT_EQ(formatDouble(c.first), c.second) << c.second;
}

}  // namespace
}  // namespace ofxhost::test
