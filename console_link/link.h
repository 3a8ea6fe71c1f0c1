#pragma once

#include <optional>
#include <string>

#include "console_link/protocol.h"
#include "console_link/system_error.h"

namespace console_link {

// The three descriptors of a link as one end sees them.
struct Descriptors {
  int video = -1;    // memfd holding the VideoMemory
  int keys = -1;     // pipe: the read end for a program, the write end for the host
  int control = -1;  // one end of a SEQPACKET socketpair
};

// Both ends of a new link, made by the host before it starts a program.
// Nothing is named in the file system.
struct NewLink {
  Descriptors host;         // host.keys is the write end
  Descriptors program;      // program.keys is the read end
  int keysReadByHost = -1;  // the host keeps the read end too, to count waiting keys
};

Result<NewLink> CreateLink();

std::string Encode(const Descriptors& program);
std::optional<Descriptors> Decode(const char* text);

Result<VideoMemory*> MapVideoMemory(int fd);

// Sends a request and waits for its answer. False when the host is gone.
bool Call(int control, const RequestMessage& request, Reply& reply);

}  // namespace console_link
