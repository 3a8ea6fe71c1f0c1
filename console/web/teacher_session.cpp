/*
 * Shows one teacher's page all runs as thumbnails, and the text of the one run it watches. The hub
 * reports changed run numbers, which gather in a set until Schedule finds one due; Flush then has
 * Send compare each due run with what this page was last sent and queue only the differences. Pump
 * writes the queue one message at a time and calls Schedule again when it is empty. Pending
 * handlers hold the session by shared_ptr, so it lives until the last of them has run.
 */
#include "console/web/teacher_session.h"

#include <boost/beast/websocket.hpp>
#include <cstdio>

#include "console/web/page_protocol.h"
#include "console/web/page_socket.h"
#include "console/web/row_changes.h"
#include "console/web/server_state.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using namespace std::chrono_literals;

// A run's thumbnail goes out at most this often: three times a second.
constexpr auto kThumbnailEvery = 333ms;
// The kind byte and the four bytes of the run's number.
constexpr std::size_t kWatchSize = 5;

// The head of a message about one run: its kind, then the number with the highest byte first, so
// run 258 ends in the bytes 0, 0, 1, 2.
std::vector<std::uint8_t> Numbered(PageMessage kind, int number) {
  auto value = static_cast<std::uint32_t>(number);
  return {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(value >> 24),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

void Append(std::vector<std::uint8_t>& message, std::string_view text) {
  message.insert(message.end(), text.begin(), text.end());
}

// After the head come a state byte, the place or the ending, a newline and the name. The newline
// is there even without a name. A run counts as ended once its ending is not empty, and that
// outweighs a lost connection.
std::vector<std::uint8_t> PlaceMessage(const ClassRun& run, Where where,
                                       const std::optional<std::string>& name) {
  auto message = Numbered(PageMessage::ClassRun, run.number);
  bool ended = !run.ending.empty();
  ClassRunState state = ended      ? ClassRunState::Ended
                        : run.lost ? ClassRunState::Lost
                                   : ClassRunState::Live;
  message.push_back(static_cast<std::uint8_t>(state));
  Append(message, ended ? run.ending : WhereText(where));
  message.push_back('\n');
  if (name) Append(message, *name);
  return message;
}

std::string TextOf(const common::ScreenLines& text) {
  std::string joined;
  for (const std::string& row : text.rows) joined += row + '\n';
  return joined;
}

}  // namespace

TeacherSession::TeacherSession(asio::ip::tcp::socket socket, ServerState& state)
    : ws_(std::move(socket)),
      state_(state),
      flush_(ws_.get_executor()),
      heartbeat_(ws_.get_executor()) {}

void TeacherSession::Accept(http::request<http::empty_body> request) {
  PreparePageSocket(ws_);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
    if (!error) self->Opened();
  });
}

void TeacherSession::Opened() {
  // Set before anything else, since Schedule and Queue do nothing while it is false.
  open_ = true;
  WatchPageSocket(ws_);
  state_.teacher.Join(shared_from_this());
  // Marks every run as changed, so that the first flushes bring the page all of them. Join and
  // this loop run in one turn of the hub's loop, so no run can start or end between them.
  for (const ClassRun& run : state_.teacher.Runs()) changed_.insert(run.number);
  Read();
  Heartbeat();
  Schedule();
}

void TeacherSession::Changed(int number) {
  changed_.insert(number);
  Schedule();
}

void TeacherSession::Ended(const ClassRun& run) {
  // The last state goes out at once, whatever the thumbnail limit says, because the hub drops the
  // run right after this call. The entry in shown_ goes last, as Send works on it by reference.
  changed_.erase(run.number);
  Send(run, shown_[run.number]);
  shown_.erase(run.number);
}

// A run's changes go out no sooner than kThumbnailEvery after its last, and none
// while a write is under way: a slow connection gets fewer, larger changes.
void TeacherSession::Schedule() {
  if (!open_ || closing_ || flushArmed_ || writing_ || changed_.empty()) return;
  auto due = std::chrono::steady_clock::time_point::max();
  // The earliest due run sets the time: with runs last sent 100 and 200 ms ago, the timer fires in
  // 133 ms, for the second. The first stays in changed_ and gets a later turn.
  for (int number : changed_) due = std::min(due, shown_[number].sent + kThumbnailEvery);
  if (std::chrono::steady_clock::now() >= due) return Flush();
  flushArmed_ = true;
  flush_.expires_at(due);
  flush_.async_wait([self = shared_from_this()](beast::error_code error) {
    self->flushArmed_ = false;
    if (!error) self->Flush();
  });
}

void TeacherSession::Flush() {
  auto now = std::chrono::steady_clock::now();
  for (const ClassRun& run : state_.teacher.Runs()) {
    Shown& shown = shown_[run.number];
    if (!changed_.contains(run.number) || now < shown.sent + kThumbnailEvery) continue;
    changed_.erase(run.number);
    shown.sent = now;
    Send(run, shown);
  }
  // A number without a run, such as one that a page chose freely, is never sent, so its time never
  // moves on. Left in the set it would stay due, and Schedule and Flush would call each other
  // without end.
  std::erase_if(changed_, [this](int number) { return !state_.teacher.Find(number); });
  Schedule();
}

