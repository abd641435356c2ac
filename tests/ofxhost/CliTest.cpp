// The ofxhost command: output, one-line errors and exit codes.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "TestSupport.h"

namespace ofxhost::test {
namespace {

TEST(Cli, HelpPrintsUsage) {
  Scratch s;
  CliRun r = run(s, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.rfind("usage: ofxhost", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("describe BUNDLE [--plugin ID[:MAJOR[.MINOR]]] [--json]"), std::string::npos);
  EXPECT_TRUE(r.err.empty());
}

// What --help says the options take is what they take: a single frame for
// --frames, any output format for --crop.
TEST(Cli, HelpStatesTheFormsTheOptionsTake) {
  Scratch s;
  const std::string help = run(s, {"--help"}).out;
  for (const char* stated : {"--frames FIRST[-LAST[:STEP]]]", "or the one frame FIRST (--frames 5)", "[--crop IMAGE]",
                             "--crop     also writes a 1:1 view of part of the result, the format\n"
                             "                     by extension"}) {
    EXPECT_NE(help.find(stated), std::string::npos) << stated;
  }
  CliRun r = run(s, {"render", kBundle, "--plugin", kRender, "--size", "32x16", "--frames", "5", "-o", "o.%04d.exr",
                     "--crop", "c.%04d.tif"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readImage((s.path() / "o.0005.exr").string()).width, 32);
  EXPECT_EQ(slurp(s.path() / "c.0005.tif").substr(0, 4), std::string("II*\0", 4)) << "a TIFF";
  EXPECT_FALSE(std::filesystem::exists(s.path() / "o.0004.exr"));
}

struct Failure {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string message;  // the whole stderr line, or its start when it ends with "..."
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

class CliFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(CliFailures, OneLineOnStderrAndNonZeroExit) {
  Scratch s;
  std::filesystem::create_directories(s.path() / "Empty.ofx.bundle" / "Contents" / "Linux-x86-64");
  std::vector<std::string> args;
  for (std::string a : GetParam().args) {
    if (a == "@empty") a = (s.path() / "Empty.ofx.bundle").string();
    args.push_back(a);
  }
  CliRun r = run(s, args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode);
  EXPECT_TRUE(r.out.empty()) << r.out;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "exactly one line: " << r.err;
  std::string expected = GetParam().message;
  std::string line = r.err.substr(0, r.err.size() - 1);
  if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
    EXPECT_EQ(line.rfind(expected.substr(0, expected.size() - 3), 0), 0u) << line;
  } else {
    EXPECT_EQ(line, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailures,
    ::testing::Values(
        Failure{"NoArguments", {}, 2, "ofxhost: no command given (see ofxhost --help)"},
        Failure{"UnknownCommand", {"frobnicate", kBundle}, 2, "ofxhost: unknown command frobnicate ..."},
        Failure{"NoBundle", {"describe"}, 2, "ofxhost: describe needs a BUNDLE ..."},
        Failure{"PluginWithoutId", {"describe", kBundle, "--plugin"}, 2, "ofxhost: --plugin needs an identifier ..."},
        Failure{"UnknownOption", {"describe", kBundle, "--bogus"}, 2, "ofxhost: unknown option --bogus ..."},
        Failure{"ExtraArgument", {"list", kBundle, "more"}, 2, "ofxhost: unexpected argument more ..."},
        Failure{"MissingBundle", {"list", "/nonexistent/X.ofx.bundle"}, 1,
                "ofxhost: no such bundle: /nonexistent/X.ofx.bundle"},
        Failure{"NoBinary", {"describe", "@empty"}, 1, "ofxhost: no binary in bundle: expected ..."},
        Failure{"NoEntryPoints", {"list", OFXHOST_NOENTRY_BUNDLE}, 1,
                std::string("ofxhost: ") + OFXHOST_NOENTRY_BUNDLE +
                    "/Contents/Linux-x86-64/NoEntry.ofx is not an OpenFX plug-in: ..."},
        Failure{"FailingDescribe", {"describe", kBundle, "--plugin", kFailing}, 1,
                "ofxhost: OfxActionDescribe failed: kOfxStatErrValue"},
        Failure{"FailingDescribeJson", {"describe", kBundle, "--plugin", kFailing, "--json"}, 1,
                "ofxhost: OfxActionDescribe failed: kOfxStatErrValue"},
        Failure{"UnknownPlugin", {"describe", kBundle, "--plugin", "org.nobody.X"}, 1,
                "ofxhost: no plug-in org.nobody.X in ..."},
        // A version that is no number is the command line's mistake, as
        // is an empty identifier (not the bundle's first plug-in).
        Failure{"PluginVersionNotANumber", {"describe", kBundle, "--plugin", kBasic + ":x"}, 2,
                "ofxhost: --plugin: a plug-in is named ID, ID:MAJOR or ID:MAJOR.MINOR, not org.sorvelane.test.Basic:x "
                "(see ofxhost --help)"},
        Failure{"RenderPluginVersionNotANumber", {"render", kBundle, "--plugin", kRender + ":1.x"}, 2,
                "ofxhost: --plugin: a plug-in is named ID, ID:MAJOR or ID:MAJOR.MINOR, not org.sorvelane.test.Render:1.x "
                "(see ofxhost --help)"},
        Failure{"EmptyPlugin", {"describe", kBundle, "--plugin", ""}, 2,
                "ofxhost: --plugin needs an identifier, not an empty one (see ofxhost --help)"},
        Failure{"RenderEmptyPlugin", {"render", kBundle, "--plugin", ""}, 2,
                "ofxhost: --plugin needs an identifier, not an empty one (see ofxhost --help)"},
        Failure{"OtherApi", {"describe", kBundle, "--plugin", kOtherApi}, 1,
                "ofxhost: plug-in org.sorvelane.test.OtherApi implements OfxSomeOtherAPI version 2; ..."}),
    [](const ::testing::TestParamInfo<Failure>& param) { return std::string(param.param.name); });

TEST(Cli, ListShowsEveryRecord) {
  Scratch s;
  CliRun r = run(s, {"list", kBundle});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "org.sorvelane.test.Basic  1.2  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Probe  3.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Failing  0.1  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.OtherApi  1.0  OfxSomeOtherAPI 2  (not supported by this host)\n"
            "org.sorvelane.test.Render  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Cpu  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Byte  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Identity  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.TwoClips  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.CudaNoStream  1.0  OfxImageEffectPluginAPI 1\n"

            "org.sorvelane.test.Transition  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Generator  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Retimer  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.TimeIdentity  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Paint  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Inputs  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.GpuOnly  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.CudaAndCpu  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Merge  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Versioned  2.1  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Versioned  10.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Versioned  2.10  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Versioned  1.4  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Average  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Preferences  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Previous  1.0  OfxImageEffectPluginAPI 1\n"
            "org.sorvelane.test.Append  1.0  OfxImageEffectPluginAPI 1\n");
}

// Each fragment must appear, in this order.
void expectInOrder(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const auto& f : fragments) {
    std::size_t found = text.find(f, at);
    ASSERT_NE(found, std::string::npos) << "missing (or out of order): " << f << "\n---\n" << text;
    at = found + f.size();
  }
}

TEST(Cli, DescribeTextIsCompleteAndOrdered) {
  Scratch s;
  CliRun r = run(s, {"describe", kBundle});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectInOrder(r.out, {
      "plugin org.sorvelane.test.Basic\n",
      "  api: OfxImageEffectPluginAPI 1\n",
      "  version: 1.2\n",
      "effect properties (in the order the plug-in set them):\n",
      "  OfxPropLabel = \"Test Basic\"\n",
      "  OfxPropShortLabel = \"Basic\"\n",
      "  OfxImageEffectPluginPropGrouping = \"Sorvelane/Test\"\n",
      "  OfxImageEffectPropSupportedContexts = \"OfxImageEffectContextFilter\", \"OfxImageEffectContextGeneral\"\n",
      "  OfxImageEffectPropCudaRenderSupported = \"true\"\n",
      "  OfxPropVersion = 1, 2, 0\n",
      "context OfxImageEffectContextFilter\n",
      "  clips:\n",
      "    Source\n",
      "      OfxImageEffectPropSupportedComponents = \"OfxImageComponentRGBA\", \"OfxImageComponentAlpha\"\n",
      "      OfxImageClipPropOptional = 0  (default)\n",
      "    Output\n",
      "  parameters:\n",
      "    Main (OfxParamTypePage)\n",
      "      children: amount count quality\n",
      "    amount (OfxParamTypeDouble)\n",
      "      parent: -\n",
      "      label: \"Amount\", short: \"Amt\", long: \"Grain amount\"\n",
      "      hint: \"How much texture to add\"\n",
      "      default: 0.5\n",
      "      range: min 0, max 1, display min 0, display max 1, increment 0.01, digits 3\n",
      "      flags: animates=1 enabled=1 secret=0 evaluate-on-change=1 persistent=1",
      "    count (OfxParamTypeInteger)\n",
      "      parent: Advanced\n",
      "    quality (OfxParamTypeChoice)\n",
      "      options:\n",
      "        0: \"Low\"\n",
      "        2: \"High\"\n",
      "    look (OfxParamTypeStrChoice)\n",
      "      default: \"coarse\"\n",
      "        \"vintage\": \"Vintage Look\"\n",
      "    note (OfxParamTypeString)\n",
      "      string mode: OfxParamStringIsMultiLine\n",
      "    tint (OfxParamTypeRGBA)\n",
      "      default: (1, 0.5, 0.25, 1)\n",
      "      dimension labels: \"r\" \"g\" \"b\" \"a\"\n",
      "    hidden (OfxParamTypeInteger)\n",
      "      flags: animates=1 enabled=0 secret=1 evaluate-on-change=0",
      "context OfxImageEffectContextGeneral\n",
      "    Mask\n",
      "      OfxImageClipPropIsMask = 1\n",
  });
}

TEST(Cli, DescribeIsStable) {
  Scratch s;
  CliRun a = run(s, {"describe", kBundle, "--plugin", kProbe});
  CliRun b = run(s, {"describe", kBundle, "--plugin", kProbe});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("plugin org.sorvelane.test.Probe\n"), std::string::npos);
  EXPECT_EQ(a.out.find("context OfxImageEffectContextFilter"), std::string::npos) << "Probe is General only";
}

// What `script` prints of `json`, read by a real JSON parser into `d`.
std::string jsonFacts(const Scratch& s, const std::string& json, const std::string& script) {
  const auto file = s.path() / "describe.json", py = s.path() / "facts.py", facts = s.path() / "facts.txt";
  std::ofstream(file) << json;
  std::ofstream(py) << "import json,sys\nd=json.load(open(sys.argv[1]))\n" << script;
  const std::string command = "python3 " + quote(py.string()) + " " + quote(file.string()) + " >" + quote(facts.string());
  EXPECT_EQ(std::system(command.c_str()), 0) << json;
  return slurp(facts);
}

TEST(Cli, DescribeJsonIsValidAndCarriesTheDescription) {
  Scratch s;
  CliRun r = run(s, {"describe", kBundle, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto json = s.path() / "describe.json";
  std::ofstream(json) << r.out;
  EXPECT_EQ(std::system(("python3 -m json.tool " + quote(json.string()) + " >/dev/null").c_str()), 0) << r.out;
  // Pull facts out with a real JSON parser and compare.
  const std::string facts = jsonFacts(s, r.out,
      "print(d['plugin']['identifier'], d['plugin']['version'], d['plugin']['apiVersion'])\n"
      "print(','.join(p['name'] for p in d['properties'][:3]))\n"
      "print(','.join(c['context'] for c in d['contexts']))\n"
      "f=d['contexts'][0]\n"
      "print(','.join(c['name'] for c in f['clips']))\n"
      "ps={p['name']:p for p in f['params']}\n"
      "print(','.join(p['name'] for p in f['params'][:4]))\n"
      "a=ps['amount']; print(a['default'], a['range']['min'], a['range']['max'], a['flags']['animates'])\n"
      "print(ps['note']['default'][0]==\"say \\\"hi\\\"\\\\\\n\\ttab\\x01\")\n"
      "print([(o['enum'],o['label']) for o in ps['look']['options']])\n"
      "print([(o['index'],o['label']) for o in ps['quality']['options']])\n"
      "print(ps['hidden']['flags']['secret'], ps['hidden']['flags']['enabled'])\n"
      "print(ps['tint']['range']['min'], ps['offset']['range']['max'])\n");
  EXPECT_EQ(facts,
            "org.sorvelane.test.Basic 1.2 1\n"
            "OfxPropLabel,OfxPropShortLabel,OfxImageEffectPluginPropGrouping\n"
            "OfxImageEffectContextFilter,OfxImageEffectContextGeneral\n"
            "Source,Output\n"
            "Main,Advanced,amount,count\n"
            "[0.5] [0] [1] True\n"
            "True\n"
            "[('fine', 'Fine'), ('coarse', 'Coarse'), ('vintage', 'Vintage Look')]\n"
            "[(0, 'Low'), (1, 'Medium'), (2, 'High')]\n"
            "True False\n"
            "[None, None, None, None] [None, None]\n");
}

// OpenFX's default bounds of a double parameter, the largest doubles, mean
// no bound and are said so, not printed as 309-digit numbers.
TEST(Cli, DescribeSaysUnboundedRangesAreUnbounded) {
  Scratch s;
  CliRun r = run(s, {"describe", kBundle});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("    tint (OfxParamTypeRGBA)\n      parent: -\n      label: \"tint\", short: \"\", long: \"\"\n"
                       "      hint: \"\"\n      default: (1, 0.5, 0.25, 1)\n      range: min unbounded, max unbounded, "
                       "display min unbounded, display max unbounded\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(std::regex_search(r.out, std::regex("[0-9]{20}"))) << "a number of 20 digits or more";
}

// An integer parameter's default bounds, INT_MIN and INT_MAX, mean no bound
// too: said so in the text and null in JSON; a bound the plug-in set stays.
TEST(Cli, DescribeSaysUnboundedIntegerRangesAreUnbounded) {
  Scratch s;
  CliRun text = run(s, {"describe", kBundle});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  expectInOrder(text.out, {
      "    count (OfxParamTypeInteger)\n",
      "      range: min 0, max 10, display min unbounded, display max unbounded\n",
      "    cells (OfxParamTypeInteger3D)\n",
      "      range: min unbounded, max unbounded, display min unbounded, display max unbounded\n",
  });
  EXPECT_EQ(text.out.find("2147483647"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("2147483648"), std::string::npos) << text.out;

  CliRun json = run(s, {"describe", kBundle, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_EQ(jsonFacts(s, json.out,
                      "ps={p['name']:p for p in d['contexts'][0]['params']}\n"
                      "print(ps['count']['range'], ps['cells']['range']['max'])\n"),
            "{'min': [0], 'max': [10], 'display min': [None], 'display max': [None]} [None, None, None]\n");
}

// Merge declares Filter but has no Source clip: Filter is left out with a
// warning, the rest described. --plugin ID:MAJOR picks a version.
TEST(Cli, DescribeLeavesOutAContextThePluginCannotBeDescribedIn) {
  Scratch s;
  CliRun r = run(s, {"describe", kBundle, "--plugin", kMerge});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "ofxhost: warning: context OfxImageEffectContextFilter left out: plug-in " + kMerge +
                       " defines no Source clip in OfxImageEffectContextFilter\n");
  EXPECT_EQ(r.out.find("context OfxImageEffectContextFilter\n"), std::string::npos);
  EXPECT_NE(r.out.find("context OfxImageEffectContextGeneral\n"), std::string::npos) << r.out;
  CliRun json = run(s, {"describe", kBundle, "--plugin", kMerge, "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("OfxImageEffectContextGeneral"), std::string::npos);
}

TEST(Cli, DescribeTakesAVersion) {
  Scratch s;
  for (const auto& [asked, version] : {std::make_pair(kVersioned, "10.0"), std::make_pair(kVersioned + ":2", "2.10"),
                                       std::make_pair(kVersioned + ":2.1", "2.1")}) {
    CliRun r = run(s, {"describe", kBundle, "--plugin", asked});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("  version: " + std::string(version) + "\n"), std::string::npos) << asked << "\n" << r.out;
  }
}

TEST(Cli, ListJsonIsValid) {
  Scratch s;
  CliRun r = run(s, {"list", kBundle, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto json = s.path() / "list.json";
  std::ofstream(json) << r.out;
  EXPECT_EQ(std::system(("python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                         "assert [p['identifier'] for p in d][:2]==['org.sorvelane.test.Basic','org.sorvelane.test.Probe'];"
                         " assert d[3]['supported'] is False\" " +
                         quote(json.string()))
                            .c_str()),
            0)
      << r.out;
}

}  // namespace
}  // namespace ofxhost::test
