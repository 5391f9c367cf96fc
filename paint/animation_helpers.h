#pragma once
// The animation helpers' work on documents: a brush carried across frames, a
// stamp a frame written into following frames, a camera moving over a picture
// and a storyboard sheet of every frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "paint/brush.h"
#include "paint/colour_spans.h"
#include "paint/motion_paths.h"

namespace qrl {

class Progress;

class Document;

// Makes sure frames start .. start + count - 1 exist: while there are fewer,
// the last frame becomes current and a copy of it is added at the end. False,
// with nothing changed, when they would pass the picture's frame limit.
bool EnsureFramesFrom(Document& doc, int32_t start, int32_t count);

// Whether frames start .. start + count - 1 (from 0) stay within the
// picture's frame limit, and the sentence that says they do not.
bool FramesFit(int32_t start, int32_t count);
std::string FramesPastLimitMessage(int32_t start, int32_t count);

// The 32-bit colour a span paints in a true-colour picture: a span marked
// rgb holds it; -2 and -3 are the left and right drawing colours; a colour
// number takes the palette's colour (opaque), transparent past its end.
uint32_t SpanColour(const ColourSpan& span, const std::vector<Rgb>& palette, uint32_t left, uint32_t right);

// Carries the brush along the path, frame start + i getting step i: the
// brush turned and scaled by the step, centred on it, faded by its pattern,
// written into the active layer. A true-colour picture gets the colours in
// its 32-bit plane (brush values are 24-bit colours, or colour numbers of the
// frame's palette). Frames are added past the end; the start frame is current
// again afterwards. False, with nothing changed, for a bad layer or frame or
// a path that would pass the frame limit.
bool CarryBrushAcrossFrames(Document& doc, const std::vector<MoveStep>& path, const Brush& brush);

// Writes stamp i's spans straight into the active layer of frame start + i
// (adding frames past the end): rows outside the picture are skipped, spans
// are clipped to its width; no paint mode or selection applies. A true-colour
// picture gets SpanColour in its 32-bit plane. The start frame is current
// again afterwards. False, with nothing changed, past the frame limit.
bool WriteStampsIntoFrames(Document& doc, const std::vector<std::vector<ColourSpan>>& stamps, uint32_t left,
                           uint32_t right);

// The camera move's settings.
struct CameraMove {
  struct Box {
    double x = 0, y = 0;  // centre, picture pixels
    double zoom = 1;      // 2 doubles the picture's pixels
  };
  int32_t frameWidth = 160, frameHeight = 100;  // 1..4096
  int32_t frames = 16;                          // 1..999
  Box start, end;
  bool easeIn = false, easeOut = false, wrap = false;
  int32_t milliseconds = 50;  // 1..10000
  bool open = false, setUp = false;
};

struct CameraPoint {
  double x = 0, y = 0, zoom = 1;
};

// Frame size half the picture's (at least 16 a side), panning from its left
// edge to its right at middle height, zoom 1; marks the settings set up.
void SetUpCameraMove(CameraMove& move, int32_t pictureWidth, int32_t pictureHeight);
// One point a frame: the centre eased from start to end, the zoom changing by
// the same factor each frame.
std::vector<CameraPoint> CameraPath(const CameraMove& move);
// A new animation of what the camera sees of the current frame's layers in
// `layerMask`, one frame a path point, nearest pixel.
// With `progress`, reports frame by frame and returns null once a stop was asked.
std::unique_ptr<Document> MakeCameraMove(const Document& source, uint32_t layerMask, const CameraMove& move,
                                         Progress* progress = nullptr);

// Camera moves with more pixel bytes than this are made as a job in the
// "Working" window (about a tenth of a second of work and more).
constexpr uint64_t kCameraMoveJobBytes = uint64_t(16) << 20;
// The most pixel bytes a camera move makes (every frame together).
constexpr uint64_t kCameraMoveMaxBytes = uint64_t(2) << 30;
// The pixel bytes the camera move would make from a picture of this kind.
uint64_t CameraMoveBytes(const CameraMove& move, bool trueColour);
// Empty when the camera move can be made within kCameraMoveMaxBytes and the
// memory `room` there is (all bits set: not known); else the sentence that
// refuses it, changing nothing.
std::string CameraMoveRefusal(const CameraMove& move, bool trueColour, uint64_t room);

// The storyboard sheet's settings.
struct StoryboardSheet {
  int32_t across = 4;  // frames in a row
  int32_t scale = 1;   // 1..16
  int32_t gap = 4;     // 0..256
  bool frameNumbers = true, times = false;
  uint8_t background = 0, label = 1;  // colour numbers
  bool open = false;
};

// The label under frame `index` (counted from 0): its number from 1, its
// duration with "ms", two blanks between them.
std::string StoryboardLabel(int32_t index, int32_t duration, bool numbers, bool times);
// Every frame of the source laid out in rows on one new picture, each frame
// labelled beneath it; at most 4096 pixels a side.
std::unique_ptr<Document> MakeStoryboardSheet(const Document& source, uint32_t layerMask, const StoryboardSheet& sheet);

}  // namespace qrl