// What the run's view holds is copied out under its lock, the run's loop
// writing it meanwhile.
void TeacherSession::Send(const ClassRun& run, Shown& shown) {
  PackedPicture picture;
  std::string text;
  std::vector<std::uint8_t> place;
  {
    std::lock_guard held(run.view->lock);
    place = PlaceMessage(run, run.view->where, run.view->name);
    picture = run.view->picture;
    // Only the watched run's text is copied and sent; for the others the page gets place and
    // picture.
    if (run.number == watched_) text = TextOf(run.view->text);
  }
  if (place != shown.place) {
    shown.place = place;
    Queue(std::move(place));
  }
  if (auto changes = PictureMessage(shown.picture, picture); !changes.empty()) {
    shown.picture = picture;
    auto message = Numbered(PageMessage::ClassPicture, run.number);
    // The first byte of the picture message is left out, as the head with the run's number takes
    // its place. The changes build on the picture sent before, so shown.picture moves on only when
    // a message is queued.
    message.insert(message.end(), changes.begin() + 1, changes.end());
    Queue(std::move(message));
  }
  if (run.number != watched_) return;
  if (text != shown.text) {
    shown.text = text;
    auto message = Numbered(PageMessage::ClassText, run.number);
    Append(message, text);
    Queue(std::move(message));
  }
}

void TeacherSession::Heartbeat() {
  heartbeat_.expires_after(kHeartbeatEvery);
  heartbeat_.async_wait([self = shared_from_this()](beast::error_code error) {
    if (error || !self->open_) return;
    // With messages still in the queue the page hears from the server anyway, so a heartbeat is
    // added only to an empty one.
    if (self->out_.empty()) self->Queue({static_cast<std::uint8_t>(PageMessage::Heartbeat)});
    self->Heartbeat();
  });
}

void TeacherSession::Read() {
  ws_.async_read(in_, [self = shared_from_this()](beast::error_code error, std::size_t) {
    self->OnRead(error);
  });
}

// Watching is view-only here, not only in the page: a key message, or any
// other, ends the connection, and no key of it reaches a run.
void TeacherSession::OnRead(beast::error_code error) {
  if (error) {
    open_ = false;
    heartbeat_.cancel();
    flush_.cancel();
    // Reached through the failing read that ends each opened connection, so the hub learns of
    // every page that goes. The cancelled timers give up their hold on the session.
    state_.teacher.Leave(this);
    return;
  }
  auto data = static_cast<const std::uint8_t*>(in_.cdata().data());
  // A text message counts as empty and is refused like any wrong size; the size is checked first,
  // so data[0] is read only when it exists.
  std::size_t size = ws_.got_binary() ? in_.size() : 0;
  if (size != kWatchSize || data[0] != static_cast<std::uint8_t>(KeyMessage::Watch)) {
    in_.consume(in_.size());
    std::fprintf(stderr,
                 "console: a teacher's page sent a message other than a choice of run: its "
                 "connection ends\n");
    Close(websocket::close_code::policy_error);
    // Reading goes on after the close is asked for, because it is the read's error that takes the
    // page off the hub.
    Read();
    return;
  }
  int number = static_cast<int>(static_cast<std::uint32_t>(data[1]) << 24 |
                                static_cast<std::uint32_t>(data[2]) << 16 |
                                static_cast<std::uint32_t>(data[3]) << 8 | data[4]);
  // Without this the next choice would be appended to this one, making 10 bytes, and be refused.
  in_.consume(in_.size());
  if (number != watched_) {
    // Forgets the text of the run left behind, so that the page gets it whole if it comes back to
    // that run.
    if (auto old = shown_.find(watched_); old != shown_.end()) old->second.text.clear();
    watched_ = number;
    if (number != 0) {
      std::fprintf(stderr, "console: a teacher's page watches run %d\n", number);
      Changed(number);
    }
  }
  Read();
}

void TeacherSession::Queue(std::vector<std::uint8_t> message) {
  if (!open_ || closing_) return;
  out_.push_back(std::move(message));
  Pump();
}

void TeacherSession::Close(websocket::close_code code) {
  if (!open_ || closing_) return;
  closing_ = true;
  out_.clear();
  flush_.cancel();
  if (writing_) return;
  // The close counts as a write, so Pump and Schedule start nothing beside it.
  writing_ = true;
  ws_.async_close(code, [self = shared_from_this()](beast::error_code) {
    self->writing_ = false;
    self->open_ = false;
  });
}

void TeacherSession::Pump() {
  if (writing_ || out_.empty() || !open_) {
    // Changes that came in during the writes were held back by Schedule, so it is asked again once
    // the queue is empty.
    if (!writing_) Schedule();
    return;
  }
  writing_ = true;
  ws_.async_write(asio::buffer(out_.front()),
                  [self = shared_from_this()](beast::error_code error, std::size_t) {
                    self->writing_ = false;
                    if (self->closing_) {
                      self->out_.clear();
                      // Close returns at once while closing_ is set, so it is reset for the call
                      // that really sends the close.
                      self->closing_ = false;
                      return self->Close(websocket::close_code::policy_error);
                    }
                    self->out_.pop_front();
                    if (error) {
                      self->open_ = false;
                      self->out_.clear();
                      return;
                    }
                    self->Pump();
                  });
}

void StartTeacherSession(asio::ip::tcp::socket socket, http::request<http::empty_body> request,
                         ServerState& state) {
  // The session must be made as a shared_ptr for shared_from_this to work; after this line the
  // accept's handler is what keeps it alive.
  std::make_shared<TeacherSession>(std::move(socket), state)->Accept(std::move(request));
}

}  // namespace console::web
