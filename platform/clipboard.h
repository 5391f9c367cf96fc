#pragma once
// The system clipboard's pictures, as the bytes of files of a kind each
// (forms, named by a type such as "image/png"); which kinds a picture is put
// in and read from is the format registry's choice (formats/clipboard_pictures.h).
// On Linux this is the X11 CLIPBOARD selection, owned from a hidden window on
// a display connection of our own (SDL2 carries only text). Copying offers
// each form under its type, answers TARGETS, and sends large forms in pieces
// (INCR). Pasting asks for the types wanted in their order.
//
// Under Wayland the program runs through XWayland, which passes the X11
// clipboard to Wayland programs and back. When the program ends while it owns
// the clipboard it hands the picture to a running clipboard manager
// (SAVE_TARGETS); without one the picture goes with the program, as X11
// clipboards do.
//
// Main thread for the calls; a thread of this file's own answers other
// programs' requests while the program owns the clipboard.
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// One form of what is on the clipboard: its type and its bytes.
struct ClipboardForm {
  std::string type;
  std::vector<uint8_t> bytes;
};

// Puts the forms on the clipboard, offered in their order; empty ones are
// left out. False when none is left, or with no display to talk to.
bool PutClipboardForms(const std::vector<ClipboardForm>& forms);

// Reads the first of `types` that the clipboard's owner offers (an owner that
// lists none is asked for each in turn) into `form`. False when there is none
// (`error` empty) or when the one offered cannot be taken (`error` holds the
// sentence: its bytes run past what a picture of kClipboardMaxSide a side
// needs).
bool GetClipboardForm(const std::vector<std::string>& types, ClipboardForm& form, std::string& error);

// True when the clipboard's owner offers one of `types` (asked through
// TARGETS); false without a display.
bool ClipboardOffers(const std::vector<std::string>& types);

// Hands owned forms to the clipboard manager, then closes the display
// connection and stops the answering thread. Called at shutdown; safe to call
// when nothing was ever copied.
void ReleaseClipboard();

}  // namespace qrl
