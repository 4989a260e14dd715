// JPEG through libjpeg-turbo. Its errors jump back to the decoder instead of
// ending the process, and its warnings (truncated or corrupt data, which
// libjpeg would otherwise paint over with grey) fail the decoding as well.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "QORDiagnostics.h"
#include "detail/QORPixelImageDecoders.h"

namespace {

// More scans than any encoder writes for a progressive image; a file with
// thousands of tiny scans would otherwise keep the decoder busy for long.
constexpr int kMaxScans = 256;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  QORDecodedPixels* out = nullptr;  // where libjpeg's words for a failure go
};

// Everything the decoding touches lives here, outside the frame that calls
// setjmp, so nothing it holds is indeterminate after a jump.
struct JpegContext {
  jpeg_decompress_struct info;
  ErrorManager error;
  jpeg_progress_mgr progress;
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  QORDecodedPixels* out = nullptr;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* error = reinterpret_cast<ErrorManager*>(info->err);
  if (QORDiagnostics::IsEnabled() && error->out) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    error->out->error = std::string("libjpeg: ") + text;
  }
  std::longjmp(error->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
  // Negative levels are warnings about damaged data.
  if (level < 0) ErrorExit(info);
}

void OutputMessage(j_common_ptr) {}

void LimitScans(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
    ErrorExit(info);
}

bool Decode(JpegContext* context) {
  if (setjmp(context->error.jump)) return false;
  jpeg_decompress_struct* info = &context->info;
  jpeg_mem_src(info, context->bytes, static_cast<unsigned long>(context->size));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;

  QORPixelImageFormat format;
  switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
      info->out_color_space = JCS_GRAYSCALE;
      format = QORPixelFormatGrey;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      info->out_color_space = JCS_RGB;
      format = QORPixelFormatRGB;
      break;
    default:  // CMYK and YCCK have no faithful RGB here
      return false;
  }
  const int bytesPerPixel = QORBytesPerPixel(format);
  // The header's dimensions are checked before any pixel storage exists.
  if (!QORPixelBoundsAllow(info->image_width, info->image_height, bytesPerPixel)) return false;

  jpeg_start_decompress(info);
  if (info->output_width != info->image_width || info->output_height != info->image_height ||
      info->output_components != bytesPerPixel)
    return false;

  QORDecodedPixels* out = context->out;
  const size_t stride = static_cast<size_t>(info->output_width) * static_cast<size_t>(bytesPerPixel);
  try {
    out->pixels.resize(stride * info->output_height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = out->pixels.data() + stride * info->output_scanline;
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(info);
  out->width = static_cast<int>(info->output_width);
  out->height = static_cast<int>(info->output_height);
  out->format = format;
  return true;
}

}  // namespace

bool QORDecodeJPEG(const unsigned char* bytes, size_t size, QORDecodedPixels& out) {
  if (!bytes || size == 0) return false;
  JpegContext* context = new (std::nothrow) JpegContext;
  if (!context) return false;
  std::memset(&context->info, 0, sizeof context->info);
  context->bytes = bytes;
  context->size = size;
  context->out = &out;
  context->error.out = &out;
  context->info.err = jpeg_std_error(&context->error.base);
  context->error.base.error_exit = ErrorExit;
  context->error.base.emit_message = EmitMessage;
  context->error.base.output_message = OutputMessage;
  context->progress.progress_monitor = LimitScans;

  volatile bool created = false;
  volatile bool ok = false;
  if (!setjmp(context->error.jump)) {
    jpeg_create_decompress(&context->info);
    created = true;
    // Whole-image buffers (progressive files) beyond the pixel bound are
    // refused by the memory manager instead of being allocated.
    context->info.mem->max_memory_to_use = static_cast<long>(QORPixelImage::MaxBytes);
    context->info.progress = &context->progress;
    ok = Decode(context);
  }
  if (created) jpeg_destroy_decompress(&context->info);
  delete context;
  if (!ok) {
    out.pixels.clear();
    out.width = out.height = 0;
    out.format = QORPixelFormatNone;
  }
  return ok;
}
