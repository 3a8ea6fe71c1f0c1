/*
 * Turns a description of what a run may reach into kernel restrictions on the calling process. The
 * Landlock version decides how much is asked for: LandlockVersion reads it, ConfinementFor pairs
 * it with the places to read, and Confine makes a ruleset of both, with one Allow call per place,
 * before it restricts the process. The socket filter is a separate mechanism and is applied even
 * where the version is 0. A step that fails gives a Refusal, and the steps after it are skipped.
 * ConfinementSummary only puts the same settings into words.
 */
#include "console/web/run_confinement.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace console::web {
namespace {

namespace fs = std::filesystem;

// The rights and attributes of kernels newer than the header Debian ships.
constexpr std::uint64_t kTruncate = 1ULL << 14;             // from version 3
constexpr std::uint64_t kDeviceControl = 1ULL << 15;        // from version 5
constexpr std::uint64_t kScopeAbstractSockets = 1ULL << 0;  // from version 6
constexpr std::uint64_t kScopeSignals = 1ULL << 1;          // from version 6
constexpr std::uint64_t kTcpBindAndConnect = 0b11;          // from version 4
constexpr int kFirstWithNetwork = 4;
constexpr int kFirstWithScopes = 6;

// The ruleset's attributes as the newest kernels take them; an older kernel
// is given only the part it knows.
struct RulesetAttributes {
  // The kernel reads these by position, so their order and width must stay: AttributesSize cuts
  // the struct at a field's offset.
  std::uint64_t handledFiles = 0;
  std::uint64_t handledNetwork = 0;
  std::uint64_t scoped = 0;
};

// The rights that mean something on a single file; Allow cuts a rule for anything but a folder
// down to these.
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE | kTruncate | kDeviceControl;
constexpr std::uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

// The system's read-only folders a program and its loader read from; those
// missing here are passed over.
constexpr std::array kSystemFolders = {"/usr",   "/bin",   "/sbin",   "/lib",
                                       "/lib32", "/lib64", "/libx32", "/etc"};
constexpr const char* kNullDevice = "/dev/null";
constexpr const char* kOwnProcessEntry = "/proc/self";

// What a ruleset handles is denied unless a rule allows it. MAKE_SYM is the highest right of
// version 1, so shifting it up by one and subtracting 1 sets it and every bit below; later
// versions add one bit each, and a bit the kernel does not know would make it reject the ruleset.
std::uint64_t HandledFileRights(int version) {
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (version >= 3) rights |= kTruncate;
  if (version >= 5) rights |= kDeviceControl;
  return rights;
}

// With three 8-byte fields this gives 8 bytes for version 3, 16 for version 4 and 24 for version
// 6.
std::size_t AttributesSize(int version) {
  if (version >= kFirstWithScopes) return sizeof(RulesetAttributes);
  if (version >= kFirstWithNetwork) return offsetof(RulesetAttributes, scoped);
  return offsetof(RulesetAttributes, handledNetwork);
}

using Done = console_link::Result<void, console_link::Refusal>;

// Reads errno, so it has to be called before another system call can change it.
console_link::Refusal Failure(const char* what, const std::string& path) {
  return {std::string(what) + (path.empty() ? "" : " " + path) + ": " + std::strerror(errno)};
}

// Lets the ruleset `ruleset` do `rights` under `path` (or on it, for a
// file); a path that is not there is passed over where `mayBeMissing`.
Done Allow(int ruleset, const std::string& path, std::uint64_t rights, std::uint64_t handled,
           bool mayBeMissing) {
  int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) {
    if (mayBeMissing && errno == ENOENT) return {};
    return Failure("cannot open", path);
  }
  struct stat status {};
  // The kernel rejects a rule that gives folder rights on a file: for a linked lesson file,
  // kReadRights loses READ_DIR here and keeps reading and executing.
  if (::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode)) rights &= kFileRights;
  // A right the ruleset does not handle would make the kernel reject the rule too.
  landlock_path_beneath_attr beneath{.allowed_access = rights & handled, .parent_fd = fd};
  long added = ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0);
  // The result is built before the descriptor is closed, while errno is still that of the rule.
  Done allowed = added == 0 ? Done() : Done(Failure("cannot allow", path));
  ::close(fd);
  return allowed;
}

