/*
 * Decodes JPEG, TIFF, WebP, HEIF and AVIF bytes into a DecodedImage, and encodes RGB pixels as
 * JPEG or TIFF, through shared libraries opened on first use. Reading goes through ReadBytes:
 * KindOf picks the format from the leading bytes, CodecLoaded or LoadHeif makes the library's
 * functions available, and the format's reader checks the size before it fills the picture.
 * Writing goes through EncodeWithPlatform. The function pointers are shared by the whole file and
 * stay null until their library is loaded, so that step must come first. ReadBytes resets the
 * picture after a failure.
 */
#include "export/platform_codecs.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "document/project_file.h"
#include "platform/late_library.h"
#include "platform/safe_file.h"

namespace qrl::codec {
namespace {

// The sentences a caller can receive in error. The libraries' own messages are dropped, and a
// library that can't be opened is reported with the same words as a damaged file.
const char* const kUnreadable = "The picture couldn't be read.";
const char* const kUnknownKind = "Quorel can't read that kind of picture.";
const char* const kColours = "The picture's colours couldn't be converted.";
const char* const kNoMemory = "There isn't enough memory to open this picture.";
const char* const kNotWritten = "The picture couldn't be written.";

// The libraries give sides wider than 32 bits: they are held at its range
// before the shared check, which refuses them anyway.
bool SideFits(int64_t width, int64_t height, int32_t most, std::string& error) {
  // A plain cast could turn a huge side into a negative or a small one. A width of 3,000,000,000
  // is held at 2,147,483,647 instead, and a negative side at -1, so the check still sees it as out
  // of range.
  const auto held = [](int64_t side) { return int32_t(std::clamp<int64_t>(side, -1, INT32_MAX)); };
  return CheckPictureSize(held(width), held(height), most, error);
}

// What KindOf found in the bytes. Jpeg, Tiff and WebP are loaded by CodecLoaded, Heif by LoadHeif.
enum class Kind { Unknown, Jpeg, Tiff, WebP, Heif };

// libjpeg, libtiff and libwebp are opened with the first picture of theirs
// read or written, not when the program starts (with what they bring: JBIG,
// LERC). Each function the readers and writers call is a pointer here of the
// library's own name, so that the code below reads as the libraries'
// documentation does; the pointers are set once, before any of them is used.
#define QRL_JPEG_FUNCTIONS(X)                                                                                  \
  X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_CreateCompress) X(jpeg_destroy_decompress)                   \
  X(jpeg_destroy_compress) X(jpeg_mem_src) X(jpeg_mem_dest) X(jpeg_read_header) X(jpeg_start_decompress)         \
  X(jpeg_read_scanlines) X(jpeg_finish_decompress) X(jpeg_set_defaults) X(jpeg_set_quality)                      \
  X(jpeg_start_compress) X(jpeg_write_scanlines) X(jpeg_finish_compress)
#define QRL_TIFF_FUNCTIONS(X)                                                                                  \
  X(TIFFSetErrorHandler) X(TIFFSetWarningHandler) X(TIFFOpenOptionsAlloc) X(TIFFOpenOptionsSetErrorHandlerExtR)  \
  X(TIFFOpenOptionsSetWarningHandlerExtR) X(TIFFOpenOptionsSetMaxSingleMemAlloc) X(TIFFClientOpenExt)            \
  X(TIFFOpenOptionsFree) X(TIFFClose) X(TIFFGetField) X(TIFFGetFieldDefaulted) X(TIFFIsTiled)                    \
  X(TIFFScanlineSize) X(TIFFReadScanline) X(TIFFNumberOfTiles) X(TIFFNumberOfStrips)                             \
  X(TIFFGetStrileOffsetWithErr) X(TIFFGetStrileByteCountWithErr) X(TIFFRGBAImageOK)                              \
  X(TIFFReadRGBAImageOriented) X(TIFFSetField) X(TIFFDefaultStripSize) X(TIFFWriteScanline) X(TIFFWriteDirectory)
// The header's inline WebPGetFeatures, WebPAnimDecoderOptionsInit and
// WebPAnimDecoderNew call these with the headers' version.
#define QRL_WEBP_FUNCTIONS(X) X(WebPGetFeaturesInternal) X(WebPDecodeRGBAInto)
// Listed apart from the decoder's functions because they live in a second library, libwebpdemux,
// which is opened on its own.
#define QRL_WEBP_DEMUX_FUNCTIONS(X)                                                                            \
  X(WebPAnimDecoderOptionsInitInternal) X(WebPAnimDecoderNewInternal) X(WebPAnimDecoderGetInfo)                  \
  X(WebPAnimDecoderGetNext) X(WebPAnimDecoderDelete)

// The type is taken from the library's header, so a pointer can't drift from the declaration it
// stands for. Inside this namespace the pointer hides the global function of the same name, and an
// ordinary call, or a library macro that expands to one, goes through it without linking to the
// library.
#define QRL_POINTER(name) decltype(&::name) name = nullptr;
QRL_JPEG_FUNCTIONS(QRL_POINTER)
QRL_TIFF_FUNCTIONS(QRL_POINTER)
QRL_WEBP_FUNCTIONS(QRL_POINTER)
QRL_WEBP_DEMUX_FUNCTIONS(QRL_POINTER)
#undef QRL_POINTER
#define QRL_FIND(name) found = (name = library.Find<decltype(name)>(#name)) != nullptr && found;
// The loader of one library: every pointer of its list set, or false.
#define QRL_LOADER(functions)                  \
  [](LateLibrary& library, bool&) {            \
    bool found = true;                         \
    functions(QRL_FIND) return found;          \
  }

// True once the library of pictures of `kind` (JPEG, TIFF or WebP) is open and
// every pointer above of its functions is set.
bool CodecLoaded(Kind kind) {
  // Function statics, so the libraries stay open once loaded and the pointers into them stay
  // valid. The numbers in the names are the binary interfaces the included headers must match.
  static LateLibrary jpeg("libjpeg.so.62"), tiff("libtiff.so.6"), webp("libwebp.so.7"), demux("libwebpdemux.so.2");
  // Load wants an object to fill, but these loaders set the pointers above directly; this one only
  // takes its place.
  static bool none;
  switch (kind) {
    case Kind::Jpeg: return jpeg.Load(none, QRL_LOADER(QRL_JPEG_FUNCTIONS));
    case Kind::Tiff: return tiff.Load(none, QRL_LOADER(QRL_TIFF_FUNCTIONS));
    case Kind::WebP:
      // Both libraries are needed even for a still picture: without the demuxer WebP counts as not
      // loaded, so ReadWebP can use either set of pointers without asking again.
      return webp.Load(none, QRL_LOADER(QRL_WEBP_FUNCTIONS)) && demux.Load(none, QRL_LOADER(QRL_WEBP_DEMUX_FUNCTIONS));
    case Kind::Unknown:
    case Kind::Heif: break;
  }
  return false;
}
#undef QRL_LOADER
#undef QRL_FIND

// ---- HEIF ----

// libheif, loaded with the first HEIF or AVIF file: with the video codecs it
// brings it would add to every start of the editor.
struct Heif {
  // The members carry the library's names without the heif_ prefix. Using one more function takes
  // three changes: a member here, its lookup in LoadHeif, and its place in the test at the end of
  // that lookup.
  decltype(&::heif_check_filetype) check_filetype = nullptr;
  decltype(&::heif_context_alloc) context_alloc = nullptr;
  decltype(&::heif_context_free) context_free = nullptr;
  decltype(&::heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit = nullptr;
  decltype(&::heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy = nullptr;
  decltype(&::heif_context_get_primary_image_handle) context_get_primary_image_handle = nullptr;
  decltype(&::heif_image_handle_release) image_handle_release = nullptr;
  decltype(&::heif_image_handle_get_width) image_handle_get_width = nullptr;
  decltype(&::heif_image_handle_get_height) image_handle_get_height = nullptr;
  decltype(&::heif_decode_image) decode_image = nullptr;
  decltype(&::heif_image_release) image_release = nullptr;
  decltype(&::heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
  decltype(&::heif_image_get_width) image_get_width = nullptr;
  decltype(&::heif_image_get_height) image_get_height = nullptr;
};

// Gives the filled table, or null when the library can't be loaded or lacks one of the functions.
// The table is static, so the pointer returned stays valid for the callers.
const Heif* LoadHeif() {
  static LateLibrary library("libheif.so.1");
  static Heif heif;
  const bool loaded = library.Load(heif, [](LateLibrary& l, Heif& h) {
    h.check_filetype = l.Find<decltype(h.check_filetype)>("heif_check_filetype");
    h.context_alloc = l.Find<decltype(h.context_alloc)>("heif_context_alloc");
    h.context_free = l.Find<decltype(h.context_free)>("heif_context_free");
    h.context_set_maximum_image_size_limit = l.Find<decltype(h.context_set_maximum_image_size_limit)>("heif_context_set_maximum_image_size_limit");
    h.context_read_from_memory_without_copy = l.Find<decltype(h.context_read_from_memory_without_copy)>("heif_context_read_from_memory_without_copy");
    h.context_get_primary_image_handle = l.Find<decltype(h.context_get_primary_image_handle)>("heif_context_get_primary_image_handle");
    h.image_handle_release = l.Find<decltype(h.image_handle_release)>("heif_image_handle_release");
    h.image_handle_get_width = l.Find<decltype(h.image_handle_get_width)>("heif_image_handle_get_width");
    h.image_handle_get_height = l.Find<decltype(h.image_handle_get_height)>("heif_image_handle_get_height");
    h.decode_image = l.Find<decltype(h.decode_image)>("heif_decode_image");
    h.image_release = l.Find<decltype(h.image_release)>("heif_image_release");
    h.image_get_plane_readonly = l.Find<decltype(h.image_get_plane_readonly)>("heif_image_get_plane_readonly");
    h.image_get_width = l.Find<decltype(h.image_get_width)>("heif_image_get_width");
    h.image_get_height = l.Find<decltype(h.image_get_height)>("heif_image_get_height");
    // One missing function fails the whole load, which is why ReadHeif calls through the table
    // without testing the members one by one.
    return h.check_filetype && h.context_alloc && h.context_free && h.context_set_maximum_image_size_limit && h.context_read_from_memory_without_copy && h.context_get_primary_image_handle && h.image_handle_release && h.image_handle_get_width && h.image_handle_get_height && h.decode_image && h.image_release && h.image_get_plane_readonly && h.image_get_width && h.image_get_height;
  });
  return loaded ? &heif : nullptr;
}

// Tells the format from the content alone; the file's extension plays no part. Bytes that match
// nothing, or an empty buffer, give Unknown.
Kind KindOf(const uint8_t* data, size_t size) {
  auto at = [&](size_t offset, const char* magic, size_t n) {
    // The length is tested first, so a short or empty buffer is not read past its end. memcmp is
    // used because some of the signatures contain a zero byte.
    return size >= offset + n && std::memcmp(data + offset, magic, n) == 0;
  };
  if (at(0, "\xFF\xD8\xFF", 3)) return Kind::Jpeg;
  // The two byte orders of TIFF: "II" for little-endian and "MM" for big-endian, with the number
  // 42 written in that order.
  if (at(0, "II*\0", 4) || at(0, "MM\0*", 4)) return Kind::Tiff;
  if (at(0, "RIFF", 4) && at(8, "WEBP", 4)) return Kind::WebP;
  // This box opens other files too, MP4 video among them, so libheif is asked whether it knows the
  // brand. It is the one kind whose library is loaded to recognise it; if that fails, the file is
  // Unknown.
  if (at(4, "ftyp", 4) && size >= 12) {
    const Heif* heif = LoadHeif();
    // The length is passed as an int, so at most the first mebibyte is offered; the brands stand
    // at the very start. Any answer but a plain no counts as HEIF, and the decoder has the last
    // word.
    if (heif && heif->check_filetype(data, int(std::min<size_t>(size, 1 << 20))) != heif_filetype_no)
      return Kind::Heif;
  }
  return Kind::Unknown;
}

// The picture's planes for `width` x `height` RGBA pixels; bad_alloc escapes to
// the caller's catch.
uint8_t* MakeRgba(DecodedImage& picture, int32_t width, int32_t height) {
  // The sides must have passed SideFits. They are stored after the resize, so a failed allocation
  // doesn't leave a picture claiming pixels it lacks. The returned pointer is good until rgba is
  // next resized or cleared.
  picture.isPalette = false;
  picture.rgba.resize(size_t(width) * size_t(height));
  picture.width = width;
  picture.height = height;
  return reinterpret_cast<uint8_t*>(picture.rgba.data());
}

// ---- JPEG ----

struct JpegFailure {
  // Must stay the first member: JpegExit gets a pointer to the manager and casts it back to the
  // whole structure to reach the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg requires that its error exit does not return. The jump lands in the setjmp of DecodeJpeg
// or EncodeJpeg, which must still be running.
void JpegExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}
// Warnings are dropped, but a file that ends early is damage: libjpeg would
// fill the missing rows with grey.
void JpegWarning(j_common_ptr info, int level) {
  // Negative levels are warnings, the others trace messages. The early end is treated like an
  // error and takes the same jump; other damage libjpeg can carry on from is let through.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JpegExit(info);
}

// jpeg_std_error fills in the whole manager, so the replacements must follow it. Callers run this
// before creating the codec object, because creating it can already report an error.
void QuietJpegErrors(JpegFailure& failure) {
  jpeg_std_error(&failure.manager);
  failure.manager.error_exit = JpegExit;
  failure.manager.output_message = JpegQuiet;
  failure.manager.emit_message = JpegWarning;
}

// What a JPEG decode gives back beyond true and false.
enum class JpegResult { Ok, Damaged, TooLarge, NoMemory };

// Kept apart from anything with a destructor: libjpeg leaves through longjmp.
JpegResult DecodeJpeg(const uint8_t* data, size_t size, int32_t limit, DecodedImage& picture, std::string& error) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  QuietJpegErrors(failure);
  info.err = &failure.manager;
  // Set after setjmp and read after the jump, so it must be volatile: an ordinary local changed in
  // between has no reliable value there. It starts null because free accepts null when no row was
  // allocated.
  uint8_t* volatile cmykRow = nullptr;
  // The first pass gets 0 and goes on; an error anywhere below comes back here with 1. What was
  // allocated is released and the picture emptied, so no half-decoded rows remain.
  if (setjmp(failure.jump)) {
    std::free(cmykRow);
    jpeg_destroy_decompress(&info);
    picture.width = picture.height = 0;
    picture.rgba.clear();
    return JpegResult::Damaged;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // The sides are known once the header is read, and nothing of the picture's size has been
  // allocated yet. SideFits has written the sentence, which ReadJpeg passes on unchanged.
  if (!SideFits(info.image_width, info.image_height, limit, error)) {
    jpeg_destroy_decompress(&info);
    return JpegResult::TooLarge;
  }
  // A progressive file keeps every coefficient of the picture: at most twice
  // the result's size for the usual three components. A header claiming more
  // planes is refused when libjpeg asks for that memory.
  info.mem->max_memory_to_use = long(std::min<uint64_t>(
      uint64_t(info.image_width) * info.image_height * 8 + (uint64_t(64) << 20), uint64_t(1) << 62));
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so those files are decoded to CMYK and
  // converted below. The rest come out as RGBA directly, with an opaque alpha. The choice must
  // follow jpeg_read_header, which sets its own default, and precede jpeg_start_decompress.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  const int32_t width = int32_t(info.image_width), height = int32_t(info.image_height);
  uint8_t* out = nullptr;
  // Caught here rather than in ReadBytes, because the decoder object has no destructor and would
  // not be released if the exception passed through.
  try {
    out = MakeRgba(picture, width, height);
  } catch (const std::bad_alloc&) {
    jpeg_destroy_decompress(&info);
    return JpegResult::NoMemory;
  }
  if (cmyk) {
    // One row of CMYK, four bytes a pixel. It comes from malloc because a jump would skip a
    // vector's destructor.
    cmykRow = static_cast<uint8_t*>(std::malloc(size_t(width) * 4));
    if (!cmykRow) {
      jpeg_destroy_decompress(&info);
      return JpegResult::NoMemory;
    }
  }
  // Files of the common printing programs store CMYK inverted and say so
  // with an Adobe marker.
  jpeg_start_decompress(&info);
  const bool inverted = info.saw_Adobe_marker;
  const size_t stride = size_t(width) * 4;
  while (info.output_scanline < info.output_height) {
    // Up to four rows are offered in one call, but libjpeg may fill fewer. The loop takes its
    // position from output_scanline, which counts the rows really delivered, so none is skipped.
    if (!cmyk) {
      JSAMPROW rows[4];
      const JDIMENSION first = info.output_scanline;
      const JDIMENSION n = std::min<JDIMENSION>(4, info.output_height - first);
      for (JDIMENSION k = 0; k < n; ++k) rows[k] = out + (first + k) * stride;
      jpeg_read_scanlines(&info, rows, n);
      continue;
    }
    uint8_t* target = out + info.output_scanline * stride;
    JSAMPROW row = cmykRow;
    jpeg_read_scanlines(&info, &row, 1);
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* s = cmykRow + 4 * x;
      // After this line and the next the four values mean light let through, not ink: 255 is no
      // ink. An inverted file already stores them so.
      const int c = inverted ? s[0] : 255 - s[0], m = inverted ? s[1] : 255 - s[1];
      const int y = inverted ? s[2] : 255 - s[2], k = inverted ? s[3] : 255 - s[3];
      // Each colour is dimmed by the black value, and the 127 rounds to the nearest. With c 200
      // and k 128 the product is 25600, and (25600 + 127) / 255 gives 100.
      target[4 * x] = uint8_t((c * k + 127) / 255);
      target[4 * x + 1] = uint8_t((m * k + 127) / 255);
      target[4 * x + 2] = uint8_t((y * k + 127) / 255);
      target[4 * x + 3] = 255;
    }
  }
  // The row buffer is freed last: finishing can still fail and jump to the handler above, which
  // frees it itself, so freeing it earlier would free it twice.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::free(cmykRow);
  return JpegResult::Ok;
}

// Turns the decoder's result into the sentence for the user. TooLarge keeps the one SideFits
// wrote, which tells more than the general one.
bool ReadJpeg(const uint8_t* data, size_t size, DecodedImage& picture, std::string& error) {
  switch (DecodeJpeg(data, size, picture.sizeLimit, picture, error)) {
    case JpegResult::Ok: return true;
    case JpegResult::TooLarge: return false;
    case JpegResult::NoMemory: error = kNoMemory; return false;
    case JpegResult::Damaged: break;
  }
  error = kUnreadable;
  return false;
}

// Takes tightly packed rows of three bytes a pixel, from the top. On Ok the buffer holds the
// finished file in memory from malloc, and the caller must release it with free.
JpegResult EncodeJpeg(int32_t width, int32_t height, const uint8_t* rgb, int quality, unsigned char** buffer,
                      unsigned long* size) {
  jpeg_compress_struct info;
  JpegFailure failure;
  QuietJpegErrors(failure);
  info.err = &failure.manager;
  if (setjmp(failure.jump)) {
    jpeg_destroy_compress(&info);
    return JpegResult::Damaged;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The order matters: the defaults are derived from the input colour space set just above, and
  // they would overwrite a quality set earlier. The TRUE after the quality keeps the quantisation
  // tables within what baseline decoders accept.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // libjpeg's row type isn't const, though the compressor just reads from it. The offset is
    // worked out in size_t so that a large picture doesn't overflow 32 bits.
    JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(info.next_scanline) * size_t(width) * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Writes out what is still held back and sets the final buffer and size, so neither may be used
  // before this call.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return JpegResult::Ok;
}

// ---- TIFF ----

// A TIFF file in memory: the bytes read, or the bytes being written.
struct TiffMemory {
  // For reading, data and size describe the file and out is null. For writing, out is set, and the
  // callbacks below take it as the sign of which way they work. The bytes belong to the caller.
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t>* out = nullptr;
  size_t position = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(handle);
  // The position may lie past the end after a seek, which counts as nothing left. With 100 bytes,
  // position 90 and 20 wanted, 10 are copied and 10 is returned; libtiff sees the short count as a
  // failed read.
  const size_t have = m->position < m->size ? m->size - m->position : 0;
  const size_t take = std::min(have, size_t(std::max<tmsize_t>(n, 0)));
  if (take) std::memcpy(buffer, m->data + m->position, take);
  m->position += take;
  return tmsize_t(take);
}

tmsize_t TiffWrite(thandle_t handle, void* buffer, tmsize_t n) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (!m->out || n < 0) return -1;
  try {
    // Grows only when the write passes the end, because libtiff also goes back to patch offsets it
    // wrote earlier. A gap left by a seek beyond the end is filled with zeros.
    if (m->out->size() < m->position + size_t(n)) m->out->resize(m->position + size_t(n));
  } catch (const std::bad_alloc&) {
    // An exception must not travel through libtiff's C code, so lack of memory is reported as a
    // failed write.
    return -1;
  }
  std::memcpy(m->out->data() + m->position, buffer, size_t(n));
  m->position += size_t(n);
  return n;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  const size_t end = m->out ? m->out->size() : m->size;
  uint64_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? end : 0;
  // The offset is unsigned, so a step back arrives as a huge number and the sum wraps round to the
  // right place: position 100 with an offset of -10 gives 90.
  const uint64_t target = base + offset;
  // A step to before the start wraps to a number near 2 to the 64th and is caught by this bound.
  // The position is left as it was.
  if (target > (uint64_t(1) << 40)) return toff_t(-1);
  m->position = size_t(target);
  return target;
}

// Nothing to close: the memory belongs to whoever opened the file.
int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t handle) {
  auto* m = static_cast<TiffMemory*>(handle);
  return m->out ? m->out->size() : m->size;
}

// For reading, libtiff gets the bytes themselves and needn't copy them through TiffRead. For
// writing it gets 0, meaning no mapping, because the vector may move as it grows.
int TiffMap(thandle_t handle, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (m->out) return 0;
  *base = const_cast<uint8_t*>(m->data);
  *size = m->size;
  return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// libtiff's messages are for programmers: they are dropped, and the reader
// says its own sentence.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// These handlers are global to the library and catch messages that belong to no open file;
// OpenTiff sets the handlers of each file. It calls library functions, so CodecLoaded must have
// succeeded before.
void SilenceTiffEverywhere() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

using TiffHandle = std::unique_ptr<TIFF, void (*)(TIFF*)>;

// The handle is null when the file can't be opened, and otherwise closes it when it goes. libtiff
// keeps the address of memory, so the caller must declare memory before the handle, to have it
// destroyed after.
TiffHandle OpenTiff(TiffMemory& memory, const char* mode, tmsize_t largestBlock) {
  SilenceTiffEverywhere();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return TiffHandle(nullptr, TIFFClose);
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  // A single allocation above this size is refused inside libtiff, so a few bytes of header can't
  // ask for gigabytes.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, largestBlock);
  TIFF* tiff = TIFFClientOpenExt("picture", mode, &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                 TiffMap, TiffUnmap, options);
  // The options are needed just for the opening call and are freed whether or not it succeeded.
  TIFFOpenOptionsFree(options);
  return TiffHandle(tiff, TIFFClose);
}

// A palette picture of 1, 2, 4 or 8 bits a pixel in strips, read as colour
// numbers; false (and the picture left for the RGBA reading) for any other.
bool ReadTiffColourNumbers(TIFF* tiff, int32_t width, int32_t height, DecodedImage& picture) {
  uint16_t photometric = 0, bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_PALETTE) return false;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  // TIFFReadScanline works on strips, not tiles, and the unpacking below expects one sample a
  // pixel in one of these four depths.
  if (TIFFIsTiled(tiff) || samples != 1 || (bits != 1 && bits != 2 && bits != 4 && bits != 8)) return false;
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return false;
  const int32_t colours = 1 << bits;
  // Some writers store 8-bit values in the 16-bit table.
  bool eightBit = true;
  // One entry above 255 proves the table uses all 16 bits, and then the high byte is taken: 65535
  // becomes 255. With no such entry the values are used as they are.
  for (int32_t i = 0; i < colours; ++i)
    if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  // Makes sure the unpacking stays inside the line. Ten pixels of 4 bits need (40 + 7) / 8, which
  // is 5 bytes.
  if (lineSize < (tmsize_t(width) * bits + 7) / 8) return false;
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  // The numbers are gathered apart from the picture and moved in at the end, so that a row that
  // fails leaves the picture untouched for the next way of reading.
  std::vector<uint8_t> numbers(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff, line.data(), uint32_t(y), 0) < 0) return false;
    uint8_t* row = numbers.data() + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      const int32_t bit = x * bits;
      // The leftmost pixel sits in the highest bits. For 2 bits and x 5 the bit position is 10, so
      // byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3.
      row[x] = uint8_t((line[size_t(bit / 8)] >> (8 - bits - bit % 8)) & (colours - 1));
    }
  }
  picture.palette.resize(size_t(std::min(colours, 256)));
  for (int32_t i = 0; i < int32_t(picture.palette.size()); ++i) {
    auto channel = [&](uint16_t v) { return uint8_t(eightBit ? v : v >> 8); };
    picture.palette[size_t(i)] = Rgb{channel(red[i]), channel(green[i]), channel(blue[i])};
  }
  picture.indices = std::move(numbers);
  picture.isPalette = true;
  // Colour numbers run from 0 to 255, so -1 matches none and the picture is opaque throughout.
  picture.seeThrough = -1;
  picture.width = width;
  picture.height = height;
  return true;
}

