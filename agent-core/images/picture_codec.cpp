// PNG decoding through libpng's simplified interface, JPEG decoding and encoding through
// libjpeg-turbo's TurboJPEG interface.
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "images/picture.hpp"

namespace orvanta::images {
namespace {

constexpr unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char kJpegMagic[] = {0xFF, 0xD8, 0xFF};

// The length is compared first, so memcmp does not read past the end of a short input.
bool starts_with(std::string_view bytes, const unsigned char* magic, std::size_t size) {
  return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
}

struct TurboJpegHandle {
  // unique_ptr calls this only for a handle that is not null, so a decoder that failed to start is
  // not destroyed.
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegHandle>;

std::string turbojpeg_error(void* handle) {
  const char* text = tjGetErrorStr2(handle);
  return text != nullptr ? std::string(text) : std::string("unknown error");
}

// Also true for an empty side. The 64-bit parameters keep the product from wrapping: 65536 x 65536
// would be 0 in 32 bits and pass. 10000 x 10000 is exactly the limit and is accepted.
bool too_many_pixels(std::uint64_t width, std::uint64_t height) {
  return width == 0 || height == 0 || width * height > kMaxDecodedPixels;
}

Result<Picture> decode_png(std::string_view bytes) {
  png_image image;
  // libpng requires the structure to be zeroed and its version set before the read begins.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
    std::string error = image.message;
    png_image_free(&image);
    return fail("the PNG picture could not be read: " + error);
  }
  // Only the header has been read so far. Checking here keeps the resize below to at most 400
  // million bytes, whatever size the header claims.
  if (too_many_pixels(image.width, image.height)) {
    png_image_free(&image);
    return fail("the PNG picture is too large");
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the byte count from the format. libpng
  // converts other kinds of PNG to it.
  image.format = PNG_FORMAT_RGBA;
  Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.channels = 4;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, as Picture requires. A successful finish
  // also releases libpng's own state, so only the failing paths call png_image_free.
  if (png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr) == 0) {
    std::string error = image.message;
    png_image_free(&image);
    return fail("the PNG picture could not be read: " + error);
  }
  return picture;
}

Result<Picture> decode_jpeg(std::string_view bytes) {
  TurboJpeg handle(tjInitDecompress());
  if (!handle) return fail("the JPEG decoder could not start");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return fail("the JPEG picture could not be read: " + turbojpeg_error(handle.get()));
  }
  // The signs are checked before the casts, which would turn a negative side into a huge one.
  if (width <= 0 || height <= 0 ||
      too_many_pixels(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    return fail("the JPEG picture is too large");
  }
  Picture picture;
  picture.width = static_cast<std::uint32_t>(width);
  picture.height = static_cast<std::uint32_t>(height);
  picture.channels = 4;
  picture.pixels.resize(std::size_t{picture.width} * picture.height * 4);
  // Pitch 0 means packed rows. JPEG has no alpha, and TJPF_RGBA fills that byte with 255, so the
  // result is opaque.
  if (tjDecompress2(handle.get(), data, size, picture.pixels.data(), width, 0, height, TJPF_RGBA, 0) != 0) {
    return fail("the JPEG picture could not be read: " + turbojpeg_error(handle.get()));
  }
  return picture;
}

}  // namespace

Result<Picture> decode_picture(std::string_view bytes) {
  if (starts_with(bytes, kPngMagic, sizeof kPngMagic)) return decode_png(bytes);
  if (starts_with(bytes, kJpegMagic, sizeof kJpegMagic)) return decode_jpeg(bytes);
  return fail("the bytes are not a PNG or JPEG picture");
}

JpegEncoder::~JpegEncoder() {
  tjFree(buffer_);
  if (handle_ != nullptr) tjDestroy(handle_);
}

Result<std::string_view> JpegEncoder::encode(const Picture& picture, int quality) {
  if (picture.width == 0 || picture.height == 0) return fail("the picture is empty");
  if (picture.channels != 3 && picture.channels != 4) return fail("the picture has no colour channels");
  // TurboJPEG gets a bare pointer and reads as many bytes as the sides call for, so a shorter
  // vector would be read past its end.
  if (picture.pixels.size() != std::size_t{picture.width} * picture.height * picture.channels) {
    return fail("the picture's pixels do not fill it");
  }
  if (handle_ == nullptr) handle_ = tjInitCompress();
  if (handle_ == nullptr) return fail("the JPEG encoder could not start");
  const int width = static_cast<int>(picture.width);
  const int height = static_cast<int>(picture.height);
  // The most this picture's JPEG can take, made once and kept: the encoder writes into it alone.
  const unsigned long needed = tjBufSize(width, height, TJSAMP_420);
  // tjBufSize reports an error as -1 in an unsigned type, which would otherwise look like an
  // enormous size.
  if (needed == static_cast<unsigned long>(-1)) return fail("the picture is too large to encode");
  if (capacity_ < needed) {
    tjFree(buffer_);
    buffer_ = tjAlloc(static_cast<int>(needed));
    // Capacity falls to 0 when the allocation fails, so the next call tries again instead of
    // writing through a null buffer.
    capacity_ = buffer_ != nullptr ? needed : 0;
    if (buffer_ == nullptr) return fail("there was not enough memory for the JPEG picture");
  }
  // A copy, because the call overwrites it with the length of the JPEG while capacity_ must keep
  // the size of the buffer.
  unsigned long size = capacity_;
  // The X formats skip the fourth byte, which is how alpha is ignored.
  const int format =
      picture.channels == 3 ? (picture.bgr ? TJPF_BGR : TJPF_RGB) : (picture.bgr ? TJPF_BGRX : TJPF_RGBX);
  // TJFLAG_NOREALLOC keeps the library from replacing buffer_, so capacity_ stays true. The
  // subsampling must be the one given to tjBufSize, since the bound depends on it.
  if (tjCompress2(handle_, picture.pixels.data(), width, 0, height, format, &buffer_, &size, TJSAMP_420,
                  quality, TJFLAG_NOREALLOC) != 0) {
    return fail(turbojpeg_error(handle_));
  }
  return std::string_view(reinterpret_cast<const char*>(buffer_), size);
}

Result<std::string> encode_jpeg(const Picture& picture, int quality) {
  JpegEncoder encoder;
  ASSIGN_OR_RETURN(const std::string_view jpeg, encoder.encode(picture, quality));
  // The bytes are copied out because the view points into the encoder's buffer, which is freed on
  // return.
  return std::string(jpeg);
}

}  // namespace orvanta::images
