#pragma once
// Message boxes and questions drawn in the program's own window: a queue the
// main loop shows one at a time as a modal popup over everything else. The
// answer's action does not run inside the interface's frame that took the
// click or key: it waits in the queue and runs at the start of the next frame
// (RunAnswers), where saving, closing and file dialogs may run. Nothing here
// waits: frames, background jobs and signals go on while a box is open.
// Kept free of SDL and Dear ImGui so that it can be checked on its own; the
// popup itself is drawn by DrawMessageBoxes (panels/shell/message_box_window.cpp).
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qrl {

enum class MessageKind { Information, Warning, Error };
enum class MessageAnswer { Yes, No, Cancel };

struct MessageBox {
  MessageKind kind = MessageKind::Information;
  std::string caption, text;
  bool question = false;  // Yes, No and Cancel; otherwise one OK button
  // What the box stands for, so that the same question is not queued twice
  // (empty: no key).
  std::string key;
  std::function<void(MessageAnswer)> then;  // run with the answer; may be empty
};

class MessageBoxes {
 public:
  // Queues a notice with an OK button.
  void Show(MessageKind kind, const std::string& caption, const std::string& text);
  // Queues a Yes / No / Cancel question; `then` gets the answer once the user
  // gives it, between frames. A question whose non-empty key is already
  // waiting is not queued again (and its `then` is dropped).
  void Ask(const std::string& caption, const std::string& text, std::function<void(MessageAnswer)> then,
           const std::string& key = {});
  // The box shown now (the oldest waiting), or null.
  const MessageBox* Shown() const { return waiting_.empty() ? nullptr : &waiting_.front(); }
  bool Open() const { return !waiting_.empty(); }
  bool Waiting(const std::string& key) const;
  size_t Count() const { return waiting_.size(); }
  // The user answered the box shown (a notice takes any answer as OK): it
  // leaves the queue and its action waits for RunAnswers. Nothing without a
  // box. A notice's Escape is its OK; a question's Escape is Cancel.
  void Answer(MessageAnswer answer);
  // True when answers wait to be acted on.
  bool AnswersWaiting() const { return !answered_.empty(); }
  // Runs the actions of the answered boxes in the order answered; an action
  // may queue further boxes.
  void RunAnswers();
  // The box shown is new since the last call (true once per box), so the
  // window opens its popup and gives it the keyboard.
  bool TakeNewlyShown();

  // How keys answer the box shown: Enter (and the keypad's) is Yes, or OK;
  // Escape is Cancel, or OK; Y and N answer a question. Other keys nothing.
  enum class Key { Enter, Escape, Y, N };
  bool Press(Key key);

 private:
  std::deque<MessageBox> waiting_;
  std::vector<std::pair<std::function<void(MessageAnswer)>, MessageAnswer>> answered_;
  uint64_t shownTaken_ = 0, nextSerial_ = 1;
  uint64_t frontSerial_ = 0;
  void NoteFront();
};

}  // namespace qrl
