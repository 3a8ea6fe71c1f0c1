#include "console/web/http_session.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "console/web/page_answer.h"
#include "console/web/records_reader.h"
#include "console/web/teacher_page.h"
#include "console/web/teacher_session.h"
#include "console/web/websocket_session.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

// For a whole request to arrive, and for an answer to be read: a slow or idle
// client holds its descriptor no longer.
constexpr auto kRequestTime = 10s;
constexpr std::uint32_t kHeaderLimit = 8192;

// The page runs only its own script and styles, talks only to its own server
// and is shown in no other site's frame.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
    "connect-src 'self'; img-src data:; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(asio::ip::tcp::socket socket, ServerState& state)
      : stream_(std::move(socket)), state_(state), deadline_(stream_.get_executor()) {}

  // On the waiting list until let in; dropped from it when room is needed.
  void Start() {
    beast::error_code error;
    std::string address = stream_.socket().remote_endpoint(error).address().to_string();
    // Room may be made on another loop: the connection is dropped on its own.
    waiting_ =
        state_.waiting.Add(address, [weak = weak_from_this(), executor = stream_.get_executor()] {
          asio::post(executor, [weak] {
            if (auto self = weak.lock()) self->Drop();
          });
        });
    Read();
  }

  void Read() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The connection's own timer would close it: this one leaves it open for the answer.
    stream_.expires_never();
    timedOut_ = false;
    deadline_.expires_after(kRequestTime);
    deadline_.async_wait([weak = weak_from_this()](beast::error_code error) {
      auto self = weak.lock();
      if (error || !self) return;
      self->timedOut_ = true;
      beast::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       self->deadline_.cancel();
                       if (error)
                         self->Refuse(error);
                       else
                         self->Answer();
                     });
  }

 private:
  // A request that cannot be read whole gets an answer saying why, where it was not cut off;
  // a connection that has sent nothing of one in time ends without a word.
  void Refuse(beast::error_code error) {
    if (error == http::error::header_limit)
      return Respond(http::status::request_header_fields_too_large, "Request headers too large\n");
    if (timedOut_ && (parser_->got_some() || buffer_.size() > 0))
      return Respond(http::status::request_timeout, "The request did not arrive in time\n");
    bool cutOff = error == http::error::end_of_stream || error == http::error::partial_message ||
                  error == beast::error::timeout || error == asio::error::operation_aborted;
    if (error.category() == http::make_error_code(http::error::bad_target).category() && !cutOff)
      return Respond(http::status::bad_request, "Bad request\n");
    Close();
  }

  void Answer() {
    const auto& request = parser_->get();
    RequestView view{
        View(request.method_string()),         View(request.target()),
        View(request[http::field::host]),      View(request[http::field::origin]),
        beast::websocket::is_upgrade(request), View(request[http::field::sec_websocket_key])};
    switch (RouteRequest(view, state_.access)) {
      case Route::Run: {
        Leave();
        Loop& loop = state_.LoopForPage();
        StartWebSocketSession(stream_.release_socket(), parser_->release(), state_, loop);
        return;
      }
      case Route::Page: {
        auto page = AnswerPage(View(request[http::field::accept_encoding]),
                               View(request[http::field::if_none_match]));
        return Respond(page.unchanged ? http::status::not_modified : http::status::ok,
                       std::string(page.body), "text/html; charset=utf-8", nullptr, &page);
      }
      case Route::Forbidden:
        return Respond(http::status::forbidden, "Forbidden\n");
      case Route::NotFound:
        return Respond(http::status::not_found, "Not found\n");
      case Route::BadMethod:
        return Respond(http::status::method_not_allowed, "Method not allowed\n");
      case Route::NeedUpgrade:
        return Respond(http::status::upgrade_required, "This path takes a WebSocket\n");
      case Route::BadRequest:
        return Respond(http::status::bad_request, "Bad request\n");
      case Route::Teacher:
        return Respond(http::status::ok, TeacherPage(), "text/html; charset=utf-8");
      case Route::ClassWatch:
        Leave();
        StartTeacherSession(stream_.release_socket(), parser_->release(), state_);
        return;
      case Route::ClassRecords:
        return RespondRecords();
      case Route::TeacherForbidden:
        return Respond(http::status::forbidden, kTeacherRefused);
    }
  }

  void RespondRecords() {
    if (!state_.records)
      return Respond(http::status::not_found, "This server keeps no class records.\n");
    auto filter = RecordsFilter(QueryOf(View(parser_->get().target())));
    if (!filter)
      return Respond(http::status::bad_request, "since=YYYY-MM-DD and lesson=LETTER only\n");
    // The answer comes back to this loop; the session waits for it, whether
    // or not its client is still there.
    bool taken = state_.records->Read(
        *filter, stream_.get_executor(),
        [self = shared_from_this()](RecordsReader::Csv csv) { self->RespondCsv(std::move(csv)); });
    if (!taken) Respond(http::status::service_unavailable, "The class records are busy.\n");
  }

  void RespondCsv(RecordsReader::Csv csv) {
    if (!csv) {
      std::fprintf(stderr, "console: the class records cannot be read: %s\n",
                   csv.error().Text().c_str());
      return Respond(http::status::service_unavailable, "The class records cannot be read.\n");
    }
    Respond(http::status::ok, std::move(*csv), "text/csv; charset=utf-8",
            "attachment; filename=\"class-records.csv\"");
  }

  // The page's answers carry its tag, and may be kept by the browser to be asked after.
  void Respond(http::status status, std::string body,
               const char* type = "text/plain; charset=utf-8", const char* attachment = nullptr,
               const PageAnswer* page = nullptr) {
    // A request that could not be read counts as HTTP/1.1, and its connection ends.
    const auto& request = parser_->get();
    bool whole = parser_->is_header_done();
    bool keepAlive = (status == http::status::ok || page) && whole && request.keep_alive();
    response_ = {status, whole ? request.version() : 11};
    response_.set(http::field::server, kServerName);
    response_.set(http::field::content_type, type);
    response_.set(http::field::cache_control, page ? "no-cache" : "no-store");
    if (page) {
      response_.set(http::field::etag, page->tag);
      response_.set(http::field::vary, "Accept-Encoding");
      if (page->compressed) response_.set(http::field::content_encoding, "gzip");
    }
    response_.set("Referrer-Policy", "no-referrer");
    response_.set("X-Content-Type-Options", "nosniff");
    if (status == http::status::ok || page) response_.set("Content-Security-Policy", kPagePolicy);
    if (status == http::status::method_not_allowed) response_.set(http::field::allow, "GET");
    if (attachment) response_.set(http::field::content_disposition, attachment);
    response_.keep_alive(keepAlive);
    response_.body() = std::move(body);
    response_.prepare_payload();
    stream_.expires_after(kRequestTime);
    http::async_write(stream_, response_,
                      [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
                        if (!error && keepAlive)
                          self->Read();
                        else
                          self->Close();
                      });
  }

  void Close() {
    Leave();
    beast::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  }

  void Leave() { state_.waiting.Remove(waiting_); }

  // Room is needed for a newer connection: this one ends at once, unanswered.
  void Drop() {
    beast::error_code ignored;
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  ServerState& state_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  WaitingList::Id waiting_ = 0;
  http::response<http::string_body> response_;
  asio::steady_timer deadline_;  // for the request being read
  bool timedOut_ = false;
};

}  // namespace

void StartHttpSession(asio::ip::tcp::socket socket, ServerState& state) {
  std::make_shared<HttpSession>(std::move(socket), state)->Start();
}

}  // namespace console::web
