/*
 * Turns RGBA pixels into clipboard forms and back through the registry's picture entries. Copying
 * encodes the picture with each usable format and hands all the forms over together; pasting asks
 * for the types in registry order and decodes the one form it gets with the entry of the same
 * type. Both directions use the same filtered list, so a type that is offered also has a reader.
 */
#include "formats/clipboard_pictures.h"

#include "formats/registry.h"
#include "platform/clipboard_image.h"

namespace qrl {

std::vector<const FileFormat*> ClipboardPictureFormats() {
  std::vector<const FileFormat*> list;
  for (const FileFormat& f : FileFormats())
    if (f.content == FileContent::Picture && !f.mimeType.empty() && f.readRgba && f.writeRgba) list.push_back(&f);
  return list;
}

std::vector<std::string> ClipboardPictureTypes() {
  std::vector<std::string> types;
  for (const FileFormat* f : ClipboardPictureFormats()) types.push_back(f->mimeType);
  return types;
}

std::vector<ClipboardForm> ClipboardPictureForms(const std::vector<uint8_t>& rgba, uint32_t width,
                                                 uint32_t height) {
  std::vector<ClipboardForm> forms;
  // The zero tests come first because the last one divides by width. Dividing the size avoids
  // width * height * 4, which could overflow: 84 bytes at width 7 give 3 rows, so height 3 passes
  // and 4 is refused.
  if (width == 0 || height == 0 || rgba.size() / 4 / width < height) return forms;
  for (const FileFormat* f : ClipboardPictureFormats()) {
    ClipboardForm form{f->mimeType, f->writeRgba(rgba, width, height)};
    if (!form.bytes.empty()) forms.push_back(std::move(form));
  }
  return forms;
}

bool ReadClipboardPicture(const ClipboardForm& form, std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
                          std::string& error) {
  error.clear();
  for (const FileFormat* f : ClipboardPictureFormats())
    if (f->mimeType == form.type) return f->readRgba(form.bytes, kClipboardMaxSide, rgba, width, height, error);
  return false;
}

bool PutClipboardImage(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
  const std::vector<ClipboardForm> forms = ClipboardPictureForms(rgba, width, height);
  return !forms.empty() && PutClipboardForms(forms);
}

bool GetClipboardImage(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height, std::string& error) {
  ClipboardForm form;
  if (!GetClipboardForm(ClipboardPictureTypes(), form, error)) return false;
  return ReadClipboardPicture(form, rgba, width, height, error);
}

bool ClipboardHasImage() { return ClipboardOffers(ClipboardPictureTypes()); }

}  // namespace qrl