// Which way a TIFF's RGB pixels are read: line by line as they are stored,
// or through libtiff's RGBA reader, which takes every layout but premultiplies
// a straight alpha.
enum class TiffLines { NotThisWay, Read, Damaged };

// 8-bit RGB or RGBA with straight alpha, in strips, rows from the top.
TiffLines ReadTiffRgbLines(TIFF* tiff, int32_t width, int32_t height, DecodedImage& picture) {
  uint16_t photometric = 0, bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT;
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) || photometric != PHOTOMETRIC_RGB)
    return TiffLines::NotThisWay;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (TIFFIsTiled(tiff) || bits != 8 || planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT ||
      (samples != 3 && samples != 4))
    return TiffLines::NotThisWay;
  // The fourth sample is copied as alpha only when the file declares it straight. Premultiplied or
  // undeclared samples are left to the general reader.
  if (samples == 4) {
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extras, &kinds) || extras != 1 || !kinds ||
        kinds[0] != EXTRASAMPLE_UNASSALPHA)
      return TiffLines::NotThisWay;
  }
  const tmsize_t lineSize = TIFFScanlineSize(tiff);
  // The copying below reads samples bytes for each pixel, so a shorter line would be overrun. This
  // is the last test that can decline: the picture isn't touched before it.
  if (lineSize < tmsize_t(width) * samples) return TiffLines::NotThisWay;
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  uint8_t* out = MakeRgba(picture, width, height);
  for (int32_t y = 0; y < height; ++y) {
    // Unlike a failed row in the palette reader, this ends the reading. The picture is partly
    // filled by now, and ReadTiff empties it.
    if (TIFFReadScanline(tiff, line.data(), uint32_t(y), 0) < 0) return TiffLines::Damaged;
    uint8_t* row = out + size_t(y) * size_t(width) * 4;
    const uint8_t* s = line.data();
    for (int32_t x = 0; x < width; ++x, s += samples) {
      row[4 * x] = s[0], row[4 * x + 1] = s[1], row[4 * x + 2] = s[2];
      row[4 * x + 3] = samples == 4 ? s[3] : 255;
    }
  }
  return TiffLines::Read;
}

