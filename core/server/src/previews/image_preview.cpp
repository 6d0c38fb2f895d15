#include "previews/image_preview.hpp"

#include <png.h>
#include <webp/decode.h>
// jpeglib.h needs the standard types declared first.
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

#include "previews/bmp_image.hpp"
#include "previews/picture_orientation.hpp"
#include "previews/rgba_image.hpp"

namespace tarv::server {
namespace {

constexpr std::uint32_t preview_side = 2000;

using Rgba = RgbaImage;

std::optional<Rgba> decode_png(const std::vector<std::uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
  if (!decodable_size(image.width, image.height)) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  Rgba out{image.width, image.height, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void on_jpeg_error(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// libjpeg reports failures by jumping back, so the two steps below hold no
// C++ object that needs destroying: the header is read once to learn the
// size, the caller allocates, and a second pass decodes into that memory.
// What the first pass learns; plain data, safe across the jump back.
struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned orientation = 1;
  bool cmyk = false;
  bool inverted = false;  // Adobe's CMYK, stored as 255 minus each ink
};

bool jpeg_header(const std::vector<std::uint8_t>& file, JpegHeader* header) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = on_jpeg_error;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    if (const unsigned o = exif_orientation(m->data, m->data_length); o != 1) {
      header->orientation = o;
      break;
    }
  }
  const J_COLOR_SPACE space = info.jpeg_color_space;
  const bool rgb_like = space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB;
  header->cmyk = space == JCS_CMYK || space == JCS_YCCK;
  header->inverted = info.saw_Adobe_marker;
  header->width = info.image_width;
  header->height = info.image_height;
  jpeg_destroy_decompress(&info);
  return rgb_like || header->cmyk;
}

// RGBA straight from libjpeg-turbo, or CMYK for the caller to convert.
bool jpeg_decode_into(const std::vector<std::uint8_t>& file, std::uint8_t* pixels,
                      const JpegHeader& header) {
  jpeg_decompress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = on_jpeg_error;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = header.cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  if (info.output_width != header.width || info.output_height != header.height ||
      info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + std::size_t{info.output_scanline} * header.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// A print picture's inks as screen colours: each channel is what its ink
// and the black ink leave of white.
void cmyk_to_rgba(std::vector<std::uint8_t>& pixels, bool inverted) {
  for (std::size_t p = 0; p + 3 < pixels.size(); p += 4) {
    const unsigned k = inverted ? pixels[p + 3] : 255u - pixels[p + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned left = inverted ? pixels[p + c] : 255u - pixels[p + c];
      pixels[p + c] = static_cast<std::uint8_t>(left * k / 255);
    }
    pixels[p + 3] = 255;
  }
}

std::optional<Rgba> decode_jpeg(const std::vector<std::uint8_t>& file) {
  JpegHeader header;
  if (!jpeg_header(file, &header) || !decodable_size(header.width, header.height))
    return std::nullopt;
  Rgba out{header.width, header.height,
           std::vector<std::uint8_t>(std::size_t{header.width} * header.height * 4),
           header.orientation};
  if (!jpeg_decode_into(file, out.pixels.data(), header)) return std::nullopt;
  if (header.cmyk) cmyk_to_rgba(out.pixels, header.inverted);
  return out;
}

std::optional<Rgba> decode_webp(const std::vector<std::uint8_t>& file) {
  int w = 0;
  int h = 0;
  if (!WebPGetInfo(file.data(), file.size(), &w, &h) || w <= 0 || h <= 0 ||
      !decodable_size(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
    return std::nullopt;
  Rgba out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  if (!WebPDecodeRGBAInto(file.data(), file.size(), out.pixels.data(), out.pixels.size(), w * 4))
    return std::nullopt;
  return out;
}

bool starts_with(const std::vector<std::uint8_t>& file, std::size_t at, std::string_view magic) {
  return file.size() >= at + magic.size() &&
         std::memcmp(file.data() + at, magic.data(), magic.size()) == 0;
}

// By the file's own signature: a picture named with the wrong extension
// still gets its preview.
std::optional<Rgba> decode(const std::vector<std::uint8_t>& file) {
  if (starts_with(file, 0, "\x89PNG\r\n\x1a\n")) return decode_png(file);
  if (starts_with(file, 0, "\xFF\xD8\xFF")) return decode_jpeg(file);
  if (starts_with(file, 0, "RIFF") && starts_with(file, 8, "WEBP")) return decode_webp(file);
  if (starts_with(file, 0, "BM")) return decode_bmp(file);
  return std::nullopt;
}

using Taps = std::vector<std::pair<std::uint32_t, float>>;

// The source columns that make output column `x` and their weights.
Taps taps_of(std::uint32_t x, std::uint32_t w, double ratio, double support) {
  const double center = (x + 0.5) * ratio;
  const auto first = static_cast<std::int64_t>(std::floor(center - support));
  const auto last = static_cast<std::int64_t>(std::ceil(center + support));
  Taps taps;
  double total = 0;
  for (std::int64_t i = std::max<std::int64_t>(first, 0);
       i <= std::min<std::int64_t>(last, std::int64_t{w} - 1); ++i) {
    const double weight = 1.0 - std::abs((i + 0.5 - center) / support);
    if (weight <= 0) continue;
    taps.emplace_back(static_cast<std::uint32_t>(i), static_cast<float>(weight));
    total += weight;
  }
  for (auto& t : taps) t.second = static_cast<float>(t.second / total);
  return taps;
}

// One pass of a separable triangle filter along rows: `in` has `w` columns
// and `rows` rows of 4 channels; the result has `out_w` columns. The first
// pass reads the decoded bytes themselves: a float copy of a 64-million-
// pixel picture would take a gigabyte. Rows are walked in memory order.
template <class Sample>
std::vector<float> scale_rows(const std::vector<Sample>& in, std::uint32_t w, std::uint32_t rows,
                              std::uint32_t out_w) {
  std::vector<float> out(std::size_t{out_w} * rows * 4);
  const double ratio = static_cast<double>(w) / out_w;
  const double support = std::max(1.0, ratio);
  std::vector<Taps> columns;
  columns.reserve(out_w);
  for (std::uint32_t x = 0; x < out_w; ++x) columns.push_back(taps_of(x, w, ratio, support));
  for (std::uint32_t y = 0; y < rows; ++y) {
    const Sample* row = &in[std::size_t{y} * w * 4];
    float* dst = &out[std::size_t{y} * out_w * 4];
    for (std::uint32_t x = 0; x < out_w; ++x, dst += 4) {
      for (const auto& [i, weight] : columns[x]) {
        const Sample* src = row + std::size_t{i} * 4;
        for (int c = 0; c < 4; ++c) dst[c] += static_cast<float>(src[c]) * weight;
      }
    }
  }
  return out;
}

std::vector<float> transpose(const std::vector<float>& in, std::uint32_t w, std::uint32_t h) {
  std::vector<float> out(in.size());
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c)
        out[(std::size_t{x} * h + y) * 4 + c] = in[(std::size_t{y} * w + x) * 4 + c];
  return out;
}

template <class T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// Each stage's input is released as soon as the next exists, so at most
// two of them are held at once.
Rgba fit(Rgba image) {
  if (std::max(image.width, image.height) <= preview_side) return image;
  const double scale = static_cast<double>(preview_side) / std::max(image.width, image.height);
  const auto w =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(image.width * scale)));
  const auto h =
      std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(image.height * scale)));
  auto across = scale_rows(image.pixels, image.width, image.height, w);
  release(image.pixels);
  auto turned = transpose(across, w, image.height);
  release(across);
  auto down = scale_rows(turned, image.height, w, h);
  release(turned);
  auto back = transpose(down, h, w);
  release(down);
  Rgba out{w, h, std::vector<std::uint8_t>(back.size())};
  for (std::size_t i = 0; i < back.size(); ++i)
    out.pixels[i] = static_cast<std::uint8_t>(std::clamp(std::lround(back[i]), 0L, 255L));
  return out;
}

std::vector<std::uint8_t> flatten_on_white(const Rgba& image) {
  std::vector<std::uint8_t> rgb(std::size_t{image.width} * image.height * 3);
  for (std::size_t p = 0; p < std::size_t{image.width} * image.height; ++p) {
    const unsigned a = image.pixels[p * 4 + 3];
    for (int c = 0; c < 3; ++c)
      rgb[p * 3 + c] =
          static_cast<std::uint8_t>((a * image.pixels[p * 4 + c] + (255 - a) * 255) / 255);
  }
  return rgb;
}

// Every C++ object lives outside the part that may jump back.
bool encode_jpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h,
                 unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = on_jpeg_error;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[std::size_t{info.next_scanline} * w * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> jpeg_preview(std::string_view mime,
                                                      const std::vector<std::uint8_t>& file) {
  if (mime != "image/png" && mime != "image/jpeg" && mime != "image/webp" && mime != "image/bmp")
    return std::nullopt;
  auto decoded = decode(file);
  if (!decoded) return std::nullopt;
  // Turned after scaling: the same picture, at a small picture's cost.
  const unsigned orientation = decoded->orientation;
  const Rgba scaled = oriented(fit(std::move(*decoded)), orientation);
  const auto rgb = flatten_on_white(scaled);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = encode_jpeg(rgb, scaled.width, scaled.height, &buffer, &size);
  std::optional<std::vector<std::uint8_t>> out;
  if (ok && buffer && size > 0 && size < file.size()) out.emplace(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace tarv::server
