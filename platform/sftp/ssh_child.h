#pragma once
// The `ssh` process: started without a shell, its standard input and output
// one socket (so a write after its death fails rather than raising SIGPIPE),
// its standard error a pipe of its own.
#include <sys/types.h>

#include <string>

#include "platform/sftp/ssh_command.h"

namespace platform::sftp {

class SshChild {
public:
    SshChild() = default;
    ~SshChild();
    SshChild(const SshChild&) = delete;
    SshChild& operator=(const SshChild&) = delete;

    // False with `error` set when it could not be started.
    bool Start(const SshCommand& command, std::string* error);
    // Ends it (and what it started in its process group) and reaps it;
    // its exit status as waitpid gives it, -1 when there was none. Its
    // standard error stays open to be read to the end.
    int Stop();
    // Reaps it when it has ended by itself; true then, with its status.
    bool Ended(int* status);

    int fd() const { return socket_; }        // SFTP in both directions, non-blocking
    int stderrFd() const { return stderr_; }  // non-blocking
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int socket_ = -1;
    int stderr_ = -1;
    int status_ = -1;
};

}  // namespace platform::sftp