// Every strip or tile lies within the file. A cut file, or a header whose
// byte counts claim more than there is, fails libtiff's reading anyway; it is
// refused here before a picture's worth of memory is taken for it.
bool TiffDataWithinFile(TIFF* tiff, uint64_t size) {
  const uint32_t n = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  for (uint32_t i = 0; i < n; ++i) {
    int failed = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
    const uint64_t count = TIFFGetStrileByteCountWithErr(tiff, i, &failed);
    // Written as a subtraction because offset plus count could wrap round. The first test keeps
    // the subtraction from going below zero. In a file of 1000 bytes, a strip at 900 with 200
    // bytes fails, since 200 is more than 100.
    if (failed || offset > size || count > size - offset) return false;
  }
  return true;
}

// Tries three ways in turn: colour numbers, which keep the palette; plain RGB lines, which keep
// straight alpha exact; then libtiff's own conversion for the remaining layouts. The size and the
// strip positions are checked before any of them allocates the picture.
bool ReadTiff(const uint8_t* data, size_t size, DecodedImage& picture, std::string& error) {
  TiffMemory memory{data, size, nullptr, 0};
  // No single block larger than the largest picture, or than many times the
  // file for a small one: a header claiming a huge table is refused there.
  const tmsize_t largest = tmsize_t(std::max<uint64_t>(uint64_t(256) << 20, uint64_t(size) * 16));
  // The limit is 256 MiB for files up to 16 MiB, and sixteen times the file's size above that: a
  // file of 20 MiB may ask for 320 MiB at once.
  TiffHandle tiff = OpenTiff(memory, "r", largest);
  if (!tiff) {
    error = kUnreadable;
    return false;
  }
  // A missing tag leaves its side at 0, and the size check gets that value.
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!SideFits(width, height, picture.sizeLimit, error)) return false;
  if (!TiffDataWithinFile(tiff.get(), size)) {
    error = kUnreadable;
    return false;
  }
  if (ReadTiffColourNumbers(tiff.get(), int32_t(width), int32_t(height), picture)) return true;
  picture.indices.clear();
  picture.palette.clear();
  picture.isPalette = false;
  switch (ReadTiffRgbLines(tiff.get(), int32_t(width), int32_t(height), picture)) {
    case TiffLines::Read: return true;
    case TiffLines::Damaged:
      picture.rgba.clear();
      picture.width = picture.height = 0;
      error = kUnreadable;
      return false;
    case TiffLines::NotThisWay: break;
  }
  char why[1024] = {};
  // Asks whether libtiff can convert this layout before memory is taken. The reason it writes into
  // the buffer is dropped in favour of the general sentence.
  if (!TIFFRGBAImageOK(tiff.get(), why)) {
    error = kColours;
    return false;
  }
  uint8_t* out = MakeRgba(picture, int32_t(width), int32_t(height));
  // The general reader packs each pixel with red in the lowest byte, which on a little-endian
  // machine is the byte order R, G, B, A that the picture uses. The final 1 makes it stop at the
  // first error instead of returning a partial picture.
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, reinterpret_cast<uint32_t*>(out), ORIENTATION_TOPLEFT,
                                 1)) {
    picture.rgba.clear();
    picture.width = picture.height = 0;
    error = kUnreadable;
    return false;
  }
  return true;
}

