#pragma once
// sftp:// requests through the user's own OpenSSH client. One session is
// kept between requests to the same place; when it has died a new one is
// started, and a request that finds its reused session dead on the way is
// tried once more on a fresh one.
#include <memory>
#include <set>
#include <string>

#include "platform/sftp/sftp_client.h"
#include "platform/transfer.h"

namespace platform::sftp {

class SftpTransfer : public Transfer {
public:
    // `askpassProgram`: the executable that answers ssh's password prompt
    // (our own, see AskpassMain); empty: passwords are never offered.
    explicit SftpTransfer(std::string askpassProgram);
    ~SftpTransfer() override;

    TransferResult Perform(const TransferRequest& request, const std::atomic<bool>& abandon) override;

private:
    struct Place;
    TransferResult Attempt(const TransferRequest& request, const Place& place, bool* retry);
    TransferResult Upload(const TransferRequest& request, const Place& place, bool* retry);
    TransferResult ConnectFailure(const Place& place, const SftpStatus& up);
    std::string FailureWords(const SftpStatus& s, const std::string& folder, uint64_t needed);

    std::string askpassProgram_;
    std::unique_ptr<SftpClient> client_;
    std::string clientKey_;    // the place and credentials it was made for
    std::set<std::string> toldNoPosixRename_;
};

// The parts of an sftp:// URL: the path percent-decoded, a "/~/" start
// made relative to the login folder. False when it is no such URL.
bool ParseSftpUrl(const std::string& url, std::string* user, std::string* host, int* port, std::string* path);

}  // namespace platform::sftp
