// Pictures go on the clipboard in the forms of the registry's picture formats
// that have a clipboard type, written and read by those formats' entries.
#include "formats/clipboard_pictures.h"

#include <gtest/gtest.h>

#include "formats/registry.h"
#include "platform/clipboard_image.h"
#include "platform/tests/huge_png.h"

namespace qrl {
namespace {

std::vector<uint8_t> Sample(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 37 + 11);
  for (size_t i = 3; i < p.size(); i += 8) p[i] = 0;  // some pixels fully transparent
  return p;
}

TEST(ClipboardPictures, CopiesArePngThenBmpAndReadBackThroughTheirEntries) {
  EXPECT_EQ(ClipboardPictureTypes(), (std::vector<std::string>{"image/png", "image/bmp"}));
  ASSERT_EQ(ClipboardPictureFormats().size(), 2u);
  EXPECT_EQ(ClipboardPictureFormats()[0], FindFormatByExtension(".png"));
  EXPECT_EQ(ClipboardPictureFormats()[1], FindFormatByExtension(".bmp"));

  const uint32_t w = 7, h = 3;
  const std::vector<uint8_t> rgba = Sample(w, h);
  const std::vector<ClipboardForm> forms = ClipboardPictureForms(rgba, w, h);
  ASSERT_EQ(forms.size(), 2u);
  // The bytes other programs have always been given.
  EXPECT_EQ(forms[0].type, "image/png");
  EXPECT_EQ(forms[0].bytes, EncodeClipboardPng(rgba, w, h));
  EXPECT_EQ(forms[1].type, "image/bmp");
  EXPECT_EQ(forms[1].bytes, EncodeClipboardBmp(rgba, w, h));
  for (const ClipboardForm& form : forms) {
    SCOPED_TRACE(form.type);
    std::vector<uint8_t> back;
    uint32_t bw = 0, bh = 0;
    std::string error;
    ASSERT_TRUE(ReadClipboardPicture(form, back, bw, bh, error)) << error;
    EXPECT_EQ(bw, w);
    EXPECT_EQ(bh, h);
    EXPECT_EQ(back, rgba);
  }
  EXPECT_TRUE(ClipboardPictureForms(rgba, 0, 3).empty());
  EXPECT_TRUE(ClipboardPictureForms(rgba, w, h + 1).empty());  // too few bytes
}

TEST(ClipboardPictures, FormsAreReadByTheirTypeAndRefusedWithASentence) {
  const std::vector<uint8_t> png = EncodeClipboardPng(Sample(2, 2), 2, 2);
  struct Case {
    const char* name;
    ClipboardForm form;
    const char* error;  // the sentence; empty with no format for the type
  } cases[] = {
      {"huge PNG", {"image/png", test::PngClaiming(100000, 100000)},
       "The picture is 100000 x 100000 pixels, too large to take: Quorel takes pictures of up to 8192 x 8192."},
      {"a PNG offered as a bitmap", {"image/bmp", png}, "The bitmap is damaged or of a kind Quorel can't read."},
      {"a type no format has", {"image/gif", png}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    uint32_t w = 0, h = 0;
    std::string error = "old";
    EXPECT_FALSE(ReadClipboardPicture(c.form, out, w, h, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
}  // namespace qrl
