#pragma once
// `ofxhost describe` and `ofxhost list` output, as text or JSON.
#include <ostream>
#include <string>
#include <vector>

#include "ofxhost/Bundle.h"
#include "ofxhost/Plugin.h"

namespace ofxhost {

// Loads and describes the plug-in, then describes it in every context the
// host drives; one it cannot be described in is left out. Throws Error if
// describe fails, or every context does.
void describeFully(Plugin& plugin);

// One warning line for each context the plug-in was left out of so far.
std::vector<std::string> droppedContextWarnings(const Plugin& plugin);

// What a described plug-in offers that this host does not do, one line
// each: an overlay interact, a parameter's custom interact. None of them is
// needed to render; describe warns of them.
std::vector<std::string> unusedFeatures(Plugin& plugin);

void printDescription(std::ostream& out, Plugin& plugin);
void printDescriptionJson(std::ostream& out, Plugin& plugin);

void printList(std::ostream& out, const Bundle& bundle);
void printListJson(std::ostream& out, const Bundle& bundle);

}  // namespace ofxhost
