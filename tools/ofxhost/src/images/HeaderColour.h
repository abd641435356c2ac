#pragma once
// What a file's header says of the colour it holds, and what the host
// writes into the header of every file it writes, so that a file it wrote
// reads back as what it holds.
//
// An encoding is named by its colour interop ID (ColourEncoding.h), where
// each format's writer in OpenImageIO keeps one: OpenImageIO's
// "oiio:ColorSpace" attribute, which only the PNG writer keeps (as a text
// chunk); OpenEXR's "colorInteropID" string attribute, which later
// OpenImageIO writes from "oiio:ColorSpace" and reads back into it; and, in
// a TIFF, JPEG or DPX, whose writers keep no colour space, the picture's
// description. An OpenEXR file also gets the chromaticities of a
// scene-linear encoding, a DPX the transfer and colorimetric codes that
// name its encoding exactly (linear Rec.709, the BT.709 camera curve).
#include <OpenImageIO/imageio.h>

#include <string>

#include "FileColour.h"

namespace ofxhost {

// Names `e` in the header of a file in `format` (OpenImageIO's format name:
// "openexr", "png", "tiff", "jpeg", "dpx").
void nameEncoding(OIIO::ImageSpec& spec, const std::string& format, Encoding e);

// What the header of a file in `format` says of its colour: its
// chromaticities; the encoding an interop ID of this host's names (or a
// DPX's linear transfer with Rec.709 colorimetry, or with none named, which
// is taken as Rec.709 as an OpenEXR file without chromaticities is); or,
// where it names what no encoding here is, why: an interop ID this host does
// not know, a DPX's printing density or logarithmic transfer (a film scan's
// or a camera's log, it does not say which), linear light in a gamut this
// host does not know.
void readHeaderColour(const OIIO::ImageSpec& spec, const std::string& format, FileColour& file);

}  // namespace ofxhost
