#pragma once
// A JPEG file's coded picture read through to its end marker. OpenImageIO's
// JPEG reader stops after the last row and never finishes decompressing, so
// damage that libjpeg notices only there (bytes left over in the scan when
// the last block is decoded: the blocks came from garbage) goes unreported
// and the file reads as a whole picture.
#include <string>

namespace ofxhost {

// Decodes the file's entropy-coded data without building its picture and
// throws Error "cannot read PATH: JPEG error: <libjpeg's message>" when
// libjpeg warns of anything or fails; the first of its messages is given.
void checkJpegScan(const std::string& path);

}  // namespace ofxhost
