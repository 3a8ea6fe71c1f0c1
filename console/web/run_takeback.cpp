#include "console/web/run_takeback.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <system_error>

#include "console/web/host_socket.h"
#include "console/web/run_folder.h"

namespace console::web {
namespace {

namespace fs = std::filesystem;

// A host that waits answers at once; on a machine that is busy, they all
// get this long, while the pages that come back wait in the listening queue.
constexpr auto kAnswerTime = std::chrono::seconds(10);

// Connected to the socket `name` in the folder open as `folder`, without
// waiting; -1 where nobody listens there.
int Connect(int folder, const std::string& name) {
  // Through the open folder, the address stays short however deep the folder lies.
  std::string path = "/proc/self/fd/" + std::to_string(folder) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Reaching {
  KeptRun run;
  bool kept = false, pictured = false, texted = false;
  bool Whole() const { return kept && pictured && texted && !run.secret.empty(); }
};

// Reads what each host sends on taking a server: what it kept, its picture and its text.
void ReadWhatHostsKept(std::vector<Reaching>& reaching) {
  auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  for (;;) {
    std::vector<pollfd> polled;
    std::vector<Reaching*> waited;
    for (Reaching& one : reaching)
      if (one.run.channel >= 0 && !one.Whole()) {
        polled.push_back({one.run.channel, POLLIN, 0});
        waited.push_back(&one);
      }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (polled.empty() || left.count() <= 0) break;
    if (::poll(polled.data(), polled.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      break;
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      Reaching& one = *waited[i];
      bool open = ReceivePackets(one.run.channel, [&one](ChannelPacket packet) {
        if (auto* kept = std::get_if<ChannelKept>(&packet)) {
          one.run.secret = std::move(kept->secret);
          one.run.state.Restore(kept->taken);
          one.kept = true;
        } else if (auto* picture = std::get_if<PackedPicture>(&packet)) {
          one.run.state.SetPicture(*picture);
          one.pictured = true;
        } else if (auto* text = std::get_if<common::ScreenLines>(&packet)) {
          one.run.state.SetText(std::move(*text));
          one.texted = true;
        }
      });
      if (!open) {
        ::close(one.run.channel);
        one.run.channel = -1;
      }
    }
  }
}

}  // namespace

std::vector<KeptRun> ReachKeptRuns(const fs::path& folder,
                                   const std::function<void(const fs::path& runFolder)>& ended) {
  std::vector<Reaching> reaching;
  int open = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::error_code error;
  if (open >= 0) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
      std::string name = entry.path().filename().string();
      auto runFolder = RunFolderOfSocket(name);
      if (!runFolder || !runFolder->starts_with(kRunPrefix)) continue;
      int channel = Connect(open, name);
      if (channel < 0) continue;
      Reaching one;
      one.run.channel = channel;
      one.run.folder = folder / *runFolder;
      ucred peer{};
      socklen_t size = sizeof(peer);
      ::getsockopt(channel, SOL_SOCKET, SO_PEERCRED, &peer, &size);
      one.run.host = peer.pid;
      reaching.push_back(std::move(one));
    }
    ::close(open);
  }
  ReadWhatHostsKept(reaching);
  std::vector<KeptRun> runs;
  std::set<fs::path> kept;
  for (Reaching& one : reaching) {
    if (one.Whole()) {
      kept.insert(one.run.folder);
      runs.push_back(std::move(one.run));
    } else if (one.run.channel >= 0) {
      // A host too slow to answer ends its run, which nobody else would.
      std::fprintf(stderr, "console: the run in %s did not answer in time: it ends\n",
                   one.run.folder.c_str());
      [[maybe_unused]] bool told = SendPacket(one.run.channel, ChannelEnd{}, SendMode::DropFull);
      ::close(one.run.channel);
    }
  }
  // What no host answers for is left by runs that have ended.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const fs::path& path = entry.path();
    std::string name = path.filename().string();
    if (name.starts_with(kRunPrefix) && !kept.contains(path)) ended(path);
    auto runFolder = RunFolderOfSocket(name);
    if (runFolder && runFolder->starts_with(kRunPrefix) && !kept.contains(folder / *runFolder)) {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  }
  return runs;
}

}  // namespace console::web