// Writes one 8-bit RGB picture with LZW compression into out. After a failure out may hold part of
// a file, which EncodeWithPlatform clears.
bool EncodeTiff(int32_t width, int32_t height, const uint8_t* rgb, std::vector<uint8_t>& out) {
  TiffMemory memory;
  memory.out = &out;
  TiffHandle tiff = OpenTiff(memory, "w", tmsize_t(1) << 31);
  if (!tiff) return false;
  TIFF* t = tiff.get();
  // TIFFSetField takes variable arguments and can't convert them, so each value is cast to the
  // type its tag expects.
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
  TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
  // Must follow the compression: the predictor belongs to the LZW codec, and its tag isn't known
  // until that codec is chosen. It stores differences between neighbouring pixels, which pack
  // better.
  TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
  // Set after the width, samples and bits, because the default strip height is worked out from the
  // length of a row.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  std::vector<uint8_t> line(size_t(width) * 3);
  for (int32_t y = 0; y < height; ++y) {
    // The encoder may change the line it is given (the predictor does).
    std::memcpy(line.data(), rgb + size_t(y) * line.size(), line.size());
    if (TIFFWriteScanline(t, line.data(), uint32_t(y), 0) < 0) return false;
  }
  if (!TIFFWriteDirectory(t)) return false;
  // Closes the file before success is reported, so libtiff is done with out when the caller reads
  // it.
  tiff.reset();
  return true;
}

