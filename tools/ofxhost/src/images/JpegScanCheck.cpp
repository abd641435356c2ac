#include "JpegScanCheck.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

#include "ofxhost/Error.h"

namespace ofxhost {

namespace {

// libjpeg's state for one pass and what it said. An error jumps back to the
// pass (libjpeg's own handler would end the process); a warning is counted
// and the pass goes on. Nothing is printed: the host words the failure.
struct JpegScan {
  jpeg_decompress_struct decoder{};
  jpeg_error_mgr errors{};
  std::jmp_buf failed{};
  int warnings = 0;
  char firstMessage[JMSG_LENGTH_MAX] = {};
};

JpegScan& scanOf(j_common_ptr decoder) { return *static_cast<JpegScan*>(decoder->client_data); }

void keepFirstMessage(j_common_ptr decoder) {
  JpegScan& scan = scanOf(decoder);
  if (scan.firstMessage[0] == '\0') decoder->err->format_message(decoder, scan.firstMessage);
}

// Levels 0 and up are libjpeg's trace messages, below 0 its warnings.
void countWarning(j_common_ptr decoder, int level) {
  if (level >= 0) return;
  ++scanOf(decoder).warnings;
  keepFirstMessage(decoder);
}

[[noreturn]] void jumpBack(j_common_ptr decoder) {
  keepFirstMessage(decoder);
  std::longjmp(scanOf(decoder).failed, 1);
}

// The coefficients of every block are decoded (every scan of a progressive
// file too), then the rest of the file up to its end marker; no inverse DCT,
// no colour conversion. Only objects without destructors live in this frame,
// as the jump back from an error skips them. False: libjpeg failed.
bool decodeToTheEnd(JpegScan& scan, std::FILE* file) {
  scan.decoder.err = jpeg_std_error(&scan.errors);
  scan.errors.error_exit = jumpBack;
  scan.errors.emit_message = countWarning;
  scan.decoder.client_data = &scan;  // kept by jpeg_create_decompress
  if (setjmp(scan.failed) != 0) {
    jpeg_destroy_decompress(&scan.decoder);
    return false;
  }
  jpeg_create_decompress(&scan.decoder);
  jpeg_stdio_src(&scan.decoder, file);
  jpeg_read_header(&scan.decoder, TRUE);
  jpeg_read_coefficients(&scan.decoder);
  jpeg_finish_decompress(&scan.decoder);
  jpeg_destroy_decompress(&scan.decoder);
  return true;
}

}  // namespace

void checkJpegScan(const std::string& path) {
  const std::string failed = "cannot read " + path + ": ";
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw Error(failed + std::strerror(errno));
  const auto scan = std::make_unique<JpegScan>();
  if (!decodeToTheEnd(*scan, file.get()) || scan->warnings > 0) {
    throw Error(failed + "JPEG error: " + scan->firstMessage);
  }
}

}  // namespace ofxhost