// No new socket, of any family, or with the network only those of the
// internet; io_uring, which makes sockets of its own, not at all. The
// program's link, inherited or made by socketpair, goes on working.
Done FilterSockets(RunNetwork network) {
  // Calls that match no rule go through, so the Landlock calls Confine makes after loading this
  // filter still work.
  scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return console_link::Refusal{"cannot make a system call filter"};
  const std::uint32_t refuse = SCMP_ACT_ERRNO(EACCES);
  int added = ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(io_uring_setup), 0);
  if (network == RunNetwork::None) {
    if (added == 0) added = ::seccomp_rule_add(filter, refuse, SCMP_SYS(socket), 0);
  } else {
    // One rule per refused family, because rules for the same call add up: "not AF_INET" beside
    // "not AF_INET6" would refuse both.
    for (int family = 0; family < AF_MAX && added == 0; ++family)
      if (family != AF_INET && family != AF_INET6)
        added = ::seccomp_rule_add(filter, refuse, SCMP_SYS(socket), 1,
                                   SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(family)));
    // Family numbers from AF_MAX up, which the loop does not reach, are refused by a single
    // comparison.
    if (added == 0)
      added = ::seccomp_rule_add(filter, refuse, SCMP_SYS(socket), 1,
                                 SCMP_A0(SCMP_CMP_GE, static_cast<scmp_datum_t>(AF_MAX)));
  }
  if (added == 0) added = ::seccomp_load(filter);
  ::seccomp_release(filter);
  // libseccomp returns the error as a negative number, hence the changed sign for strerror.
  if (added != 0)
    return console_link::Refusal{std::string("cannot filter the run's sockets: ") +
                                 std::strerror(-added)};
  return {};
}

}  // namespace

// Asks for this process's own seccomp mode, which changes nothing; the call fails where the kernel
// was built without seccomp.
bool SocketFilterAvailable() {
  return ::prctl(PR_GET_SECCOMP) >= 0;
}

std::string ConfinementSummary(const RunConfinement& confinement) {
  std::string text = "lesson programs: ";
  const bool internet = confinement.network == RunNetwork::Internet;
  if (confinement.version == 0)
    text += "this kernel has no Landlock: runs are not kept apart by the kernel";
  else
    text += "Landlock " + std::to_string(confinement.version) + " keeps each run to its folder";
  if (confinement.version >= kFirstWithNetwork && !internet) text += " and refuses TCP";
  if (internet)
    text += "; the lesson folder's programs may use the internet";
  else
    text += confinement.socketFilter ? "; no new sockets"
                                     : "; this kernel filters no system calls: sockets are open";
  text += confinement.groups.empty()
              ? "; each run ends with all it started, by its host"
              : "; each run ends with all it started, in a cgroup of its own";
  const RunLimits& limits = confinement.limits;
  auto limit = [](std::uint64_t value, const char* unit) {
    return value == 0 ? std::string("no limit") : std::to_string(value) + unit;
  };
  text += "; processes ";
  // A limit of 0 takes this branch whether or not there is a cgroup, since `limit` then gives "no
  // limit" and drops the unit. With 64 and no cgroup limit, a user other than root reads "64
  // (rlimit of the user)".
  if (limits.processes == 0 || confinement.groupsLimitProcesses)
    text += limit(static_cast<std::uint64_t>(limits.processes), " (cgroup)");
  else if (::getuid() == 0)
    text += std::to_string(limits.processes) + " (not kept for root: the rlimit does not hold)";
  else
    text += std::to_string(limits.processes) + " (rlimit of the user)";
  text += ", memory ";
  if (limits.memoryMiB == 0 || confinement.groupsLimitMemory)
    text += limit(limits.memoryMiB, " MiB (cgroup)");
  else if (!kAddressSpaceLimited)
    text += std::to_string(limits.memoryMiB) + " MiB (not kept in a sanitizer build)";
  else
    text += std::to_string(limits.memoryMiB) + " MiB (address space)";
  text += ", each file " + limit(limits.fileMiB, " MiB") + ", the run folder " +
          limit(limits.folderMiB, " MiB");
  return text;
}

