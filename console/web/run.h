#pragma once

#include <sys/types.h>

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
class Run : public RunOwner, public std::enable_shared_from_this<Run> {
 public:
  Run(ServerState& state, boost::asio::any_io_executor executor, std::string secret);

  // Starts a run for `page`; the page is told why when it cannot.
  static void Start(ServerState& state, boost::asio::any_io_executor executor,
                    const std::shared_ptr<RunPage>& page);

  // Takes back a run a server that died left, to wait for its page.
  static void TakeBack(ServerState& state, boost::asio::any_io_executor executor, KeptRun kept);

  bool Resume(std::string_view secret, const std::shared_ptr<RunPage>& page) override;
  // `page`'s connection has closed; unless it broke the protocol, the run waits for a page
  // to come back.
  void Lost(const RunPage* page, Parting parting);
  // Key message `number` from the page; one already taken is dropped.
  void TakeKeys(std::uint32_t number, std::vector<console_link::KeyRecord> keys);
  void RunEnded(int waitStatus) override;
  void StopRun(EndReason reason) override;
  bool Ending() const override { return stopping_ || ended_; }

 private:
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

  ServerState& state_;
  std::string secret_;
  boost::asio::posix::stream_descriptor channel_;
  boost::asio::steady_timer idle_;
  boost::asio::steady_timer kill_;
  boost::asio::steady_timer resume_;  // while no page is connected
  RunState run_;
  RunRecords records_;
  std::shared_ptr<RunPage> page_;  // the page that shows the run, while one does
  std::string address_;            // where its page last came from
  WaitingList::Id waiting_ = 0;    // on the server's list while no page is connected
  std::filesystem::path folder_;
  std::string failure_;  // the program's sentence about its failure
  pid_t pid_ = -1;
  std::optional<EndReason> reason_;
  bool stopping_ = false;   // it was told to end
  bool ended_ = false;      // it has ended and been reaped
  bool takenBack_ = false;  // its host is no child of this server: its channel's close is its end
};

}  // namespace console::web
