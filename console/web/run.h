#pragma once

#include <sys/types.h>

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/records/class_record.h"
#include "console/web/channel.h"
#include "console/web/run_page.h"
#include "console/web/run_records.h"
#include "console/web/run_state.h"
#include "console/web/run_takeback.h"
#include "console/web/server_state.h"

namespace console::web {

// How a page's connection ended.
enum class Parting {
  Lost,     // it broke or fell silent: the page may come back
  Goodbye,  // the page said it is going away, as at a reload or a closed tab
  Broken,   // the page broke the protocol: it is not coming back
};

// One run, as the server holds it: its host process, its folder, its channel
// and the state it keeps in step with its page. It outlives its page's
// WebSocket session: a page that comes back with its secret gets it again.
// It lives on one of the server's loops, with its page, and all its calls are
// made there: a page that comes back on another loop takes it along.
class Run : public RunOwner, public std::enable_shared_from_this<Run> {
 public:
  Run(ServerState& state, Loop& home, std::string secret);

  // Starts a run for `page`, on the page's loop, in the place the page took
  // with TakePlace; the page is told why when it cannot.
  static void Start(ServerState& state, Loop& home, const std::shared_ptr<RunPage>& page);

  // Takes back a run a server that died left, to wait for its page.
  static void TakeBack(ServerState& state, Loop& home, KeptRun kept);

  void Handover(std::string secret, std::shared_ptr<RunPage> page, Loop& pageLoop) override;
  // `page`'s connection has closed; unless it broke the protocol, the run waits for a page
  // to come back.
  void Lost(const RunPage* page, Parting parting);
  // Key message `number` from the page; one already taken is dropped.
  void TakeKeys(std::uint32_t number, std::vector<console_link::KeyRecord> keys);
  void PostEnded(int waitStatus) override;
  void PostStop(EndReason reason) override;
  void RunEnded(int waitStatus);
  void StopRun(EndReason reason);
  bool Ending() const override { return stopping_ || ended_ || leaving_; }
  bool HasSecret(std::string_view secret) const override;
  Loop& Home() const override { return *home_.load(); }

 private:
  // Calls `call` on the run's loop, while the run is still held; after it, where it moves.
  template <typename Call>
  void OnLoop(Call call);
  void Resume(const std::shared_ptr<RunPage>& page);
  void LetPageGo();
  void MoveTo(Loop& loop, std::shared_ptr<RunPage> page);
  void Arrive(int channel, std::chrono::steady_clock::time_point idleUntil,
              std::shared_ptr<RunPage> page);
  void ArmIdleUntil(std::chrono::steady_clock::time_point until);
  void Watched(bool watched);
  void ShowTeacher();
  void NoteWhere();
  // Takes the record the run's launcher has just written; the teacher's pages
  // are told, for the student's name.
  void SeeRecord();
  void ReadChannel();
  bool DrainChannel();
  void TakenBackRunEnded();
  void Announce();
  void Take(ChannelPacket packet);
  void ArmIdle();
  void Stop();
  void AwaitPage(std::chrono::milliseconds wait, EndReason reason);

  // What waits on the run's loop: moving to another, they are made again there.
  struct Waits {
    explicit Waits(boost::asio::io_context& io) : channel(io), idle(io), kill(io), resume(io) {}
    boost::asio::posix::stream_descriptor channel;
    boost::asio::steady_timer idle;
    boost::asio::steady_timer kill;
    boost::asio::steady_timer resume;  // while no page is connected
  };

  ServerState& state_;
  std::atomic<Loop*> home_;
  const std::string secret_;
  std::unique_ptr<Waits> waits_;
  // Its moves to other loops: what was waited for before the last is no longer the run's.
  std::atomic<unsigned> moves_ = 0;
  RunState run_;
  RunRecords records_;
  std::shared_ptr<ClassView> view_ = std::make_shared<ClassView>();  // the teacher's pages'
  std::shared_ptr<RunPage> page_;  // the page that shows the run, while one does
  std::string address_;            // where its page last came from
  WaitingList::Id waiting_ = 0;    // on the server's list while no page is connected
  std::filesystem::path folder_;
  std::string failure_;  // the program's sentence about its failure
  pid_t pid_ = -1;
  std::optional<EndReason> reason_;
  std::atomic<bool> stopping_ = false;  // it was told to end
  std::atomic<bool> ended_ = false;     // it has ended and been reaped
  std::atomic<bool> leaving_ = false;   // it gave its place up, waiting for its page, and is to end
  bool takenBack_ = false;  // its host is no child of this server: its channel's close is its end
};

}  // namespace console::web