// ---- WebP ----

bool ReadWebP(const uint8_t* data, size_t size, DecodedImage& picture, std::string& error) {
  // The extended header's canvas size, checked before libwebp, which refuses
  // a huge canvas without saying why.
  if (size >= 30 && std::memcmp(data + 12, "VP8X", 4) == 0) {
    // The header stores each side less one, in three bytes with the lowest first. The bytes 7F 07
    // 00 make 1919, so the canvas is 1920 wide.
    const int64_t canvasWidth = 1 + (int64_t(data[24]) | int64_t(data[25]) << 8 | int64_t(data[26]) << 16);
    const int64_t canvasHeight = 1 + (int64_t(data[27]) | int64_t(data[28]) << 8 | int64_t(data[29]) << 16);
    if (!SideFits(canvasWidth, canvasHeight, picture.sizeLimit, error)) return false;
  }
  // A RIFF chunk longer than the file is a cut file, which libwebp refuses
  // once it decodes; refused here before the picture's memory is taken.
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0) {
    const uint64_t riff = uint64_t(data[4]) | uint64_t(data[5]) << 8 | uint64_t(data[6]) << 16 | uint64_t(data[7]) << 24;
    // The field counts the bytes after the first eight, so a file of 1000 bytes may claim up to
    // 992. A smaller claim passes, leaving bytes after the picture. The size is at least 12 here,
    // so the subtraction can't wrap.
    if (riff > size - 8) {
      error = kUnreadable;
      return false;
    }
  }
  WebPBitstreamFeatures features;
  // Called under its internal name, the one the library exports, with the version of the header
  // used here; an incompatible library refuses it.
  if (WebPGetFeaturesInternal(data, size, &features, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK) {
    error = kUnreadable;
    return false;
  }
  // Checked again for every file, because a simple WebP has no extended header and skipped the
  // first check.
  if (!SideFits(features.width, features.height, picture.sizeLimit, error)) return false;
  const int32_t width = features.width, height = features.height;
  if (!features.has_animation) {
    uint8_t* out = MakeRgba(picture, width, height);
    const size_t stride = size_t(width) * 4;
    // Decodes straight into the picture's memory. The full buffer size goes along so that libwebp
    // can refuse to write past it.
    if (!WebPDecodeRGBAInto(data, size, out, stride * size_t(height), int(stride))) {
      picture.rgba.clear();
      picture.width = picture.height = 0;
      error = kUnreadable;
      return false;
    }
    return true;
  }
  // An animation: its first frame, drawn on the canvas.
  WebPData whole{data, size};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInitInternal(&options, WEBP_DEMUX_ABI_VERSION)) {
    error = kUnreadable;
    return false;
  }
  // This mode keeps the alpha straight, as the still pictures above have it.
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNewInternal(&whole, &options, WEBP_DEMUX_ABI_VERSION),
                                                                       WebPAnimDecoderDelete);
  WebPAnimInfo info;
  uint8_t* frame = nullptr;
  int timestamp = 0;
  // The tests run from left to right, so the null decoder is caught before it is used. The canvas
  // must have the sides found earlier, because the copy below relies on them for its length.
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) || int32_t(info.canvas_width) != width ||
      int32_t(info.canvas_height) != height || !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) ||
      !frame) {
    error = kUnreadable;
    return false;
  }
  // The frame belongs to the decoder and goes with it at the end of this function, so its pixels
  // are copied out.
  std::memcpy(MakeRgba(picture, width, height), frame, size_t(width) * size_t(height) * 4);
  return true;
}

