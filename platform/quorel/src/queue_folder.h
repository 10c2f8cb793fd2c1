// Where queues live: $XDG_RUNTIME_DIR (default /tmp) / "<edition lower-case>-<uid>", mode 0700,
// owned by this user; "<uid>+<namespace>" in place of "<uid>" in a run's namespace. Read from the
// environment on every call, so a test can move it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace quorel {

// The folder, made when `create` is set. False when it is missing, is not a real folder (a link
// counts as not), belongs to another user, or cannot be made private, or the namespace is refused.
// Any thread.
bool QueueFolder(bool create, std::string* folder);

// UTF-8 queue name rules: non-empty, no '/', not starting with '.' (the lock files are hidden),
// and short enough for a socket address.
bool ValidQueueName(const std::string& name);

// The socket address of queue `name` in `folder`; false when the path does not fit.
bool QueueAddress(const std::string& folder, const std::string& name, sockaddr_un* addr, socklen_t* length);

}  // namespace quorel
