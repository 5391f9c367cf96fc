/*
 * Turns a path into a document. The registry's format for the path is tried first, then the
 * optional extra picture reader, and if neither applies the error lists the kinds that open.
 * OpenDocumentFile wraps this and records the opening palette.
 */
#include "formats/open_file.h"

#include "document/decoded_image.h"
#include "document/picture_document.h"
#include "formats/registry.h"

namespace qrl {

std::unique_ptr<Document> OpenFileByExtension(const std::filesystem::path& path, std::string& error,
                                              SavedSessionState* state, std::string* note, bool* madeSmaller) {
  // Cleared first, so that it also reads false after a failure.
  if (madeSmaller) *madeSmaller = false;
  if (const FileFormat* format = FindFormatForPath(path, kDocumentContents, FormatUse::Read)) {
    ReadResult read;
    // A reader that succeeds without giving a document counts as a failure too.
    if (!format->readFile(path, read) || !read.document) {
      error = read.error;
      return nullptr;
    }
    if (state && format->content == FileContent::Project) *state = std::move(read.state);
    // An empty note leaves the caller's text as it was.
    if (note && !read.note.empty()) *note = std::move(read.note);
    if (madeSmaller) *madeSmaller = read.madeSmaller;
    // The document is a member of a local, so it needs an explicit move to be returned.
    return std::move(read.document);
  }
  if (ExtraPictureReader) {
    DecodedImage picture = DecodedImage::Prepared(LargestDecodedSide());
    if (!ExtraPictureReader(path, picture, error)) return nullptr;
    return ShrinkBigPicture(std::move(picture), error, note, madeSmaller);
  }
  error = std::string("Quorel can open .qrx projects; ") + kOpenedKinds + ".";
  return nullptr;
}

std::unique_ptr<Document> OpenDocumentFile(const std::filesystem::path& path, std::string& error,
                                           SavedSessionState* state, std::string* note, bool* madeSmaller) {
  auto doc = OpenFileByExtension(path, error, state, note, madeSmaller);
  if (doc) doc->RememberOpenedPalette();
  return doc;
}

}  // namespace qrl