// ---- HEIF ----

bool ReadHeif(const uint8_t* data, size_t size, DecodedImage& picture, std::string& error) {
  const Heif* heif = LoadHeif();
  if (!heif) {
    error = kUnreadable;
    return false;
  }
  // The wrappers here and below release in reverse order: the image, then the handle, then the
  // context they came from. The context reads the bytes without copying them, so data must outlive
  // it.
  std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif->context_alloc(), heif->context_free);
  if (!context) {
    error = kNoMemory;
    return false;
  }
  // Set before the file is read, so that libheif itself refuses a larger picture while parsing.
  heif->context_set_maximum_image_size_limit(context.get(), picture.sizeLimit);
  if (heif->context_read_from_memory_without_copy(context.get(), data, size, nullptr).code != heif_error_Ok) {
    error = kUnreadable;
    return false;
  }
  heif_image_handle* rawHandle = nullptr;
  if (heif->context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle) {
    error = kUnreadable;
    return false;
  }
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(rawHandle,
                                                                               heif->image_handle_release);
  const int32_t width = heif->image_handle_get_width(handle.get());
  const int32_t height = heif->image_handle_get_height(handle.get());
  if (!SideFits(width, height, picture.sizeLimit, error)) return false;
  heif_image* rawImage = nullptr;
  // Whatever the file stores, libheif is asked to convert it to four interleaved bytes a pixel,
  // which is the picture's own layout.
  if (heif->decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
          heif_error_Ok ||
      !rawImage) {
    error = kUnreadable;
    return false;
  }
  std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif->image_release);
  int stride = 0;
  const uint8_t* plane = heif->image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  // The decoded image is measured again, because the copy trusts the handle's sides. A row shorter
  // than width * 4 bytes would be read past its end.
  if (!plane || heif->image_get_width(image.get(), heif_channel_interleaved) != width ||
      heif->image_get_height(image.get(), heif_channel_interleaved) != height || stride < width * 4) {
    error = kUnreadable;
    return false;
  }
  uint8_t* out = MakeRgba(picture, width, height);
  // Copied row by row because libheif may pad its rows: 100 pixels take 400 bytes, but the stride
  // may be larger, while the picture's rows have no gaps.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(out + size_t(y) * size_t(width) * 4, plane + size_t(y) * size_t(stride), size_t(width) * 4);
  return true;
}

