// The teacher's page's reads of the class records, on a thread of their own:
// a read held in the database holds no loop, the reads waiting behind it are
// bounded, and a stop does not wait for the database.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/records/lesson_record.h"
#include "console/web/http_session.h"
#include "console/web/records_reader.h"
#include "console/web/server_state.h"

namespace console::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;
using Rows = console_link::Result<std::vector<records::ClassRecord>, console_link::Refusal>;

constexpr auto kDeadline = 10s;

// A database that holds each read until released; the reads it was asked,
// by lesson letter, and the most it was asked at once.
struct HeldDatabase {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int inside = 0;
  int most = 0;
  int left = 0;  // reads that have come back out
  std::string asked;

  // Waits, with a deadline, until `asked` reads have come in.
  bool AwaitAsked(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kDeadline, [&] { return asked.size() >= count; });
  }
  bool AwaitLeft(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kDeadline, [&] { return left >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

RecordsQuery Held(const std::shared_ptr<HeldDatabase>& database) {
  return [database](const records::Filter& filter) -> Rows {
    std::unique_lock lock(database->mutex);
    database->asked += filter.letter.value_or('-');
    database->most = std::max(database->most, ++database->inside);
    database->changed.notify_all();
    database->changed.wait(lock, [&] { return database->released; });
    --database->inside;
    ++database->left;
    database->changed.notify_all();
    const std::string line = "\"ANNA LIND\",\"12-24-2026\",\"Fluids\",1";
    return std::vector{records::MakeClassRecord("1", *records::ParseLessonRecord(line),
                                                records::Clock::now(), 1, "lab")};
  };
}

records::Filter Lesson(char letter) {
  records::Filter filter;
  filter.letter = letter;
  return filter;
}

TEST(RecordsReader, ReadsOneAtATimeOffTheLoopAndRefusesBeyondItsQueue) {
  auto database = std::make_shared<HeldDatabase>();
  asio::io_context loop;
  auto open = asio::make_work_guard(loop);
  std::vector<std::string> answered;
  std::vector<std::thread::id> answeredOn;
  {
    RecordsReader reader(Held(database), 2);
    const auto answer = [&](char letter) {
      return [&, letter](RecordsReader::Csv csv) {
        ASSERT_TRUE(csv);
        EXPECT_NE(csv->find("ANNA LIND"), std::string::npos);
        answered.emplace_back(1, letter);
        answeredOn.push_back(std::this_thread::get_id());
      };
    };
    ASSERT_TRUE(reader.Read(Lesson('A'), loop.get_executor(), answer('A')));
    ASSERT_TRUE(database->AwaitAsked(1));
    EXPECT_TRUE(reader.Read(Lesson('B'), loop.get_executor(), answer('B')));
    EXPECT_TRUE(reader.Read(Lesson('C'), loop.get_executor(), answer('C')));
    EXPECT_FALSE(reader.Read(Lesson('D'), loop.get_executor(), answer('D')))
        << "a third read waits behind a queue of two";
    // Nothing is answered on the loop while the database holds the read.
    EXPECT_EQ(loop.poll(), 0u);
    database->Release();
    while (answered.size() < 3 && loop.run_one_for(kDeadline) > 0) {
    }
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"A", "B", "C"}));
  for (const auto& on : answeredOn) EXPECT_EQ(on, std::this_thread::get_id());
  EXPECT_EQ(database->asked, "ABC");
  EXPECT_EQ(database->most, 1) << "the reader connection is used by one thread at a time";
}

