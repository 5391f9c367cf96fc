#pragma once
// What game scripts show over the canvas without drawing into the picture:
// the image store (RGBA images known by number, each owned by the script or
// plugin that made it) and the overlay list the canvas window draws each
// frame (images at picture positions, boxes, texts, and images placed in the
// view's own pixels).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qrl {

// A view the graphics card draws (its render data); an image holding one has
// no pixels of its own.
struct GpuView;

struct GameImage {
  std::string owner;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4: R, G, B, A, rows from the top
  uint64_t revision = 0;        // one more each time the image is replaced
  std::shared_ptr<GpuView> view;
};

struct GameOverlayItem {
  static constexpr int32_t kUnset = INT32_MIN;  // x or y left out: centred
  uint8_t kind = 0;  // 0 image, 1 box, 2 text
  std::string owner;
  int image = 0;
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  uint32_t colour = 0xFFFFFFFFu;  // red in the low byte
  bool flipX = false;             // for a box: outline only
  bool flipY = false;
  std::string text;               // at most 1,000 bytes
  bool screen = false;            // placed in the view's own pixels
  float scale = 1;                // screen items: screen pixels an image pixel; 0 as big as fits
};

class GameScreen {
 public:
  static constexpr size_t kMaxOverlayItems = 100000;
  static constexpr size_t kMaxTextBytes = 1000;
  static constexpr size_t kMaxPoses = 4096;

  // A new image with the next number of the whole process (never given twice).
  int AddImage(GameImage image);
  // Gives image `number` a new size and pixels (and drops a graphics-card
  // view); false when there is no such image.
  bool ReplaceImage(int number, int width, int height, std::vector<uint8_t> pixels);
  // Makes image `number` a view the graphics card draws, of that size, with
  // no pixels; false when there is no such image.
  bool ReplaceView(int number, int width, int height, std::shared_ptr<GpuView> view);
  const GameImage* Find(int number) const;
  // Every image and overlay item of an owner goes, and the drawn poses
  // whose images went with them.
  void RemoveOwner(const std::string& owner);
  // Queues an item; dropped without a word once the list is full.
  void Queue(GameOverlayItem item);
  void ClearOverlay() { overlay_.clear(); }

  const std::map<int, GameImage>& Images() const { return images_; }
  const std::vector<GameOverlayItem>& Overlay() const { return overlay_; }
  // Goes up whenever an image is added, replaced or removed.
  uint64_t Generation() const { return generation_; }

  // The model poses drawn so far: a pose's key to the image drawn for it.
  // The image of a remembered pose, 0 when there is none or it has gone
  // (the entry goes then too).
  int FindPose(const std::string& key);
  // Remembers a pose's image; the list starts again empty once it holds
  // kMaxPoses (the images stay with their owners).
  void RememberPose(std::string key, int number);
  size_t PoseCount() const { return poses_.size(); }

 private:
  std::map<int, GameImage> images_;
  std::vector<GameOverlayItem> overlay_;
  // An image drawn over (a view's `into`) no longer shows its pose.
  void ForgetPosesOf(int number);
  std::map<std::string, int> poses_;
  uint64_t generation_ = 1;
};

}  // namespace qrl