// The way in for all reading. It expects the size limit in picture and keeps it through both
// resets; memory failures of the readers end here as a sentence.
bool ReadBytes(const uint8_t* data, size_t size, DecodedImage& picture, std::string& error) {
  const int32_t limit = picture.sizeLimit;
  picture = DecodedImage::Prepared(limit);
  bool ok = false;
  try {
    switch (KindOf(data, size)) {
      // Without the library, the comma expression sets the sentence and yields false, so ok is set
      // either way.
      case Kind::Jpeg: ok = CodecLoaded(Kind::Jpeg) ? ReadJpeg(data, size, picture, error) : (error = kUnreadable, false); break;
      case Kind::Tiff: ok = CodecLoaded(Kind::Tiff) ? ReadTiff(data, size, picture, error) : (error = kUnreadable, false); break;
      case Kind::WebP: ok = CodecLoaded(Kind::WebP) ? ReadWebP(data, size, picture, error) : (error = kUnreadable, false); break;
      case Kind::Heif: ok = ReadHeif(data, size, picture, error); break;
      // An empty file has no kind to name, so it is called unreadable instead of unknown.
      case Kind::Unknown: error = size == 0 ? kUnreadable : kUnknownKind; break;
    }
  } catch (const std::bad_alloc&) {
    error = kNoMemory;
    ok = false;
  }
  // One reset for all failures, so the readers needn't undo everything they put into the picture.
  if (!ok) picture = DecodedImage::Prepared(limit);
  return ok;
}

}  // namespace

