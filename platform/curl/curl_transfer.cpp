#include "platform/curl/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr size_t kResponseKept = 4096;

constexpr size_t kWholeAnswerKept = 64u << 20;

struct Call {
    const TransferRequest* request;
    const std::atomic<bool>* abandon;
    size_t readOffset = 0;
    std::string response;
    TransferResult* result;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
    Call& call = *static_cast<Call*>(user);
    const std::string& body = call.request->body;
    size_t n = std::min(size * count, body.size() - call.readOffset);
    std::memcpy(buffer, body.data() + call.readOffset, n);
    call.readOffset += n;
    return n;
}

size_t KeepResponse(char* data, size_t size, size_t count, void* user) {
    Call& call = *static_cast<Call*>(user);
    size_t n = size * count;
    const size_t kept = call.request->wholeAnswer ? kWholeAnswerKept : kResponseKept;
    if (call.request->wholeAnswer && call.response.size() + n > kept) return 0;  // fails the transfer
    if (call.response.size() < kept) call.response.append(data, std::min(n, kept - call.response.size()));
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Call*>(user)->abandon->load() ? 1 : 0;
}

// Rewinding happens when a server asks for authentication after the body
// started (HTTP 401) or on a redirect.
int Seek(void* user, curl_off_t offset, int origin) {
    Call& call = *static_cast<Call*>(user);
    if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > call.request->body.size())
        return CURL_SEEKFUNC_CANTSEEK;
    call.readOffset = static_cast<size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

curl_slist* List(const std::vector<std::string>& items) {
    curl_slist* list = nullptr;
    for (const std::string& item : items) list = curl_slist_append(list, item.c_str());
    return list;
}

// The one protocol a request's URL names, when it is one uploads use; curl
// is held to it, for the request and for any redirect, so no value can
// make it read a local file or speak another protocol.
const char* ProtocolOf(const std::string& url) {
    size_t end = url.find("://");
    if (end == std::string::npos) return nullptr;
    std::string scheme = url.substr(0, end);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"ftp", "ftps", "https", "http"})
        if (scheme == known) return known;
    return nullptr;
}

// curl 7.88 takes the netrc password only for a user named in the URL, not
// for one set with CURLOPT_USERNAME.
bool UserInUrl(const TransferSecurity& s) { return s.useNetrc && s.password.empty() && !s.user.empty(); }

std::string WithUser(const std::string& url, const std::string& user) {
    CURLU* u = curl_url();
    std::string result = url;
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_USER, user.c_str(), CURLU_URLENCODE) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK)
        result = text;
    curl_free(text);
    curl_url_cleanup(u);
    return result;
}

void SetSecurity(CURL* h, const TransferSecurity& s) {
    if (!s.user.empty() && !UserInUrl(s)) curl_easy_setopt(h, CURLOPT_USERNAME, s.user.c_str());
    if (!s.password.empty()) curl_easy_setopt(h, CURLOPT_PASSWORD, s.password.c_str());
    else if (s.useNetrc) {
        curl_easy_setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
        if (!s.netrcFile.empty()) curl_easy_setopt(h, CURLOPT_NETRC_FILE, s.netrcFile.c_str());
    }
    if (!s.awsSigV4.empty()) curl_easy_setopt(h, CURLOPT_AWS_SIGV4, s.awsSigV4.c_str());
    if (!s.caFile.empty()) {
        // The system's folder of CAs stays in use beside the extra file.
        curl_easy_setopt(h, CURLOPT_CAINFO, s.caFile.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (s.requireTls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (s.tls12Max)
        curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
}

}  // namespace

CurlTransfer::CurlTransfer() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    handle_ = curl_easy_init();
}

CurlTransfer::~CurlTransfer() {
    if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

TransferResult CurlTransfer::Perform(const TransferRequest& request, const std::atomic<bool>& abandon) {
    TransferResult result;
    CURL* h = static_cast<CURL*>(handle_);
    if (!h) {
        result.error = "libcurl could not be started";
        return result;
    }
    // A reset keeps the open connections and TLS sessions.
    curl_easy_reset(h);
    const char* protocol = ProtocolOf(request.url);
    if (!protocol) {
        result.error = "the address's protocol is not one uploads use";
        return result;
    }
    Call call{&request, &abandon, 0, {}, &result};
    char errorText[CURL_ERROR_SIZE] = "";
    const std::string url =
        UserInUrl(request.security) ? WithUser(request.url, request.security.user) : request.url;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocol);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocol);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, request.limits.connectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.limits.lowSpeedBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.limits.lowSpeedSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, request.limits.totalSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &call);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, KeepResponse);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &call);
    if (request.upload) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadBody);
        curl_easy_setopt(h, CURLOPT_READDATA, &call);
        curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, Seek);
        curl_easy_setopt(h, CURLOPT_SEEKDATA, &call);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.wholeAnswer) {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        if (!request.body.empty()) curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    } else if (request.method.empty()) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);  // commands only
    }
    if (!request.method.empty()) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.createFolders)
        curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    SetSecurity(h, request.security);
    std::vector<std::string> headerLines = request.headers;
    bool http = std::strncmp(protocol, "http", 4) == 0;
    // No "Expect: 100-continue": servers that do not answer it cost every
    // upload a second of curl's waiting. curl 7.88 signs an emptied header
    // as if it were sent, so a signed (S3) request keeps the header and
    // only the wait goes.
    if (http && request.upload) {
        if (request.security.awsSigV4.empty()) headerLines.push_back("Expect:");
        curl_easy_setopt(h, CURLOPT_EXPECT_100_TIMEOUT_MS, 0L);
    }
    curl_slist* headers = List(headerLines);
    curl_slist* quote = List(request.quote);
    curl_slist* postQuote = List(request.postQuote);
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    if (quote) curl_easy_setopt(h, CURLOPT_QUOTE, quote);
    if (postQuote) curl_easy_setopt(h, CURLOPT_POSTQUOTE, postQuote);

    CURLcode code = curl_easy_perform(h);

    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t sent = 0, micros = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &micros);
    result.bytesSent = static_cast<uint64_t>(sent);
    result.seconds = static_cast<double>(micros) / 1e6;
    result.response = std::move(call.response);
    // The lists must outlive the perform; the handle forgets them at the next reset.
    curl_slist_free_all(headers);
    curl_slist_free_all(quote);
    curl_slist_free_all(postQuote);

    if (code != CURLE_OK) {
        result.error = errorText[0] ? errorText : curl_easy_strerror(code);
        if (code == CURLE_ABORTED_BY_CALLBACK) result.error = "abandoned";
        result.tlsRefused = code == CURLE_USE_SSL_FAILED;
    } else if (http && (result.status < 200 || result.status >= 300)) {
        result.error = "the server answered " + std::to_string(result.status);
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace platform
