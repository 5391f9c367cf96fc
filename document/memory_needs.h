#pragma once
#include <cstdint>
#include <string>

// What the big document operations need in memory, checked before they
// allocate so that they refuse with a sentence rather than run out halfway.
namespace qrl {

class Document;

// The bytes one frame of the document holds: every layer at its pixel size.
uint64_t FrameBytes(const Document& document);
// The bytes one layer holds across every frame.
uint64_t LayerBytes(const Document& document);
// The bytes of the whole picture: every layer of every frame.
uint64_t DocumentBytes(const Document& document);

// Empty when `count` new frames (with their undo copies) fit in the memory
// free now; else the sentence that refuses them.
std::string FrameRoomRefusal(const Document& document, uint64_t count = 1);
// The same for one new layer across every frame.
std::string LayerRoomRefusal(const Document& document);

}  // namespace qrl
