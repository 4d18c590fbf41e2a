/*
 * Checks a picture by running the matching decoder to its end and throwing the pixels away. The
 * PNG and JPEG paths replace the library's error callbacks with ones that jump back to a setjmp
 * point, so errors and warnings alike skip the rest and leave the result false. Both then reach
 * the same clean-up code after the jump. WebP reports failure through status codes and needs no
 * jump.
 */
#include "infrastructure/images/image_decoding.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

namespace tallowen::images {

namespace {

// The position never passes the end of the bytes, so the subtraction in png_read_bytes cannot wrap
// below zero.
struct PngSource {
  std::string_view bytes;
  std::size_t at = 0;
};

void png_read_bytes(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (source->bytes.size() - source->at < count) png_error(png, "cut off");
  std::memcpy(out, source->bytes.data() + source->at, count);
  source->at += count;
}

// libpng requires that an error callback does not return, hence the jump.
void png_refuse(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_refuse_warning(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool decodes_as_png(std::string_view bytes) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_refuse, png_refuse_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{bytes};
  // Declared before setjmp so that a longjmp leaves it in a known state.
  std::vector<png_byte>* row = new std::vector<png_byte>();
  // Volatile because it changes after setjmp; an ordinary local changed there has no defined value
  // after a longjmp.
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &source, png_read_bytes);
    png_read_info(png, info);
    // Gives 7 passes for an interlaced picture and 1 otherwise, and must come before
    // png_read_update_info. Each pass covers every row, all into the same buffer, as the pixels
    // are not kept.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row->resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row->data(), nullptr);
    // Reads on to the end chunk, so data cut off after the last row still fails.
    png_read_end(png, nullptr);
    ok = true;
  }
  delete row;
  png_destroy_read_struct(&png, &info, nullptr);
  return ok;
}

// The manager must stay the first member: the callbacks get a pointer to it and cast that to the
// whole struct.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpeg_refuse(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void jpeg_message(j_common_ptr info, int level) {
  if (level < 0) std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);  // a warning
}

bool decodes_as_jpeg(std::string_view bytes) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpeg_refuse;
  errors.manager.emit_message = jpeg_message;
  std::vector<JSAMPLE>* row = new std::vector<JSAMPLE>();
  volatile bool ok = false;
  jpeg_create_decompress(&info);
  if (setjmp(errors.jump) == 0) {
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
      info.scale_num = 1;
      // Decoding at one eighth turns 4000 x 3000 into 500 x 375. The output sizes used for the row
      // are valid only after jpeg_start_decompress.
      info.scale_denom = 8;
      jpeg_start_decompress(&info);
      row->resize(static_cast<std::size_t>(info.output_width) * info.output_components);
      while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row->data()};
        // When the bytes run out early, libjpeg's memory source gives a warning, which
        // jpeg_message turns into a failure.
        jpeg_read_scanlines(&info, rows, 1);
      }
      jpeg_finish_decompress(&info);
      ok = true;
    }
  }
  delete row;
  jpeg_destroy_decompress(&info);
  return ok;
}

bool decodes_as_webp(std::string_view bytes) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (WebPGetFeatures(data, bytes.size(), &config.input) != VP8_STATUS_OK) return false;
  config.options.use_scaling = 1;
  // Each side is capped at 16 on its own, without keeping the proportions: 640 x 9 becomes 16 x 9.
  config.options.scaled_width = config.input.width < 16 ? config.input.width : 16;
  config.options.scaled_height = config.input.height < 16 ? config.input.height : 16;
  const bool ok = WebPDecode(data, bytes.size(), &config) == VP8_STATUS_OK;
  // The decoder allocates the output buffer itself, so it is released whether or not decoding
  // succeeded.
  WebPFreeDecBuffer(&config.output);
  return ok;
}

}  // namespace

// The media type must match exactly; any other spelling, such as "image/jpg" or upper case, gives
// false.
bool decodes_as_image(std::string_view media_type, std::string_view bytes) {
  if (media_type == "image/png") return decodes_as_png(bytes);
  if (media_type == "image/jpeg") return decodes_as_jpeg(bytes);
  if (media_type == "image/webp") return decodes_as_webp(bytes);
  return false;
}

}  // namespace tallowen::images
