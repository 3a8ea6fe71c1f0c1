#include "console/web/run_groups.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace console::web {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kServerGroup = "server";

// Where the cgroup2 file system is mounted, from this process's mount table.
std::optional<fs::path> GroupMount() {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    // id parent major:minor root mount-point options... - type source options
    std::istringstream fields(line);
    std::string id, parent, device, root, point, field;
    fields >> id >> parent >> device >> root >> point;
    while (fields >> field && field != "-") {
    }
    if (fields >> field && field == "cgroup2" && root == "/") return fs::path(point);
  }
  return std::nullopt;
}

// This process's cgroup in the cgroup2 hierarchy, such as /system.slice/x.service.
std::optional<std::string> OwnGroup() {
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);)
    if (line.starts_with("0::")) return line.substr(3);
  return std::nullopt;
}

bool Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace

std::optional<RunGroups> TakeRunGroups() {
  auto mount = GroupMount();
  auto own = OwnGroup();
  if (!mount || !own || *own == "/" || own->find("/..") != std::string::npos) return std::nullopt;
  // A server run again in its own place, at a reload, is already in the child it made.
  std::string group = own->substr(1);
  if (group.ends_with("/" + std::string(kServerGroup)))
    group.resize(group.size() - kServerGroup.size() - 1);
  fs::path folder = *mount / group;
  if (::access(folder.c_str(), W_OK) != 0 || ::access((folder / "cgroup.procs").c_str(), W_OK) != 0)
    return std::nullopt;
  // A cgroup that hands on controllers holds no process itself.
  std::error_code error;
  fs::path server = folder / kServerGroup;
  fs::create_directory(server, error);
  if (error || !Write(server / "cgroup.procs", std::to_string(::getpid()))) return std::nullopt;
  RunGroups groups{.folder = folder};
  groups.processes = Write(folder / "cgroup.subtree_control", "+pids");
  groups.memory = Write(folder / "cgroup.subtree_control", "+memory");
  return groups;
}

}  // namespace console::web