bool ReadWithPlatform(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  picture = DecodedImage::Prepared(picture.sizeLimit);
  std::vector<uint8_t> bytes;
  try {
    // ReadWholeFile's own sentence is kept when the file can't be read.
    if (!ReadWholeFile(path, bytes, error)) return false;
  } catch (const std::bad_alloc&) {
    error = kNoMemory;
    return false;
  }
  return ReadBytes(bytes.data(), bytes.size(), picture, error);
}

bool ReadPictureBytes(const std::vector<uint8_t>& bytes, DecodedImage& picture, std::string& error) {
  return ReadBytes(bytes.data(), bytes.size(), picture, error);
}

// Gives plain RGBA bytes for any picture, palette ones included. The outputs are emptied first and
// the sides set at the very end, so a failure returns 0 by 0 and no pixels.
bool DecodeWithPlatform(const std::vector<uint8_t>& bytes, int32_t limit, int32_t& width, int32_t& height,
                        std::vector<uint8_t>& rgba) {
  width = height = 0;
  rgba.clear();
  if (bytes.empty() || bytes.size() > 2147483647u) return false;
  DecodedImage picture = DecodedImage::Prepared(limit);
  std::string error;
  if (!ReadBytes(bytes.data(), bytes.size(), picture, error)) return false;
  const size_t n = size_t(picture.width) * size_t(picture.height);
  try {
    rgba.resize(n * 4);
  } catch (const std::bad_alloc&) {
    rgba.clear();
    return false;
  }
  if (picture.isPalette) {
    for (size_t i = 0; i < n; ++i) {
      const uint8_t k = picture.indices[i];
      // A number beyond the palette is drawn black rather than read out of range. The see-through
      // number keeps its colour and gets alpha 0.
      const Rgb c = k < picture.palette.size() ? picture.palette[k] : Rgb{0, 0, 0};
      const bool clear = int32_t(k) == picture.seeThrough;
      rgba[4 * i] = c.r, rgba[4 * i + 1] = c.g, rgba[4 * i + 2] = c.b, rgba[4 * i + 3] = clear ? 0 : 255;
    }
  } else {
    std::memcpy(rgba.data(), picture.rgba.data(), n * 4);
  }
  width = picture.width;
  height = picture.height;
  return true;
}

// Encodes into memory, with rows packed at three bytes a pixel. On false, out is empty and error
// holds one sentence for all causes.
bool EncodeWithPlatform(PlatformFormat format, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                        float quality, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  // The sides are tested first, so the product is formed from positive numbers. A longer buffer
  // than needed is accepted. JPEG has its own largest side, which is checked before libjpeg is
  // involved.
  if (width < 1 || height < 1 || rgb.size() < size_t(width) * size_t(height) * 3 ||
      (format == PlatformFormat::Jpeg && (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION))) {
    error = kNotWritten;
    return false;
  }
  // Without its library a picture is not written, as after any failure.
  const bool jpeg = format == PlatformFormat::Jpeg;
  try {
    if (!CodecLoaded(jpeg ? Kind::Jpeg : Kind::Tiff)) {
    } else if (jpeg) {
      // Quality runs from 0 to 1 and becomes a percentage rounded to the nearest: 0.85 gives 85.
      // The clamp lifts 0 to 1, the lowest step used, and holds larger values at 100.
      const int q = std::clamp(int(quality * 100.0f + 0.5f), 1, 100);
      unsigned char* buffer = nullptr;
      unsigned long size = 0;
      const bool ok = EncodeJpeg(width, height, rgb.data(), q, &buffer, &size) == JpegResult::Ok;
      if (ok) out.assign(buffer, buffer + size);
      std::free(buffer);
      if (ok) return true;
    } else if (EncodeTiff(width, height, rgb.data(), out)) {
      return true;
    }
  } catch (const std::bad_alloc&) {
  }
  // A missing library, a failed encoder and lack of memory all arrive here, and a TIFF may have
  // been partly written into out.
  out.clear();
  error = kNotWritten;
  return false;
}

// The whole file is encoded before the path is touched, so an encoding failure leaves a file
// already there as it was.
bool WriteWithPlatform(const std::filesystem::path& path, PlatformFormat format, int32_t width, int32_t height,
                       const std::vector<uint8_t>& rgb, float quality, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!EncodeWithPlatform(format, width, height, rgb, quality, bytes, error)) return false;
  return WriteFileSafely(path, bytes, error);
}

// Until this has run, ReadBuiltInPicture doesn't reach these readers. It sets the pointer and
// loads no library.
void InstallPlatformPictureReader() { ExtraPictureReader = ReadWithPlatform; }

}  // namespace qrl::codec
