/*
 * Offers pictures on the X11 clipboard and fetches them from other programs, over one display
 * connection opened at first use. Put stores the forms and claims the selection; from then on a
 * thread running Serve answers requests, sending large forms piece by piece through `transfers_`.
 * Get and Offers ask the current owner and wait for its events on the calling thread. One mutex
 * guards the connection and the shared state, so whichever thread holds it also has to handle the
 * events that arrive meanwhile. Close hands the forms over, stops the thread and then drops the
 * connection.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "base/thread_guard.h"
#include "platform/clipboard.h"
#include "platform/clipboard_image.h"

namespace qrl {
namespace {

using Clock = std::chrono::steady_clock;

// A picture being sent in pieces to one requestor.
struct Transfer {
  Window requestor = 0;
  Atom property = 0;
  Atom type = 0;
  // Shared with `forms_`, so a transfer under way keeps its bytes alive when a new Put replaces
  // the forms.
  std::shared_ptr<const std::vector<uint8_t>> data;
  size_t offset = 0;
  bool finished = false;  // the closing empty piece has been sent
};

// Methods ending in Locked expect the caller to hold `mutex_`. It is not recursive, so they must
// not call Put, Get, Offers or Close.
class X11Clipboard {
 public:
  ~X11Clipboard() { Close(); }

  bool Put(const std::vector<ClipboardForm>& forms) {
    // The bytes are copied before the lock is taken, so a large picture doesn't hold up the
    // answering thread. Empty forms become null entries to keep the indexes in step with `forms`.
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> bytes;
    for (const ClipboardForm& f : forms)
      bytes.push_back(f.bytes.empty() ? nullptr : std::make_shared<const std::vector<uint8_t>>(f.bytes));
    if (std::all_of(bytes.begin(), bytes.end(), [](const auto& b) { return !b; })) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!OpenLocked()) return false;
    forms_.clear();
    for (size_t i = 0; i < forms.size(); ++i)
      if (bytes[i]) forms_.push_back({XInternAtom(display_, forms[i].type.c_str(), False), bytes[i]});
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    // X reports no result for the claim itself, so the owner is read back to learn whether it took
    // effect.
    owner_ = XGetSelectionOwner(display_, clipboard_) == window_;
    XFlush(display_);
    return owner_;
  }

  bool Get(const std::vector<std::string>& types, ClipboardForm& form, std::string& error) {
    error.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!OpenLocked()) return false;
    // The forms the owner lists, best first; an owner that lists none is
    // asked for each in turn.
    const std::vector<Atom> asked = AtomsLocked(types);
    std::vector<Atom> wanted = asked;
    std::vector<uint8_t> listed;
    // A list of atoms arrives as an array of longs, so a length that isn't a multiple of their
    // size is not used as one. When the clipboard is our own, this read gives false and `wanted`
    // stays as asked.
    if (ReadTargetLocked(targets_, listed, error) && listed.size() % sizeof(long) == 0 && !listed.empty()) {
      const long* atoms = reinterpret_cast<const long*>(listed.data());
      std::vector<Atom> offered;
      // Going through `wanted` and not the owner's list keeps the caller's order: asked for PNG
      // then BMP, an owner listing BMP then PNG is still asked for PNG first.
      for (Atom a : wanted)
        if (std::find(atoms, atoms + listed.size() / sizeof(long), long(a)) != atoms + listed.size() / sizeof(long))
          offered.push_back(a);
      wanted = offered;
    }
    // Reading the list may have left a sentence, which would end the loop below at its first miss.
    error.clear();
    for (Atom target : wanted) {
      std::vector<uint8_t> bytes;
      if (!ReadTargetLocked(target, bytes, error)) {
        // A miss without a sentence, such as a refusal or a timeout, moves on to the next type. A
        // sentence means the data was too large and ends the search.
        if (!error.empty()) return false;
        continue;
      }
      form.type = types[size_t(std::find(asked.begin(), asked.end(), target) - asked.begin())];
      form.bytes = std::move(bytes);
      return true;
    }
    return false;
  }

  bool Offers(const std::vector<std::string>& types) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!OpenLocked()) return false;
    const std::vector<Atom> wanted = AtomsLocked(types);
    auto isWanted = [&](long atom) { return std::find(wanted.begin(), wanted.end(), Atom(atom)) != wanted.end(); };
    // Our own forms are looked up directly, because ReadTargetLocked gives no TARGETS list for
    // them.
    if (owner_ && XGetSelectionOwner(display_, clipboard_) == window_)
      return std::any_of(forms_.begin(), forms_.end(), [&](const Form& f) { return isWanted(long(f.atom)); });
    std::vector<uint8_t> listed;
    std::string error;
    if (!ReadTargetLocked(targets_, listed, error) || listed.size() % sizeof(long) != 0) return false;
    const long* atoms = reinterpret_cast<const long*>(listed.data());
    for (size_t i = 0; i < listed.size() / sizeof(long); ++i)
      if (isWanted(atoms[i])) return true;
    return false;
  }

  void Close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!display_) return;
      // This has to happen while `owner_` is true and the connection is open: the manager fetches
      // the forms with ordinary requests, which AnswerLocked refuses without ownership.
      if (owner_) HandToManagerLocked();
      stop_ = true;
    }
    // Wakes the thread from its poll at once. If the pipe was never made, the poll's 200 ms limit
    // lets it notice `stop_` instead.
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    // The lock is released before joining, since Serve needs it to see `stop_`; holding it here
    // would leave both threads waiting for ever. The display is closed only after the join, as the
    // thread uses it until then.
    if (server_.joinable()) server_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    display_ = nullptr;
    owner_ = false;
    for (int& fd : wake_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

 private:
  // A form we offer: its type's atom and its bytes.
  struct Form {
    Atom atom = 0;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
  };

  std::vector<Atom> AtomsLocked(const std::vector<std::string>& types) {
    std::vector<Atom> atoms;
    // False makes the server create the atom when no program has used the name yet.
    for (const std::string& t : types) atoms.push_back(XInternAtom(display_, t.c_str(), False));
    return atoms;
  }

  std::shared_ptr<const std::vector<uint8_t>> FormLocked(Atom target) const {
    for (const Form& f : forms_)
      if (f.atom == target) return f.bytes;
    return nullptr;
  }

  bool OpenLocked() {
    if (display_) return true;
    display_ = XOpenDisplay(nullptr);
    if (!display_) return false;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    // Without this mask no PropertyNotify would arrive for our window, and pasting in pieces would
    // wait in vain.
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    incr_ = XInternAtom(display_, "INCR", False);
    property_ = XInternAtom(display_, "QUOREL_CLIPBOARD", False);
    manager_ = XInternAtom(display_, "CLIPBOARD_MANAGER", False);
    save_targets_ = XInternAtom(display_, "SAVE_TARGETS", False);
    timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
    // Request sizes are counted in 4-byte units, and 0 means that the server lacks extended
    // requests. The 1024 bytes taken off leave room for the request's own fields. A limit of 65535
    // units gives 65535 * 4 - 1024 = 261116, just under the 256 KiB ceiling.
    long most = XExtendedMaxRequestSize(display_);
    if (most == 0) most = XMaxRequestSize(display_);
    chunk_ = size_t(std::min<long>(most * 4 - 1024, 256 * 1024));
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    stop_ = false;
    // Started last, so that the thread finds the display, atoms and pipe already set.
    server_ = std::thread([this] { Serve(); });
    return true;
  }

  // Answers other programs while nothing else holds the connection.
  void Serve() {
    const int fd = ConnectionNumber(display_);
    while (true) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // The time limit also covers events that Xlib has already read into its queue during a call
      // on the other thread; those no longer make the socket readable, and XPending finds them.
      poll(fds, wake_[0] >= 0 ? 2 : 1, 200);
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        // A request whose data can't be made for lack of memory goes
        // unanswered; the clipboard goes on serving.
        RunGuarded("Handing the clipboard to another program", [&] { HandleLocked(e); });
      }
    }
  }

  void HandleLocked(const XEvent& e) {
    // PropertyNotify with PropertyDelete comes from requestors in the middle of a piecewise
    // transfer. Other events are dropped.
    if (e.type == SelectionRequest) AnswerLocked(e.xselectionrequest);
    else if (e.type == SelectionClear && e.xselectionclear.selection == clipboard_) owner_ = false;
    else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) ContinueLocked(e.xproperty);
  }

  void AnswerLocked(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = r.display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    // Older requestors name no property; by convention the target's name then serves as one.
    reply.property = r.property == None ? r.target : r.property;
    std::shared_ptr<const std::vector<uint8_t>> data = FormLocked(r.target);
    if (!owner_ || r.selection != clipboard_) {
      reply.property = None;
    } else if (r.target == targets_) {
      // Xlib takes 32-bit items as an array of longs, even where a long is 64 bits wide.
      std::vector<long> atoms = {long(targets_), long(timestamp_)};
      for (const Form& f : forms_) atoms.push_back(long(f.atom));
      XChangeProperty(display_, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
    } else if (r.target == timestamp_) {
      long now = CurrentTime;
      XChangeProperty(display_, r.requestor, reply.property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&now), 1);
    } else if (data && data->size() > chunk_) {
      long total = long(data->size());
      // Asks for property events on the requestor's window before it is told of the transfer, so
      // that its first deletion isn't missed.
      XSelectInput(display_, r.requestor, PropertyChangeMask);
      // The INCR property carries the total size and no picture data. The first piece goes out
      // once the requestor deletes it.
      XChangeProperty(display_, r.requestor, reply.property, incr_, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&total), 1);
      transfers_.push_back(Transfer{r.requestor, reply.property, r.target, data, 0, false});
    } else if (data) {
      XChangeProperty(display_, r.requestor, reply.property, r.target, 8, PropModeReplace, data->data(),
                      int(data->size()));
    } else {
      // A property of None tells the requestor that this target is refused.
      reply.property = None;
    }
    XEvent out{};
    out.xselection = reply;
    XSendEvent(display_, r.requestor, False, 0, &out);
    XFlush(display_);
  }

  // The requestor took a piece (deleted the property): the next one, or the
  // closing empty piece.
  void ContinueLocked(const XPropertyEvent& p) {
    for (size_t i = 0; i < transfers_.size(); ++i) {
      Transfer& t = transfers_[i];
      if (t.requestor != p.window || t.property != p.atom) continue;
      if (t.finished) {
        transfers_.erase(transfers_.begin() + long(i));
        return;
      }
      // A form of 600000 bytes with a chunk of 262144 goes out as 262144, 262144, 75712 and then 0
      // bytes. The empty piece marks the end, and the deletion that follows it removes the
      // transfer.
      const size_t n = std::min(chunk_, t.data->size() - t.offset);
      XChangeProperty(display_, t.requestor, t.property, t.type, 8, PropModeReplace, t.data->data() + t.offset,
                      int(n));
      t.offset += n;
      if (n == 0) t.finished = true;
      XFlush(display_);
      return;
    }
  }

  // Waits for an event that `match` accepts, answering others meanwhile.
  template <class Match>
  bool WaitLocked(XEvent& e, Match match, double seconds = 3.0) {
    // The lock is held throughout, so Serve can't run and this loop has to answer requests itself.
    // The limit applies to each wait, so a long transfer in pieces may take longer than `seconds`
    // in total.
    const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    const int fd = ConnectionNumber(display_);
    while (Clock::now() < end) {
      while (XPending(display_)) {
        XNextEvent(display_, &e);
        if (match(e)) return true;
        HandleLocked(e);
      }
      pollfd f{fd, POLLIN, 0};
      poll(&f, 1, 20);
    }
    return false;
  }

  // The bytes of one target from the clipboard's owner, pieces joined.
  bool ReadTargetLocked(Atom target, std::vector<uint8_t>& out, std::string& error) {
    if (owner_ && XGetSelectionOwner(display_, clipboard_) == window_) {  // our own picture: no round trip
      // Makes Get fall back to asking for its types one by one, which the lookup below answers.
      if (target == targets_) return false;
      auto data = FormLocked(target);
      if (!data) return false;
      out = *data;
      return true;
    }
    if (XGetSelectionOwner(display_, clipboard_) == None) return false;
    // Clears any earlier value, so that what is read later belongs to this request.
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(display_);
    XEvent e;
    if (!WaitLocked(e, [&](const XEvent& x) { return x.type == SelectionNotify && x.xselection.requestor == window_; }))
      return false;
    if (e.xselection.property == None) return false;
    Atom type = None;
    if (!ReadPropertyLocked(out, type)) return false;
    // INCR as the type announces pieces; the value just read is a size and not part of the
    // picture. Reading it also deleted the property, which tells the owner to begin.
    if (type != incr_) return !out.empty();
    out.clear();
    // Pieces: each new value of the property is read and deleted, until an empty one.
    const uint64_t cap = uint64_t(kClipboardMaxSide) * kClipboardMaxSide * 4 + (1u << 20);
    while (true) {
      // Our own deletions raise PropertyNotify too, so only the new-value state counts as a piece.
      if (!WaitLocked(e, [&](const XEvent& x) {
            return x.type == PropertyNotify && x.xproperty.window == window_ && x.xproperty.atom == property_ &&
                   x.xproperty.state == PropertyNewValue;
          }))
        return false;
      std::vector<uint8_t> piece;
      if (!ReadPropertyLocked(piece, type)) return false;
      if (piece.empty()) return !out.empty();
      if (out.size() + piece.size() > cap) {
        error = "The picture on the clipboard is too large to take.";
        return false;
      }
      out.insert(out.end(), piece.begin(), piece.end());
    }
  }

  bool ReadPropertyLocked(std::vector<uint8_t>& out, Atom& type) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // True deletes the property once it has been read to the end, which in a piecewise transfer is
    // the signal for the next piece. The length is in 4-byte units, hence LONG_MAX / 4.
    if (XGetWindowProperty(display_, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                           &count, &after, &data) != Success)
      return false;
    out.clear();
    if (data && format == 8) out.assign(data, data + count);
    if (data && format == 32) out.assign(data, data + count * sizeof(long));  // Xlib hands 32-bit items as longs
    if (data) XFree(data);
    // A property that doesn't exist also counts as a successful read, with `out` empty.
    return true;
  }

  // Asks a running clipboard manager to take copies of what we offer.
  void HandToManagerLocked() {
    if (XGetSelectionOwner(display_, manager_) == None) return;
    XConvertSelection(display_, manager_, save_targets_, None, window_, CurrentTime);
    XFlush(display_);
    XEvent e;
    // While this waits, the manager's requests for our forms are answered inside WaitLocked. Its
    // notification ends the wait, and after 2 seconds shutdown goes on without it.
    WaitLocked(e, [&](const XEvent& x) { return x.type == SelectionNotify && x.xselection.selection == manager_; }, 2.0);
  }

  std::mutex mutex_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, incr_ = 0, property_ = 0, manager_ = 0, save_targets_ = 0, timestamp_ = 0;
  size_t chunk_ = 256 * 1024;
  // Set by Put when the claim succeeds and cleared by SelectionClear or Close. AnswerLocked
  // refuses requests while it is false, even though `forms_` may still hold bytes.
  bool owner_ = false;
  bool stop_ = false;
  int wake_[2] = {-1, -1};
  std::thread server_;
  std::vector<Form> forms_;
  std::vector<Transfer> transfers_;
};

X11Clipboard& Instance() {
  // Made at first use, without connecting. A release with nothing copied or read finds no display
  // and returns at once, and the destructor calls Close again at program exit, which is harmless
  // after an earlier one.
  static X11Clipboard clipboard;
  return clipboard;
}

}  // namespace

bool PutClipboardForms(const std::vector<ClipboardForm>& forms) { return Instance().Put(forms); }

bool GetClipboardForm(const std::vector<std::string>& types, ClipboardForm& form, std::string& error) {
  return Instance().Get(types, form, error);
}

bool ClipboardOffers(const std::vector<std::string>& types) { return Instance().Offers(types); }

void ReleaseClipboard() { Instance().Close(); }

}  // namespace qrl