TEST(RecordsReader, StopsWithoutWaitingForTheDatabase) {
  auto database = std::make_shared<HeldDatabase>();
  asio::io_context loop;
  auto held = std::make_shared<int>(0);  // one copy in each answer not yet given
  {
    RecordsReader reader(Held(database), RecordsReader::kWaiting, 20ms);
    for (char letter : {'A', 'B'})
      ASSERT_TRUE(reader.Read(Lesson(letter), loop.get_executor(),
                              [held](RecordsReader::Csv) { ADD_FAILURE() << "answered"; }));
    ASSERT_TRUE(database->AwaitAsked(1));
  }
  // Both answers went with the stop, on this thread, though the read is still held.
  EXPECT_EQ(held.use_count(), 1);
  {
    std::lock_guard lock(database->mutex);
    EXPECT_EQ(database->inside, 1);
  }
  // The read left behind ends on its own, and posts nothing.
  database->Release();
  ASSERT_TRUE(database->AwaitLeft(1));
  EXPECT_EQ(loop.poll(), 0u);
  EXPECT_EQ(database->asked, "A");
}

// A client of the server under test, with a deadline on each answer.
class Client {
 public:
  explicit Client(std::uint16_t port) : socket_(io_), host_("127.0.0.1:" + std::to_string(port)) {
    socket_.connect({asio::ip::address_v4::loopback(), port});
  }
  void Send(const std::string& target) {
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, host_);
    http::write(socket_, request);
  }
  http::response<http::string_body> Answer() {
    http::response<http::string_body> response;
    std::optional<beast::error_code> done;
    http::async_read(socket_, buffer_, response,
                     [&](beast::error_code error, std::size_t) { done = error; });
    io_.restart();
    io_.run_for(kDeadline);
    if (!done) {
      socket_.cancel();
      io_.restart();
      io_.run();
      ADD_FAILURE() << "no answer in time";
    } else {
      EXPECT_FALSE(*done) << done->message();
    }
    return response;
  }
  void Close() { socket_.close(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::string host_;
};

// The server's first loop, with its listener: each connection to an HTTP session.
void Accept(asio::ip::tcp::acceptor& acceptor, ServerState& state) {
  acceptor.async_accept([&](boost::system::error_code error, asio::ip::tcp::socket socket) {
    if (error) return;
    StartHttpSession(std::move(socket), state);
    Accept(acceptor, state);
  });
}

TEST(RecordsReader, TheServersLoopAnswersOthersWhileARecordsReadIsHeld) {
  auto database = std::make_shared<HeldDatabase>();
  Loop first(0);
  ServerState state(ServerOptions{}, {&first});
  state.access.teacherToken = "teacher-token";
  state.access.localHostOnly = true;
  state.waiting.SetLimits({64, 64});
  state.records = std::make_unique<RecordsReader>(Held(database), 1);
  asio::ip::tcp::acceptor acceptor(first.io, {asio::ip::address_v4::loopback(), 0});
  Accept(acceptor, state);
  std::thread serving([&] { first.io.run(); });
  const std::uint16_t port = acceptor.local_endpoint().port();
  const std::string records = "/teacher/records.csv?token=teacher-token";

  Client held(port), waiting(port), refused(port), student(port);
  held.Send(records + "&lesson=A");
  ASSERT_TRUE(database->AwaitAsked(1));
  waiting.Send(records + "&lesson=B");
  // The loop is free: a student's page is served while A is in the database,
  // and by then B waits.
  student.Send("/");
  EXPECT_EQ(student.Answer().result(), http::status::ok);
  refused.Send(records + "&lesson=C");
  auto busy = refused.Answer();
  EXPECT_EQ(busy.result(), http::status::service_unavailable);
  EXPECT_EQ(busy.body(), "The class records are busy.\n");
  // B's client goes away before its answer; the server answers into nothing.
  waiting.Close();
  database->Release();
  auto csv = held.Answer();
  EXPECT_EQ(csv.result(), http::status::ok);
  EXPECT_NE(csv.body().find("ANNA LIND"), std::string::npos);
  ASSERT_TRUE(database->AwaitLeft(2));
  Client after(port);
  after.Send(records);
  EXPECT_EQ(after.Answer().result(), http::status::ok);
  EXPECT_EQ(database->asked, "AB-");

  asio::post(first.io, [&] { first.io.stop(); });
  serving.join();
}

}  // namespace
}  // namespace console::web