// With this flag, no attributes and size 0, the call returns the version number and makes no
// ruleset, so there is no descriptor to close.
int LandlockVersion() {
  long version =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version > 0 ? static_cast<int>(version) : 0;
}

// Fills in only the version and the readable places; the network, socket filter, limits and cgroup
// keep their defaults.
RunConfinement ConfinementFor(int version, const fs::path& lessons, const fs::path& program) {
  RunConfinement confinement;
  confinement.version = version;
  for (const char* folder : kSystemFolders) confinement.readable.emplace_back(folder);
  std::error_code error;
  confinement.readable.push_back(fs::weakly_canonical(lessons, error));
  // A run reaches the lesson files through links in its folder, and the
  // lesson folder's own links lead further: each place they lead to is read.
  for (const fs::directory_entry& entry : fs::directory_iterator(lessons, error)) {
    std::error_code linkError;
    if (!entry.is_symlink(linkError)) continue;
    // Landlock checks the file a link leads to, not the link, so the target needs a rule of its
    // own. A link that leads nowhere is skipped.
    fs::path target = fs::canonical(entry.path(), linkError);
    if (!linkError) confinement.readable.push_back(target);
  }
  // The program's own folder, with the parts it may start from beside it.
  if (program.has_parent_path()) {
    fs::path file = fs::canonical(program, error);
    if (!error) confinement.readable.push_back(file.parent_path());
  }
  return confinement;
}

Done Confine(const RunConfinement& confinement, const fs::path& runFolder) {
  // Without privileges, a process may load a filter only after giving up new ones.
  if (confinement.socketFilter && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return Failure("cannot give up new privileges", {});
  if (confinement.socketFilter)
    if (Done filtered = FilterSockets(confinement.network); !filtered) return filtered;
  // The filter is already loaded here and cannot be taken off, so a refusal further down still
  // leaves the process without its sockets.
  if (confinement.version == 0) return {};
  RulesetAttributes attributes;
  attributes.handledFiles = HandledFileRights(confinement.version);
  // No rule ever allows a port, so handling these two rights refuses every TCP bind and connect.
  // With the internet allowed they stay unhandled, and so unrestricted.
  if (confinement.version >= kFirstWithNetwork && confinement.network == RunNetwork::None)
    attributes.handledNetwork = kTcpBindAndConnect;
  if (confinement.version >= kFirstWithScopes)
    attributes.scoped = kScopeAbstractSockets | kScopeSignals;
  int ruleset = static_cast<int>(
      ::syscall(SYS_landlock_create_ruleset, &attributes, AttributesSize(confinement.version), 0));
  if (ruleset < 0) return Failure("cannot make a Landlock ruleset", {});
  std::uint64_t handled = attributes.handledFiles;
  // The run folder gets every handled right and must exist. Rights from several rules add up along
  // a path, so it stays writable even if it lies under a readable folder.
  Done done = Allow(ruleset, runFolder.string(), handled, handled, false);
  if (done)
    done = Allow(ruleset, kNullDevice, LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE,
                 handled, true);
  // The link is resolved as it is opened, so the rule covers the entry of the process calling
  // Confine, not those of processes it forks later.
  if (done)
    done = Allow(ruleset, kOwnProcessEntry,
                 LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR, handled, false);
  for (const fs::path& place : confinement.readable)
    if (done) done = Allow(ruleset, place.string(), kReadRights, handled, true);
  // Landlock asks for this as well, and it has not been done yet where there is no socket filter.
  if (done && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    done = Failure("cannot give up new privileges", {});
  // Comes last, once the rules are complete; the restriction outlives the ruleset's descriptor,
  // which is closed next.
  if (done && ::syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    done = Failure("cannot restrict the run", {});
  ::close(ruleset);
  return done;
}

}  // namespace console::web
