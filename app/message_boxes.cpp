/*
 * Show and Ask append to waiting_, and Answer moves the front box's action to answered_ for
 * RunAnswers to call. A box gets its serial on reaching the front, which lets TakeNewlyShown tell
 * it from the one before. Press maps keys onto Answer.
 */
#include "app/message_boxes.h"

namespace qrl {

void MessageBoxes::NoteFront() {
  // Zero means the front box has no serial yet, so queueing behind a numbered box changes nothing.
  if (!waiting_.empty() && frontSerial_ == 0) frontSerial_ = nextSerial_++;
}

void MessageBoxes::Show(MessageKind kind, const std::string& caption, const std::string& text) {
  MessageBox box;
  box.kind = kind;
  box.caption = caption;
  box.text = text;
  waiting_.push_back(std::move(box));
  NoteFront();
}

void MessageBoxes::Ask(const std::string& caption, const std::string& text,
                       std::function<void(MessageAnswer)> then, const std::string& key) {
  // Notices have empty keys, so without the first test a waiting notice would block every keyless
  // question.
  if (!key.empty() && Waiting(key)) return;
  MessageBox box;
  box.kind = MessageKind::Warning;
  box.caption = caption;
  box.text = text;
  box.question = true;
  box.key = key;
  box.then = std::move(then);
  waiting_.push_back(std::move(box));
  NoteFront();
}

bool MessageBoxes::Waiting(const std::string& key) const {
  for (const MessageBox& box : waiting_)
    if (box.key == key) return true;
  return false;
}

void MessageBoxes::Answer(MessageAnswer answer) {
  if (waiting_.empty()) return;
  MessageBox box = std::move(waiting_.front());
  waiting_.pop_front();
  // Cleared before NoteFront, or the next box would keep the old serial and never count as new:
  // after box 1 it gets 2.
  frontSerial_ = 0;
  NoteFront();
  if (box.then) answered_.emplace_back(std::move(box.then), box.question ? answer : MessageAnswer::Yes);
}

void MessageBoxes::RunAnswers() {
  // Taken out first: an action may answer or queue boxes itself.
  std::vector<std::pair<std::function<void(MessageAnswer)>, MessageAnswer>> now;
  now.swap(answered_);
  // Answers given by these actions land in answered_ and wait for the next call.
  for (auto& [then, answer] : now) then(answer);
}

bool MessageBoxes::TakeNewlyShown() {
  if (waiting_.empty() || frontSerial_ == shownTaken_) return false;
  shownTaken_ = frontSerial_;
  return true;
}

bool MessageBoxes::Press(Key key) {
  const MessageBox* box = Shown();
  if (!box) return false;
  switch (key) {
    case Key::Enter: Answer(MessageAnswer::Yes); return true;
    // Answer pops the box, so box dangles afterwards.
    case Key::Escape: Answer(box->question ? MessageAnswer::Cancel : MessageAnswer::Yes); return true;
    case Key::Y:
      if (!box->question) return false;
      Answer(MessageAnswer::Yes);
      return true;
    case Key::N:
      if (!box->question) return false;
      Answer(MessageAnswer::No);
      return true;
  }
  return false;
}

}  // namespace qrl
