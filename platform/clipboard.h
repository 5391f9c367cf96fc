#pragma once
// The system clipboard's pictures. On Linux this is the X11 CLIPBOARD
// selection, owned from a hidden window on a display connection of our own
// (SDL2 carries only text). Copying offers "image/png" and "image/bmp" (a BMP
// file with a 40-byte header), answers TARGETS, and sends large pictures in
// pieces (INCR). Pasting asks for "image/png" first, then "image/bmp".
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

// Puts the picture on the clipboard. False for a zero size, too few bytes, or
// no display to talk to.
bool PutClipboardImage(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);

// Reads a picture from the clipboard. False when there is none (`error`
// empty) or when the one offered cannot be taken (`error` holds the
// sentence: damaged, or larger than kClipboardMaxSide a side, which is
// checked from its header before any pixels are made).
bool GetClipboardImage(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height, std::string& error);

// True when the clipboard's owner offers "image/png" or "image/bmp" (asked
// through TARGETS); false without a display.
bool ClipboardHasImage();

// Hands an owned picture to the clipboard manager, then closes the display
// connection and stops the answering thread. Called at shutdown; safe to call
// when nothing was ever copied.
void ReleaseClipboard();

}  // namespace qrl
