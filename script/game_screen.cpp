/*
 * Keeps three linked stores: images by number, overlay items in the order queued, and pose keys
 * that lead to image numbers. A replaced image keeps its number, so its revision and the
 * generation are what show a reader the change. Replacing an image forgets its poses at once; when
 * images are removed, RemoveOwner clears the poses left without one. Overlay items hold bare
 * numbers too, and one queued by another owner can outlast its image.
 */
#include "script/game_screen.h"

#include <algorithm>
#include <atomic>

namespace qrl {

namespace {
// Shared by all GameScreens in the process, so a number from one screen finds nothing in another.
std::atomic<int> nextImageNumber{1};
}

int GameScreen::AddImage(GameImage image) {
  const int number = nextImageNumber.fetch_add(1);
  image.revision = 0;
  images_[number] = std::move(image);
  ++generation_;
  return number;
}

bool GameScreen::ReplaceImage(int number, int width, int height, std::vector<uint8_t> pixels) {
  auto found = images_.find(number);
  if (found == images_.end()) return false;
  GameImage& image = found->second;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  image.view.reset();
  ++image.revision;
  ++generation_;
  ForgetPosesOf(number);
  return true;
}

bool GameScreen::ReplaceView(int number, int width, int height, std::shared_ptr<GpuView> view) {
  auto found = images_.find(number);
  if (found == images_.end()) return false;
  GameImage& image = found->second;
  image.width = width;
  image.height = height;
  image.pixels.clear();
  image.view = std::move(view);
  ++image.revision;
  ++generation_;
  ForgetPosesOf(number);
  return true;
}

const GameImage* GameScreen::Find(int number) const {
  auto found = images_.find(number);
  return found == images_.end() ? nullptr : &found->second;
}

void GameScreen::RemoveOwner(const std::string& owner) {
  bool removed = false;
  for (auto it = images_.begin(); it != images_.end();) {
    if (it->second.owner == owner) {
      it = images_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed) ++generation_;
  std::erase_if(overlay_, [&](const GameOverlayItem& item) { return item.owner == owner; });
  // Has to follow the loop over the images, as it tests which numbers are still stored.
  std::erase_if(poses_, [&](const auto& pose) { return !images_.count(pose.second); });
}

int GameScreen::FindPose(const std::string& key) {
  auto found = poses_.find(key);
  if (found == poses_.end()) return 0;
  if (images_.count(found->second)) return found->second;
  poses_.erase(found);
  return 0;
}

void GameScreen::ForgetPosesOf(int number) {
  std::erase_if(poses_, [&](const auto& pose) { return pose.second == number; });
}

void GameScreen::RememberPose(std::string key, int number) {
  // Runs before the insert, so the map never holds more than kMaxPoses entries.
  if (poses_.size() >= kMaxPoses) poses_.clear();
  poses_[std::move(key)] = number;
}

void GameScreen::Queue(GameOverlayItem item) {
  if (overlay_.size() >= kMaxOverlayItems) return;
  if (item.text.size() > kMaxTextBytes) item.text.resize(kMaxTextBytes);
  overlay_.push_back(std::move(item));
}

}  // namespace qrl
